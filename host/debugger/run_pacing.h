// Cycles a stepped run owes for the time that has passed: what the
// processor's execution thread would have run in its slices at that clock,
// so that a run driven by single steps keeps the free-running pace.
#pragma once

#include <cstdint>

#include "slice_budget.h"

using PacedBudget = SliceBudget;

constexpr PacedBudget pacedBudget(std::uint32_t now, std::uint32_t referenceTick, std::uint32_t clockHz)
{
    return computeSliceBudget(now, referenceTick, clockHz / MILLISECONDS_PER_SECOND, clockHz);
}
