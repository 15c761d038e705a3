// The documented NMOS 6502 opcodes by mnemonic and addressing mode, as the
// disassembler and the line assembler need them. The table is the debugger's own: the host links no
// processor code, so it works with any processor plug-in that keeps the
// plug-in interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The values serve as indexes into MODE_LENGTH and MODE_NAME, so a new or moved mode needs the
// same change in both. Relative has to stay last, because the size check below takes it as the end
// of the list.
enum class AddressingMode : std::uint8_t {
    Implied,
    Accumulator,
    Immediate,
    ZeroPage,
    ZeroPageX,
    ZeroPageY,
    Absolute,
    AbsoluteX,
    AbsoluteY,
    IndexedIndirect,  // (zp,X)
    IndirectIndexed,  // (zp),Y
    Indirect,         // JMP (abs)
    Relative,
};

// Opcode plus operand bytes, in the order of AddressingMode.
inline constexpr std::uint8_t MODE_LENGTH[] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 2, 2, 3, 2};
// Relative is 12, so 13 entries are required. This catches a missing length, but not two lengths
// in the wrong order.
static_assert(std::size(MODE_LENGTH) == static_cast<std::size_t>(AddressingMode::Relative) + 1);

// Absolute is 6 and finds 3: the opcode and a two-byte address.
constexpr std::uint8_t instructionLength(AddressingMode mode)
{
    return MODE_LENGTH[static_cast<std::size_t>(mode)];
}

// How the modes are named in the assembler's refusals.
inline constexpr std::string_view MODE_NAME[] = {
    "implied",     "accumulator", "immediate",     "zero page",     "zero page,X",       "zero page,Y", "absolute",
    "absolute,X",  "absolute,Y",  "(zero page,X)", "(zero page),Y", "indirect (absolute)", "relative",
};
// Comparing with MODE_LENGTH is enough, as that table is already tied to the enum.
static_assert(std::size(MODE_NAME) == std::size(MODE_LENGTH));

constexpr std::string_view modeName(AddressingMode mode)
{
    return MODE_NAME[static_cast<std::size_t>(mode)];
}

// A default entry stands for an undocumented opcode. Code that uses `mode` should ask defined()
// first, since an undocumented entry also says Implied.
struct OpcodeEntry {
    std::string_view mnemonic;  // empty: not a documented opcode
    AddressingMode mode = AddressingMode::Implied;
    // An absolute operand below $0100 that an assembler would turn into the
    // zero-page form of the same instruction: it is written with "a:".
    bool forceAbsolute = false;

    constexpr bool defined() const { return !mnemonic.empty(); }
    // An undocumented opcode counts as one byte, so code that steps through memory by this length
    // moves forward at every opcode.
    constexpr std::uint8_t length() const { return defined() ? instructionLength(mode) : 1; }
};

namespace opcode_detail {

// One line of the hand-written list. It runs from instruction to opcode, and buildOpcodeTable
// turns it round into a table indexed by opcode.
struct Row {
    std::uint8_t opcode;
    std::string_view mnemonic;
    AddressingMode mode;
};

using enum AddressingMode;

// The order of the rows has no effect on the finished table, because each row is stored under its
// own opcode. An instruction has one row per addressing mode it supports, and both findOpcode and
// the zero-page check conclude from an absent row that the mode does not exist.
constexpr Row DOCUMENTED[] = {
    {0x69, "ADC", Immediate}, {0x65, "ADC", ZeroPage}, {0x75, "ADC", ZeroPageX}, {0x6D, "ADC", Absolute},
    {0x7D, "ADC", AbsoluteX}, {0x79, "ADC", AbsoluteY}, {0x61, "ADC", IndexedIndirect}, {0x71, "ADC", IndirectIndexed},
    {0x29, "AND", Immediate}, {0x25, "AND", ZeroPage}, {0x35, "AND", ZeroPageX}, {0x2D, "AND", Absolute},
    {0x3D, "AND", AbsoluteX}, {0x39, "AND", AbsoluteY}, {0x21, "AND", IndexedIndirect}, {0x31, "AND", IndirectIndexed},
    {0x0A, "ASL", Accumulator}, {0x06, "ASL", ZeroPage}, {0x16, "ASL", ZeroPageX}, {0x0E, "ASL", Absolute},
    {0x1E, "ASL", AbsoluteX},
    {0x90, "BCC", Relative}, {0xB0, "BCS", Relative}, {0xF0, "BEQ", Relative}, {0x30, "BMI", Relative},
    {0xD0, "BNE", Relative}, {0x10, "BPL", Relative}, {0x50, "BVC", Relative}, {0x70, "BVS", Relative},
    {0x24, "BIT", ZeroPage}, {0x2C, "BIT", Absolute},
    {0x00, "BRK", Implied},
    {0x18, "CLC", Implied}, {0xD8, "CLD", Implied}, {0x58, "CLI", Implied}, {0xB8, "CLV", Implied},
    {0xC9, "CMP", Immediate}, {0xC5, "CMP", ZeroPage}, {0xD5, "CMP", ZeroPageX}, {0xCD, "CMP", Absolute},
    {0xDD, "CMP", AbsoluteX}, {0xD9, "CMP", AbsoluteY}, {0xC1, "CMP", IndexedIndirect}, {0xD1, "CMP", IndirectIndexed},
    {0xE0, "CPX", Immediate}, {0xE4, "CPX", ZeroPage}, {0xEC, "CPX", Absolute},
    {0xC0, "CPY", Immediate}, {0xC4, "CPY", ZeroPage}, {0xCC, "CPY", Absolute},
    {0xC6, "DEC", ZeroPage}, {0xD6, "DEC", ZeroPageX}, {0xCE, "DEC", Absolute}, {0xDE, "DEC", AbsoluteX},
    {0xCA, "DEX", Implied}, {0x88, "DEY", Implied},
    {0x49, "EOR", Immediate}, {0x45, "EOR", ZeroPage}, {0x55, "EOR", ZeroPageX}, {0x4D, "EOR", Absolute},
    {0x5D, "EOR", AbsoluteX}, {0x59, "EOR", AbsoluteY}, {0x41, "EOR", IndexedIndirect}, {0x51, "EOR", IndirectIndexed},
    {0xE6, "INC", ZeroPage}, {0xF6, "INC", ZeroPageX}, {0xEE, "INC", Absolute}, {0xFE, "INC", AbsoluteX},
    {0xE8, "INX", Implied}, {0xC8, "INY", Implied},
    {0x4C, "JMP", Absolute}, {0x6C, "JMP", Indirect}, {0x20, "JSR", Absolute},
    {0xA9, "LDA", Immediate}, {0xA5, "LDA", ZeroPage}, {0xB5, "LDA", ZeroPageX}, {0xAD, "LDA", Absolute},
    {0xBD, "LDA", AbsoluteX}, {0xB9, "LDA", AbsoluteY}, {0xA1, "LDA", IndexedIndirect}, {0xB1, "LDA", IndirectIndexed},
    {0xA2, "LDX", Immediate}, {0xA6, "LDX", ZeroPage}, {0xB6, "LDX", ZeroPageY}, {0xAE, "LDX", Absolute},
    {0xBE, "LDX", AbsoluteY},
    {0xA0, "LDY", Immediate}, {0xA4, "LDY", ZeroPage}, {0xB4, "LDY", ZeroPageX}, {0xAC, "LDY", Absolute},
    {0xBC, "LDY", AbsoluteX},
    {0x4A, "LSR", Accumulator}, {0x46, "LSR", ZeroPage}, {0x56, "LSR", ZeroPageX}, {0x4E, "LSR", Absolute},
    {0x5E, "LSR", AbsoluteX},
    {0xEA, "NOP", Implied},
    {0x09, "ORA", Immediate}, {0x05, "ORA", ZeroPage}, {0x15, "ORA", ZeroPageX}, {0x0D, "ORA", Absolute},
    {0x1D, "ORA", AbsoluteX}, {0x19, "ORA", AbsoluteY}, {0x01, "ORA", IndexedIndirect}, {0x11, "ORA", IndirectIndexed},
    {0x48, "PHA", Implied}, {0x08, "PHP", Implied}, {0x68, "PLA", Implied}, {0x28, "PLP", Implied},
    {0x2A, "ROL", Accumulator}, {0x26, "ROL", ZeroPage}, {0x36, "ROL", ZeroPageX}, {0x2E, "ROL", Absolute},
    {0x3E, "ROL", AbsoluteX},
    {0x6A, "ROR", Accumulator}, {0x66, "ROR", ZeroPage}, {0x76, "ROR", ZeroPageX}, {0x6E, "ROR", Absolute},
    {0x7E, "ROR", AbsoluteX},
    {0x40, "RTI", Implied}, {0x60, "RTS", Implied},
    {0xE9, "SBC", Immediate}, {0xE5, "SBC", ZeroPage}, {0xF5, "SBC", ZeroPageX}, {0xED, "SBC", Absolute},
    {0xFD, "SBC", AbsoluteX}, {0xF9, "SBC", AbsoluteY}, {0xE1, "SBC", IndexedIndirect}, {0xF1, "SBC", IndirectIndexed},
    {0x38, "SEC", Implied}, {0xF8, "SED", Implied}, {0x78, "SEI", Implied},
    {0x85, "STA", ZeroPage}, {0x95, "STA", ZeroPageX}, {0x8D, "STA", Absolute}, {0x9D, "STA", AbsoluteX},
    {0x99, "STA", AbsoluteY}, {0x81, "STA", IndexedIndirect}, {0x91, "STA", IndirectIndexed},
    {0x86, "STX", ZeroPage}, {0x96, "STX", ZeroPageY}, {0x8E, "STX", Absolute},
    {0x84, "STY", ZeroPage}, {0x94, "STY", ZeroPageX}, {0x8C, "STY", Absolute},
    {0xAA, "TAX", Implied}, {0xA8, "TAY", Implied}, {0xBA, "TSX", Implied}, {0x8A, "TXA", Implied},
    {0x9A, "TXS", Implied}, {0x98, "TYA", Implied},
};

// Catches a row lost or added by mistake. The count alone would miss a duplicate that replaces
// another row, which the later check on the built table finds.
static_assert(std::size(DOCUMENTED) == 151, "the NMOS 6502 documents 151 opcodes");

}  // namespace opcode_detail

// The opcode of `mnemonic` (upper case) in `mode`; nothing when the
// instruction has no such mode or there is no such instruction.
constexpr std::optional<std::uint8_t> findOpcode(std::string_view mnemonic, AddressingMode mode)
{
    // A plain scan that also works at compile time, where buildOpcodeTable relies on it. LDX with
    // ZeroPageY gives 0xB6, while LDX with ZeroPageX gives nothing.
    for (const opcode_detail::Row& row : opcode_detail::DOCUMENTED) {
        if (row.mnemonic == mnemonic && row.mode == mode) {
            return row.opcode;
        }
    }
    return std::nullopt;
}

// Lets a caller tell an unknown instruction from a known one that lacks the wanted mode, which
// findOpcode answers alike. The comparison is exact, so "lda" is not found.
constexpr bool isMnemonic(std::string_view mnemonic)
{
    for (const opcode_detail::Row& row : opcode_detail::DOCUMENTED) {
        if (row.mnemonic == mnemonic) {
            return true;
        }
    }
    return false;
}

// The zero-page mode that stands for an absolute one when the operand fits in
// a byte: Absolute, AbsoluteX, AbsoluteY; the mode itself for any other.
constexpr AddressingMode zeroPageCounterpart(AddressingMode absoluteMode)
{
    using enum AddressingMode;
    // The answer looks at the mode alone, and the instruction may not have it. AbsoluteY becomes
    // ZeroPageY, which only LDX and STX offer in the list, so a caller still has to ask
    // findOpcode.
    return absoluteMode == Absolute    ? ZeroPage
           : absoluteMode == AbsoluteX ? ZeroPageX
           : absoluteMode == AbsoluteY ? ZeroPageY
                                       : absoluteMode;
}

namespace opcode_detail {

// Tells whether a small operand would leave two encodings to choose from. LDA has AbsoluteX and
// ZeroPageX, so the answer is true; LDA with AbsoluteY and JMP with Absolute have no short form,
// so it is false.
constexpr bool hasZeroPageForm(std::string_view mnemonic, AddressingMode absoluteMode)
{
    const AddressingMode zeroPageMode = zeroPageCounterpart(absoluteMode);
    // The first test is needed because a mode without a counterpart comes back unchanged.
    // Immediate, for instance, would otherwise find its own row and count as having a zero-page
    // form.
    return zeroPageMode != absoluteMode && findOpcode(mnemonic, zeroPageMode).has_value();
}

// All 256 entries start out undocumented and the rows then fill in theirs. The last field is
// settled from instruction and mode alone, so whoever uses forceAbsolute must still check that the
// operand is below $0100.
constexpr std::array<OpcodeEntry, 256> buildOpcodeTable()
{
    std::array<OpcodeEntry, 256> table{};
    for (const Row& row : DOCUMENTED) {
        table[row.opcode] = {row.mnemonic, row.mode, hasZeroPageForm(row.mnemonic, row.mode)};
    }
    return table;
}

}  // namespace opcode_detail

// Built at compile time and shared by all source files that include the header. With 256 entries,
// any byte value is a valid index.
inline constexpr std::array<OpcodeEntry, 256> OPCODE_TABLE = opcode_detail::buildOpcodeTable();

namespace opcode_detail {
// Counts filled entries rather than rows. Two rows with the same opcode would land in one entry
// and leave 150 filled against 151 rows.
constexpr std::size_t definedOpcodeCount()
{
    std::size_t count = 0;
    for (const OpcodeEntry& entry : OPCODE_TABLE) {
        count += entry.defined() ? 1 : 0;
    }
    return count;
}
// It has to stand after OPCODE_TABLE, since only the built table shows that one row has
// overwritten another.
static_assert(definedOpcodeCount() == std::size(DOCUMENTED), "an opcode appears twice in the list");
}  // namespace opcode_detail

constexpr std::uint8_t OPCODE_JSR = 0x20;
// Ties the constant to the table, so a change to either one alone stops the build.
static_assert(OPCODE_TABLE[OPCODE_JSR].mnemonic == "JSR");
