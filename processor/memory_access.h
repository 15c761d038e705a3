// What every part of the processor core shares inside the library: the
// host's two memory callbacks, one-byte reads and writes through them, the
// stack operations and the N/Z flag update. Everything here is inline, so an
// instruction makes no call besides the callbacks themselves.
#pragma once

#include <cstdint>

#include "cpu_core.h"

namespace core {

// The callbacks in use. They are never null: until the host hands over its
// own, reads give 0 and writes go nowhere.
extern ReadMemoryCallback readMemory;
extern WriteMemoryCallback writeMemory;

constexpr std::uint32_t ADDRESS_MASK = 0xFFFF;
constexpr std::uint32_t STACK_PAGE = 0x100;

// The address must already lie in 0x0000..0xFFFF.
inline std::uint8_t readByte(std::uint32_t address)
{
    return static_cast<std::uint8_t>(readMemory(address));
}

inline void writeByte(std::uint32_t address, std::uint8_t value)
{
    writeMemory(address, value);
}

// Only the low byte of sp selects the stack slot, and every push and pull
// leaves sp back inside page 1. For the 0x100..0x1FF range this is exactly
// an 8-bit stack pointer with its high byte fixed at 0x01; an sp outside it
// (0 before the first reset, or whatever the host wrote) is read through its
// low byte, so no stack access can leave page 1.
inline void pushStackByte(std::uint8_t value)
{
    const std::uint32_t low = cpuRegisters.sp & 0xFF;
    writeByte(STACK_PAGE | low, value);
    cpuRegisters.sp = STACK_PAGE | ((low - 1) & 0xFF);
}

inline std::uint8_t pullStackByte()
{
    const std::uint32_t address = STACK_PAGE | ((cpuRegisters.sp + 1) & 0xFF);
    cpuRegisters.sp = address;
    return readByte(address);
}

inline std::uint32_t readVector(std::uint32_t lowAddress)
{
    const std::uint32_t high = readByte(lowAddress + 1);
    return high << 8 | readByte(lowAddress);
}

constexpr std::uint32_t NMI_VECTOR = 0xFFFA;
constexpr std::uint32_t RESET_VECTOR = 0xFFFC;
constexpr std::uint32_t IRQ_VECTOR = 0xFFFE;

// N from bit 7 of the value, Z when it is 0; every other flag kept.
inline void setNegativeAndZero(std::uint8_t value)
{
    const std::uint8_t flags = (value & FLAG_N) | (value == 0 ? FLAG_Z : 0);
    cpuRegisters.p = static_cast<std::uint8_t>((cpuRegisters.p & ~(FLAG_N | FLAG_Z)) | flags);
}

inline void setFlag(std::uint8_t flag, bool on)
{
    cpuRegisters.p = static_cast<std::uint8_t>(on ? (cpuRegisters.p | flag) : (cpuRegisters.p & ~flag));
}

}  // namespace core
