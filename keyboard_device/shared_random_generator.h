// The device's one pseudo-random generator, drawn from by the window thread
// and the processor's execution thread at once.
#pragma once

#include <atomic>
#include <cstdint>

// A Weyl sequence (a counter advanced by an odd constant, so it passes through
// all 2^32 states before it repeats) fed through a bijective 32-bit mixer.
// A draw is a single fetch_add: however the threads interleave, every draw
// gets a state of its own, none is lost, none is handed out twice, and no
// lock is taken. The C library's rand would not do: its state is per thread
// in the Windows runtime, so a seed set on the window thread would never
// reach reads made on the execution thread.
class SharedRandomGenerator {
public:
    void seed(std::uint32_t seed) { state.store(seed); }

    std::uint32_t next() { return mix(state.fetch_add(WEYL_INCREMENT) + WEYL_INCREMENT); }

    // Xor-shift / multiply rounds with odd multipliers: each step is
    // invertible, so distinct states give distinct outputs.
    static constexpr std::uint32_t mix(std::uint32_t value)
    {
        value ^= value >> 16;
        value *= 0x7FEB352Du;
        value ^= value >> 15;
        value *= 0x846CA68Bu;
        value ^= value >> 16;
        return value;
    }

private:
    static constexpr std::uint32_t WEYL_INCREMENT = 0x9E3779B9u;  // 2^32 divided by the golden ratio, odd

    std::atomic<std::uint32_t> state{0};
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
};
