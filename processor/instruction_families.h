// What the three instruction families share. An instruction is a type with
// its mnemonic, its addressing mode and a static execute: called with the
// address of its opcode (already read), it executes the instruction, leaves
// pc at the next one and returns the cycle count. The families define them
// in headers, the opcode map names them, and everything that dispatches
// instantiates them from the map, so each handler compiles inline where it
// is dispatched. Most are built from the three access shapes below.
#pragma once

#include <cstdint>
#include <string_view>

#include "addressing_modes.h"

namespace core {

using InstructionHandler = std::uint32_t (*)(std::uint32_t pc);

// The 8-bit registers, as template arguments of the instructions that
// differ only in which register they use.
using ByteRegister = std::uint8_t CpuRegisters::*;
constexpr ByteRegister REGISTER_A = &CpuRegisters::a;
constexpr ByteRegister REGISTER_X = &CpuRegisters::x;
constexpr ByteRegister REGISTER_Y = &CpuRegisters::y;

constexpr char registerLetter(ByteRegister byteRegister)
{
    return byteRegister == REGISTER_A ? 'A' : byteRegister == REGISTER_X ? 'X' : 'Y';
}

// Three letters, built at compile time where a register or flag picks them.
struct Mnemonic {
    char letters[3];

    constexpr Mnemonic(char first, char second, char third) : letters{first, second, third} {}
    constexpr Mnemonic(const char (&text)[4]) : letters{text[0], text[1], text[2]} {}

    constexpr std::string_view text() const { return {letters, 3}; }
};

// The base of every instruction type: what an opcode grid shows of it.
template <Mnemonic name, AddressingMode mode>
struct Instruction {
    static constexpr Mnemonic MNEMONIC = name;
    static constexpr AddressingMode MODE = mode;
};

// The three access shapes most instructions are built from. Each execute is
// forced inline, as are the larger operations, so that a handler compiles
// to straight-line code around the callbacks wherever it is dispatched.

// Read kind: one read of the effective address, handed to the operation.
template <Mnemonic name, AddressingMode mode, void (*operation)(std::uint8_t)>
    requires(hasReadForm(mode))
struct ReadInstruction : Instruction<name, mode> {
    [[gnu::always_inline]] static std::uint32_t execute(std::uint32_t pc)
    {
        const EffectiveAddress target = effectiveAddress<mode>(pc);
        operation(readByte(target.address));
        advancePc(pc, instructionLength(mode));
        return propertiesOf(mode).readCycles + target.pageCrossed;
    }
};

// Store kind: one write of the register to the effective address, which is
// never read.
template <Mnemonic name, AddressingMode mode, ByteRegister source>
    requires(hasStoreForm(mode))
struct StoreInstruction : Instruction<name, mode> {
    [[gnu::always_inline]] static std::uint32_t execute(std::uint32_t pc)
    {
        const EffectiveAddress target = effectiveAddress<mode>(pc);
        writeByte(target.address, cpuRegisters.*source);
        advancePc(pc, instructionLength(mode));
        return propertiesOf(mode).storeCycles;
    }
};

// Read-modify-write kind: A itself, or one read of the effective address
// followed by one write of the operation's result to it.
template <Mnemonic name, AddressingMode mode, std::uint8_t (*operation)(std::uint8_t)>
    requires(hasModifyForm(mode))
struct ModifyInstruction : Instruction<name, mode> {
    [[gnu::always_inline]] static std::uint32_t execute(std::uint32_t pc)
    {
        if constexpr (mode == AddressingMode::accumulator) {
            cpuRegisters.a = operation(cpuRegisters.a);
        } else {
            const std::uint32_t address = effectiveAddress<mode>(pc).address;
            const std::uint8_t result = operation(readByte(address));
            writeByte(address, result);
        }
        advancePc(pc, instructionLength(mode));
        return propertiesOf(mode).modifyCycles;
    }
};

}  // namespace core
