// The debugger's tools in scripted mode, with the real plug-ins: a
// watchpoint on the host's port with its exact cycles, a breakpoint by a name
// from a label file beside the image, one with a condition, the history and a
// step back, step out and the stack, and a state saved and run on.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host_runs.h"
#include "test_machine.h"
#include "win32/windows_text.h"

namespace {

// traps.bin as `name`, with the label file ld65 writes for it beside it.
std::string trapsWithLabels(const std::string& name)
{
    std::ifstream image(toWide(binaryPath("traps.bin")).c_str(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(image)), std::istreambuf_iterator<char>());
    writeFile(name + ".lbl", "al 00F015 .slow\nal 00F00E .wrong\nal 00F009 .failure\nal 00F00B .success\n"
                             "al 00F002 .@count\nal 00F000 .reset\n");
    return writeFile(name + ".bin", bytes) + "@0xF000";
}

TEST(DebuggerTools, StopLinesAndRegistersOfWatchpointsNamesAndConditions)
{
    const std::string traps = trapsWithLabels("named_traps");
    const std::string port = binaryPath("port_program.bin") + "@0xF000";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> tail;  // the last lines of standard output
    };
    const std::vector<Case> cases = {
        // LDX #0 2, LDA greeting,X 4, BEQ 2, STA HOST_PUTC 4: after the store.
        {"watch_on_the_port",
         {"--load", port, "--poke", "0x0200=3", "--watch-write", "0xD0F1", "--start"},
         {"S", "stopped: watch write $D0F1 = $53 by $F007 (a device's address)",
          "PC=F00A A=53 X=00 Y=00 P=24 SP=01FF CYCLES=12"}},
        {"named_breakpoint",
         {"--load", traps, "--break", "success", "--start"},
         {"stopped: breakpoint at $F00B", "PC=F00B A=00 X=00 Y=00 P=27 SP=01FF CYCLES=56"}},
        // Arrivals at @count: X from 10, five cycles a round after LDX's two.
        {"condition",
         {"--load", traps, "--break", "@count if X==3", "--start"},
         {"stopped: breakpoint at $F002", "PC=F002 A=00 X=03 Y=00 P=24 SP=01FF CYCLES=37"}},
        {"count",
         {"--load", traps, "--break", "0xF002 after 2", "--start"},
         {"stopped: breakpoint at $F002", "PC=F002 A=00 X=09 Y=00 P=24 SP=01FF CYCLES=7"}},
        // Back over BEQ 3, CPX 2 and the last BNE 2, not taken: 56 - 7 cycles,
        // with X and Z as the final DEX left them.
        {"history_and_back",
         {"--load", traps, "--break", "success", "--start", "--history", "2", "--back", "3"},
         {"stopped: breakpoint at $F00B", "F005  E0 00     CPX #$00        A=00 X=00 Y=00 P=26 SP=01FF  2",
          "F007  F0 02     BEQ success     A=00 X=00 Y=00 P=27 SP=01FF  3", "stepped back 3 steps to $F003",
          "PC=F003 A=00 X=00 Y=00 P=26 SP=01FF CYCLES=49"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--headless", "--print-registers"});
        const ChildResult result = runHost(arguments);
        ASSERT_FALSE(result.timedOut) << c.name;
        EXPECT_EQ(result.exitCode, 0u) << c.name << "\n" << result.standardError;
        const std::vector<std::string> lines = linesOf(result.standardOutput);
        ASSERT_GE(lines.size(), c.tail.size()) << c.name << "\n" << result.standardOutput;
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(c.tail.size()), lines.end()),
                  c.tail)
            << c.name << "\n" << result.standardOutput;
    }
}

TEST(DebuggerTools, ANameNoSymbolKnowsOrAMalformedConditionIsRefusedInOneLine)
{
    const std::string traps = trapsWithLabels("refused_traps");
    struct Case {
        std::vector<std::string> arguments;
        const char* words;
    };
    const std::vector<Case> cases = {
        {{"--break", "nowhere", "--start"}, "host: breakpoint 'nowhere': "},
        {{"--break", "success if (A==", "--start"}, "host: breakpoint 'success if (A==': "},
        {{"--run-at", "nowhere"}, "host: --run-at: "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--load", traps, "--headless"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ChildResult result = runHost(arguments);
        ASSERT_FALSE(result.timedOut) << c.words;
        EXPECT_EQ(result.exitCode, 2u) << c.words;
        EXPECT_EQ(result.standardError.find(c.words), 0u) << result.standardError;
        EXPECT_EQ(result.standardError.find('\n'), result.standardError.size() - 1) << "one line";
    }
}

TEST(DebuggerTools, AStateSavedAndLoadedRunsOnAsTheRunThatNeverStopped)
{
    const std::string image = binaryPath("traps.bin") + "@0xF000";
    const std::string state = binaryPath("traps.state");
    const ChildResult first =
        runHost({"--load", image, "--run-at", "0xF015", "--headless", "--steps", "700", "--save-state", state});
    ASSERT_FALSE(first.timedOut);
    ASSERT_EQ(first.exitCode, 0u) << first.standardError;
    const ChildResult continued = runHost({"--load-state", state, "--headless", "--steps", "300", "--print-registers"});
    const ChildResult straight =
        runHost({"--load", image, "--run-at", "0xF015", "--headless", "--steps", "1000", "--print-registers"});
    ASSERT_EQ(continued.exitCode, 0u) << continued.standardError;
    ASSERT_EQ(straight.exitCode, 0u) << straight.standardError;
    EXPECT_EQ(linesOf(continued.standardOutput).back(), linesOf(straight.standardOutput).back());
    EXPECT_EQ(linesOf(continued.standardOutput).front(), "loaded state " + state + " at $F019");

    writeFile("foreign.state", "not a state at all");
    const ChildResult foreign = runHost({"--load-state", binaryPath("foreign.state"), "--headless", "--steps", "1"});
    EXPECT_EQ(foreign.exitCode, 2u);
    EXPECT_EQ(foreign.standardError.find("host: --load-state: "), 0u) << foreign.standardError;
}

// $F000 JSR count_down; $F003 JMP $F003; count_down: LDX #5; DEX; BNE *-1;
// RTS, with its label file beside it.
std::string subroutineWithLabels()
{
    const std::string bytes = {'\x20', '\x06', '\xF0', '\x4C', '\x03', '\xF0', '\xA2',
                               '\x05', '\xCA', '\xD0', '\xFD', '\x60'};
    writeFile("subroutine.lbl", "al 00F006 .count_down\nal 00F003 .done\nal 00F000 .main\n");
    return writeFile("subroutine.bin", bytes) + "@0xF000";
}

TEST(DebuggerTools, StepOutRunsToTheReturnAndTheStackShowsTheFrameItLeaves)
{
    const std::string image = subroutineWithLabels();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        unsigned exitCode;
        std::vector<std::string> tail;  // the last lines of standard output
    };
    const std::vector<Case> cases = {
        // JSR 6, LDX 2, DEX 2 with BNE 3 four times and 2 the fifth.
        {"stack_in_the_subroutine",
         {"--run-at", "main", "--start", "--break", "0xF008 if X==5", "--print-stack"},
         0,
         {"stopped: breakpoint at $F008", "PC=F008 A=00 X=05 Y=00 P=24 SP=01FD CYCLES=8",
          "01FE  02 F0     JSR to $F006 (count_down), returns to $F003 (done) [known]"}},
        // ... and on through the loop and RTS 6: back in main, the frame gone.
        {"step_out",
         {"--run-at", "main", "--start", "--break", "0xF008 if X==5", "--step-out", "--print-stack"},
         0,
         {"stopped: returned to $F003", "PC=F003 A=00 X=00 Y=00 P=26 SP=01FF CYCLES=38", "stack: empty"}},
        // The trap returns nowhere: the step out ends at the time limit.
        {"no_return",
         {"--run-at", "done", "--steps", "1", "--step-out", "--run-ms", "300"},
         3,
         {"stopped: 1 step", "PC=F003 A=00 X=00 Y=00 P=24 SP=01FF CYCLES="}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--load", image};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.insert(arguments.end(), {"--headless", "--print-registers"});
        const ChildResult result = runHost(arguments);
        ASSERT_FALSE(result.timedOut) << c.name;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << result.standardError;
        std::vector<std::string> lines = linesOf(result.standardOutput);
        ASSERT_GE(lines.size(), c.tail.size()) << c.name << "\n" << result.standardOutput;
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(c.tail.size()));
        if (c.exitCode == 3) {
            // The cycles are those of 300 ms at the clock, give or take.
            EXPECT_NE(result.standardError.find("host: --step-out: no return within 300 ms: stopped: paused at $F003"),
                      std::string::npos)
                << result.standardError;
            const std::size_t cycles = lines.back().find("CYCLES=");
            ASSERT_NE(cycles, std::string::npos);
            EXPECT_GT(std::stoul(lines.back().substr(cycles + 7)), 100'000u) << lines.back();
            lines.back().erase(cycles + 7);
        }
        EXPECT_EQ(lines, c.tail) << c.name << "\n" << result.standardOutput;
    }
}

}  // namespace
