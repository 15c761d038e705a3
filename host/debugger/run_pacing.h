// Cycles a stepped run owes for the time that has passed, counted as the
// processor's execution thread counts its slices, so that a run driven by
// single steps keeps the pace of the free-running processor.
#pragma once

#include <algorithm>
#include <cstdint>

struct PacedBudget {
    std::uint32_t cycles;         // owed since the reference tick
    std::uint32_t referenceTick;  // where the next count measures from
};

// A tick count this far or further past the reference lies before it: the
// reference only moves ahead of the tick count by the whole-seconds term
// below, a few milliseconds, never by anything near 2^31 ms.
constexpr std::uint32_t TICK_BEFORE_REFERENCE = 0x80000000u;

// Arithmetic modulo 2^32, as the tick count wraps: elapsed milliseconds times
// clockHz / 1000 (truncated). The whole seconds of processor time in the
// budget move the reference ahead by as many milliseconds, as the thread's
// slices do. A tick before the reference owes nothing and keeps the
// reference, so going backwards never yields a huge budget.
constexpr PacedBudget pacedBudget(std::uint32_t now, std::uint32_t referenceTick, std::uint32_t clockHz)
{
    const std::uint32_t elapsed = now - referenceTick;
    if (elapsed >= TICK_BEFORE_REFERENCE) {
        return {0, referenceTick};
    }
    const std::uint32_t cycles = elapsed * (clockHz / 1000);
    const std::uint32_t wholeSeconds = clockHz == 0 ? 0 : cycles / clockHz;
    return {cycles, now + std::min(wholeSeconds, elapsed / 1000)};
}
