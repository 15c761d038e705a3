#include "debugger/disassembler.h"

#include <optional>

#include "debugger/opcode_table.h"
#include "machine/hex_text.h"

namespace {

constexpr const char* DEVICE_TEXT = "(device)";

std::uint16_t branchTarget(std::uint16_t address, std::uint8_t offset)
{
    return static_cast<std::uint16_t>(address + 2 + static_cast<std::int8_t>(offset));
}

std::string operandText(const OpcodeEntry& entry, std::uint16_t address, const std::array<std::uint8_t, 3>& bytes)
{
    using enum AddressingMode;
    const std::uint8_t low = bytes[1];
    const std::uint32_t word = low | static_cast<std::uint32_t>(bytes[2]) << 8;
    const std::string absolute = (entry.forceAbsolute && word < 0x100 ? "a:" : "") + dollarHex(word, 4);
    switch (entry.mode) {
    case Implied:
        return "";
    case Accumulator:
        return "A";
    case Immediate:
        return "#" + dollarHex(low, 2);
    case ZeroPage:
        return dollarHex(low, 2);
    case ZeroPageX:
        return dollarHex(low, 2) + ",X";
    case ZeroPageY:
        return dollarHex(low, 2) + ",Y";
    case Absolute:
        return absolute;
    case AbsoluteX:
        return absolute + ",X";
    case AbsoluteY:
        return absolute + ",Y";
    case IndexedIndirect:
        return "(" + dollarHex(low, 2) + ",X)";
    case IndirectIndexed:
        return "(" + dollarHex(low, 2) + "),Y";
    case Indirect:
        return "(" + dollarHex(word, 4) + ")";
    case Relative:
        return dollarHex(branchTarget(address, low), 4);
    }
    return "";
}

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
        const std::optional<std::uint8_t> operand = memory(static_cast<std::uint16_t>(address + index));
        if (!operand) {
            // The operand would come from a device: show only what is known.
            return dataByte(address, *opcode);
        }
        line.bytes[index] = *operand;
    }
    const std::string operand = operandText(entry, address, line.bytes);
    line.text = operand.empty() ? std::string(entry.mnemonic) : std::string(entry.mnemonic) + " " + operand;
    return line;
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
        if (!best || candidate.dataLines < best->dataLines ||
            (candidate.dataLines == best->dataLines && candidate.lines > best->lines)) {
            best = candidate;
        }
    }
    return best ? best->start : pc;
}
