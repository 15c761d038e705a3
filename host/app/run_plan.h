// What a run of the host will do, made from its options before anything is
// loaded: which plug-ins and images, the scripted actions and their times,
// and what ends the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "machine/run_script.h"

struct RunPlan {
    std::vector<std::string> pluginPaths;
    std::vector<ImageRequest> images;
    std::vector<TimedAction> timeline;
    // The run ends this long after the script began; nothing: when the
    // window is closed (or a stop below ends it).
    std::optional<std::uint32_t> endAfterMilliseconds;
    // A headless run with a stop condition ends when its stepped run stops
    // at a breakpoint, after a trap or after its counted steps.
    bool endAtRunStop = false;
};

// The plug-ins and the program the host loads when none are named, from the
// host's own folder.
inline constexpr const char* DEFAULT_PLUGINS[] = {"zorvel.dll", "quimbal.dll", "pellimor.dll"};
inline constexpr const char* DEMO_PROGRAM = "demo.bin";

// `hostDirectory` is where the defaults are found, `separator` how the
// platform joins it to a file name.
RunPlan makeRunPlan(const HostOptions& options, const std::string& hostDirectory, char separator = '\\');
