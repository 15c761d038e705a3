// Addressing modes of the interpreter: effective addresses, instruction
// lengths and cycle counts, and the three access shapes (read, store,
// read-modify-write) that the instruction families are built from. All
// inline, so each opcode's handler compiles to straight-line code around the
// memory callbacks.
#pragma once

#include <cstdint>

#include "memory_access.h"

namespace core {

enum class AddressingMode : std::uint8_t {
    accumulator,
    immediate,
    zeroPage,
    zeroPageX,
    zeroPageY,
    absolute,
    absoluteX,
    absoluteY,
    indexedIndirect,  // (zp,X)
    indirectIndexed,  // (zp),Y
};

constexpr std::uint32_t instructionLength(AddressingMode mode)
{
    switch (mode) {
    case AddressingMode::accumulator:
        return 1;
    case AddressingMode::absolute:
    case AddressingMode::absoluteX:
    case AddressingMode::absoluteY:
        return 3;
    default:
        return 2;
    }
}

// Cycle counts of the three access kinds, before the page-crossing cycle
// that only read instructions pay.
struct ModeTiming {
    std::uint8_t read;
    std::uint8_t store;
    std::uint8_t modify;
};

constexpr ModeTiming modeTiming(AddressingMode mode)
{
    switch (mode) {
    case AddressingMode::accumulator:
        return {0, 0, 2};
    case AddressingMode::immediate:
        return {2, 0, 0};
    case AddressingMode::zeroPage:
        return {3, 3, 5};
    case AddressingMode::zeroPageX:
    case AddressingMode::zeroPageY:
    case AddressingMode::absolute:
        return {4, 4, 6};
    case AddressingMode::absoluteX:
    case AddressingMode::absoluteY:
        return {4, 5, 7};
    case AddressingMode::indexedIndirect:
        return {6, 6, 0};
    case AddressingMode::indirectIndexed:
        return {5, 6, 0};
    }
    return {0, 0, 0};
}

inline std::uint32_t operandAddress(std::uint32_t pc)
{
    return (pc + 1) & ADDRESS_MASK;
}

inline std::uint32_t readOperandByte(std::uint32_t pc)
{
    return readByte(operandAddress(pc));
}

// Low byte at pc + 1, then high byte at pc + 2.
inline std::uint32_t readOperandWord(std::uint32_t pc)
{
    const std::uint32_t low = readByte(operandAddress(pc));
    return low | static_cast<std::uint32_t>(readByte((pc + 2) & ADDRESS_MASK)) << 8;
}

// A pointer in page zero: both of its bytes come from page zero.
inline std::uint32_t readZeroPagePointer(std::uint32_t zeroPageAddress)
{
    const std::uint32_t low = readByte(zeroPageAddress);
    return low | static_cast<std::uint32_t>(readByte((zeroPageAddress + 1) & 0xFF)) << 8;
}

struct EffectiveAddress {
    std::uint32_t address;
    std::uint32_t pageCrossed;  // 0 or 1, set by the indexed modes only
};

inline EffectiveAddress indexed(std::uint32_t base, std::uint8_t index)
{
    const std::uint32_t address = (base + index) & ADDRESS_MASK;
    return {address, ((base & 0xFF) + index) >> 8};
}

// Reads the operand bytes (and the pointer of the indirect modes) and forms
// the address the instruction works on. For the immediate mode that is the
// operand byte's own address, so reading it is the instruction's one read.
template <AddressingMode mode>
inline EffectiveAddress effectiveAddress(std::uint32_t pc)
{
    if constexpr (mode == AddressingMode::immediate) {
        return {operandAddress(pc), 0};
    } else if constexpr (mode == AddressingMode::zeroPage) {
        return {readOperandByte(pc), 0};
    } else if constexpr (mode == AddressingMode::zeroPageX) {
        return {(readOperandByte(pc) + cpuRegisters.x) & 0xFF, 0};
    } else if constexpr (mode == AddressingMode::zeroPageY) {
        return {(readOperandByte(pc) + cpuRegisters.y) & 0xFF, 0};
    } else if constexpr (mode == AddressingMode::absolute) {
        return {readOperandWord(pc), 0};
    } else if constexpr (mode == AddressingMode::absoluteX) {
        const std::uint8_t x = cpuRegisters.x;
        return indexed(readOperandWord(pc), x);
    } else if constexpr (mode == AddressingMode::absoluteY) {
        const std::uint8_t y = cpuRegisters.y;
        return indexed(readOperandWord(pc), y);
    } else if constexpr (mode == AddressingMode::indexedIndirect) {
        const std::uint8_t x = cpuRegisters.x;
        return {readZeroPagePointer((readOperandByte(pc) + x) & 0xFF), 0};
    } else {
        static_assert(mode == AddressingMode::indirectIndexed, "no effective address for this mode");
        const std::uint8_t y = cpuRegisters.y;
        return indexed(readZeroPagePointer(readOperandByte(pc)), y);
    }
}

inline void advancePc(std::uint32_t pc, std::uint32_t length)
{
    cpuRegisters.pc = (pc + length) & ADDRESS_MASK;
}

constexpr std::uint32_t IMPLIED_LENGTH = 1;

// Transfers, flag changes, register counters and NOP: one byte, two cycles,
// no access after the opcode.
inline std::uint32_t finishImplied(std::uint32_t pc)
{
    advancePc(pc, IMPLIED_LENGTH);
    return 2;
}

// Read kind: one read of the effective address, handed to the operation.
template <AddressingMode mode, typename Operation>
inline std::uint32_t executeRead(std::uint32_t pc, Operation operation)
{
    const EffectiveAddress target = effectiveAddress<mode>(pc);
    operation(readByte(target.address));
    advancePc(pc, instructionLength(mode));
    return modeTiming(mode).read + target.pageCrossed;
}

// Store kind: one write of the effective address, which is never read.
template <AddressingMode mode>
inline std::uint32_t executeStore(std::uint32_t pc, std::uint8_t value)
{
    const EffectiveAddress target = effectiveAddress<mode>(pc);
    writeByte(target.address, value);
    advancePc(pc, instructionLength(mode));
    return modeTiming(mode).store;
}

// Read-modify-write kind: A itself, or one read of the effective address
// followed by one write of the result to it.
template <AddressingMode mode, typename Operation>
inline std::uint32_t executeModify(std::uint32_t pc, Operation operation)
{
    if constexpr (mode == AddressingMode::accumulator) {
        cpuRegisters.a = operation(cpuRegisters.a);
    } else {
        const std::uint32_t address = effectiveAddress<mode>(pc).address;
        const std::uint8_t result = operation(readByte(address));
        writeByte(address, result);
    }
    advancePc(pc, instructionLength(mode));
    return modeTiming(mode).modify;
}

}  // namespace core
