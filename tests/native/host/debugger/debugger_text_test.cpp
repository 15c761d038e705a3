// The debugger's texts: decoded flags, edited register values, memory rows
// and the byte lists the memory editor takes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "debugger/memory_view.h"
#include "debugger/register_text.h"
#include "debugger/trace.h"
#include "debugger_memory.h"

namespace {

// Pins down the exact strings the debugger shows and accepts, so a changed word or space in a
// message fails here. The table-driven groups share one pattern: a row struct, a PrintTo for it,
// an empty fixture class and a body that gtest runs once per row. Parsers, and the opening of a
// trace, report refusal through an error string that is empty on success. Tests that look at
// memory fill a DebuggerMemory and hand its reader() to the code under test. The trace tests go
// through real files, where the order of writing, closing and reading matters.
struct FlagsCase {
    std::uint8_t p;
    const char* text;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of FlagsCase.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const FlagsCase& c, std::ostream* out)
{
    *out << c.text;
}

class Flags : public testing::TestWithParam<FlagsCase> {};

TEST_P(Flags, ShowTheLetterOfEachSetBitAndADotForEachClearOne)
{
    const FlagsCase& c = GetParam();
    EXPECT_EQ(formatFlags(c.p), c.text);
    // The shown text goes back through the parser, so formatter and parser must agree on letter
    // order: 0x24 has bits 5 and 2 set, is shown as "..-..I.." and must be read as 0x24 again.
    const ParsedRegister parsed = parseRegister(RegisterName::P, c.text);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.value, c.p) << "flags read back as they are shown";
}

// Apart from all clear and all set, the four mixed rows between them set each of the eight bits,
// so two swapped letters cannot go unnoticed. 0x52 is 0101 0010: bits 6, 4 and 1, hence V, B and
// Z.
INSTANTIATE_TEST_SUITE_P(Cases, Flags,
                         testing::Values(FlagsCase{0x00, "........"}, FlagsCase{0xFF, "NV-BDIZC"},
                                         FlagsCase{0x24, "..-..I.."}, FlagsCase{0x81, "N......C"},
                                         FlagsCase{0x52, ".V.B..Z."}, FlagsCase{0x28, "..-.D..."}));

struct RegisterCase {
    RegisterName name;
    const char* text;
    // Compared when the text is accepted; the 0 in refused rows is a filler.
    std::uint32_t value;
    const char* error;  // empty when the value is taken
};

void PrintTo(const RegisterCase& c, std::ostream* out)
{
    *out << registerLabel(c.name) << " '" << c.text << "'";
}

class EditedRegister : public testing::TestWithParam<RegisterCase> {};

TEST_P(EditedRegister, IsHexadecimalWithinTheRegistersRange)
{
    const RegisterCase& c = GetParam();
    const ParsedRegister parsed = parseRegister(c.name, c.text);
    EXPECT_EQ(parsed.error, c.error) << c.text;
    // A refused text has no value worth comparing, so those rows end with the error check above.
    if (parsed.ok()) {
        EXPECT_EQ(parsed.value, c.value) << c.text;
    }
}

// SP takes two ranges: "FF" is an offset into page one and becomes 0x0100 + 0xFF = 0x1FF, while
// "0100" and "1c0" already lie in the page and stay as they are. P takes hexadecimal or eight flag
// places in either case; "NV.BDIZC" clears bit 5, so 0xFF - 0x20 = 0xDF. A letter in another
// flag's place is refused, as "VN-BDIZC" shows. A lone "$" counts as a bad number, not as a
// missing value.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditedRegister,
    testing::Values(RegisterCase{RegisterName::Pc, "F000", 0xF000, ""},
                    RegisterCase{RegisterName::Pc, "$f00d", 0xF00D, ""},
                    RegisterCase{RegisterName::Pc, " 0x12 ", 0x0012, ""},
                    RegisterCase{RegisterName::Pc, "10000", 0, "PC: '10000' is out of range; it takes 0000..FFFF"},
                    RegisterCase{RegisterName::A, "7f", 0x7F, ""},
                    RegisterCase{RegisterName::A, "100", 0, "A: '100' is out of range; it takes 00..FF"},
                    RegisterCase{RegisterName::X, "", 0, "X: no value given; it takes 00..FF"},
                    RegisterCase{RegisterName::Y, "1g", 0, "Y: '1g' is not a hexadecimal number; it takes 00..FF"},
                    RegisterCase{RegisterName::Y, "$", 0, "Y: '$' is not a hexadecimal number; it takes 00..FF"},
                    RegisterCase{RegisterName::Sp, "FF", 0x1FF, ""},
                    RegisterCase{RegisterName::Sp, "0100", 0x100, ""},
                    RegisterCase{RegisterName::Sp, "1c0", 0x1C0, ""},
                    RegisterCase{RegisterName::Sp, "200", 0, "SP: '200' is out of range; it takes 00..FF or 0100..01FF"},
                    RegisterCase{RegisterName::P, "24", 0x24, ""},
                    RegisterCase{RegisterName::P, "nv-bdizc", 0xFF, ""},
                    RegisterCase{RegisterName::P, "NV.BDIZC", 0xDF, ""},
                    RegisterCase{RegisterName::P, "NV-BDIZX", 0,
                                 "P: 'NV-BDIZX' are not flag places; it takes 00..FF or flags like NV-BDIZC with '.' for "
                                 "a clear bit"},
                    RegisterCase{RegisterName::P, "VN-BDIZC", 0,
                                 "P: 'VN-BDIZC' are not flag places; it takes 00..FF or flags like NV-BDIZC with '.' for "
                                 "a clear bit"}));

struct RegistersReportCase {
    const char* name;
    std::uint32_t sp;
    // Lays a device over $FFF0..$FFFF, which covers the reset vector, so the report has to do
    // without its value.
    bool deviceOverVector;
    const char* line;
};

void PrintTo(const RegistersReportCase& c, std::ostream* out)
{
    *out << c.name;
}

class RegistersReport : public testing::TestWithParam<RegistersReportCase> {};

// The stack pointer alone separates the rows that count as reset from those that do not; pc is
// 0x1234 in all of them.
TEST_P(RegistersReport, IsTheRegistersLineOnceResetAndSaysSoBefore)
{
    const RegistersReportCase& c = GetParam();
    DebuggerMemory memory;
    // The vector is stored low byte first: 00 at $FFFC and F0 at $FFFD read as $F000.
    memory.place(0xFFFC, {0x00, 0xF0});
    if (c.deviceOverVector) {
        memory.deviceFirst = 0xFFF0;
        memory.deviceLast = 0xFFFF;
    }
    // Value-initialised, so A, X, Y and P are zero and appear as 00 in the expected line.
    CpuRegisters registers{};
    registers.pc = 0x1234;
    registers.sp = c.sp;
    EXPECT_EQ(registersReport(registers, 17, memory.reader()), c.line);
}

// SP counts as set by a reset from 0x0100 to 0x01FF, both ends included; 0x0000 and 0x0200 fall
// outside. The last row keeps the device over the vector to show that the vector plays no part
// once the processor has been reset. The names become part of the gtest test names, so they must
// be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistersReport,
    testing::Values(
        RegistersReportCase{"never_reset", 0x0000, false,
                            "registers: the processor has not been reset yet (reset vector $F000)"},
        RegistersReportCase{"never_reset_vector_on_a_device", 0x0000, true,
                            "registers: the processor has not been reset yet (reset vector on a device)"},
        RegistersReportCase{"above_page_one", 0x0200, false,
                            "registers: the processor has not been reset yet (reset vector $F000)"},
        RegistersReportCase{"bottom_of_page_one", 0x0100, false, "PC=1234 A=00 X=00 Y=00 P=00 SP=0100 CYCLES=17"},
        RegistersReportCase{"top_of_page_one", 0x01FF, true, "PC=1234 A=00 X=00 Y=00 P=00 SP=01FF CYCLES=17"}),
    [](const testing::TestParamInfo<RegistersReportCase>& info) { return info.param.name; });

TEST(MemoryRow, ShowsBytesAndCharactersAndNoValueForADevice)
{
    DebuggerMemory memory;
    // Five bytes fill $D010..$D014, the device takes the next ten, and $D01F is left as ordinary
    // memory holding 00. One row thus goes into the device and out again.
    memory.place(0xD010, {'H', 'i', 0x00, 0x7F, 0x20});
    memory.deviceFirst = 0xD015;
    memory.deviceLast = 0xD01E;
    EXPECT_EQ(formatMemoryRow(memory.reader(), 0xD010),
              "D010  48 69 00 7F 20 -- -- -- -- -- -- -- -- -- -- 00  Hi..           .");
    // The row runs over the end of memory: its ninth byte is at $FFF8 + 8, which wraps to $0000,
    // where the 0x43 shown as C was placed.
    memory.place(0xFFF8, {0x41, 0x42});
    memory.place(0x0000, {0x43});
    EXPECT_EQ(formatMemoryRow(memory.reader(), 0xFFF8),
              "FFF8  41 42 00 00 00 00 00 00 43 00 00 00 00 00 00 00  AB......C.......");
    EXPECT_EQ(formatMemoryRow(memory.reader(), 0xD013, 3), "D013  7F 20 --  .  ") << "the last row of a dump";
    // A count of 40 is cut to the 16 bytes of a full row, the same as leaving the count out.
    EXPECT_EQ(formatMemoryRow(memory.reader(), 0xFFF8, 40), formatMemoryRow(memory.reader(), 0xFFF8))
        << "never more than a row";
}

struct ByteListCase {
    const char* text;
    std::vector<std::uint8_t> bytes;
    const char* error;
};

void PrintTo(const ByteListCase& c, std::ostream* out)
{
    *out << "'" << c.text << "'";
}

class ByteList : public testing::TestWithParam<ByteListCase> {};

TEST_P(ByteList, TakesHexadecimalBytesSeparatedByBlanksOrCommas)
{
    const ByteListCase& c = GetParam();
    const ParsedBytes parsed = parseByteList(c.text);
    EXPECT_EQ(parsed.error, c.error);
    // Compared for refused lists too: "A9 123" must give no bytes at all, not the A9 that was
    // good, so a bad list cannot be half applied.
    EXPECT_EQ(parsed.bytes, c.bytes);
}

// A comma followed by a blank is one separator, and a single digit is a whole byte: "$a9,$1, 0"
// gives A9 01 00.
INSTANTIATE_TEST_SUITE_P(
    Cases, ByteList,
    testing::Values(ByteListCase{"A9 12", {0xA9, 0x12}, ""}, ByteListCase{"$a9,$1, 0", {0xA9, 0x01, 0x00}, ""},
                    ByteListCase{"  ", {}, "no bytes given"},
                    ByteListCase{"A9 123", {}, "'123' is not a byte: give one or two hexadecimal digits"},
                    ByteListCase{"A9 $", {}, "'$' is not a byte: give one or two hexadecimal digits"},
                    ByteListCase{"xy", {}, "'xy' is not a byte: give one or two hexadecimal digits"}));

TEST(TraceFile, WritesALinePerCallAndNamesAFileItCannotWrite)
{
    const std::string path = std::string(DEBUGGER_TEST_WORK_DIR) + "/trace.txt";
    TraceFile trace;
    ASSERT_EQ(trace.open(path), "");
    trace.writeLine("F000  EA        NOP");
    trace.writeLine("F001  EA        NOP");
    // Closing comes before reading because written lines may still be waiting in a buffer.
    trace.close();
    std::ifstream written(path);
    const std::string text{std::istreambuf_iterator<char>(written), {}};
    EXPECT_EQ(text, "F000  EA        NOP\nF001  EA        NOP\n");

    const std::string missing = std::string(DEBUGGER_TEST_WORK_DIR) + "/no such folder/trace.txt";
    // The same object is opened again after close(); a failed open returns its message and leaves
    // the trace closed.
    EXPECT_EQ(trace.open(missing), "cannot write the trace file '" + missing + "'");
    EXPECT_FALSE(trace.isOpen());
}

// Linux's /dev/full takes no byte: every write that reaches it fails.
struct FullDiskCase {
    const char* name;
    int lines;
    bool failsBeforeClose;  // the buffer filled and went out before close()
};

void PrintTo(const FullDiskCase& c, std::ostream* out)
{
    *out << c.name;
}

class TraceOnAFullDisk : public testing::TestWithParam<FullDiskCase> {};

TEST_P(TraceOnAFullDisk, FailsNamingTheFileAndTheReasonAtTheLatestWhenClosed)
{
    const FullDiskCase& c = GetParam();
    TraceFile trace;
    // Opening succeeds because no byte has been written yet; the error can first show when the
    // buffer goes out.
    ASSERT_EQ(trace.open("/dev/full"), "");
    for (int line = 0; line < c.lines; ++line) {
        trace.writeLine("F000  EA        NOP             A=00 X=00 Y=00 P=24 SP=01FF  2");
    }
    // With one line nothing has reached the device, so failure() is still empty here; with 2000
    // lines, over 100,000 bytes, a write has already failed.
    EXPECT_EQ(trace.failure().empty(), !c.failsBeforeClose) << trace.failure();
    // close() has to push out what is left and report the loss, otherwise a short trace would
    // vanish without a word.
    EXPECT_FALSE(trace.close());
    EXPECT_EQ(trace.failure(),
              "cannot write the trace file '/dev/full' (No space left on device): the trace has ended");
    // The failure is reported by one close(); a repeated call has nothing left to write and
    // succeeds.
    EXPECT_TRUE(trace.close()) << "closed once; nothing more to say";

    ASSERT_EQ(trace.open(std::string(DEBUGGER_TEST_WORK_DIR) + "/trace.txt"), "");
    EXPECT_EQ(trace.failure(), "") << "a new file starts clean";
}

INSTANTIATE_TEST_SUITE_P(Cases, TraceOnAFullDisk,
                         testing::Values(FullDiskCase{"one_line_left_in_the_buffer", 1, false},
                                         FullDiskCase{"more_lines_than_the_buffer_holds", 2000, true}),
                         [](const testing::TestParamInfo<FullDiskCase>& info) { return info.param.name; });

}  // namespace
