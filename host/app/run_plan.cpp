#include "app/run_plan.h"

#include "machine/machine_map.h"

namespace {

std::vector<std::string> pluginPaths(const HostOptions& options, const std::string& folder)
{
    if (!options.plugins.empty()) {
        return options.plugins;
    }
    std::vector<std::string> paths;
    for (const char* name : DEFAULT_PLUGINS) {
        paths.push_back(folder + name);
    }
    return paths;
}

std::vector<ImageRequest> imageRequests(const HostOptions& options, const std::string& folder)
{
    if (!options.images.empty() || !options.loadStatePath.empty()) {
        return options.images;  // a state holds its own memory
    }
    return {ImageRequest{folder + DEMO_PROGRAM, DEMO_PROGRAM_ADDRESS}};
}

}  // namespace

RunPlan makeRunPlan(const HostOptions& options, const std::string& hostDirectory, char separator)
{
    const std::string folder = hostDirectory + separator;
    RunPlan plan;
    plan.pluginPaths = pluginPaths(options, folder);
    plan.images = imageRequests(options, folder);
    plan.timeline = buildTimeline(options.script);
    plan.endAfterMilliseconds = options.runMilliseconds;
    // A run with a stop condition goes on until it is met: a time of its own
    // would end a long test half-way, and differently each time.
    if (!plan.endAfterMilliseconds && options.headless && !hasStopCondition(options)) {
        plan.endAfterMilliseconds = scriptedRunLength(plan.timeline);
    }
    plan.endAtRunStop = options.headless && hasStopCondition(options);
    return plan;
}
