// The line assembler: whatever the disassembler prints assembles back to the
// bytes it came from; the syntax a person types; and every refusal, with the
// place it points at.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "debugger/disassembler.h"
#include "debugger/line_assembler.h"
#include "debugger/opcode_table.h"
#include "debugger_memory.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Only the first length entries of the fixed store belong to the line. Leaving out the rest lets a
// vector comparison check the length of the result along with its values.
Bytes disassembledBytes(const Disassembly& line)
{
    return Bytes(line.bytes.begin(), line.bytes.begin() + line.length);
}

// Assembles `line.text` where it was disassembled and compares the bytes.
void expectReassembles(const Disassembly& line)
{
    // No resolver is passed, since the disassembler's plain text holds numbers and no names. The
    // address matters for branches: they are printed with their target, so the offset has to be
    // worked out again from where the line stands.
    const AssembledLine assembled = assembleLine(line.text, line.address);
    EXPECT_EQ(assembled.error, "") << line.text << " at " << std::hex << line.address;
    EXPECT_EQ(assembled.bytes, disassembledBytes(line)) << line.text << " at " << std::hex << line.address;
}

// Opcodes that are no instruction are printed as .byte lines, and those have to assemble back as
// well, so no opcode is left out of the loop.
TEST(LineAssembler, EveryByteValueWithEachKindOfOperandAssemblesBackFromItsDisassembly)
{
    // Operands below $0100 (the "a:" forms and zero page), above it, and
    // near the top (backward branches).
    const Bytes operands[] = {{0x12, 0x00}, {0x34, 0x12}, {0xF0, 0xFF}, {0x00, 0x00}, {0xFF, 0x00}};
    DebuggerMemory memory;
    std::size_t instructions = 0;
    for (const Bytes& operand : operands) {
        // The counter is wider than a byte because a std::uint8_t would wrap from 255 to 0 and the
        // loop would not end.
        for (unsigned opcode = 0; opcode < 256; ++opcode) {
            // Three bytes are placed whatever the opcode needs, and line.length later decides how
            // many are compared. With the operand 12 00, opcode $A9 gives a two-byte line, while
            // $AD gives a three-byte one whose text needs "a:", or the assembler would choose the
            // zero page form A5 12.
            memory.place(0xF000, {static_cast<std::uint8_t>(opcode), operand[0], operand[1]});
            const Disassembly line = disassemble(memory.reader(), 0xF000);
            // A device line has no bytes to assemble back, and its text "(device)" is refused by
            // the assembler, so the test stops here instead of reporting a confusing mismatch.
            ASSERT_NE(line.kind, Disassembly::Kind::Device);
            instructions += line.kind == Disassembly::Kind::Instruction ? 1 : 0;
            expectReassembles(line);
        }
    }
    // The 6502 has 151 documented opcodes, so five operands give 755 instructions. Without this
    // count, a disassembler that printed everything as .byte would still pass the round trip.
    EXPECT_EQ(instructions, 151u * std::size(operands));
}

// The addresses lie at both ends of memory so that targets wrap either way. At $0000 the offset
// $80 counts back 128 from $0002 and gives $FF82; at $FFF0 the offset $20 counts forward from
// $FFF2 and gives $0012.
TEST(LineAssembler, EveryBranchOffsetAssemblesBackAcrossTheEndsOfMemory)
{
    DebuggerMemory memory;
    for (const std::uint16_t address : {0x0000, 0x0010, 0x0080, 0xF000, 0xFF80, 0xFFF0, 0xFFFE, 0xFFFF}) {
        for (const std::uint8_t opcode : {0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0}) {
            for (unsigned offset = 0; offset < 256; ++offset) {
                memory.bytes[address] = opcode;
                // address + 1 is computed as an int, so at $FFFF it would be $10000, one past the
                // end of the array. The cast brings it back to $0000, where the processor would
                // fetch the offset too.
                memory.bytes[static_cast<std::uint16_t>(address + 1)] = static_cast<std::uint8_t>(offset);
                const Disassembly line = disassemble(memory.reader(), address);
                // A wrong opcode in the list would come back as a .byte line and still reassemble.
                // This check makes sure that a branch is what was tested.
                ASSERT_EQ(line.kind, Disassembly::Kind::Instruction);
                expectReassembles(line);
            }
        }
    }
}

// The address is where the line is to stand. It affects the bytes of branches and of operands
// written with *; for the other rows it is only a place.
struct AcceptedLine {
    const char* line;
    std::uint16_t address;
    Bytes bytes;
};

// GoogleTest finds this overload through the argument's namespace and uses it to name the case in
// a failure. Without it the raw bytes of the struct would be printed.
void PrintTo(const AcceptedLine& c, std::ostream* out)
{
    *out << c.line;
}

// The names the syntax cases use.
std::optional<std::uint16_t> testName(std::string_view name)
{
    // The std::less<> comparator lets find take the string_view directly, without building a
    // std::string. The values serve the cases: counter fits the zero page, screen does not, and
    // loop lies within branch reach of $F000.
    static const std::map<std::string, std::uint16_t, std::less<>> names = {
        {"screen", 0x0400}, {"counter", 0x0012}, {"reset", 0xF000}, {"loop", 0xEFF0}, {"scope::inner", 0x0077}};
    const auto found = names.find(name);
    // The optional is spelled out because nullopt and a plain number have no common type for the
    // conditional. An empty result is what leads to the "unknown name" refusals below.
    return found == names.end() ? std::nullopt : std::optional<std::uint16_t>(found->second);
}

class AssembleAccepted : public testing::TestWithParam<AcceptedLine> {};

TEST_P(AssembleAccepted, GivesTheseBytes)
{
    const AcceptedLine& c = GetParam();
    // The same resolver serves each row, so rows without names also show that having one does not
    // disturb plain numbers.
    const AssembledLine assembled = assembleLine(c.line, c.address, testName);
    EXPECT_EQ(assembled.error, "");
    EXPECT_EQ(assembled.bytes, c.bytes);
}

// Branch offsets count from the address after the two-byte instruction. From $F000 that is $F002,
// so $EF82 is 128 back ($80) and $F081 is 127 ahead ($7F), the two limits; loop at $EFF0 is 18
// back ($EE). BVC at $FFF0 counts from $FFF2, and $13 more wraps to $0005. In #>reset+$234 the sum
// is $F234, so its high byte is $F2; taking the high byte of reset first would give another
// result.
INSTANTIATE_TEST_SUITE_P(
    Syntax, AssembleAccepted,
    testing::Values(
        // Numbers in each notation, and case.
        AcceptedLine{"LDA #$20", 0xF000, {0xA9, 0x20}},
        AcceptedLine{"lda #0x2a", 0xF000, {0xA9, 0x2A}},
        AcceptedLine{"LDA #42", 0xF000, {0xA9, 0x2A}},
        AcceptedLine{"  Lda   #$ff  ", 0xF000, {0xA9, 0xFF}},
        AcceptedLine{"LDA#$01", 0xF000, {0xA9, 0x01}},
        // Zero page when the value fits and the mode exists, whatever the digits.
        AcceptedLine{"LDA $0012", 0xF000, {0xA5, 0x12}},
        AcceptedLine{"LDA 18,x", 0xF000, {0xB5, 0x12}},
        AcceptedLine{"STA $0400,X", 0xF000, {0x9D, 0x00, 0x04}},
        AcceptedLine{"STA $12 , X", 0xF000, {0x95, 0x12}},
        AcceptedLine{"LDA $12,Y", 0xF000, {0xB9, 0x12, 0x00}},  // LDA has no zero page,Y
        AcceptedLine{"LDX $12,y", 0xF000, {0xB6, 0x12}},
        AcceptedLine{"JMP $0012", 0xF000, {0x4C, 0x12, 0x00}},
        AcceptedLine{"JSR $12", 0xF000, {0x20, 0x12, 0x00}},
        // a: forces the absolute form.
        AcceptedLine{"LDA a:$12", 0xF000, {0xAD, 0x12, 0x00}},
        AcceptedLine{"sta A:0x12,x", 0xF000, {0x9D, 0x12, 0x00}},
        AcceptedLine{"LDX a:$12,Y", 0xF000, {0xBE, 0x12, 0x00}},
        AcceptedLine{"JMP a:$12", 0xF000, {0x4C, 0x12, 0x00}},
        // Indirect forms.
        AcceptedLine{"JMP ($FFFC)", 0xF000, {0x6C, 0xFC, 0xFF}},
        AcceptedLine{"JMP ($12)", 0xF000, {0x6C, 0x12, 0x00}},
        AcceptedLine{"LDA ( $12 , x )", 0xF000, {0xA1, 0x12}},
        AcceptedLine{"sta ($12),y", 0xF000, {0x91, 0x12}},
        // Implied and accumulator, with or without the A.
        AcceptedLine{"ASL", 0xF000, {0x0A}},
        AcceptedLine{"ASL A", 0xF000, {0x0A}},
        AcceptedLine{"ror a", 0xF000, {0x6A}},
        AcceptedLine{"RTS ; back to the caller", 0xF000, {0x60}},
        // Branches take their target.
        AcceptedLine{"BNE $F010", 0xF000, {0xD0, 0x0E}},
        AcceptedLine{"BEQ $F002", 0xF000, {0xF0, 0x00}},
        AcceptedLine{"BCC $EF82", 0xF000, {0x90, 0x80}},
        AcceptedLine{"BCS $F081", 0xF000, {0xB0, 0x7F}},
        AcceptedLine{"BPL *", 0xF000, {0x10, 0xFE}},
        AcceptedLine{"BVC $0005", 0xFFF0, {0x50, 0x13}},
        AcceptedLine{"bmi loop", 0xF000, {0x30, 0xEE}},
        // Names, offsets, the line's own address and byte selectors.
        AcceptedLine{"STA screen+1,X", 0xF000, {0x9D, 0x01, 0x04}},
        AcceptedLine{"INC counter", 0xF000, {0xE6, 0x12}},
        AcceptedLine{"LDA scope::inner", 0xF000, {0xA5, 0x77}},
        AcceptedLine{"LDA #<screen", 0xF000, {0xA9, 0x00}},
        AcceptedLine{"LDA #>screen", 0xF000, {0xA9, 0x04}},
        AcceptedLine{"LDA #>reset+$234", 0xF000, {0xA9, 0xF2}},  // > takes the high byte of the whole sum
        AcceptedLine{"JMP reset + 3 - 1", 0xF000, {0x4C, 0x02, 0xF0}},
        AcceptedLine{"JMP *", 0x1234, {0x4C, 0x34, 0x12}},
        AcceptedLine{"JMP *-3", 0x1234, {0x4C, 0x31, 0x12}},
        // Data bytes.
        AcceptedLine{".byte $02", 0xF000, {0x02}},
        AcceptedLine{".BYTE 1, $02 ,0x03,<screen", 0xF000, {0x01, 0x02, 0x03, 0x00}}));

// The column counts from 0 in the line as typed, leading blanks included: "  lax $12" is refused
// at 2. Where something is missing, it is the place where that should have stood, so "LDA" is
// refused at 3, just past its end.
struct RefusedLine {
    const char* line;
    std::uint16_t address;
    const char* error;
    std::size_t column;
};

void PrintTo(const RefusedLine& c, std::ostream* out)
{
    *out << c.line;
}

class AssembleRefused : public testing::TestWithParam<RefusedLine> {};

// The message and the column are compared exactly, so a change of wording in the assembler has to
// be made in the table below too.
TEST_P(AssembleRefused, SaysWhatAndWhere)
{
    const RefusedLine& c = GetParam();
    const AssembledLine assembled = assembleLine(c.line, c.address, testName);
    EXPECT_FALSE(assembled.ok());
    EXPECT_EQ(assembled.error, c.error);
    EXPECT_EQ(assembled.errorColumn, c.column);
    // A refused line gives no bytes at all, even when part of it was fine: in ".byte 1, 256" the 1
    // is valid, yet nothing is returned that a caller could write by mistake.
    EXPECT_TRUE(assembled.bytes.empty());
}

// The branch rows sit one byte past each limit: from $F002, $F082 is 128 ahead and $EF81 is 129
// back. At $0000 the distance to $8000 is $8000 - $0002 = 32766. STX has a zero page,Y mode but no
// absolute,Y, so "STX screen,Y" fails on its value, whereas "STX a:$12,Y" asks for the missing
// mode itself. In "ASL A,X" the A does not stand alone, so it is looked up as a name instead of
// being read as the accumulator.
INSTANTIATE_TEST_SUITE_P(
    Refusals, AssembleRefused,
    testing::Values(
        // What is no instruction.
        RefusedLine{"", 0xF000, "no instruction given", 0},
        RefusedLine{"   ; only a comment", 0xF000, "no instruction given", 3},
        RefusedLine{"LDQ #1", 0xF000, "'LDQ' is not an instruction", 0},
        RefusedLine{"  lax $12", 0xF000, "'lax' is not an instruction", 2},
        RefusedLine{"(device)", 0xF000, "'(device)' is not an instruction", 0},
        // A mode the instruction has not.
        RefusedLine{"STA #$20", 0xF000, "STA has no immediate mode", 4},
        RefusedLine{"LDX $12,X", 0xF000, "LDX has no zero page,X or absolute,X mode", 4},
        RefusedLine{"JMP ($12,X)", 0xF000, "JMP has no (zero page,X) mode", 4},
        RefusedLine{"LDA ($1234)", 0xF000, "LDA has no indirect (absolute) mode", 4},
        RefusedLine{"INC A", 0xF000, "INC has no accumulator mode", 4},
        RefusedLine{"LDA", 0xF000, "LDA needs an operand", 3},
        RefusedLine{"RTS $12", 0xF000, "RTS takes no operand", 4},
        RefusedLine{"STX a:$12,Y", 0xF000, "STX has no absolute,Y mode", 4},
        RefusedLine{"BNE a:$F000", 0xF000, "a branch takes its target address, without a:", 4},
        // A value out of range.
        RefusedLine{"LDA #$100", 0xF000, "'$100' is $100, more than a byte", 5},
        RefusedLine{"LDA ($1234),Y", 0xF000, "'$1234' is $1234, more than a byte", 5},
        RefusedLine{"STX screen,Y", 0xF000, "'screen' is $400, more than a byte", 4},
        RefusedLine{".byte 1, 256", 0xF000, "'256' is $100, more than a byte", 9},
        RefusedLine{"JMP $10000", 0xF000, "'$10000' is $10000, beyond $FFFF", 4},
        RefusedLine{"JMP $FFFF+1", 0xF000, "'$FFFF+1' is $10000, beyond $FFFF", 4},
        RefusedLine{"LDA *-3", 0x0001, "'*-3' is below $0000", 4},
        // A branch too far, either way.
        RefusedLine{"BNE $F082", 0xF000, "branch target $F082 is out of reach: 128 bytes ahead, at most 127", 4},
        RefusedLine{"BEQ $EF81", 0xF000, "branch target $EF81 is out of reach: 129 bytes back, at most 128", 4},
        RefusedLine{"BCC $8000", 0x0000, "branch target $8000 is out of reach: 32766 bytes ahead, at most 127", 4},
        // What is not understood in an operand.
        RefusedLine{"LDA nowhere", 0xF000, "unknown name 'nowhere'", 4},
        RefusedLine{"LDA #screen+nowhere", 0xF000, "unknown name 'nowhere'", 12},
        RefusedLine{"LDA #$", 0xF000, "'$' is not a number", 5},
        RefusedLine{"LDA 12ab", 0xF000, "'12ab' is not a number", 4},
        RefusedLine{"LDA #$1G", 0xF000, "'$1G' is not a number", 5},
        RefusedLine{"LDA #", 0xF000, "a value is missing", 5},
        RefusedLine{"LDA ,X", 0xF000, "',X' is not a value", 4},
        RefusedLine{"LDA $12,Z", 0xF000, "X or Y must follow ','", 8},
        RefusedLine{"LDA ($12,Y)", 0xF000, "an indexed indirect operand is written (address,X)", 9},
        RefusedLine{"LDA ($12", 0xF000, "')' is missing", 8},
        RefusedLine{"LDA ($12),X", 0xF000, "an indirect indexed operand is written (address),Y", 10},
        RefusedLine{"LDA #1 2", 0xF000, "unexpected '2'", 7},
        RefusedLine{"NOP NOP", 0xF000, "NOP takes no operand", 4},
        RefusedLine{"ASL A,X", 0xF000, "unknown name 'A'", 4},
        RefusedLine{".byte", 0xF000, ".byte needs at least one value", 5}));

// The resolver argument is left out here. The same name gives $F000 with testName, so the refusal
// comes from the absent resolver, which has to count as knowing no names.
TEST(LineAssembler, NamesNeedAResolver)
{
    const AssembledLine assembled = assembleLine("JMP reset", 0xF000);
    EXPECT_EQ(assembled.error, "unknown name 'reset'");
}

}  // namespace
