// The disassembler: every addressing mode and mnemonic, undefined opcodes,
// operands and branch targets that wrap, and addresses that belong to a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "debugger/disassembler.h"
#include "debugger_memory.h"

namespace {

// Disassembles bytes laid out in a DebuggerMemory and compares the resulting lines with the
// expected assembler text. Two tables, one for addressing modes and one for mnemonics, run through
// the same parameterised body, which checks text, byte text, address and length together. Separate
// tests then sweep all 256 opcode values for the split between instructions and data, and check
// listings, where each line's length decides where the next one starts. Addresses are 16 bits wide
// and wrap from $FFFF to $0000 throughout, for operands, branch targets and listings alike.
struct DisassemblyCase {
    std::uint16_t address;
    // May hold more than the line uses: {0x02, 0x12} is shown as the single byte 02, because an
    // undefined opcode takes no operand.
    std::vector<std::uint8_t> bytes;
    const char* text;
    // Also the source of the expected length, so its bytes must be separated by exactly one blank.
    const char* bytesText;
};

// Names a failing row by its expected text instead of a dump of the struct's bytes.
void PrintTo(const DisassemblyCase& c, std::ostream* out)
{
    *out << c.text;
}

class DisassembleOne : public testing::TestWithParam<DisassemblyCase> {};

TEST_P(DisassembleOne, ShowsMnemonicAndOperandInAssemblerSyntax)
{
    const DisassemblyCase& c = GetParam();
    DebuggerMemory memory;
    // The device is present for all rows, but just the last three of the Modes table reach it or
    // come next to it.
    memory.deviceFirst = 0xD015;
    memory.deviceLast = 0xD01E;
    for (std::size_t index = 0; index < c.bytes.size(); ++index) {
        // The cast wraps the address: with an instruction at $FFFF its operand bytes land at $0000
        // and $0001. Without it the index would run past the end of the address space.
        memory.bytes[static_cast<std::uint16_t>(c.address + index)] = c.bytes[index];
    }
    const Disassembly line = disassemble(memory.reader(), c.address);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.bytesText(), c.bytesText);
    EXPECT_EQ(line.address, c.address);
    const std::string_view shown = c.bytesText;
    const std::size_t byteCount = std::count(shown.begin(), shown.end(), ' ') + 1;
    EXPECT_EQ(line.length, byteCount) << c.text;
}

// A branch target is the address after the two-byte instruction plus the signed offset. At $F000,
// offset 0x80 is -128, so $F002 - $80 = $EF82; at $FFF0, offset 0x20 gives $10012, which wraps to
// $0012. The "a:" prefix matters when the text is assembled again: without it ca65 would choose
// the shorter zero-page form for $0012 and give other bytes. In the rows by the device, an opcode
// whose first or second operand byte falls on $D015 is shown as one byte of data.
INSTANTIATE_TEST_SUITE_P(
    Modes, DisassembleOne,
    testing::Values(
        // One case at least for every mode.
        DisassemblyCase{0xF000, {0xEA}, "NOP", "EA"},                                // implied
        DisassemblyCase{0xF000, {0x0A}, "ASL A", "0A"},                              // accumulator
        DisassemblyCase{0xF000, {0xA9, 0x12}, "LDA #$12", "A9 12"},                  // immediate
        DisassemblyCase{0xF000, {0xA5, 0x12}, "LDA $12", "A5 12"},                   // zero page
        DisassemblyCase{0xF000, {0xB5, 0x12}, "LDA $12,X", "B5 12"},                 // zero page,X
        DisassemblyCase{0xF000, {0xB6, 0x12}, "LDX $12,Y", "B6 12"},                 // zero page,Y
        DisassemblyCase{0xF000, {0xAD, 0x34, 0x12}, "LDA $1234", "AD 34 12"},        // absolute
        DisassemblyCase{0xF000, {0xBD, 0x34, 0x12}, "LDA $1234,X", "BD 34 12"},      // absolute,X
        DisassemblyCase{0xF000, {0xB9, 0x34, 0x12}, "LDA $1234,Y", "B9 34 12"},      // absolute,Y
        DisassemblyCase{0xF000, {0xA1, 0x12}, "LDA ($12,X)", "A1 12"},               // (zp,X)
        DisassemblyCase{0xF000, {0xB1, 0x12}, "LDA ($12),Y", "B1 12"},               // (zp),Y
        DisassemblyCase{0xF000, {0x6C, 0x34, 0x12}, "JMP ($1234)", "6C 34 12"},      // indirect
        DisassemblyCase{0xF000, {0xD0, 0x10}, "BNE $F012", "D0 10"},                 // relative
        // An absolute operand below $0100 keeps its absolute form only with "a:"
        // where the instruction has a zero-page form too.
        DisassemblyCase{0xF000, {0xAD, 0x12, 0x00}, "LDA a:$0012", "AD 12 00"},
        DisassemblyCase{0xF000, {0x9D, 0x12, 0x00}, "STA a:$0012,X", "9D 12 00"},
        DisassemblyCase{0xF000, {0xBE, 0x12, 0x00}, "LDX a:$0012,Y", "BE 12 00"},
        DisassemblyCase{0xF000, {0xAD, 0xFF, 0x00}, "LDA a:$00FF", "AD FF 00"},  // the last zero-page address
        DisassemblyCase{0xF000, {0xAD, 0x00, 0x01}, "LDA $0100", "AD 00 01"},    // the first that has no zero-page form
        DisassemblyCase{0xF000, {0xB9, 0x12, 0x00}, "LDA $0012,Y", "B9 12 00"},      // no zero page,Y for LDA
        DisassemblyCase{0xF000, {0x4C, 0x12, 0x00}, "JMP $0012", "4C 12 00"},
        DisassemblyCase{0xF000, {0x6C, 0x12, 0x00}, "JMP ($0012)", "6C 12 00"},
        // Operands that wrap past $FFFF.
        DisassemblyCase{0xFFFF, {0xAD, 0x34, 0x12}, "LDA $1234", "AD 34 12"},
        DisassemblyCase{0xFFFE, {0x20, 0x00, 0xC0}, "JSR $C000", "20 00 C0"},
        DisassemblyCase{0xFFFF, {0xA9, 0x7F}, "LDA #$7F", "A9 7F"},
        // Branch targets, both ways and across the ends of memory.
        DisassemblyCase{0xF000, {0xB0, 0xFE}, "BCS $F000", "B0 FE"},
        DisassemblyCase{0xF000, {0xF0, 0x80}, "BEQ $EF82", "F0 80"},
        DisassemblyCase{0xF000, {0x30, 0x7F}, "BMI $F081", "30 7F"},
        DisassemblyCase{0xFFF0, {0x90, 0x20}, "BCC $0012", "90 20"},
        DisassemblyCase{0x0010, {0x10, 0xE0}, "BPL $FFF2", "10 E0"},
        DisassemblyCase{0xFFFE, {0x50, 0x40}, "BVC $0040", "50 40"},
        DisassemblyCase{0xFFFF, {0x70, 0x00}, "BVS $0001", "70 00"},
        // Undefined opcodes are data.
        DisassemblyCase{0xF000, {0x02, 0x12}, ".byte $02", "02"},
        DisassemblyCase{0xF000, {0xFF}, ".byte $FF", "FF"},
        DisassemblyCase{0xF000, {0x89, 0x12}, ".byte $89", "89"},
        // A device's address is never read; an operand there leaves the opcode as data.
        DisassemblyCase{0xD015, {}, "(device)", "??"},
        DisassemblyCase{0xD014, {0xAD}, ".byte $AD", "AD"},
        DisassemblyCase{0xD013, {0xAD, 0x00}, ".byte $AD", "AD"}));

// Together with the Modes table this names all 56 documented 6502 mnemonics; the branches, JMP,
// LDA, LDX and NOP appear in that table alone. Operands vary in mode and are stored low byte
// first, so 6E 34 12 reads ROR $1234. A mnemonic dropped here may lose its one check by name,
// since the sweep over all opcodes looks at the kind of line and not at its text.
INSTANTIATE_TEST_SUITE_P(
    Mnemonics, DisassembleOne,
    testing::Values(
        DisassemblyCase{0xF000, {0x69, 0x12}, "ADC #$12", "69 12"},
        DisassemblyCase{0xF000, {0x25, 0x12}, "AND $12", "25 12"},
        DisassemblyCase{0xF000, {0x16, 0x12}, "ASL $12,X", "16 12"},
        DisassemblyCase{0xF000, {0x2C, 0x34, 0x12}, "BIT $1234", "2C 34 12"},
        DisassemblyCase{0xF000, {0x00}, "BRK", "00"},
        DisassemblyCase{0xF000, {0x18}, "CLC", "18"},
        DisassemblyCase{0xF000, {0xD8}, "CLD", "D8"},
        DisassemblyCase{0xF000, {0x58}, "CLI", "58"},
        DisassemblyCase{0xF000, {0xB8}, "CLV", "B8"},
        DisassemblyCase{0xF000, {0xC1, 0x12}, "CMP ($12,X)", "C1 12"},
        DisassemblyCase{0xF000, {0xE0, 0xFF}, "CPX #$FF", "E0 FF"},
        DisassemblyCase{0xF000, {0xCC, 0x12, 0x00}, "CPY a:$0012", "CC 12 00"},
        DisassemblyCase{0xF000, {0xDE, 0x34, 0x12}, "DEC $1234,X", "DE 34 12"},
        DisassemblyCase{0xF000, {0xCA}, "DEX", "CA"},
        DisassemblyCase{0xF000, {0x88}, "DEY", "88"},
        DisassemblyCase{0xF000, {0x51, 0x12}, "EOR ($12),Y", "51 12"},
        DisassemblyCase{0xF000, {0xE6, 0x12}, "INC $12", "E6 12"},
        DisassemblyCase{0xF000, {0xE8}, "INX", "E8"},
        DisassemblyCase{0xF000, {0xC8}, "INY", "C8"},
        DisassemblyCase{0xF000, {0x20, 0x10, 0xF0}, "JSR $F010", "20 10 F0"},
        DisassemblyCase{0xF000, {0xBC, 0x34, 0x00}, "LDY a:$0034,X", "BC 34 00"},
        DisassemblyCase{0xF000, {0x4A}, "LSR A", "4A"},
        DisassemblyCase{0xF000, {0x09, 0x00}, "ORA #$00", "09 00"},
        DisassemblyCase{0xF000, {0x48}, "PHA", "48"},
        DisassemblyCase{0xF000, {0x08}, "PHP", "08"},
        DisassemblyCase{0xF000, {0x68}, "PLA", "68"},
        DisassemblyCase{0xF000, {0x28}, "PLP", "28"},
        DisassemblyCase{0xF000, {0x26, 0x12}, "ROL $12", "26 12"},
        DisassemblyCase{0xF000, {0x6E, 0x34, 0x12}, "ROR $1234", "6E 34 12"},
        DisassemblyCase{0xF000, {0x40}, "RTI", "40"},
        DisassemblyCase{0xF000, {0x60}, "RTS", "60"},
        DisassemblyCase{0xF000, {0xF5, 0x12}, "SBC $12,X", "F5 12"},
        DisassemblyCase{0xF000, {0x38}, "SEC", "38"},
        DisassemblyCase{0xF000, {0xF8}, "SED", "F8"},
        DisassemblyCase{0xF000, {0x78}, "SEI", "78"},
        DisassemblyCase{0xF000, {0x91, 0x12}, "STA ($12),Y", "91 12"},
        DisassemblyCase{0xF000, {0x96, 0x12}, "STX $12,Y", "96 12"},
        DisassemblyCase{0xF000, {0x94, 0x12}, "STY $12,X", "94 12"},
        DisassemblyCase{0xF000, {0xAA}, "TAX", "AA"},
        DisassemblyCase{0xF000, {0xA8}, "TAY", "A8"},
        DisassemblyCase{0xF000, {0xBA}, "TSX", "BA"},
        DisassemblyCase{0xF000, {0x8A}, "TXA", "8A"},
        DisassemblyCase{0xF000, {0x9A}, "TXS", "9A"},
        DisassemblyCase{0xF000, {0x98}, "TYA", "98"}));

// The rule and the list do not overlap: 64 + 41 = 105 undefined values, which leaves 151 that must
// decode as instructions.
TEST(Disassembler, TheUndocumentedByteValuesAreDataAndNoOthers)
{
    // The 64 values with both low bits set, and these 41.
    const std::vector<std::uint8_t> listed = {
        0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x82, 0x92, 0xB2, 0xC2, 0xD2, 0xE2,
        0xF2, 0x04, 0x14, 0x34, 0x44, 0x54, 0x64, 0x74, 0xD4, 0xF4, 0x1A, 0x3A, 0x5A, 0x7A,
        0xDA, 0xFA, 0x0C, 0x1C, 0x3C, 0x5C, 0x7C, 0x9C, 0xDC, 0xFC, 0x80, 0x89, 0x9E};
    DebuggerMemory memory;
    // The counter is wider than a byte on purpose: a std::uint8_t would wrap from 255 to 0 and the
    // loop would not end.
    for (unsigned value = 0; value < 256; ++value) {
        // Both low bits set means 0x03, 0x07, 0x0B and so on, one value in four.
        const bool undefined =
            (value & 3) == 3 || std::find(listed.begin(), listed.end(), value) != listed.end();
        memory.bytes[0x0300] = static_cast<std::uint8_t>(value);
        const Disassembly line = disassemble(memory.reader(), 0x0300);
        EXPECT_EQ(line.kind == Disassembly::Kind::Data, undefined) << std::hex << value;
        // Checked apart from the line above, so that a documented opcode has to be an instruction
        // and not merely something other than data.
        EXPECT_EQ(line.kind == Disassembly::Kind::Instruction, !undefined) << std::hex << value;
        if (undefined) {
            // Length 1 lets a listing resume at the very next byte, which may be a real
            // instruction.
            EXPECT_EQ(line.length, 1u);
        }
    }
}

TEST(Disassembler, ListingFollowsOnFromEachInstruction)
{
    DebuggerMemory memory;
    memory.place(0xFFFC, {0xA9, 0x01, 0x8D, 0x00});  // LDA #$01 / STA $0200 across the end of memory
    // The high byte of the STA operand: 8D is at $FFFE, 00 at $FFFF and 02 at $0000, which
    // together read STA $0200.
    memory.place(0x0000, {0x02});
    const std::vector<Disassembly> lines = disassembleFrom(memory.reader(), 0xFFFC, 3);
    // Stops the test here if the count is wrong, since the indexing below would otherwise read
    // outside the vector.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "LDA #$01");
    EXPECT_EQ(lines[1].text, "STA $0200");
    EXPECT_EQ(lines[1].address, 0xFFFE);
    // $FFFE plus three bytes wraps to $0001. Nothing was placed there, so it reads 00, which is
    // BRK.
    EXPECT_EQ(lines[2].address, 0x0001);
    EXPECT_EQ(lines[2].text, "BRK");
}

TEST(Disassembler, AListingBeforePcLandsOnPc)
{
    DebuggerMemory memory;
    // LDA $0302 three times: decoded from a wrong byte, the operands are data.
    memory.place(0x0800, {0xAD, 0x02, 0x03, 0xAD, 0x02, 0x03, 0xAD, 0x02, 0x03, 0xEA});
    const std::uint16_t pc = 0x0809;
    // Going back three instructions of three bytes gives $0809 - 9 = $0800. Reaching pc in three
    // lines is not enough to pick a start: from $0802 the lines are .byte $03 and two LDAs, which
    // also end at $0809. The expected start is the one whose lines are all instructions.
    const std::uint16_t start = listingStartBefore(memory.reader(), pc, 3);
    EXPECT_EQ(start, 0x0800);
    // Four lines are the three before pc and the one at pc, so the last of them, lines[3], must
    // carry pc's address.
    const std::vector<Disassembly> lines = disassembleFrom(memory.reader(), start, 4);
    EXPECT_EQ(lines[3].address, pc);

    DebuggerMemory empty;
    // Empty memory is all one-byte BRKs, so four steps back from $0001 pass $0000, $FFFF and $FFFE
    // and stop at $FFFD.
    EXPECT_EQ(listingStartBefore(empty.reader(), 0x0001, 4), 0xFFFD) << "BRKs, back across the end of memory";
}

}  // namespace
