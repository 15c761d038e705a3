// The run plan: the defaults found next to the host, and what ends a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run_plan.h"
#include "machine/machine_map.h"

namespace {

RunPlan planOf(const std::vector<std::string>& arguments)
{
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    // This has to be an EXPECT, since googletest's ASSERT macros return without a value and so
    // cannot be used in a function that returns a plan.
    EXPECT_EQ(parsed.error, "");
    return makeRunPlan(parsed.options, "C:\\machine");
}

TEST(RunPlan, LoadsThePluginsAndTheDemoProgramNextToTheHostUnlessNamed)
{
    const RunPlan defaults = planOf({});
    EXPECT_EQ(defaults.pluginPaths, (std::vector<std::string>{"C:\\machine\\zorvel.dll", "C:\\machine\\quimbal.dll",
                                                               "C:\\machine\\pellimor.dll"}));
    // Asserted, not just expected, because the next lines index the first image and an empty list
    // would make that undefined behaviour.
    ASSERT_EQ(defaults.images.size(), 1u);
    EXPECT_EQ(defaults.images[0].path, "C:\\machine\\demo.bin");
    EXPECT_EQ(defaults.images[0].address, DEMO_PROGRAM_ADDRESS);

    // Naming a plug-in or an image replaces the defaults and adds nothing to them, so one of each
    // is left.
    const RunPlan named = planOf({"--plugin", "p.dll", "--load", "a.hex"});
    EXPECT_EQ(named.pluginPaths, (std::vector<std::string>{"p.dll"}));
    ASSERT_EQ(named.images.size(), 1u);
    EXPECT_EQ(named.images[0].path, "a.hex");
}

TEST(RunPlan, AHeadlessRunEndsAfterItsScriptOrByItsStop)
{
    struct Case {
        std::vector<std::string> arguments;
        // Empty means that no length of time ends the run.
        std::optional<std::uint32_t> endAfter;
        bool endAtRunStop;
    };
    // A headless run without a stop condition lasts one SETTLE_MS, or two with one command, unless
    // --run-ms sets the time. A stop condition removes that default, but an explicit --run-ms
    // stays beside it, so 70 ms and the stop can both end the run. Without --headless, a
    // breakpoint does not end it.
    const std::vector<Case> cases = {
        {{}, std::nullopt, false},  // with a window: when it is closed
        {{"--headless"}, SETTLE_MS, false},
        {{"--headless", "--command", "nmi"}, 2 * SETTLE_MS, false},
        {{"--headless", "--run-ms", "70"}, 70, false},
        // A stop condition ends the run, or the time given; no other time.
        {{"--headless", "--break", "0x8000", "--start"}, std::nullopt, true},
        {{"--headless", "--until-trap", "--command", "resume"}, std::nullopt, true},
        {{"--headless", "--break", "0x8000", "--start", "--run-ms", "70"}, 70, true},
        {{"--headless", "--steps", "10"}, std::nullopt, true},
        {{"--break", "0x8000"}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const RunPlan plan = planOf(c.arguments);
        const std::string shown = testing::PrintToString(c.arguments);
        EXPECT_EQ(plan.endAfterMilliseconds, c.endAfter) << shown;
        EXPECT_EQ(plan.endAtRunStop, c.endAtRunStop) << shown;
    }
}

}  // namespace
