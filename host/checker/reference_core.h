// This project's own processor core as the checker's reference: one case
// run on it, a step or an entry sequence, from the case's registers over
// the memory the plug-in is stepped over, read before the plug-in changes
// it. The core's writes are kept aside rather than made, so that both see the
// same memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "checker/instruction_cases.h"
#include "checker/step_result.h"

using MemoryBytes = std::span<const std::atomic<std::uint8_t>, 0x10000>;

// Not re-entrant: the core is one processor with plain callbacks.
StepResult referenceResult(const InstructionCase& made, MemoryBytes memory);
