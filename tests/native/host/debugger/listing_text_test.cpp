// The listing with names: operands in every addressing mode, how far past a
// label a name reaches, label lines, source lines and the breakpoints among
// a line's bytes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "debugger/listing_text.h"
#include "debugger_memory.h"
#include "symbol_tables.h"

namespace {

// The names of a small program: code, a routine, a cheap local, a table, a
// zero-page variable and an equate (which names no address).
SymbolTable programSymbols()
{
    // The gaps between the labels matter to the cases below. CONST at $40 lies $30 past ptr,
    // beyond a data name's 16 bytes, so an operand of $40 can only be named by the equate, which
    // must not happen. Nothing follows table or print_line closely, so an address past their reach
    // has no other label to fall back on.
    return tableOf({label("start", 0xF000), label("@loop", 0xF004, "start"), label("main", 0xF050),
                    label("print_line", 0xF100), label("table", 0x0300), label("ptr", 0x0010),
                    equate("CONST", 0x0040)});
}

// The bytes are laid down from address onwards. An empty list leaves memory as it is, which is how
// the device row asks for a line at $D015 without writing there.
struct NamedCase {
    std::uint16_t address;
    std::vector<std::uint8_t> bytes;
    const char* named;
};

void PrintTo(const NamedCase& c, std::ostream* out)
{
    *out << c.named;
}

class NamedOperand : public testing::TestWithParam<NamedCase> {};

TEST_P(NamedOperand, IsWrittenWithTheLabelItMatches)
{
    const NamedCase& c = GetParam();
    DebuggerMemory memory;
    // The range is set for each case but affects only the two rows near $D015. The other rows read
    // neither code nor operands from it.
    memory.deviceFirst = 0xD015;
    memory.deviceLast = 0xD01E;
    for (std::size_t index = 0; index < c.bytes.size(); ++index) {
        // The cast wraps the address past $FFFF to $0000, so a row may place an instruction across
        // the end of memory without running off the array.
        memory.bytes[static_cast<std::uint16_t>(c.address + index)] = c.bytes[index];
    }
    const Disassembly line = disassemble(memory.reader(), c.address);
    EXPECT_EQ(namedText(line, programSymbols()), c.named);
    // An empty table has to give exactly the disassembler's text. This holds the two writers of
    // operands together: a change of format in one of them shows up here for each row.
    EXPECT_EQ(namedText(line, SymbolTable()), line.text) << "without symbols, the plain text";
}

// For the branch row, the instruction at $F005 ends at $F007, and the offset $FD is 3 back, which
// gives $F004, the address of @loop. The immediate row uses $10 because that is also ptr's
// address: a match by number alone would wrongly name it.
INSTANTIATE_TEST_SUITE_P(
    EveryMode, NamedOperand,
    testing::Values(NamedCase{0xF000, {0xEA}, "NOP"},                         // implied
                    NamedCase{0xF000, {0x0A}, "ASL A"},                       // accumulator
                    NamedCase{0xF000, {0xA9, 0x10}, "LDA #$10"},              // immediate: a value, not ptr
                    NamedCase{0xF000, {0xA5, 0x10}, "LDA ptr"},               // zero page
                    NamedCase{0xF000, {0x85, 0x11}, "STA ptr+1"},             //
                    NamedCase{0xF000, {0xB5, 0x10}, "LDA ptr,X"},             // zero page,X
                    NamedCase{0xF000, {0xB6, 0x11}, "LDX ptr+1,Y"},           // zero page,Y
                    NamedCase{0xF000, {0xAD, 0x02, 0x03}, "LDA table+2"},     // absolute
                    NamedCase{0xF000, {0xBD, 0x02, 0x03}, "LDA table+2,X"},   // absolute,X
                    NamedCase{0xF000, {0x99, 0x00, 0x03}, "STA table,Y"},     // absolute,Y
                    NamedCase{0xF000, {0xA1, 0x10}, "LDA (ptr,X)"},           // (zp,X)
                    NamedCase{0xF000, {0x91, 0x10}, "STA (ptr),Y"},           // (zp),Y
                    NamedCase{0xF000, {0x6C, 0x00, 0x03}, "JMP (table)"},     // indirect
                    NamedCase{0xF005, {0xD0, 0xFD}, "BNE @loop"},             // relative
                    NamedCase{0xF000, {0x20, 0x00, 0xF1}, "JSR print_line"},  //
                    NamedCase{0xF000, {0x4C, 0x00, 0xF0}, "JMP start"},       //
                    // The zero-page address of an absolute form keeps its "a:".
                    NamedCase{0xF000, {0xAD, 0x10, 0x00}, "LDA a:ptr"},
                    NamedCase{0xF000, {0x9D, 0x11, 0x00}, "STA a:ptr+1,X"}));

// Offsets are measured up from the nearest label below. BEQ at $F060 counts from $F062, and $18
// more is $F07A, which is main at $F050 plus $2A. The pairs $0310 and $0311, $F200 and $F201 sit
// on either side of the two limits. In the last row LDA absolute needs a third byte at $D015,
// which is a device's, so the opcode is shown as data.
INSTANTIATE_TEST_SUITE_P(
    Reach, NamedOperand,
    testing::Values(
        // Data names reach 16 bytes, with '$' from 10 on; code names a page.
        NamedCase{0xF000, {0xAD, 0x09, 0x03}, "LDA table+9"},
        NamedCase{0xF000, {0xAD, 0x10, 0x03}, "LDA table+$10"},
        NamedCase{0xF000, {0xAD, 0x11, 0x03}, "LDA $0311"},
        NamedCase{0xF000, {0x20, 0x20, 0xF1}, "JSR print_line+$20"},
        NamedCase{0xF000, {0x4C, 0x00, 0xF2}, "JMP print_line+$100"},
        NamedCase{0xF000, {0x4C, 0x01, 0xF2}, "JMP $F201"},
        NamedCase{0xF060, {0xF0, 0x18}, "BEQ main+$2A"},  // a branch lands inside a routine
        NamedCase{0xF000, {0x6C, 0x11, 0x03}, "JMP ($0311)"},  // a pointer is data, though JMP reads it
        // Below every label, an equate's value, and lines that are no instruction.
        NamedCase{0xF000, {0xA5, 0x05}, "LDA $05"},
        NamedCase{0xF000, {0xA5, 0x40}, "LDA $40"},
        NamedCase{0xF000, {0x02}, ".byte $02"},
        NamedCase{0xD015, {}, "(device)"},
        NamedCase{0xD013, {0xAD, 0x00}, ".byte $AD"}));

// A plain TEST can share its name with the parameterised suite because GoogleTest registers the
// latter under prefixes, as in EveryMode/NamedOperand.
TEST(NamedOperand, KeepsWhatWasDecodedOfTheOperand)
{
    // The operand is the decoded value and not the raw byte: two bytes are joined low byte first,
    // and a branch holds its target instead of its offset.
    struct Case {
        std::uint16_t address;
        std::vector<std::uint8_t> bytes;
        std::string_view mnemonic;
        AddressingMode mode;
        std::uint16_t operand;
    };
    // For BCC at $FFF0 the sum is $FFF2 + $20 = $10012, kept to 16 bits as $0012. The data row has
    // the same mode and operand as NOP, so those two fields alone cannot tell data from an implied
    // instruction; the empty mnemonic does.
    const Case cases[] = {
        {0xF000, {0xEA}, "NOP", AddressingMode::Implied, 0},
        {0xF000, {0xA9, 0x7F}, "LDA", AddressingMode::Immediate, 0x7F},
        {0xF000, {0xB6, 0x12}, "LDX", AddressingMode::ZeroPageY, 0x12},
        {0xF000, {0x9D, 0x34, 0x12}, "STA", AddressingMode::AbsoluteX, 0x1234},
        {0xF000, {0x6C, 0x00, 0x03}, "JMP", AddressingMode::Indirect, 0x0300},
        {0xFFF0, {0x90, 0x20}, "BCC", AddressingMode::Relative, 0x0012},  // the target, across the end
        {0xF000, {0x02}, "", AddressingMode::Implied, 0},                  // data
    };
    for (const Case& c : cases) {
        DebuggerMemory memory;
        // This copy does not wrap, unlike the loop in the test above, so a row's bytes must end at
        // or before $FFFF.
        std::copy(c.bytes.begin(), c.bytes.end(), memory.bytes.begin() + c.address);
        const Disassembly line = disassemble(memory.reader(), c.address);
        EXPECT_EQ(line.mnemonic, c.mnemonic) << line.text;
        EXPECT_EQ(line.mode, c.mode) << line.text;
        EXPECT_EQ(line.operand, c.operand) << line.text;
    }
}

TEST(ListingLines, HaveALabelLineAtALabelledAddress)
{
    SymbolTable symbols = programSymbols();
    // $F000 now has three labels: start from the first table, and reset and a cheap local from
    // this one. Adding must not drop what was there, since $F004 still has to give its own @loop
    // afterwards.
    symbols.add({{label("reset", 0xF000), label("@loop", 0xF000, "reset")}, {}, {}});
    DebuggerMemory memory;
    // Memory is left as it was made, because a label line depends on the address of the line and
    // not on the instruction found there.
    const auto lineAt = [&](std::uint16_t address) { return disassemble(memory.reader(), address); };
    EXPECT_EQ(labelLine(lineAt(0xF000), symbols), "reset:") << "the best of the labels there";
    EXPECT_EQ(labelLine(lineAt(0xF004), symbols), "@loop:");
    EXPECT_EQ(labelLine(lineAt(0x0040), symbols), std::nullopt) << "an equate makes no label line";
    // $F001 is within reach of the labels at $F000, and an operand could be written with an offset
    // from them, but a label line needs an exact match.
    EXPECT_EQ(labelLine(lineAt(0xF001), symbols), std::nullopt);
    // $F0A3 - $F050 is $53, within the page that a code name reaches. At $0200 the nearest label
    // below is ptr at $0010, $1F0 away, so the address stands alone.
    EXPECT_EQ(addressWithName(symbols, 0xF0A3, CODE_NAME_REACH), "$F0A3 (main+$53)");
    EXPECT_EQ(addressWithName(symbols, 0x0200, CODE_NAME_REACH), "$0200");
}

// Serves texts from a map, so the test needs no files on disk. A path that is not in the map gives
// nullopt, which is how a file that cannot be read is played.
class SourceFiles final : public TextFileReader {
public:
    std::optional<std::string> read(const std::string& path) override
    {
        const auto found = texts.find(path);
        return found == texts.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    // The keys are whole paths, directory and name joined as in "src/hello.s"; a bare file name
    // would not be found.
    std::map<std::string, std::string> texts;
};

TEST(ListingLines, ShowTheSourceLineBesideAnInstruction)
{
    SymbolFileContents contents;
    // The line entries refer to these files by position, so their order matters: 0 is hello.s and
    // 1 is gone.s. The second gets no text below on purpose.
    contents.files = {{"hello.s", "src", std::nullopt}, {"gone.s", "src", std::nullopt}};
    // Each entry holds a first address, a count of bytes, the file's position with its line
    // number, and the origin. The two bytes at $F000 therefore cover $F001 as well, and the last
    // entry ends at $F006, which leaves $F007 without a source line.
    contents.lines = {{0xF000, 2, {0, 2}, LineOrigin::Assembler},
                      {0xF002, 3, {0, 3}, LineOrigin::Assembler},
                      {0xF005, 1, {1, 7}, LineOrigin::Assembler},
                      {0xF006, 1, {0, 9}, LineOrigin::Assembler}};
    SymbolTable symbols;
    symbols.add(contents);
    SourceFiles files;
    files.texts["src/hello.s"] = "; hello\n\tlda #$20  \r\n        sta $0400\n";
    SourceText sources(files);

    EXPECT_EQ(sourceLineText(symbols, sources, 0xF000), "hello.s:2: lda #$20");
    EXPECT_EQ(sourceLineText(symbols, sources, 0xF001), "hello.s:2: lda #$20") << "an operand byte's line";
    EXPECT_EQ(sourceLineText(symbols, sources, 0xF002), "hello.s:3: sta $0400");
    // When the text cannot be had, the file name and line number are still given, as they come
    // from the symbols and not from the file.
    EXPECT_EQ(sourceLineText(symbols, sources, 0xF005), "gone.s:7") << "a file that cannot be read";
    EXPECT_EQ(sourceLineText(symbols, sources, 0xF006), "hello.s:9") << "a line the file does not have";
    EXPECT_EQ(sourceLineText(symbols, sources, 0xF007), std::nullopt);
    EXPECT_EQ(sourceLineText(SymbolTable(), sources, 0xF000), std::nullopt);
}

TEST(ListingLines, MarkABreakpointOnAnyOfTheirBytes)
{
    // The marked list is written out instead of being worked out from the breakpoints, so the test
    // does not repeat the logic it checks.
    struct Case {
        std::uint16_t lineAddress;
        std::vector<std::uint16_t> breakpoints;
        std::vector<std::uint16_t> marked;
        bool onFirstByte;
    };
    // Each row but the last uses the three-byte LDA at $F000, which covers $F000 to $F002; $EFFF
    // and $F003 are the nearest addresses outside it. The JSR at $FFFF covers $FFFF, $0000 and
    // $0001, so an end worked out without wrapping would miss both breakpoints.
    const Case cases[] = {
        {0xF000, {}, {}, false},
        {0xF000, {0xF000}, {0xF000}, true},
        {0xF000, {0xF001}, {0xF001}, false},  // on the operand's low byte
        {0xF000, {0xF002}, {0xF002}, false},
        {0xF000, {0xEFFF, 0xF003}, {}, false},  // on the lines either side
        {0xF000, {0xF000, 0xF002}, {0xF000, 0xF002}, true},
        {0xFFFF, {0x0000, 0x0001}, {0x0000, 0x0001}, false},  // the operand wraps past $FFFF
    };
    DebuggerMemory memory;
    memory.place(0xF000, {0xAD, 0x34, 0x12});  // LDA $1234
    memory.place(0xFFFF, {0x20});
    memory.place(0x0000, {0x00, 0xF0});  // JSR $F000
    for (const Case& c : cases) {
        AddressSet breakpoints;
        for (std::uint16_t address : c.breakpoints) {
            breakpoints.insert(address);
        }
        const BreakpointMarks marks = breakpointMarks(disassemble(memory.reader(), c.lineAddress), breakpoints);
        // Only the first count entries of the address store are meaningful. The order is compared
        // too: marks follow the order of the instruction's bytes.
        const std::vector<std::uint16_t> marked(marks.addresses.begin(), marks.addresses.begin() + marks.count);
        EXPECT_EQ(marked, c.marked) << std::hex << c.lineAddress << " " << c.breakpoints.size();
        EXPECT_EQ(marks.onFirstByte, c.onFirstByte);
        // The expected value follows from the row: something is marked, but not the first byte.
        // With no marks at all it has to be false, so the first byte being clear is not enough.
        EXPECT_EQ(marks.onlyInOperand(), !c.marked.empty() && !c.onFirstByte);
    }

    // If a device line were taken to cover three bytes like the LDA above, the breakpoint at $D001
    // would show on the line for $D000.
    DebuggerMemory device;
    device.deviceFirst = 0xD000;
    device.deviceLast = 0xD0FF;
    AddressSet breakpoints;
    breakpoints.insert(0xD001);
    EXPECT_FALSE(breakpointMarks(disassemble(device.reader(), 0xD000), breakpoints).any())
        << "a device line covers its own address only";
}

}  // namespace
