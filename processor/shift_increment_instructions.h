// ASL, LSR, ROL and ROR on A and on memory, INC and DEC on memory, and
// INX, INY, DEX and DEY. They change N, Z and (the shifts) C, nothing else;
// D has no influence on them.
#pragma once

#include "instruction_families.h"

namespace core {

// The shifts always write C with the bit moved out.
inline std::uint8_t setShiftFlags(std::uint8_t result, bool carryOut)
{
    std::uint8_t flags = (result & FLAG_N) | (result == 0 ? FLAG_Z : 0) | (carryOut ? FLAG_C : 0);
    cpuRegisters.p = static_cast<std::uint8_t>((cpuRegisters.p & ~(FLAG_N | FLAG_Z | FLAG_C)) | flags);
    return result;
}

inline std::uint8_t carryBit()
{
    return cpuRegisters.p & FLAG_C;
}

inline std::uint8_t shiftLeft(std::uint8_t value)
{
    return setShiftFlags(static_cast<std::uint8_t>(value << 1), (value & 0x80) != 0);
}

inline std::uint8_t shiftRight(std::uint8_t value)
{
    return setShiftFlags(static_cast<std::uint8_t>(value >> 1), (value & 0x01) != 0);
}

inline std::uint8_t rotateLeft(std::uint8_t value)
{
    return setShiftFlags(static_cast<std::uint8_t>(value << 1 | carryBit()), (value & 0x80) != 0);
}

inline std::uint8_t rotateRight(std::uint8_t value)
{
    return setShiftFlags(static_cast<std::uint8_t>(value >> 1 | carryBit() << 7), (value & 0x01) != 0);
}

inline std::uint8_t increment(std::uint8_t value)
{
    const auto result = static_cast<std::uint8_t>(value + 1);
    setNegativeAndZero(result);
    return result;
}

inline std::uint8_t decrement(std::uint8_t value)
{
    const auto result = static_cast<std::uint8_t>(value - 1);
    setNegativeAndZero(result);
    return result;
}

template <AddressingMode mode>
using Asl = ModifyInstruction<"ASL", mode, shiftLeft>;
template <AddressingMode mode>
using Lsr = ModifyInstruction<"LSR", mode, shiftRight>;
template <AddressingMode mode>
using Rol = ModifyInstruction<"ROL", mode, rotateLeft>;
template <AddressingMode mode>
using Ror = ModifyInstruction<"ROR", mode, rotateRight>;

// INC and DEC exist on memory only.
template <AddressingMode mode>
    requires(mode != AddressingMode::accumulator)
using Inc = ModifyInstruction<"INC", mode, increment>;
template <AddressingMode mode>
    requires(mode != AddressingMode::accumulator)
using Dec = ModifyInstruction<"DEC", mode, decrement>;

// INX, INY, DEX, DEY: one byte, two cycles, on X or Y.
template <Mnemonic name, ByteRegister index, std::uint8_t (*operation)(std::uint8_t)>
struct ModifyIndex : Instruction<name, AddressingMode::implied> {
    static std::uint32_t execute(std::uint32_t pc)
    {
        cpuRegisters.*index = operation(cpuRegisters.*index);
        return finishImplied(pc);
    }
};

template <ByteRegister index>
using IncrementIndex = ModifyIndex<Mnemonic{'I', 'N', registerLetter(index)}, index, increment>;
template <ByteRegister index>
using DecrementIndex = ModifyIndex<Mnemonic{'D', 'E', registerLetter(index)}, index, decrement>;

}  // namespace core
