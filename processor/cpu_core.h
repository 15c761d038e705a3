// The processor core: the register file, the stack, the entry sequences and
// the one-instruction interpreter. Platform-free; memory is reached only
// through the host's two callbacks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin_interface.h"

// The register record the host reads and writes by offset.
struct CpuRegisters {
    std::uint32_t pc;
    std::uint8_t x;
    std::uint8_t y;
    std::uint8_t a;
    std::uint8_t p;
    std::uint32_t sp;  // full address of the next free stack byte, 0x100..0x1FF
};
static_assert(offsetof(CpuRegisters, pc) == 0);
static_assert(offsetof(CpuRegisters, x) == 4);
static_assert(offsetof(CpuRegisters, y) == 5);
static_assert(offsetof(CpuRegisters, a) == 6);
static_assert(offsetof(CpuRegisters, p) == 7);
static_assert(offsetof(CpuRegisters, sp) == 8);
static_assert(sizeof(CpuRegisters) == 12);

// Status register bits.
constexpr std::uint8_t FLAG_C = 0x01;
constexpr std::uint8_t FLAG_Z = 0x02;
constexpr std::uint8_t FLAG_I = 0x04;
constexpr std::uint8_t FLAG_D = 0x08;
constexpr std::uint8_t FLAG_B = 0x10;
constexpr std::uint8_t FLAG_UNUSED = 0x20;
constexpr std::uint8_t FLAG_V = 0x40;
constexpr std::uint8_t FLAG_N = 0x80;

// The one register record of the loaded library: static, all zero at load,
// never moved, so its address stays valid for the library's life.
extern CpuRegisters cpuRegisters;

void setMemoryCallbacks(ReadMemoryCallback read, WriteMemoryCallback write);

void pushByte(std::uint8_t value);
std::uint8_t pullByte();

void resetProcessor();
void enterIrq();
void enterNmi();

// Executes the instruction at pc and returns its cycle count, 2..7.
std::uint32_t executeInstruction();
