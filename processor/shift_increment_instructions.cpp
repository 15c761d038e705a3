// ASL, LSR, ROL and ROR on A and on memory, INC and DEC on memory, and
// INX, INY, DEX and DEY. They change N, Z and (the shifts) C, nothing else;
// D has no influence on them.
#include "instruction_families.h"

namespace core {

namespace {

// The shifts always write C with the bit moved out.
std::uint8_t setShiftFlags(std::uint8_t result, bool carryOut)
{
    std::uint8_t flags = (result & FLAG_N) | (result == 0 ? FLAG_Z : 0) | (carryOut ? FLAG_C : 0);
    cpuRegisters.p = static_cast<std::uint8_t>((cpuRegisters.p & ~(FLAG_N | FLAG_Z | FLAG_C)) | flags);
    return result;
}

std::uint8_t carryIn()
{
    return cpuRegisters.p & FLAG_C;
}

std::uint8_t shiftLeft(std::uint8_t value)
{
    return setShiftFlags(static_cast<std::uint8_t>(value << 1), (value & 0x80) != 0);
}

std::uint8_t shiftRight(std::uint8_t value)
{
    return setShiftFlags(static_cast<std::uint8_t>(value >> 1), (value & 0x01) != 0);
}

std::uint8_t rotateLeft(std::uint8_t value)
{
    return setShiftFlags(static_cast<std::uint8_t>(value << 1 | carryIn()), (value & 0x80) != 0);
}

std::uint8_t rotateRight(std::uint8_t value)
{
    return setShiftFlags(static_cast<std::uint8_t>(value >> 1 | carryIn() << 7), (value & 0x01) != 0);
}

std::uint8_t increment(std::uint8_t value)
{
    const auto result = static_cast<std::uint8_t>(value + 1);
    setNegativeAndZero(result);
    return result;
}

std::uint8_t decrement(std::uint8_t value)
{
    const auto result = static_cast<std::uint8_t>(value - 1);
    setNegativeAndZero(result);
    return result;
}

}  // namespace

template <AddressingMode mode>
std::uint32_t executeAsl(std::uint32_t pc)
{
    return executeModify<mode>(pc, shiftLeft);
}

template <AddressingMode mode>
std::uint32_t executeLsr(std::uint32_t pc)
{
    return executeModify<mode>(pc, shiftRight);
}

template <AddressingMode mode>
std::uint32_t executeRol(std::uint32_t pc)
{
    return executeModify<mode>(pc, rotateLeft);
}

template <AddressingMode mode>
std::uint32_t executeRor(std::uint32_t pc)
{
    return executeModify<mode>(pc, rotateRight);
}

template <AddressingMode mode>
std::uint32_t executeInc(std::uint32_t pc)
{
    return executeModify<mode>(pc, increment);
}

template <AddressingMode mode>
std::uint32_t executeDec(std::uint32_t pc)
{
    return executeModify<mode>(pc, decrement);
}

template <ByteRegister index>
std::uint32_t executeIncrementIndex(std::uint32_t pc)
{
    cpuRegisters.*index = increment(cpuRegisters.*index);
    return finishImplied(pc);
}

template <ByteRegister index>
std::uint32_t executeDecrementIndex(std::uint32_t pc)
{
    cpuRegisters.*index = decrement(cpuRegisters.*index);
    return finishImplied(pc);
}

using enum AddressingMode;

// The shifts and rotates exist on A and in the four memory modes; INC and
// DEC in the memory modes only.
#define CORE_INSTANTIATE_MEMORY_MODES(handler)                \
    template std::uint32_t handler<zeroPage>(std::uint32_t);  \
    template std::uint32_t handler<zeroPageX>(std::uint32_t); \
    template std::uint32_t handler<absolute>(std::uint32_t);  \
    template std::uint32_t handler<absoluteX>(std::uint32_t);

CORE_INSTANTIATE_MEMORY_MODES(executeAsl)
CORE_INSTANTIATE_MEMORY_MODES(executeLsr)
CORE_INSTANTIATE_MEMORY_MODES(executeRol)
CORE_INSTANTIATE_MEMORY_MODES(executeRor)
CORE_INSTANTIATE_MEMORY_MODES(executeInc)
CORE_INSTANTIATE_MEMORY_MODES(executeDec)
#undef CORE_INSTANTIATE_MEMORY_MODES

template std::uint32_t executeAsl<accumulator>(std::uint32_t);
template std::uint32_t executeLsr<accumulator>(std::uint32_t);
template std::uint32_t executeRol<accumulator>(std::uint32_t);
template std::uint32_t executeRor<accumulator>(std::uint32_t);

template std::uint32_t executeIncrementIndex<REGISTER_X>(std::uint32_t);
template std::uint32_t executeIncrementIndex<REGISTER_Y>(std::uint32_t);
template std::uint32_t executeDecrementIndex<REGISTER_X>(std::uint32_t);
template std::uint32_t executeDecrementIndex<REGISTER_Y>(std::uint32_t);

}  // namespace core
