// The one-instruction interpreter: reads the opcode at pc and hands over to
// its handler through a table of 256 entries, one per byte value.
#include <array>

#include "instruction_families.h"

namespace core {

namespace {

using enum AddressingMode;

// The opcode map of the documented NMOS instruction set. Every byte value
// not named here is undefined and executes as NOP: one byte, two cycles.
constexpr std::array<InstructionHandler, 256> DISPATCH_TABLE = [] {
    std::array<InstructionHandler, 256> table{};
    table.fill(&executeNop);

    // Loads and stores.
    table[0xA9] = &executeLoad<immediate, REGISTER_A>;
    table[0xA5] = &executeLoad<zeroPage, REGISTER_A>;
    table[0xB5] = &executeLoad<zeroPageX, REGISTER_A>;
    table[0xAD] = &executeLoad<absolute, REGISTER_A>;
    table[0xBD] = &executeLoad<absoluteX, REGISTER_A>;
    table[0xB9] = &executeLoad<absoluteY, REGISTER_A>;
    table[0xA1] = &executeLoad<indexedIndirect, REGISTER_A>;
    table[0xB1] = &executeLoad<indirectIndexed, REGISTER_A>;
    table[0xA2] = &executeLoad<immediate, REGISTER_X>;
    table[0xA6] = &executeLoad<zeroPage, REGISTER_X>;
    table[0xB6] = &executeLoad<zeroPageY, REGISTER_X>;
    table[0xAE] = &executeLoad<absolute, REGISTER_X>;
    table[0xBE] = &executeLoad<absoluteY, REGISTER_X>;
    table[0xA0] = &executeLoad<immediate, REGISTER_Y>;
    table[0xA4] = &executeLoad<zeroPage, REGISTER_Y>;
    table[0xB4] = &executeLoad<zeroPageX, REGISTER_Y>;
    table[0xAC] = &executeLoad<absolute, REGISTER_Y>;
    table[0xBC] = &executeLoad<absoluteX, REGISTER_Y>;
    table[0x85] = &executeStoreRegister<zeroPage, REGISTER_A>;
    table[0x95] = &executeStoreRegister<zeroPageX, REGISTER_A>;
    table[0x8D] = &executeStoreRegister<absolute, REGISTER_A>;
    table[0x9D] = &executeStoreRegister<absoluteX, REGISTER_A>;
    table[0x99] = &executeStoreRegister<absoluteY, REGISTER_A>;
    table[0x81] = &executeStoreRegister<indexedIndirect, REGISTER_A>;
    table[0x91] = &executeStoreRegister<indirectIndexed, REGISTER_A>;
    table[0x86] = &executeStoreRegister<zeroPage, REGISTER_X>;
    table[0x96] = &executeStoreRegister<zeroPageY, REGISTER_X>;
    table[0x8E] = &executeStoreRegister<absolute, REGISTER_X>;
    table[0x84] = &executeStoreRegister<zeroPage, REGISTER_Y>;
    table[0x94] = &executeStoreRegister<zeroPageX, REGISTER_Y>;
    table[0x8C] = &executeStoreRegister<absolute, REGISTER_Y>;

    // Transfers, flags and NOP.
    table[0xAA] = &executeTransfer<REGISTER_A, REGISTER_X>;
    table[0xA8] = &executeTransfer<REGISTER_A, REGISTER_Y>;
    table[0x8A] = &executeTransfer<REGISTER_X, REGISTER_A>;
    table[0x98] = &executeTransfer<REGISTER_Y, REGISTER_A>;
    table[0xBA] = &executeTsx;
    table[0x9A] = &executeTxs;
    table[0x18] = &executeFlagChange<FLAG_C, false>;
    table[0x38] = &executeFlagChange<FLAG_C, true>;
    table[0x58] = &executeFlagChange<FLAG_I, false>;
    table[0x78] = &executeFlagChange<FLAG_I, true>;
    table[0xB8] = &executeFlagChange<FLAG_V, false>;
    table[0xD8] = &executeFlagChange<FLAG_D, false>;
    table[0xF8] = &executeFlagChange<FLAG_D, true>;
    table[0xEA] = &executeNop;

    // Branches.
    table[0x10] = &executeBranch<FLAG_N, false>;
    table[0x30] = &executeBranch<FLAG_N, true>;
    table[0x50] = &executeBranch<FLAG_V, false>;
    table[0x70] = &executeBranch<FLAG_V, true>;
    table[0x90] = &executeBranch<FLAG_C, false>;
    table[0xB0] = &executeBranch<FLAG_C, true>;
    table[0xD0] = &executeBranch<FLAG_Z, false>;
    table[0xF0] = &executeBranch<FLAG_Z, true>;

    // Jumps, subroutines, interrupts and the stack.
    table[0x4C] = &executeJmpAbsolute;
    table[0x6C] = &executeJmpIndirect;
    table[0x20] = &executeJsr;
    table[0x60] = &executeRts;
    table[0x00] = &executeBrk;
    table[0x40] = &executeRti;
    table[0x48] = &executePha;
    table[0x68] = &executePla;
    table[0x08] = &executePhp;
    table[0x28] = &executePlp;

    // Arithmetic, logic, compare and bit test.
    table[0x09] = &executeOra<immediate>;
    table[0x05] = &executeOra<zeroPage>;
    table[0x15] = &executeOra<zeroPageX>;
    table[0x0D] = &executeOra<absolute>;
    table[0x1D] = &executeOra<absoluteX>;
    table[0x19] = &executeOra<absoluteY>;
    table[0x01] = &executeOra<indexedIndirect>;
    table[0x11] = &executeOra<indirectIndexed>;
    table[0x29] = &executeAnd<immediate>;
    table[0x25] = &executeAnd<zeroPage>;
    table[0x35] = &executeAnd<zeroPageX>;
    table[0x2D] = &executeAnd<absolute>;
    table[0x3D] = &executeAnd<absoluteX>;
    table[0x39] = &executeAnd<absoluteY>;
    table[0x21] = &executeAnd<indexedIndirect>;
    table[0x31] = &executeAnd<indirectIndexed>;
    table[0x49] = &executeEor<immediate>;
    table[0x45] = &executeEor<zeroPage>;
    table[0x55] = &executeEor<zeroPageX>;
    table[0x4D] = &executeEor<absolute>;
    table[0x5D] = &executeEor<absoluteX>;
    table[0x59] = &executeEor<absoluteY>;
    table[0x41] = &executeEor<indexedIndirect>;
    table[0x51] = &executeEor<indirectIndexed>;
    table[0x69] = &executeAdc<immediate>;
    table[0x65] = &executeAdc<zeroPage>;
    table[0x75] = &executeAdc<zeroPageX>;
    table[0x6D] = &executeAdc<absolute>;
    table[0x7D] = &executeAdc<absoluteX>;
    table[0x79] = &executeAdc<absoluteY>;
    table[0x61] = &executeAdc<indexedIndirect>;
    table[0x71] = &executeAdc<indirectIndexed>;
    table[0xC9] = &executeCompare<immediate, REGISTER_A>;
    table[0xC5] = &executeCompare<zeroPage, REGISTER_A>;
    table[0xD5] = &executeCompare<zeroPageX, REGISTER_A>;
    table[0xCD] = &executeCompare<absolute, REGISTER_A>;
    table[0xDD] = &executeCompare<absoluteX, REGISTER_A>;
    table[0xD9] = &executeCompare<absoluteY, REGISTER_A>;
    table[0xC1] = &executeCompare<indexedIndirect, REGISTER_A>;
    table[0xD1] = &executeCompare<indirectIndexed, REGISTER_A>;
    table[0xE9] = &executeSbc<immediate>;
    table[0xE5] = &executeSbc<zeroPage>;
    table[0xF5] = &executeSbc<zeroPageX>;
    table[0xED] = &executeSbc<absolute>;
    table[0xFD] = &executeSbc<absoluteX>;
    table[0xF9] = &executeSbc<absoluteY>;
    table[0xE1] = &executeSbc<indexedIndirect>;
    table[0xF1] = &executeSbc<indirectIndexed>;
    table[0xE0] = &executeCompare<immediate, REGISTER_X>;
    table[0xE4] = &executeCompare<zeroPage, REGISTER_X>;
    table[0xEC] = &executeCompare<absolute, REGISTER_X>;
    table[0xC0] = &executeCompare<immediate, REGISTER_Y>;
    table[0xC4] = &executeCompare<zeroPage, REGISTER_Y>;
    table[0xCC] = &executeCompare<absolute, REGISTER_Y>;
    table[0x24] = &executeBit<zeroPage>;
    table[0x2C] = &executeBit<absolute>;

    // Shifts, rotates, increments and decrements.
    table[0x0A] = &executeAsl<accumulator>;
    table[0x06] = &executeAsl<zeroPage>;
    table[0x16] = &executeAsl<zeroPageX>;
    table[0x0E] = &executeAsl<absolute>;
    table[0x1E] = &executeAsl<absoluteX>;
    table[0x4A] = &executeLsr<accumulator>;
    table[0x46] = &executeLsr<zeroPage>;
    table[0x56] = &executeLsr<zeroPageX>;
    table[0x4E] = &executeLsr<absolute>;
    table[0x5E] = &executeLsr<absoluteX>;
    table[0x2A] = &executeRol<accumulator>;
    table[0x26] = &executeRol<zeroPage>;
    table[0x36] = &executeRol<zeroPageX>;
    table[0x2E] = &executeRol<absolute>;
    table[0x3E] = &executeRol<absoluteX>;
    table[0x6A] = &executeRor<accumulator>;
    table[0x66] = &executeRor<zeroPage>;
    table[0x76] = &executeRor<zeroPageX>;
    table[0x6E] = &executeRor<absolute>;
    table[0x7E] = &executeRor<absoluteX>;
    table[0xE6] = &executeInc<zeroPage>;
    table[0xF6] = &executeInc<zeroPageX>;
    table[0xEE] = &executeInc<absolute>;
    table[0xFE] = &executeInc<absoluteX>;
    table[0xC6] = &executeDec<zeroPage>;
    table[0xD6] = &executeDec<zeroPageX>;
    table[0xCE] = &executeDec<absolute>;
    table[0xDE] = &executeDec<absoluteX>;
    table[0xE8] = &executeIncrementIndex<REGISTER_X>;
    table[0xC8] = &executeIncrementIndex<REGISTER_Y>;
    table[0xCA] = &executeDecrementIndex<REGISTER_X>;
    table[0x88] = &executeDecrementIndex<REGISTER_Y>;
    return table;
}();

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
