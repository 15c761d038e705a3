// The host program's scripted debugging, as a person runs it: breakpoints and
// counted steps with exact registers and cycles, the trace, memory dumps, the
// load formats with what the host says about them, a start address, and keys
// typed while a breakpoint run goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "host_runs.h"
#include "test_machine.h"
#include "win32/windows_text.h"

namespace {

// Cases of the tables below print as their names.
template <typename Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

std::string lineStartingWith(const std::string& text, const std::string& start)
{
    for (const std::string& line : linesOf(text)) {
        if (line.starts_with(start)) {
            return line;
        }
    }
    return "";
}

// The printed screen's first row, without the frame.
std::string firstScreenRow(const std::string& output)
{
    const std::string row = lineStartingWith(output, "|");
    // A row is 40 characters between two bars, 42 in all. A line of another length gives an empty
    // string, which no load case accepts, as each expects at least one character.
    return row.size() == 42 ? row.substr(1, 40) : "";
}

std::string bytes(std::initializer_list<std::uint8_t> values)
{
    return std::string(values.begin(), values.end());
}

// One Intel HEX record with its checksum.
std::string hexRecord(std::uint16_t address, std::uint8_t type, const std::string& data)
{
    std::string line = ":";
    std::uint8_t sum = 0;
    const auto put = [&line, &sum](std::uint8_t value) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", value);
        line += digits;
        sum = static_cast<std::uint8_t>(sum + value);
    };
    put(static_cast<std::uint8_t>(data.size()));
    put(static_cast<std::uint8_t>(address >> 8));
    put(static_cast<std::uint8_t>(address));
    put(type);
    for (char value : data) {
        put(static_cast<std::uint8_t>(value));
    }
    // The checksum is the two's complement of the sum, so all bytes of a record add up to 0 modulo
    // 256. HI at $0400 gives 02 + 04 + 00 + 00 + 48 + 49 = $97 and the checksum $69. The argument
    // is computed before put adds to sum.
    put(static_cast<std::uint8_t>(-sum));
    return line + "\r\n";
}

const std::string END_RECORD = ":00000001FF\r\n";

// At $0300: LDA #$41, STA $0400 (an A at the top left of the screen), then a
// jump to itself; 2 + 4 cycles to the jump.
const std::string LETTER_A_PROGRAM = bytes({0xA9, 0x41, 0x8D, 0x00, 0x04, 0x4C, 0x05, 0x03});

// subroutines.s from its reset at $8000 to its JSR sort at $8011, counted by
// hand: LDX #, TXS, STX abs, LDX # (2 + 2 + 4 + 2), then sixteen rounds of
// LDA abs,X (4, and 1 more where the index crosses a page), STA abs,X (5),
// DEX (2) and BPL (3 taken, 2 the last time).
std::uint32_t cyclesToTheSort(const std::string& image)
{
    // The image is loaded at $8000, so $8009 is offset 9. The low byte is enough: a page is
    // crossed when it and the index together pass $FF.
    const std::uint32_t table = static_cast<std::uint8_t>(image[9]);  // low byte of LDA's operand at $8009
    std::uint32_t cycles = 10;
    // The decrement inside the condition gives the body x from 15 down to 0; an unsigned x tested
    // with >= 0 would never end the loop.
    for (std::uint32_t x = 16; x-- > 0;) {
        // A round costs 14 cycles while the branch is taken and 13 the last time; without a page
        // crossing the total is 10 + 15 * 14 + 13 = 233.
        cycles += 4 + (table + x > 0xFF ? 1 : 0) + 5 + 2 + (x > 0 ? 3 : 2);
    }
    return cycles;
}

TEST(DebuggerProgram, ABreakpointStopsTheRunWithExactRegistersCyclesAndATraceOfEveryInstruction)
{
    const std::string image = readFile(binaryPath("core_subroutines.bin"));
    ASSERT_EQ(image.size(), 0x8000u);
    const std::string trace = binaryPath("breakpoint_trace.txt");
    const ChildResult result = runHost({"--load", binaryPath("core_subroutines.bin") + "@0x8000", "--headless",
                                        "--break", "0x8011", "--start", "--trace", trace, "--print-registers"});
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitCode, 0u) << result.standardError;
    const std::uint32_t cycles = cyclesToTheSort(image);
    // The run stops before the instruction at the breakpoint, so the JSR and its cycles are not
    // counted. X has just gone from 00 to FF, which sets the negative flag: P is 24 with 80 added,
    // A4.
    EXPECT_EQ(lineStartingWith(result.standardOutput, "PC="),
              "PC=8011 A=5A X=FF Y=00 P=A4 SP=01FF CYCLES=" + std::to_string(cycles))
        << result.standardOutput;

    const std::vector<std::string> lines = linesOf(readFile(trace));
    ASSERT_EQ(lines.size(), 4u + 16 * 4) << "each instruction once";
    // A trace line shows the registers before its instruction runs: X is still 00 at LDX #$FF. Its
    // last field is that instruction's cycles, 2 for the final BPL because it is not taken.
    EXPECT_EQ(lines.front(), "8000  A2 FF     LDX #$FF        A=00 X=00 Y=00 P=24 SP=01FF  2");
    EXPECT_EQ(lines.back(), "800F  10 F7     BPL $8008       A=5A X=FF Y=00 P=A4 SP=01FF  2");
    const std::regex layout("[0-9A-F]{4}  [0-9A-F ]{9} .{15} A=[0-9A-F]{2} X=[0-9A-F]{2} Y=[0-9A-F]{2} "
                            "P=[0-9A-F]{2} SP=01[0-9A-F]{2}  [2-7]");
    std::uint32_t traced = 0;
    for (const std::string& line : lines) {
        EXPECT_TRUE(std::regex_match(line, layout)) << line;
        traced += static_cast<std::uint32_t>(std::stoul(line.substr(line.rfind(' ') + 1)));
    }
    EXPECT_EQ(traced, cycles);
}

struct StepsCase {
    const char* name;
    const char* steps;
    const char* registers;
};

class DebuggerProgramSteps : public testing::TestWithParam<StepsCase> {};

TEST_P(DebuggerProgramSteps, RunThatManyInstructionsAndCountTheirCycles)
{
    const ChildResult result = runHost({"--load", binaryPath("core_subroutines.bin") + "@0x8000", "--headless",
                                        "--steps", GetParam().steps, "--print-registers"});
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    EXPECT_EQ(lineStartingWith(result.standardOutput, "PC="), GetParam().registers) << result.standardOutput;
}

// One step runs LDX #$FF alone, to $8002 in 2 cycles. Four reach $8008 at 2 + 2 + 4 + 2 = 10. Four
// more are one round of the copy, 14 cycles, giving 24 and taking X from 0F to 0E. The names
// become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebuggerProgramSteps,
    testing::Values(StepsCase{"one", "1", "PC=8002 A=00 X=FF Y=00 P=A4 SP=01FF CYCLES=2"},
                    StepsCase{"four", "4", "PC=8008 A=00 X=0F Y=00 P=24 SP=01FF CYCLES=10"},
                    // LDA abs,X (4), STA abs,X (5), DEX (2), BPL taken (3).
                    StepsCase{"once_round_the_copy", "8", "PC=8008 A=37 X=0E Y=00 P=24 SP=01FF CYCLES=24"}),
    [](const testing::TestParamInfo<StepsCase>& info) { return info.param.name; });

struct StopCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* registers;
};

class DebuggerProgramStops : public testing::TestWithParam<StopCase> {};

// The demo program's reset vector is $F000, where a CLD stands.
TEST_P(DebuggerProgramStops, AtTheFirstBreakpointReached)
{
    std::vector<std::string> arguments{"--headless", "--print-registers"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const ChildResult result = runHost(arguments);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    EXPECT_EQ(lineStartingWith(result.standardOutput, "PC="), GetParam().registers) << result.standardOutput;
}

// A breakpoint on the reset address is honoured before the first instruction, hence CYCLES=0. In
// the second case CLD takes one byte and 2 cycles, so the run ends at $F001 after one of the
// 100000 steps, and ending early still exits with 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebuggerProgramStops,
    testing::Values(StopCase{"power_on_onto_a_breakpoint",
                             {"--break", "0xF000", "--start"},
                             "PC=F000 A=00 X=00 Y=00 P=24 SP=01FF CYCLES=0"},
                    StopCase{"counted_steps_end_at_a_breakpoint",
                             {"--steps", "100000", "--break", "0xF001"},
                             "PC=F001 A=00 X=00 Y=00 P=24 SP=01FF CYCLES=2"}),
    [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

struct KeptBusyCase {
    const char* name;
    std::vector<std::string> arguments;
    unsigned long exitCode;
    std::string standardError;
};

class DebuggerProgramKeptBusy : public testing::TestWithParam<KeptBusyCase> {};

// start_repeater keeps a CPUM_START waiting in the host's queue: no timer
// message comes while it does, and no quit.
TEST_P(DebuggerProgramKeptBusy, StillEndsItsRun)
{
    std::vector<std::string> arguments{"--plugin", binaryPath("zorvel.dll"), "--plugin", binaryPath("start_repeater.dll"),
                                       "--headless"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    // The 20 seconds exceed the longest --run-ms of the cases, 10000, so a host that merely waits
    // out its time fails on its exit code or message and not as a timeout.
    const ChildResult result = runChild(binaryPath("host.exe"), arguments, std::chrono::milliseconds(20000));
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, GetParam().exitCode);
    EXPECT_EQ(result.standardError, GetParam().standardError);
}

const std::string COUNTED_STEPS_TAKEN = "host: the counted steps were interrupted after 0 of 1000000 steps: a CPUM_START "
                                        "from a plug-in took the processor\n";

// Running out its time is a success with nothing on standard error, whereas losing the processor
// to a plug-in ends counted steps with exit code 2. The last case shows that the interruption is
// reported even when a time limit is set as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebuggerProgramKeptBusy,
    testing::Values(KeptBusyCase{"at_its_time", {"--run-ms", "300"}, 0, ""},
                    KeptBusyCase{"counted_steps_when_the_processor_is_taken", {"--steps", "1000000"}, 2,
                                 COUNTED_STEPS_TAKEN},
                    KeptBusyCase{"counted_steps_before_their_time", {"--steps", "1000000", "--run-ms", "10000"}, 2,
                                 COUNTED_STEPS_TAKEN}),
    [](const testing::TestParamInfo<KeptBusyCase>& info) { return info.param.name; });

TEST(DebuggerProgram, DumpsShowPlainMemoryAndLeaveDevicesUnread)
{
    const std::string image = writeFile("dumped.bin", "HELLO");
    const ChildResult result = runHost({"--load", image + "@0x0400", "--headless", "--run-ms", "0", "--dump",
                                        "0x0400:5", "--dump", "0xD010:20"});
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    // Drops what the host printed before the first dump. If that dump is missing, find gives npos,
    // npos + 1 wraps to 0, and the whole output appears in the failure message.
    const std::string dumps = result.standardOutput.substr(result.standardOutput.find("\n0400") + 1);
    // Twenty bytes from $D010 make a line of 16 and one of 4. An unread byte prints as -- and as a
    // space in the text column: $D015 to $D01E, ten in a row. A byte of 00 prints as a dot.
    EXPECT_EQ(dumps, "0400  48 45 4C 4C 4F  HELLO\n"
                     "D010  00 00 00 00 00 -- -- -- -- -- -- -- -- -- -- 00  .....          .\n"
                     "D020  00 00 00 00  ....\n");
}

struct LoadCase {
    const char* name;
    const char* file;
    std::string contents;
    std::vector<std::string> options;  // after --load FILE[@ADDRESS]
    const char* address;               // empty for a format that carries its own
    std::string report;                // what follows "loaded FILE"
    bool warnsOfNoResetVector;
    const char* registers;  // empty: not printed
    const char* firstRow;   // the start of the screen's first row
};

class DebuggerProgramLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(DebuggerProgramLoad, SaysWhatItLoadedAndWarnsOfAnUnsetResetVector)
{
    const LoadCase& c = GetParam();
    const std::string path = writeFile(c.file, c.contents);
    std::vector<std::string> arguments{"--load", path + c.address, "--headless", "--print-screen",
                                       "--print-registers"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ChildResult result = runHost(arguments);
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitCode, 0u) << result.standardError;
    EXPECT_EQ(lineStartingWith(result.standardOutput, "loaded "), "loaded " + path + c.report);
    EXPECT_EQ(result.standardError,
              c.warnsOfNoResetVector
                  ? "host: the image sets no reset vector: give a start address (--run-at ADDRESS)\n"
                  : "");
    if (std::string(c.registers).empty()) {
        // A case without expected registers accepts a missing PC= line too, since searching the
        // empty string also gives npos; it fails on a line that carries CYCLES=.
        EXPECT_EQ(lineStartingWith(result.standardOutput, "PC=").find("CYCLES="), std::string::npos)
            << "nothing counted";
    } else {
        EXPECT_EQ(lineStartingWith(result.standardOutput, "PC="), c.registers);
    }
    EXPECT_TRUE(firstScreenRow(result.standardOutput).starts_with(c.firstRow)) << result.standardOutput;
}

// Byte counts leave out what does not go to memory: the prefixed file has 10 bytes, the first two
// give its address $0300 low byte first, and the report says 8. In the Intel HEX case 8 program
// bytes and 2 vector bytes make 10. Two steps then cost 2 + 4 = 6 cycles and stop at $0305. In the
// last case 3 + 7 bytes put the three vectors at $FFFA, so reset at $FFFC reads F0 FF, which is
// $FFF0, and the JMP returns there in 3 cycles.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebuggerProgramLoad,
    testing::Values(
        LoadCase{"intel_hex_without_vectors", "text.hex", hexRecord(0x0400, 0, "HI") + END_RECORD, {"--run-ms", "0"},
                 "", ": 2 bytes at $0400..$0401; no reset vector", true, "", "HI "},
        LoadCase{"intel_hex_with_its_reset_vector",
                 "letter.ihx",
                 hexRecord(0x0300, 0, LETTER_A_PROGRAM) + hexRecord(0xFFFC, 0, bytes({0x00, 0x03})) + END_RECORD,
                 {"--steps", "2"},
                 "",
                 ": 10 bytes at $0300..$0307, $FFFC..$FFFD; reset vector $0300",
                 false,
                 "PC=0305 A=41 X=00 Y=00 P=24 SP=01FF CYCLES=6",
                 "A "},
        LoadCase{"address_prefixed_run_at_its_start",
                 "letter.prg",
                 bytes({0x00, 0x03}) + LETTER_A_PROGRAM,
                 {"--run-at", "0x0300", "--steps", "2"},
                 "",
                 ": 8 bytes at $0300..$0307; no reset vector",
                 false,
                 "PC=0305 A=41 X=00 Y=00 P=24 SP=01FF CYCLES=6",
                 "A "},
        LoadCase{"address_prefixed_started_from_its_start",
                 "letter.prg",
                 bytes({0x00, 0x03}) + LETTER_A_PROGRAM,
                 {"--run-at", "$0300", "--start", "--run-ms", "300"},
                 "",
                 ": 8 bytes at $0300..$0307; no reset vector",
                 false,
                 "",
                 "A "},
        // The vector points at $EAEA, where nothing was loaded.
        LoadCase{"raw_whose_vector_points_at_empty_memory", "nops.bin", std::string(16, '\xEA'), {"--run-ms", "0"},
                 "@0xFFF0", ": 16 bytes at $FFF0..$FFFF; reset vector $EAEA", true, "", " "},
        // JMP $FFF0, and every vector pointing at it.
        LoadCase{"raw_with_its_vectors",
                 "loop_at_top.bin",
                 bytes({0x4C, 0xF0, 0xFF}) + std::string(7, '\xEA') + bytes({0xF0, 0xFF, 0xF0, 0xFF, 0xF0, 0xFF}),
                 {"--steps", "1"},
                 "@0xFFF0",
                 ": 16 bytes at $FFF0..$FFFF; reset vector $FFF0",
                 false,
                 "PC=FFF0 A=00 X=00 Y=00 P=24 SP=01FF CYCLES=3",
                 " "}),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

TEST(DebuggerProgram, ABrokenImageIsNamedInOneLine)
{
    // The record sums to 01 + 04 + 00 + 00 + 48 = $4D, so it needs $B3 and carries $B4. The image
    // is refused before anything goes to standard output.
    const std::string path = writeFile("broken.hex", ":0104000048B4\r\n" + END_RECORD);
    const ChildResult result = runHost({"--load", path, "--headless", "--run-ms", "0"});
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(result.standardError,
              "host: program image '" + path + "': bad checksum at line 1: $B4, the record needs $B3\n");
    EXPECT_EQ(result.standardOutput, "");
}

TEST(DebuggerProgram, KeysTypedDuringABreakpointRunReachTheProgram)
{
    // The breakpoint is never reached: the run ends by its time.
    const ChildResult result = runHost({"--headless", "--break", "0x0300", "--start", "--keys", "HELLO{Return}AGAIN",
                                        "--run-ms", "2500", "--print-screen"});
    ASSERT_FALSE(result.timedOut);
    // A stop condition was given and not met, which exits with 3; the runs above with a time limit
    // alone exit with 0.
    EXPECT_EQ(result.exitCode, 3u) << result.standardError;
    EXPECT_EQ(result.standardError, "stopped: time limit of 2500 ms, no stop condition met\n");
    const std::vector<std::string> lines = linesOf(result.standardOutput);
    const auto row = [&lines](std::size_t index) {
        // The first line of dashes is the top of the printed frame, so index 0 is the screen row
        // right below it. Both rows are read after the check that row(1) exists.
        return std::find(lines.begin(), lines.end(), "|" + std::string(40, '-') + "|") + 1 + index;
    };
    ASSERT_LT(row(1) - lines.begin(), static_cast<std::ptrdiff_t>(lines.size())) << result.standardOutput;
    EXPECT_EQ(*row(0), "|HELLO" + std::string(35, ' ') + "|");
    // {Return} put the second word on a new row, and an underscore stands after its last letter;
    // with it the row is 6 + 34 = 40 characters.
    EXPECT_EQ(*row(1), "|AGAIN_" + std::string(34, ' ') + "|");
}

TEST(DebuggerProgram, TheAboutBoxNamesTheHostAndItsVersion)
{
    const ChildResult result = runHost({"--headless", "--command", "40201"});
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u);
    // The host reports the box on one line: the caption in quotes, then the text with its parts
    // ended by a bar. The release macros are joined to the literals when the test is compiled, so
    // the expected text follows the version.
    EXPECT_NE(result.standardOutput.find("closed message box \"About the reference host\": 6502 machine reference "
                                         "host|" RELEASE_NAME " " RELEASE_VERSION "|"),
              std::string::npos)
        << result.standardOutput;
}

}  // namespace
