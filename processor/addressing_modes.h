// Addressing modes of the interpreter: effective addresses, instruction
// lengths and cycle counts. All inline, so each opcode's handler compiles to
// straight-line code around the memory callbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "memory_access.h"

namespace core {

enum class AddressingMode : std::uint8_t {
    implied,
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
    indirect,         // JMP only
    relative,         // branches only
};

// What the interpreter needs of each mode: its short name (as an opcode grid
// shows it), its length, and the cycle counts of the three access kinds
// before the page-crossing cycle that only read instructions pay. A count of
// 0 means the kind does not exist in that mode.
struct ModeProperties {
    std::string_view name;
    std::uint8_t length;
    std::uint8_t readCycles;
    std::uint8_t storeCycles;
    std::uint8_t modifyCycles;
};

// In the order of AddressingMode.
constexpr ModeProperties MODE_PROPERTIES[] = {
    // name  length  read  store  modify
    {"imp", 1, 0, 0, 0},  // implied
    {"acc", 1, 0, 0, 2},  // accumulator
    {"imm", 2, 2, 0, 0},  // immediate
    {"zp", 2, 3, 3, 5},   // zeroPage
    {"zpx", 2, 4, 4, 6},  // zeroPageX
    {"zpy", 2, 4, 4, 6},  // zeroPageY
    {"abs", 3, 4, 4, 6},  // absolute
    {"abx", 3, 4, 5, 7},  // absoluteX
    {"aby", 3, 4, 5, 7},  // absoluteY
    {"izx", 2, 6, 6, 0},  // indexedIndirect
    {"izy", 2, 5, 6, 0},  // indirectIndexed
    {"ind", 3, 0, 0, 0},  // indirect
    {"rel", 2, 0, 0, 0},  // relative
};
static_assert(std::size(MODE_PROPERTIES) == static_cast<std::size_t>(AddressingMode::relative) + 1);

constexpr const ModeProperties& propertiesOf(AddressingMode mode)
{
    return MODE_PROPERTIES[static_cast<std::size_t>(mode)];
}

constexpr std::string_view modeName(AddressingMode mode)
{
    return propertiesOf(mode).name;
}

constexpr std::uint32_t instructionLength(AddressingMode mode)
{
    return propertiesOf(mode).length;
}

// The modes each access kind exists in. The instruction templates require
// them, so an opcode map entry that names a kind in a mode it lacks fails to
// compile on that entry's line.
constexpr bool hasReadForm(AddressingMode mode)
{
    return propertiesOf(mode).readCycles != 0;
}

constexpr bool hasStoreForm(AddressingMode mode)
{
    return propertiesOf(mode).storeCycles != 0;
}

constexpr bool hasModifyForm(AddressingMode mode)
{
    return propertiesOf(mode).modifyCycles != 0;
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
[[gnu::always_inline]] inline EffectiveAddress effectiveAddress(std::uint32_t pc)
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

}  // namespace core
