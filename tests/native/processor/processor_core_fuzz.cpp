// libFuzzer target of the processor core: any register state (pc, sp and p
// included, as a host may write them) over memory filled from the input,
// then a run of instructions and entry sequences. Aborts when anything the
// host relies on breaks: a callback address outside 0..0xFFFF, a written
// value outside 0..255, a cycle count outside 2..7, a pc above 0xFFFF after
// an instruction or a taken entry sequence, an sp that is outside page 1
// after a step that moved it or used the stack, or bit 5 of p cleared once
// set.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "cpu_core.h"

namespace {

constexpr std::size_t REGISTER_BYTES = sizeof(CpuRegisters);
constexpr int STEPS = 2000;

std::uint8_t memory[0x10000];

// The opcode of the instruction in progress is its first read.
bool opcodeRead = false;
std::uint8_t opcode = 0;

// Instructions that push, pull or write sp: each leaves sp in page 1, even
// when the host had written a value outside it.
constexpr std::uint8_t STACK_OPCODES[] = {
    0x00,  // BRK
    0x08,  // PHP
    0x20,  // JSR
    0x28,  // PLP
    0x40,  // RTI
    0x48,  // PHA
    0x60,  // RTS
    0x68,  // PLA
    0x9A,  // TXS
};

bool usesTheStack(std::uint8_t code)
{
    return std::ranges::find(STACK_OPCODES, code) != std::end(STACK_OPCODES);
}

[[noreturn]] void fail(const char* what, std::uint32_t value)
{
    std::fprintf(stderr, "invariant broken: %s (0x%X)\n", what, static_cast<unsigned>(value));
    std::abort();
}

std::uint32_t readMemory(std::uint32_t address)
{
    if (address > 0xFFFF) {
        fail("read address above 0xFFFF", address);
    }
    if (!opcodeRead) {
        opcodeRead = true;
        opcode = memory[address];
    }
    return memory[address];
}

void writeMemory(std::uint32_t address, std::uint32_t value)
{
    if (address > 0xFFFF) {
        fail("write address above 0xFFFF", address);
    }
    if (value > 0xFF) {
        fail("written value above 0xFF", value);
    }
    memory[address] = static_cast<std::uint8_t>(value);
}

bool inStackPage(std::uint32_t sp)
{
    return sp >= 0x100 && sp <= 0x1FF;
}

// A refused IRQ changes no register, so a pc the host wrote above 0xFFFF
// survives it untouched; everything else must leave pc in range. An sp the
// host wrote outside page 1 may stay there only while nothing moves it.
void checkAfter(const CpuRegisters& before, bool movesTheStack, bool refusedIrq = false)
{
    if (refusedIrq) {
        if (std::memcmp(&before, &cpuRegisters, sizeof before) != 0) {
            fail("a refused IRQ changed a register", cpuRegisters.pc);
        }
        return;
    }
    if (cpuRegisters.pc > 0xFFFF) {
        fail("pc above 0xFFFF", cpuRegisters.pc);
    }
    if (!inStackPage(cpuRegisters.sp) && (movesTheStack || cpuRegisters.sp != before.sp)) {
        fail("sp outside page 1 after the stack was used or sp moved", cpuRegisters.sp);
    }
    if ((before.p & FLAG_UNUSED) != 0 && (cpuRegisters.p & FLAG_UNUSED) == 0) {
        fail("bit 5 of p cleared", cpuRegisters.p);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < REGISTER_BYTES + 1) {
        return 0;
    }
    std::memcpy(&cpuRegisters, data, REGISTER_BYTES);
    // The byte after the registers picks, now and then, an entry sequence
    // between instructions: its bits are consumed one step at a time.
    const std::uint8_t entryChoice = data[REGISTER_BYTES];
    const std::uint8_t* fill = data + REGISTER_BYTES + 1;
    const std::size_t fillSize = size - REGISTER_BYTES - 1;
    for (std::size_t address = 0; address < sizeof memory; ++address) {
        memory[address] = fillSize == 0 ? 0 : fill[address % fillSize];
    }
    setMemoryCallbacks(&readMemory, &writeMemory);

    for (int step = 0; step < STEPS; ++step) {
        const CpuRegisters before = cpuRegisters;
        if (step % 97 == 0 && (entryChoice >> (step / 97 % 8) & 1) != 0) {
            const bool refusedIrq = step / 97 % 3 == 0 && (before.p & FLAG_I) != 0;
            switch (step / 97 % 3) {
            case 0:
                enterIrq();
                break;
            case 1:
                enterNmi();
                break;
            default:
                resetProcessor();
                break;
            }
            checkAfter(before, true, refusedIrq);
            continue;
        }
        opcodeRead = false;
        const std::uint32_t cycles = executeInstruction();
        if (cycles < 2 || cycles > 7) {
            fail("cycle count outside 2..7", cycles);
        }
        checkAfter(before, usesTheStack(opcode));
    }
    return 0;
}
