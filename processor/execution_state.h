// The words the processor's frame shares between the host's window thread and
// the execution thread. Every one is a whole 32-bit atomic: nothing is locked,
// and every test of a word reads it afresh.
#pragma once

#include <atomic>
#include <cstdint>

#include "plugin_interface.h"
#include "slice_budget.h"

constexpr std::uint32_t THREAD_NEVER_STARTED = 0;
constexpr std::uint32_t THREAD_RUNNING = 1;
constexpr std::uint32_t THREAD_ENDED = 2;

// The one latched interrupt request. A new request overwrites an untaken one.
constexpr std::uint32_t PENDING_NONE = 0;
constexpr std::uint32_t PENDING_IRQ = 1;
constexpr std::uint32_t PENDING_NMI = 2;
constexpr std::uint32_t PENDING_RESET = 3;

using SharedWord = std::atomic<std::uint32_t>;
static_assert(SharedWord::is_always_lock_free);

struct ExecutionState {
    // Written by the window thread: 1 while the execution thread is to go on
    // running slices.
    SharedWord running{0};
    // Written by the thread that owns the right to run slices.
    SharedWord threadState{THREAD_NEVER_STARTED};
    // Set by the window thread, taken by the execution thread.
    SharedWord pendingRequest{PENDING_NONE};
    SharedWord clockHz{DEFAULT_CLOCK_HZ};
    SharedWord cyclesPerMs{DEFAULT_CLOCK_HZ / MILLISECONDS_PER_SECOND};
    // Tick count from which the next slice measures elapsed time.
    SharedWord referenceTick{0};
    // 1 while some thread owns the right to run slices: from the start that
    // creates it (or hands the right back to a finishing thread) until that
    // thread has stored THREAD_ENDED and given the right up. Whoever turns it
    // from 0 to 1 is the only thread that may store threadState and run
    // slices, so two threads never run slices at once.
    SharedWord threadActive{0};
};
