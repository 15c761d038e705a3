#include "checker/reference_core.h"

#include "cpu_core.h"

namespace {

// The core reaches memory through two plain callbacks, so the run they
// belong to is found here; one run at a time.
struct ReferenceRun {
    const std::atomic<std::uint8_t>* memory = nullptr;
    StepResult* result = nullptr;
};
ReferenceRun currentRun;

// The latest write of this run to `address`, if any: an instruction that
// reads back what it wrote sees it, as it would in memory.
const BusAccess* writtenEarlier(const AccessList& accesses, std::uint32_t address)
{
    const BusAccess* found = nullptr;
    for (const BusAccess& access : accesses) {
        if (access.isWrite && access.address == address) {
            found = &access;
        }
    }
    return found;
}

std::uint32_t PLUGIN_CDECL readReference(std::uint32_t address)
{
    address &= 0xFFFF;
    AccessList& accesses = currentRun.result->accesses;
    const BusAccess* written = writtenEarlier(accesses, address);
    const std::uint8_t value =
        written != nullptr ? written->value : currentRun.memory[address].load(std::memory_order_relaxed);
    accesses.add({static_cast<std::uint16_t>(address), value, false});
    return value;
}

void PLUGIN_CDECL writeReference(std::uint32_t address, std::uint32_t value)
{
    currentRun.result->accesses.add(
        {static_cast<std::uint16_t>(address & 0xFFFF), static_cast<std::uint8_t>(value), true});
}

}  // namespace

StepResult referenceResult(const InstructionCase& made, MemoryBytes memory)
{
    StepResult result;
    currentRun = {memory.data(), &result};
    setMemoryCallbacks(readReference, writeReference);
    cpuRegisters = made.registers;
    switch (made.kind) {
    case CaseKind::Step:
        result.cycles = executeInstruction();
        break;
    case CaseKind::ResetNow:
        resetProcessor();
        break;
    case CaseKind::IrqNow:
        enterIrq();
        break;
    case CaseKind::NmiNow:
        enterNmi();
        break;
    }
    result.registers = cpuRegisters;
    currentRun = {};
    return result;
}
