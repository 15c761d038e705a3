// The one-instruction interpreter: reads the opcode at pc and hands over to
// its handler through a table of 256 entries built from the opcode map.
#include <array>
#include <utility>

#include "opcode_map.h"

namespace core {

namespace {

template <std::size_t... opcodes>
constexpr std::array<InstructionHandler, 256> handlerTable(std::index_sequence<opcodes...>)
{
    return {&InstructionAt<opcodes>::execute...};
}

constexpr std::array<InstructionHandler, 256> DISPATCH_TABLE = handlerTable(std::make_index_sequence<256>{});

}  // namespace

}  // namespace core

// A pc above 0xFFFF can only come from the host writing the record; it is
// used modulo 65536 like every other address.
std::uint32_t executeInstruction()
{
    const std::uint32_t pc = cpuRegisters.pc & core::ADDRESS_MASK;
    const std::uint8_t opcode = core::readByte(pc);
    return core::DISPATCH_TABLE[opcode](pc);
}
