// The opcode handlers of the three instruction families. Each handler is
// called with the address of its opcode (already read), executes the
// instruction, leaves pc at the next one and returns the cycle count. The
// dispatch table of the interpreter is built from these; each family source
// instantiates exactly the addressing modes its instructions exist in.
#pragma once

#include <cstdint>

#include "addressing_modes.h"

namespace core {

using InstructionHandler = std::uint32_t (*)(std::uint32_t pc);

// The 8-bit registers, as template arguments of the handlers that differ
// only in which register they use.
using ByteRegister = std::uint8_t CpuRegisters::*;
constexpr ByteRegister REGISTER_A = &CpuRegisters::a;
constexpr ByteRegister REGISTER_X = &CpuRegisters::x;
constexpr ByteRegister REGISTER_Y = &CpuRegisters::y;

// Loads, stores, transfers, flags, branches, jumps and stack instructions.
// LDA, LDX, LDY; STA, STX, STY; TAX, TAY, TXA, TYA.
template <AddressingMode mode, ByteRegister target> std::uint32_t executeLoad(std::uint32_t pc);
template <AddressingMode mode, ByteRegister source> std::uint32_t executeStoreRegister(std::uint32_t pc);
template <ByteRegister source, ByteRegister target> std::uint32_t executeTransfer(std::uint32_t pc);
std::uint32_t executeTsx(std::uint32_t pc);
std::uint32_t executeTxs(std::uint32_t pc);
// CLC, SEC, CLI, SEI, CLV, CLD, SED: the flag is set to `value`.
template <std::uint8_t flag, bool value> std::uint32_t executeFlagChange(std::uint32_t pc);
// The eight branches: taken when `flag` in P is set (`whenSet`) or clear.
template <std::uint8_t flag, bool whenSet> std::uint32_t executeBranch(std::uint32_t pc);
std::uint32_t executeJmpAbsolute(std::uint32_t pc);
std::uint32_t executeJmpIndirect(std::uint32_t pc);
std::uint32_t executeJsr(std::uint32_t pc);
std::uint32_t executeRts(std::uint32_t pc);
std::uint32_t executeBrk(std::uint32_t pc);
std::uint32_t executeRti(std::uint32_t pc);
std::uint32_t executePha(std::uint32_t pc);
std::uint32_t executePla(std::uint32_t pc);
std::uint32_t executePhp(std::uint32_t pc);
std::uint32_t executePlp(std::uint32_t pc);
// NOP, and every undefined opcode.
std::uint32_t executeNop(std::uint32_t pc);

// Arithmetic, logic, compare and bit test.
template <AddressingMode mode> std::uint32_t executeOra(std::uint32_t pc);
template <AddressingMode mode> std::uint32_t executeAnd(std::uint32_t pc);
template <AddressingMode mode> std::uint32_t executeEor(std::uint32_t pc);
template <AddressingMode mode> std::uint32_t executeAdc(std::uint32_t pc);
template <AddressingMode mode> std::uint32_t executeSbc(std::uint32_t pc);
// CMP, CPX, CPY.
template <AddressingMode mode, ByteRegister compared> std::uint32_t executeCompare(std::uint32_t pc);
template <AddressingMode mode> std::uint32_t executeBit(std::uint32_t pc);

// Shifts, rotates, increments and decrements.
template <AddressingMode mode> std::uint32_t executeAsl(std::uint32_t pc);
template <AddressingMode mode> std::uint32_t executeLsr(std::uint32_t pc);
template <AddressingMode mode> std::uint32_t executeRol(std::uint32_t pc);
template <AddressingMode mode> std::uint32_t executeRor(std::uint32_t pc);
template <AddressingMode mode> std::uint32_t executeInc(std::uint32_t pc);
template <AddressingMode mode> std::uint32_t executeDec(std::uint32_t pc);
// INX, INY; DEX, DEY.
template <ByteRegister index> std::uint32_t executeIncrementIndex(std::uint32_t pc);
template <ByteRegister index> std::uint32_t executeDecrementIndex(std::uint32_t pc);

}  // namespace core
