// The processor core: the register file, the stack, the entry sequences and
// the one-instruction interpreter. Platform-free; memory is reached only
// through the host's two callbacks.
#pragma once

#include <cstdint>

#include "execution_state.h"
#include "plugin_interface.h"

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

// Runs instructions as one slice of the execution thread does (see
// runInstructionsOneByOne), with the same registers, accesses and cycles as
// that loop over executeInstruction, and returns the cycles run. Each
// instruction's handler dispatches the next one itself.
std::uint64_t runSliceInstructions(const SharedWord& pendingRequest, const SharedWord& running, std::uint32_t budget);
