// How a run ended: its line and its exit code, for every way of ending.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/run_outcome.h"

namespace {

// The defaults let a case name just what its kind of end uses: a breakpoint its address, a step
// count its steps, a watch its hit. The braces below fill StopReport by position, so the order of
// its members matters here.
StopReport stopAt(RunEnd why, std::uint16_t pc, std::uint32_t steps = 0, std::optional<WatchHit> watch = std::nullopt,
                  std::string fault = "")
{
    return {why, pc, steps, watch, std::move(fault)};
}

TEST(RunOutcome, EachEndHasItsLineAndItsExitCode)
{
    // The address and value come first, then the address of the instruction that made the access.
    // That last one is what the line shows after "by": the write below stops with pc 0x336C, yet
    // the line says $336A.
    const WatchHit write{StopPointKind::Write, 0x0200, 0x2A, 0x336A, false};
    const WatchHit deviceRead{StopPointKind::Read, 0xD015, 0x41, 0xF010, true};
    struct Case {
        RunOutcome outcome;
        // Without a value, a trap at any address exits with 0. With 0x3469 here, a trap at 0x3469
        // still exits with 0, but one at 0x0F1E exits with 4.
        std::optional<std::uint16_t> expectedTrap;
        std::string line;
        bool complaint;
        int exitCode;
    };
    // The expected trap changes the exit code of trap ends alone: with it set, a breakpoint
    // elsewhere still gives 0, a program's own code 7 passes through, and the time limit gives 3.
    // A non-empty fault text is added to the line after a semicolon.
    const std::vector<Case> cases = {
        {{}, std::nullopt, "", false, 0},
        {RunOutcome::stopped(stopAt(RunEnd::Breakpoint, 0x3469)), std::nullopt, "stopped: breakpoint at $3469", false, 0},
        {RunOutcome::stopped(stopAt(RunEnd::Breakpoint, 0x3469, 0, std::nullopt, "breakpoint $3469 if [$D015]==1: no")),
         std::nullopt, "stopped: breakpoint at $3469; breakpoint $3469 if [$D015]==1: no", false, 0},
        {RunOutcome::stopped(stopAt(RunEnd::StepsDone, 0, 2000)), std::nullopt, "stopped: 2000 steps", false, 0},
        {RunOutcome::stopped(stopAt(RunEnd::StepsDone, 0, 1)), std::nullopt, "stopped: 1 step", false, 0},
        {RunOutcome::stopped(stopAt(RunEnd::Watch, 0x336C, 0, write)), std::nullopt,
         "stopped: watch write $0200 = $2A by $336A", false, 0},
        {RunOutcome::stopped(stopAt(RunEnd::Watch, 0xF012, 0, deviceRead)), std::nullopt,
         "stopped: watch read $D015 = $41 by $F010 (a device's address)", false, 0},
        {RunOutcome::stopped(stopAt(RunEnd::Trap, 0x3469)), std::nullopt, "stopped: trap at $3469", false, 0},
        {RunOutcome::stopped(stopAt(RunEnd::Trap, 0x3469)), 0x3469, "stopped: trap at $3469", false, 0},
        {RunOutcome::stopped(stopAt(RunEnd::Trap, 0x0F1E)), 0x3469, "stopped: trap at $0F1E", false, 4},
        {RunOutcome::stopped(stopAt(RunEnd::Breakpoint, 0x0F1E)), 0x3469, "stopped: breakpoint at $0F1E", false, 0},
        {RunOutcome::programExit(7), 0x3469, "stopped: program ended with code 7", false, 7},
        {RunOutcome::programExit(0), std::nullopt, "stopped: program ended with code 0", false, 0},
        {RunOutcome::timeLimit(60000), 0x3469, "stopped: time limit of 60000 ms, no stop condition met", true, 3},
        {RunOutcome::interrupted(), std::nullopt, "", false, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stopLine(c.outcome), c.line);
        EXPECT_EQ(stopLineIsComplaint(c.outcome), c.complaint) << c.line;
        EXPECT_EQ(exitCodeOf(c.outcome, c.expectedTrap), c.exitCode) << c.line;
    }
}

}  // namespace
