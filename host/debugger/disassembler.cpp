/*
 * Decodes 6502 machine code into lines of text, one instruction, data byte or device address at a
 * time. A line is decoded into its mnemonic, mode and operand first, and its text is written from
 * these, so instructionText can write the same line again with another address writer. Memory is
 * reached only through the caller's reader, and a byte the reader withholds is never guessed.
 * Listings are built by repeating the single decode, each line's length giving the next address;
 * finding a start before pc does the same from several addresses and compares the outcomes.
 */
#include "debugger/disassembler.h"

#include <optional>

#include "debugger/opcode_table.h"
#include "machine/hex_text.h"

namespace {

constexpr const char* DEVICE_TEXT = "(device)";

// The signed offset counts from the end of the two-byte branch: at $C010 an offset byte of $FB is
// -5, which gives $C00D. The cast wraps the sum within 64 KB.
std::uint16_t branchTarget(std::uint16_t address, std::uint8_t offset)
{
    return static_cast<std::uint16_t>(address + 2 + static_cast<std::int8_t>(offset));
}

// Tells a jump's destination from data for the address writer. An indirect JMP does not use the
// answer: its operand is where the pointer lies, so operandText passes Data for it.
bool transfersControl(std::string_view mnemonic)
{
    return mnemonic == "JMP" || mnemonic == "JSR";
}

// The operand's text, each address written by `write` (plainAddress, or a
// writer that names it).
template <typename Writer>
std::string operandText(const Disassembly& line, bool forceAbsolute, const Writer& write)
{
    using enum AddressingMode;
    const std::uint16_t value = line.operand;
    const OperandUse absoluteUse = transfersControl(line.mnemonic) ? OperandUse::Code : OperandUse::Data;
    // The "a:" prefix keeps an absolute operand below $100 apart from the zero-page form, as in
    // "a:$0012", for opcodes whose table entry asks for it.
    const auto absolute = [&] { return (forceAbsolute && value < 0x100 ? "a:" : "") + write(value, absoluteUse); };
    switch (line.mode) {
    case Implied:
        return "";
    case Accumulator:
        return "A";
    case Immediate:
        return "#" + dollarHex(value, 2);
    case ZeroPage:
        return write(value, OperandUse::ZeroPage);
    case ZeroPageX:
        return write(value, OperandUse::ZeroPage) + ",X";
    case ZeroPageY:
        return write(value, OperandUse::ZeroPage) + ",Y";
    case Absolute:
        return absolute();
    case AbsoluteX:
        return absolute() + ",X";
    case AbsoluteY:
        return absolute() + ",Y";
    case IndexedIndirect:
        return "(" + write(value, OperandUse::ZeroPage) + ",X)";
    case IndirectIndexed:
        return "(" + write(value, OperandUse::ZeroPage) + "),Y";
    case Indirect:
        return "(" + write(value, OperandUse::Data) + ")";
    case Relative:
        return write(value, OperandUse::Code);
    }
    return "";
}

template <typename Writer>
std::string textOf(const Disassembly& line, const Writer& write)
{
    if (line.kind != Disassembly::Kind::Instruction) {
        return line.text;
    }
    // Indexing the table again is valid because only defined opcodes become Instruction lines. An
    // empty operand text leaves the mnemonic without a trailing space.
    const std::string operand = operandText(line, OPCODE_TABLE[line.bytes[0]].forceAbsolute, write);
    return operand.empty() ? std::string(line.mnemonic) : std::string(line.mnemonic) + " " + operand;
}

// The operand's value as the mode reads it.
std::uint16_t decodedOperand(AddressingMode mode, std::uint16_t address, const std::array<std::uint8_t, 3>& bytes)
{
    switch (instructionLength(mode)) {
    case 1:
        return 0;
    case 2:
        // A branch keeps its target, not its offset, so writers can treat it like any other
        // address.
        return mode == AddressingMode::Relative ? branchTarget(address, bytes[1]) : bytes[1];
    default:
        // The low byte comes first: $34 $12 is $1234.
        return static_cast<std::uint16_t>(bytes[1] | bytes[2] << 8);
    }
}

// The length stays at its default of 1, so after an undefined opcode, or one whose operand cannot
// be read, the listing goes on at the very next byte.
Disassembly dataByte(std::uint16_t address, std::uint8_t value)
{
    Disassembly line;
    line.address = address;
    line.kind = Disassembly::Kind::Data;
    line.bytes[0] = value;
    line.text = ".byte " + dollarHex(value, 2);
    return line;
}

}  // namespace

std::string Disassembly::bytesText() const
{
    if (kind == Kind::Device) {
        return "??";
    }
    std::string text;
    for (std::uint8_t index = 0; index < length; ++index) {
        if (index > 0) {
            text += ' ';
        }
        appendHex(text, bytes[index], 2);
    }
    return text;
}

Disassembly disassemble(const ByteReader& memory, std::uint16_t address)
{
    const std::optional<std::uint8_t> opcode = memory(address);
    if (!opcode) {
        Disassembly line;
        line.address = address;
        line.kind = Disassembly::Kind::Device;
        line.text = DEVICE_TEXT;
        return line;
    }
    const OpcodeEntry& entry = OPCODE_TABLE[*opcode];
    if (!entry.defined()) {
        return dataByte(address, *opcode);
    }
    Disassembly line;
    line.address = address;
    line.kind = Disassembly::Kind::Instruction;
    line.length = entry.length();
    line.bytes[0] = *opcode;
    for (std::uint8_t index = 1; index < line.length; ++index) {
        // The cast lets an instruction at $FFFF take its operand from $0000.
        const std::optional<std::uint8_t> operand = memory(static_cast<std::uint16_t>(address + index));
        if (!operand) {
            // The operand would come from a device: show only what is known.
            return dataByte(address, *opcode);
        }
        line.bytes[index] = *operand;
    }
    line.mnemonic = entry.mnemonic;
    line.mode = entry.mode;
    line.operand = decodedOperand(entry.mode, address, line.bytes);
    // Comes last because the text is made from the bytes, mnemonic, mode and operand set above.
    line.text = textOf(line, plainAddress);
    return line;
}

std::string plainAddress(std::uint16_t address, OperandUse use)
{
    return dollarHex(address, use == OperandUse::ZeroPage ? 2 : 4);
}

std::string instructionText(const Disassembly& line, const AddressWriter& writeAddress)
{
    return textOf(line, writeAddress);
}

std::vector<Disassembly> disassembleFrom(const ByteReader& memory, std::uint16_t first, std::size_t count)
{
    std::vector<Disassembly> lines;
    lines.reserve(count);
    std::uint16_t address = first;
    for (std::size_t index = 0; index < count; ++index) {
        lines.push_back(disassemble(memory, address));
        address = lines.back().nextAddress();
    }
    return lines;
}

// For 4 lines this tries pc - 12 up to pc - 1, decoding from each until pc is reached or passed.
std::uint16_t listingStartBefore(const ByteReader& memory, std::uint16_t pc, std::size_t linesBefore)
{
    struct Candidate {
        std::uint16_t start;
        std::size_t lines;
        std::size_t dataLines;
    };
    std::optional<Candidate> best;
    const std::size_t reach = linesBefore * 3;
    for (std::size_t back = reach; back > 0; --back) {
        const auto start = static_cast<std::uint16_t>(pc - back);
        Candidate candidate{start, 0, 0};
        std::size_t covered = 0;
        while (covered < back) {
            const Disassembly line = disassemble(memory, static_cast<std::uint16_t>(start + covered));
            covered += line.length;
            ++candidate.lines;
            candidate.dataLines += line.kind == Disassembly::Kind::Instruction ? 0 : 1;
        }
        if (covered != back || candidate.lines > linesBefore) {
            continue;  // steps over pc, or more lines than asked for
        }
        // Fewer data lines win first, then more lines. As the farthest start is tried first, a
        // full tie keeps the farther one.
        if (!best || candidate.dataLines < best->dataLines ||
            (candidate.dataLines == best->dataLines && candidate.lines > best->lines)) {
            best = candidate;
        }
    }
    // When no start lands on pc, the listing begins at pc itself.
    return best ? best->start : pc;
}
