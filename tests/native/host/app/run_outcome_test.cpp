// How a run ended: its line and its exit code, for every way of ending.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/run_outcome.h"

namespace {

TEST(RunOutcome, EachEndHasItsLineAndItsExitCode)
{
    using enum RunOutcome::Kind;
    struct Case {
        RunOutcome outcome;
        std::optional<std::uint16_t> expectedTrap;
        std::string line;
        bool complaint;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {{Ended}, std::nullopt, "", false, 0},
        {{Breakpoint, 0x3469}, std::nullopt, "stopped: breakpoint at $3469", false, 0},
        {{StepsDone, 0, 2000}, std::nullopt, "stopped: 2000 steps", false, 0},
        {{StepsDone, 0, 1}, std::nullopt, "stopped: 1 step", false, 0},
        {{Trap, 0x3469}, std::nullopt, "stopped: trap at $3469", false, 0},
        {{Trap, 0x3469}, 0x3469, "stopped: trap at $3469", false, 0},
        {{Trap, 0x0F1E}, 0x3469, "stopped: trap at $0F1E", false, 4},
        {{ProgramExit, 0, 0, 0, 7}, 0x3469, "stopped: program ended with code 7", false, 7},
        {{ProgramExit, 0, 0, 0, 0}, std::nullopt, "stopped: program ended with code 0", false, 0},
        {{TimeLimit, 0, 0, 60000}, 0x3469, "stopped: time limit of 60000 ms, no stop condition met", true, 3},
        {{Interrupted, 0xF002}, std::nullopt, "", false, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stopLine(c.outcome), c.line);
        EXPECT_EQ(stopLineIsComplaint(c.outcome), c.complaint) << c.line;
        EXPECT_EQ(exitCodeOf(c.outcome, c.expectedTrap), c.exitCode) << c.line;
    }
}

}  // namespace
