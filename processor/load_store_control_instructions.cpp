// Loads, stores, register transfers, flag instructions, branches, jumps,
// subroutine calls and returns, BRK and RTI, and the stack instructions.
#include "instruction_families.h"

namespace core {

namespace {

// Drops the low byte, so addresses with equal results share a 256-byte page: 0x10FE gives 0x10 and
// 0x1100 gives 0x11.
std::uint32_t pageOf(std::uint32_t address)
{
    return address >> 8;
}

// JMP absolute and JSR take their target high byte first.
std::uint32_t readTargetHighFirst(std::uint32_t pc)
{
    // The high byte is read in a statement of its own because the operands of | have no fixed
    // evaluation order, and each read reaches the host.
    const std::uint32_t high = readByte((pc + 2) & ADDRESS_MASK);
    return high << 8 | readByte(operandAddress(pc));
}

// High byte first, so that pullAddress gets the low byte back first: 0x1234 is pushed as 0x12,
// then 0x34.
void pushAddress(std::uint32_t address)
{
    pushStackByte(static_cast<std::uint8_t>(address >> 8));
    pushStackByte(static_cast<std::uint8_t>(address));
}

std::uint32_t pullAddress()
{
    // The two pulls need separate statements: inside one expression the compiler could do them in
    // either order and swap the bytes.
    const std::uint32_t low = pullStackByte();
    return static_cast<std::uint32_t>(pullStackByte()) << 8 | low;
}

// PLP and RTI take every flag, B included, from the stack; bit 5 always reads 1.
void pullStatus()
{
    cpuRegisters.p = pullStackByte() | FLAG_UNUSED;
}

}  // namespace

template <AddressingMode mode, ByteRegister target>
std::uint32_t executeLoad(std::uint32_t pc)
{
    // The register and the flags change only once the operand has been read, and N and Z follow
    // the loaded value.
    return executeRead<mode>(pc, [](std::uint8_t value) {
        cpuRegisters.*target = value;
        setNegativeAndZero(value);
    });
}

// Unlike a load, a store sets no flags here.
template <AddressingMode mode, ByteRegister source>
std::uint32_t executeStoreRegister(std::uint32_t pc)
{
    return executeStore<mode>(pc, cpuRegisters.*source);
}

template <ByteRegister source, ByteRegister target>
std::uint32_t executeTransfer(std::uint32_t pc)
{
    cpuRegisters.*target = cpuRegisters.*source;
    setNegativeAndZero(cpuRegisters.*target);
    return finishImplied(pc);
}

// sp is kept as a full address within the stack page, so the cast leaves just the offset that X
// can hold. N and Z follow it.
std::uint32_t executeTsx(std::uint32_t pc)
{
    cpuRegisters.x = static_cast<std::uint8_t>(cpuRegisters.sp);
    setNegativeAndZero(cpuRegisters.x);
    return finishImplied(pc);
}

std::uint32_t executeTxs(std::uint32_t pc)
{
    // Adding STACK_PAGE restores the full-address form of sp that TSX narrows. No flag changes,
    // unlike the other transfers.
    cpuRegisters.sp = STACK_PAGE + cpuRegisters.x;
    return finishImplied(pc);
}

template <std::uint8_t flag, bool value>
std::uint32_t executeFlagChange(std::uint32_t pc)
{
    setFlag(flag, value);
    return finishImplied(pc);
}

// The extra cycle is paid when the next pc lies in another page than the
// branch opcode itself, taken or not.
template <std::uint8_t flag, bool whenSet>
std::uint32_t executeBranch(std::uint32_t pc)
{
    // One template serves both senses of a flag: with FLAG_Z and whenSet false the branch is taken
    // while Z is clear.
    const bool taken = ((cpuRegisters.p & flag) != 0) == whenSet;
    std::uint32_t next = (pc + 2) & ADDRESS_MASK;
    std::uint32_t cycles = 2;
    if (taken) {
        // The offset is read only for a taken branch; otherwise the host sees no read of the
        // operand.
        const auto offset = static_cast<std::int8_t>(readOperandByte(pc));
        // The signed offset is widened to 32 bits, so a negative one subtracts by wrapping: next
        // 0x0002 with offset 0xFB (-5) gives 0xFFFFFFFD, masked to 0xFFFD.
        next = (next + static_cast<std::uint32_t>(offset)) & ADDRESS_MASK;
        cycles = 3;
    }
    cpuRegisters.pc = next;
    // The comparison adds 0 or 1. A branch at 0x10F0 with offset 0x20 goes to 0x1112 and costs 3 +
    // 1 = 4; one at 0x10FE that is not taken goes on at 0x1100 and costs 2 + 1 = 3.
    return cycles + (pageOf(next) != pageOf(pc));
}

std::uint32_t executeJmpAbsolute(std::uint32_t pc)
{
    cpuRegisters.pc = readTargetHighFirst(pc);
    return 3;
}

// The pointer's high byte never carries into the next page.
std::uint32_t executeJmpIndirect(std::uint32_t pc)
{
    const std::uint32_t pointer = readOperandWord(pc);
    // Only the low byte of the pointer is incremented: for pointer 0x12FF the high byte comes from
    // 0x1200, not 0x1300.
    const std::uint32_t highAddress = (pointer & 0xFF00) | ((pointer + 1) & 0xFF);
    const std::uint32_t high = readByte(highAddress);
    cpuRegisters.pc = high << 8 | readByte(pointer);
    return 5;
}

// The pushed return address is that of JSR's own last byte; RTS adds 1.
std::uint32_t executeJsr(std::uint32_t pc)
{
    // The whole target is read before anything is pushed, so pushes that overwrite the operand
    // bytes cannot change where this call goes.
    const std::uint32_t target = readTargetHighFirst(pc);
    pushAddress((pc + 2) & ADDRESS_MASK);
    cpuRegisters.pc = target;
    return 6;
}

std::uint32_t executeRts(std::uint32_t pc)
{
    (void)pc;
    // Undoes the JSR convention: a JSR at 0x0200 pushes 0x0202 and execution resumes at 0x0203.
    // The mask wraps 0xFFFF to 0.
    cpuRegisters.pc = (pullAddress() + 1) & ADDRESS_MASK;
    return 6;
}

// The byte after BRK is skipped unread. B is a stored bit here: it is set in
// P itself and stays set after the handler is entered.
std::uint32_t executeBrk(std::uint32_t pc)
{
    // Must precede the push, so that the stacked copy of P carries B too.
    cpuRegisters.p |= FLAG_B;
    pushAddress((pc + 2) & ADDRESS_MASK);
    pushStackByte(cpuRegisters.p);
    cpuRegisters.p = static_cast<std::uint8_t>((cpuRegisters.p & ~FLAG_D) | FLAG_I);
    cpuRegisters.pc = readVector(IRQ_VECTOR);
    return 7;
}

std::uint32_t executeRti(std::uint32_t pc)
{
    (void)pc;
    // P comes off first because BRK pushed it last.
    pullStatus();
    // No 1 is added, unlike RTS: after a BRK at 0x0200 the stacked address is 0x0202, which is
    // itself the next opcode.
    cpuRegisters.pc = pullAddress();
    return 6;
}

std::uint32_t executePha(std::uint32_t pc)
{
    pushStackByte(cpuRegisters.a);
    advancePc(pc, IMPLIED_LENGTH);
    return 3;
}

std::uint32_t executePhp(std::uint32_t pc)
{
    // P is pushed as it stands, so the stacked B is whatever the register holds.
    pushStackByte(cpuRegisters.p);
    advancePc(pc, IMPLIED_LENGTH);
    return 3;
}

std::uint32_t executePla(std::uint32_t pc)
{
    cpuRegisters.a = pullStackByte();
    setNegativeAndZero(cpuRegisters.a);
    advancePc(pc, IMPLIED_LENGTH);
    return 4;
}

std::uint32_t executePlp(std::uint32_t pc)
{
    // N and Z come from the pulled byte itself, not from a test for negative or zero as in PLA.
    pullStatus();
    advancePc(pc, IMPLIED_LENGTH);
    return 4;
}

std::uint32_t executeNop(std::uint32_t pc)
{
    return finishImplied(pc);
}

using enum AddressingMode;

// The templates are defined in this source file, so other translation units can link only to the
// combinations instantiated here. A new pairing of mode and register needs its own line.
template std::uint32_t executeLoad<immediate, REGISTER_A>(std::uint32_t);
template std::uint32_t executeLoad<zeroPage, REGISTER_A>(std::uint32_t);
template std::uint32_t executeLoad<zeroPageX, REGISTER_A>(std::uint32_t);
template std::uint32_t executeLoad<absolute, REGISTER_A>(std::uint32_t);
template std::uint32_t executeLoad<absoluteX, REGISTER_A>(std::uint32_t);
template std::uint32_t executeLoad<absoluteY, REGISTER_A>(std::uint32_t);
template std::uint32_t executeLoad<indexedIndirect, REGISTER_A>(std::uint32_t);
template std::uint32_t executeLoad<indirectIndexed, REGISTER_A>(std::uint32_t);

template std::uint32_t executeLoad<immediate, REGISTER_X>(std::uint32_t);
template std::uint32_t executeLoad<zeroPage, REGISTER_X>(std::uint32_t);
// Loads of X index by Y, and loads of Y by X.
template std::uint32_t executeLoad<zeroPageY, REGISTER_X>(std::uint32_t);
template std::uint32_t executeLoad<absolute, REGISTER_X>(std::uint32_t);
template std::uint32_t executeLoad<absoluteY, REGISTER_X>(std::uint32_t);

template std::uint32_t executeLoad<immediate, REGISTER_Y>(std::uint32_t);
template std::uint32_t executeLoad<zeroPage, REGISTER_Y>(std::uint32_t);
template std::uint32_t executeLoad<zeroPageX, REGISTER_Y>(std::uint32_t);
template std::uint32_t executeLoad<absolute, REGISTER_Y>(std::uint32_t);
template std::uint32_t executeLoad<absoluteX, REGISTER_Y>(std::uint32_t);

template std::uint32_t executeStoreRegister<zeroPage, REGISTER_A>(std::uint32_t);
template std::uint32_t executeStoreRegister<zeroPageX, REGISTER_A>(std::uint32_t);
template std::uint32_t executeStoreRegister<absolute, REGISTER_A>(std::uint32_t);
template std::uint32_t executeStoreRegister<absoluteX, REGISTER_A>(std::uint32_t);
template std::uint32_t executeStoreRegister<absoluteY, REGISTER_A>(std::uint32_t);
template std::uint32_t executeStoreRegister<indexedIndirect, REGISTER_A>(std::uint32_t);
template std::uint32_t executeStoreRegister<indirectIndexed, REGISTER_A>(std::uint32_t);

template std::uint32_t executeStoreRegister<zeroPage, REGISTER_X>(std::uint32_t);
template std::uint32_t executeStoreRegister<zeroPageY, REGISTER_X>(std::uint32_t);
template std::uint32_t executeStoreRegister<absolute, REGISTER_X>(std::uint32_t);

template std::uint32_t executeStoreRegister<zeroPage, REGISTER_Y>(std::uint32_t);
template std::uint32_t executeStoreRegister<zeroPageX, REGISTER_Y>(std::uint32_t);
template std::uint32_t executeStoreRegister<absolute, REGISTER_Y>(std::uint32_t);

template std::uint32_t executeTransfer<REGISTER_A, REGISTER_X>(std::uint32_t);
template std::uint32_t executeTransfer<REGISTER_A, REGISTER_Y>(std::uint32_t);
template std::uint32_t executeTransfer<REGISTER_X, REGISTER_A>(std::uint32_t);
template std::uint32_t executeTransfer<REGISTER_Y, REGISTER_A>(std::uint32_t);

template std::uint32_t executeFlagChange<FLAG_C, false>(std::uint32_t);
template std::uint32_t executeFlagChange<FLAG_C, true>(std::uint32_t);
template std::uint32_t executeFlagChange<FLAG_I, false>(std::uint32_t);
template std::uint32_t executeFlagChange<FLAG_I, true>(std::uint32_t);
template std::uint32_t executeFlagChange<FLAG_V, false>(std::uint32_t);
template std::uint32_t executeFlagChange<FLAG_D, false>(std::uint32_t);
template std::uint32_t executeFlagChange<FLAG_D, true>(std::uint32_t);

// Each flag is instantiated in both senses, branch when clear and then branch when set.
template std::uint32_t executeBranch<FLAG_N, false>(std::uint32_t);
template std::uint32_t executeBranch<FLAG_N, true>(std::uint32_t);
template std::uint32_t executeBranch<FLAG_V, false>(std::uint32_t);
template std::uint32_t executeBranch<FLAG_V, true>(std::uint32_t);
template std::uint32_t executeBranch<FLAG_C, false>(std::uint32_t);
template std::uint32_t executeBranch<FLAG_C, true>(std::uint32_t);
template std::uint32_t executeBranch<FLAG_Z, false>(std::uint32_t);
template std::uint32_t executeBranch<FLAG_Z, true>(std::uint32_t);

}  // namespace core
