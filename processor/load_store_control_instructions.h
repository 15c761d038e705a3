// Loads, stores, register transfers, flag instructions, branches, jumps,
// subroutine calls and returns, BRK and RTI, and the stack instructions.
#pragma once

#include "instruction_families.h"

namespace core {

constexpr std::uint32_t pageOf(std::uint32_t address)
{
    return address >> 8;
}

// JMP absolute and JSR take their target high byte first.
inline std::uint32_t readTargetHighFirst(std::uint32_t pc)
{
    const std::uint32_t high = readByte((pc + 2) & ADDRESS_MASK);
    return high << 8 | readByte(operandAddress(pc));
}

inline void pushAddress(std::uint32_t address)
{
    pushStackByte(static_cast<std::uint8_t>(address >> 8));
    pushStackByte(static_cast<std::uint8_t>(address));
}

inline std::uint32_t pullAddress()
{
    const std::uint32_t low = pullStackByte();
    return static_cast<std::uint32_t>(pullStackByte()) << 8 | low;
}

// PLP and RTI take every flag, B included, from the stack; bit 5 always reads 1.
inline void pullStatus()
{
    cpuRegisters.p = pullStackByte() | FLAG_UNUSED;
}

template <ByteRegister target>
void loadRegister(std::uint8_t value)
{
    cpuRegisters.*target = value;
    setNegativeAndZero(value);
}

template <AddressingMode mode, ByteRegister target>
using Load = ReadInstruction<Mnemonic{'L', 'D', registerLetter(target)}, mode, loadRegister<target>>;

template <AddressingMode mode, ByteRegister source>
using Store = StoreInstruction<Mnemonic{'S', 'T', registerLetter(source)}, mode, source>;

// TAX, TAY, TXA, TYA.
template <ByteRegister source, ByteRegister target>
struct Transfer : Instruction<Mnemonic{'T', registerLetter(source), registerLetter(target)}, AddressingMode::implied> {
    static std::uint32_t execute(std::uint32_t pc)
    {
        cpuRegisters.*target = cpuRegisters.*source;
        setNegativeAndZero(cpuRegisters.*target);
        return finishImplied(pc);
    }
};

struct Tsx : Instruction<"TSX", AddressingMode::implied> {
    static std::uint32_t execute(std::uint32_t pc)
    {
        cpuRegisters.x = static_cast<std::uint8_t>(cpuRegisters.sp);
        setNegativeAndZero(cpuRegisters.x);
        return finishImplied(pc);
    }
};

struct Txs : Instruction<"TXS", AddressingMode::implied> {
    static std::uint32_t execute(std::uint32_t pc)
    {
        cpuRegisters.sp = STACK_PAGE + cpuRegisters.x;
        return finishImplied(pc);
    }
};

consteval char flagLetter(std::uint8_t flag)
{
    switch (flag) {
    case FLAG_C:
        return 'C';
    case FLAG_I:
        return 'I';
    case FLAG_V:
        return 'V';
    case FLAG_D:
        return 'D';
    }
    throw "no instruction changes this flag alone";
}

// CLC, SEC, CLI, SEI, CLV, CLD, SED: the flag is set to `value`.
template <std::uint8_t flag, bool value>
struct FlagChange
    : Instruction<value ? Mnemonic{'S', 'E', flagLetter(flag)} : Mnemonic{'C', 'L', flagLetter(flag)},
                  AddressingMode::implied> {
    static std::uint32_t execute(std::uint32_t pc)
    {
        setFlag(flag, value);
        return finishImplied(pc);
    }
};

struct BranchNames {
    std::uint8_t flag;
    Mnemonic whenClear;
    Mnemonic whenSet;
};

constexpr BranchNames BRANCH_NAMES[] = {
    {FLAG_N, "BPL", "BMI"},
    {FLAG_V, "BVC", "BVS"},
    {FLAG_C, "BCC", "BCS"},
    {FLAG_Z, "BNE", "BEQ"},
};

consteval Mnemonic branchName(std::uint8_t flag, bool whenSet)
{
    for (const BranchNames& names : BRANCH_NAMES) {
        if (names.flag == flag) {
            return whenSet ? names.whenSet : names.whenClear;
        }
    }
    throw "no branch tests this flag";
}

// The eight branches: taken when `flag` in P is set (`whenSet`) or clear.
// The extra cycle is paid when the next pc lies in another page than the
// branch opcode itself, taken or not.
template <std::uint8_t flag, bool whenSet>
struct Branch : Instruction<branchName(flag, whenSet), AddressingMode::relative> {
    static std::uint32_t execute(std::uint32_t pc)
    {
        const bool taken = ((cpuRegisters.p & flag) != 0) == whenSet;
        std::uint32_t next = (pc + 2) & ADDRESS_MASK;
        std::uint32_t cycles = 2;
        if (taken) {
            const auto offset = static_cast<std::int8_t>(readOperandByte(pc));
            next = (next + static_cast<std::uint32_t>(offset)) & ADDRESS_MASK;
            cycles = 3;
        }
        cpuRegisters.pc = next;
        return cycles + (pageOf(next) != pageOf(pc));
    }
};

struct JmpAbsolute : Instruction<"JMP", AddressingMode::absolute> {
    static std::uint32_t execute(std::uint32_t pc)
    {
        cpuRegisters.pc = readTargetHighFirst(pc);
        return 3;
    }
};

// The pointer's high byte never carries into the next page.
struct JmpIndirect : Instruction<"JMP", AddressingMode::indirect> {
    static std::uint32_t execute(std::uint32_t pc)
    {
        const std::uint32_t pointer = readOperandWord(pc);
        const std::uint32_t highAddress = (pointer & 0xFF00) | ((pointer + 1) & 0xFF);
        const std::uint32_t high = readByte(highAddress);
        cpuRegisters.pc = high << 8 | readByte(pointer);
        return 5;
    }
};

// The pushed return address is that of JSR's own last byte; RTS adds 1.
struct Jsr : Instruction<"JSR", AddressingMode::absolute> {
    static std::uint32_t execute(std::uint32_t pc)
    {
        const std::uint32_t target = readTargetHighFirst(pc);
        pushAddress((pc + 2) & ADDRESS_MASK);
        cpuRegisters.pc = target;
        return 6;
    }
};

struct Rts : Instruction<"RTS", AddressingMode::implied> {
    static std::uint32_t execute(std::uint32_t)
    {
        cpuRegisters.pc = (pullAddress() + 1) & ADDRESS_MASK;
        return 6;
    }
};

// The byte after BRK is skipped unread. B is a stored bit here: it is set in
// P itself and stays set after the handler is entered.
struct Brk : Instruction<"BRK", AddressingMode::implied> {
    static std::uint32_t execute(std::uint32_t pc)
    {
        cpuRegisters.p |= FLAG_B;
        pushAddress((pc + 2) & ADDRESS_MASK);
        pushStackByte(cpuRegisters.p);
        cpuRegisters.p = static_cast<std::uint8_t>((cpuRegisters.p & ~FLAG_D) | FLAG_I);
        cpuRegisters.pc = readVector(IRQ_VECTOR);
        return 7;
    }
};

struct Rti : Instruction<"RTI", AddressingMode::implied> {
    static std::uint32_t execute(std::uint32_t)
    {
        pullStatus();
        cpuRegisters.pc = pullAddress();
        return 6;
    }
};

struct Pha : Instruction<"PHA", AddressingMode::implied> {
    static std::uint32_t execute(std::uint32_t pc)
    {
        pushStackByte(cpuRegisters.a);
        advancePc(pc, IMPLIED_LENGTH);
        return 3;
    }
};

struct Php : Instruction<"PHP", AddressingMode::implied> {
    static std::uint32_t execute(std::uint32_t pc)
    {
        pushStackByte(cpuRegisters.p);
        advancePc(pc, IMPLIED_LENGTH);
        return 3;
    }
};

struct Pla : Instruction<"PLA", AddressingMode::implied> {
    static std::uint32_t execute(std::uint32_t pc)
    {
        cpuRegisters.a = pullStackByte();
        setNegativeAndZero(cpuRegisters.a);
        advancePc(pc, IMPLIED_LENGTH);
        return 4;
    }
};

struct Plp : Instruction<"PLP", AddressingMode::implied> {
    static std::uint32_t execute(std::uint32_t pc)
    {
        pullStatus();
        advancePc(pc, IMPLIED_LENGTH);
        return 4;
    }
};

// NOP, and every byte value the map leaves undefined: one byte, two cycles,
// nothing else.
template <Mnemonic name>
struct DoNothing : Instruction<name, AddressingMode::implied> {
    static std::uint32_t execute(std::uint32_t pc) { return finishImplied(pc); }
};

using Nop = DoNothing<"NOP">;
using Undefined = DoNothing<"---">;

}  // namespace core
