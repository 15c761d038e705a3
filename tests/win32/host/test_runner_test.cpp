// The host as a test runner for 6502 programs: runs that end by their stop
// condition with the line and exit code that say which, a program that
// prints and ends the run with its own exit code through the host's port, the
// machine set up from the command line, and an Intel HEX image's start record.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host_runs.h"
#include "machine/load_report.h"
#include "test_machine.h"
#include "win32/host_machine.h"
#include "win32/windows_text.h"

namespace {

std::string image(const std::string& program)
{
    return binaryPath(program + ".bin") + "@0xF000";
}

// Addresses of traps.s (tests/win32/host/programs).
constexpr const char* SUCCESS = "0xF00B";
constexpr const char* WRONG = "0xF00E";
constexpr const char* SLOW = "0xF015";

std::string lineStartingWith(const std::string& text, const std::string& start)
{
    const std::size_t at = text.find("\n" + start);
    const std::size_t begin = text.starts_with(start) ? 0 : at == std::string::npos ? text.size() : at + 1;
    return text.substr(begin, text.find('\n', begin) - begin);
}

TEST(TestRunner, ARunEndsByItsStopConditionWithTheLineAndTheExitCodeThatSayWhich)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::uint32_t exitCode;
        const char* stopLine;  // on standard output, or on standard error for the time limit
        const char* registers;
    };
    const std::vector<Case> cases = {
        {"trap", {"--until-trap", "--start"}, 0, "stopped: trap at $F00B",
         "PC=F00B A=00 X=00 Y=00 P=27 SP=01FF CYCLES=59"},
        {"expected_trap", {"--expect-trap", SUCCESS, "--start"}, 0, "stopped: trap at $F00B",
         "PC=F00B A=00 X=00 Y=00 P=27 SP=01FF CYCLES=59"},
        {"wrong_trap", {"--expect-trap", SUCCESS, "--run-at", WRONG, "--start"}, 4, "stopped: trap at $F009",
         "PC=F009 A=00 X=01 Y=00 P=25 SP=01FF CYCLES=10"},
        {"breakpoint_never_reached", {"--break", "0x1234", "--start", "--run-ms", "300"}, 3,
         "stopped: time limit of 300 ms, no stop condition met", ""},
        // Over 1.6 s of the machine's time at 200 kHz, with no time limit.
        {"breakpoint_after_a_long_run", {"--speed", "200000", "--run-at", SLOW, "--break", SUCCESS, "--start"}, 0,
         "stopped: breakpoint at $F00B", "PC=F00B A=00 X=00 Y=00 P=26 SP=01FF CYCLES=328710"},
        {"steps", {"--steps", "3"}, 0, "stopped: 3 steps", "PC=F002 A=00 X=09 Y=00 P=24 SP=01FF CYCLES=7"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--load", image("traps"), "--headless", "--print-registers"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ChildResult result = runHost(arguments);
        ASSERT_FALSE(result.timedOut) << c.name;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << result.standardError;
        const bool timeLimit = c.exitCode == 3;
        EXPECT_EQ(lineStartingWith(timeLimit ? result.standardError : result.standardOutput, "stopped: "), c.stopLine)
            << c.name << "\n" << result.standardOutput << result.standardError;
        if (!timeLimit) {
            EXPECT_EQ(result.standardError, "") << c.name;
            EXPECT_EQ(lineStartingWith(result.standardOutput, "PC="), c.registers) << c.name;
        }
    }
}

TEST(TestRunner, AProgramPrintsThroughThePortAndEndsTheRunWithItsOwnCode)
{
    struct Case {
        const char* n;
        std::uint32_t exitCode;  // 1 + 2 + ... + n, modulo 256
    };
    for (const Case& c : {Case{"4", 10}, Case{"0", 0}, Case{"100", 5050 % 256}}) {
        const ChildResult result =
            runHost({"--load", image("port_program"), "--poke", std::string("0x0200=") + c.n, "--headless", "--start"});
        ASSERT_FALSE(result.timedOut) << "the program's exit ends the run";
        EXPECT_EQ(result.exitCode, c.exitCode) << result.standardError;
        EXPECT_NE(result.standardOutput.find("\nSUMMING FROM THE PORT\nDONE\nstopped: program ended with code " +
                                             std::to_string(c.exitCode) + "\n"),
                  std::string::npos)
            << result.standardOutput;
        EXPECT_EQ(result.standardError, "");
    }
}

TEST(TestRunner, RegistersAndMemoryAreSetAfterLoadingAndBeforeTheRun)
{
    const ChildResult result = runHost({"--load", image("traps"), "--headless", "--run-at", "0xF00E", "--set",
                                        "A=0x42", "--set", "P=NV-B.I..", "--poke", "0x0400=0x48,73", "--steps", "1",
                                        "--print-registers", "--dump", "0x0400:2"});
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    EXPECT_NE(result.standardOutput.find("PC=F010 A=42 X=01 Y=00 P=74 SP=01FF CYCLES=2"), std::string::npos)
        << "LDX #1 cleared N and Z\n"
        << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("0400  48 49  HI"), std::string::npos) << result.standardOutput;
}

TEST(TestRunner, APokeAtADeviceIsRefusedAndNothingRuns)
{
    const ChildResult result =
        runHost({"--load", image("traps"), "--headless", "--poke", "0xD014=1,2", "--steps", "1", "--print-registers"});
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(result.standardError, "host: --poke $D014: $D015 belongs to a device: nothing written\n");
    EXPECT_EQ(result.standardOutput.find("PC="), std::string::npos);
}

// 05: the start record of objcopy and others; the vector alone would run
// the image from $F000.
TEST(TestRunner, AnIntelHexStartRecordStartsTheRunThere)
{
    const std::string path = writeFile("started.hex",
                                       ":03F00000A201EA80\n"      // $F000: LDX #1, NOP
                                       ":02F01000A20755\n"        // $F010: LDX #7
                                       ":02FFFC0000F013\n"        // the reset vector: $F000
                                       ":040000050000F010F7\n"    // start at $F010
                                       ":00000001FF\n");
    const ChildResult result = runHost({"--load", path, "--headless", "--steps", "1", "--print-registers"});
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    EXPECT_NE(result.standardOutput.find("PC=F012 A=00 X=07"), std::string::npos) << result.standardOutput;
    EXPECT_EQ(result.standardError, "");
}

// File > Load over the demo program: the new image's report says nothing of
// the old program's vector, and the machine is not reset into the old program.
TEST(TestRunner, AnImageLoadedOverAnotherReportsOnlyTheVectorItSets)
{
    TestMachine machine({"zorvel.dll", "quimbal.dll", "pellimor.dll"});
    ASSERT_TRUE(machine.loadErrors().empty()) << machine.loadErrors().front();
    HostMachine host(machine.mainWindow(), machine.plugins());
    host.begin();
    std::string error;
    LoadReport report;
    ASSERT_TRUE(host.loadProgram(binaryPath("demo.bin"), 0xF000, std::nullopt, report, error)) << error;
    EXPECT_TRUE(report.summary.ends_with("; reset vector $F000")) << report.summary;
    const std::optional<CpuRegisters> demo = host.registers();
    ASSERT_TRUE(demo.has_value());
    EXPECT_EQ(demo->pc, 0xF000u);

    const std::string letter = writeFile("over.prg", std::string("\x00\x03\xA9\x41\x8D\x00\x04", 7));
    ASSERT_TRUE(host.loadProgram(letter, std::nullopt, std::nullopt, report, error)) << error;
    EXPECT_TRUE(report.summary.ends_with(": 5 bytes at $0300..$0304; no reset vector")) << report.summary;
    EXPECT_EQ(report.warning, NO_RESET_VECTOR_WARNING);
}

}  // namespace
