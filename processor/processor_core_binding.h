// The processor core as the execution frame binds it at compile time: the
// interpreter, its slice runner, the entry sequences and the register record.
#pragma once

#include <cstdint>

#include "cpu_core.h"
#include "execution_state.h"

struct ProcessorCore {
    static std::uint32_t executeInstruction() { return ::executeInstruction(); }
    static std::uint64_t runSliceInstructions(const SharedWord& pendingRequest, const SharedWord& running,
                                              std::uint32_t budget)
    {
        return ::runSliceInstructions(pendingRequest, running, budget);
    }
    static void enterIrq() { ::enterIrq(); }
    static void enterNmi() { ::enterNmi(); }
    static void resetProcessor() { ::resetProcessor(); }
    static std::uint32_t registersAddress()
    {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&cpuRegisters));
    }
};
