// How many cycles the processor runs for the time that has passed: the rule
// of its execution thread's slices. It lives with the interface because a
// host that drives the processor by single steps keeps the same pace by it.
#pragma once

#include <algorithm>
#include <cstdint>

constexpr std::uint32_t MILLISECONDS_PER_SECOND = 1000;

struct SliceBudget {
    std::uint32_t budget;         // cycles the slice may run
    std::uint32_t referenceTick;  // where the next slice measures from
};

// A tick count this far or further past the reference is taken as lying
// before it. The reference only moves ahead of the tick count by the
// whole-seconds term below, which is at most elapsed / 1000 and so far below
// 2^31 ms (24 days); a genuine gap that long between two slices does not occur.
constexpr std::uint32_t TICK_BEFORE_REFERENCE = 0x80000000u;

// All arithmetic is modulo 2^32: the tick count's own wrap is harmless, and the
// budget is the 32-bit product of elapsed milliseconds and cyclesPerMs.
constexpr SliceBudget computeSliceBudget(std::uint32_t now, std::uint32_t referenceTick, std::uint32_t cyclesPerMs,
                                         std::uint32_t clockHz)
{
    const std::uint32_t elapsed = now - referenceTick;
    if (elapsed >= TICK_BEFORE_REFERENCE) {
        // Before the reference: a slice right after one whose budget spanned
        // whole seconds. Nothing runs, and the reference stays where it is so
        // that those seconds still shorten the next slice that does run.
        return {0, referenceTick};
    }
    const std::uint32_t budget = elapsed * cyclesPerMs;
    // Whole seconds of processor time in the budget. A clock of 0 divides
    // nothing: like every clock below 1000 Hz it runs no instruction.
    const std::uint32_t wholeSeconds = clockHz == 0 ? 0 : budget / clockHz;
    // clockHz and cyclesPerMs are read one by one, so a slice may pair a new
    // value of one with the old value of the other; for a matching pair the
    // quotient never exceeds elapsed / 1000, and the bound keeps a mismatched
    // pair from pushing the reference minutes into the future.
    return {budget, now + std::min(wholeSeconds, elapsed / MILLISECONDS_PER_SECOND)};
}
