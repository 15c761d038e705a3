// One slice of execution: how many cycles the processor may run since the
// last slice, the instructions themselves, and the request taken at the end.
// Platform-free: the tick count is handed in, and the processor core is a
// type whose static functions the slice calls directly.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>

#include "execution_state.h"
#include "slice_budget.h"

// The rules of a slice's instruction loop, for every way of running it:
// before each instruction the latched request and the running flag are read
// afresh, and the loop ends when either says so; the budget is counted down
// by each instruction's cycles, and the last instruction may overshoot it.
// The test of running lets a stop end even a slice whose budget the host
// cannot run through in reasonable time.
inline bool sliceMayGoOn(const SharedWord& pendingRequest, const SharedWord& running)
{
    // Relaxed loads: each test reads the word afresh, and nothing else is
    // ordered by them.
    return pendingRequest.load(std::memory_order_relaxed) == PENDING_NONE &&
           running.load(std::memory_order_relaxed) != 0;
}

// Counting down the remaining cycles instead of adding up the executed ones
// cannot wrap at a budget close to 2^32.
class CycleBudget {
public:
    explicit CycleBudget(std::uint32_t budget) : budget_(budget), remaining_(budget) {}

    // Counts one instruction's cycles; false once they have reached the budget.
    bool spend(std::uint32_t cycles)
    {
        if (cycles >= remaining_) {
            overshoot_ = cycles - remaining_;
            remaining_ = 0;
            return false;
        }
        remaining_ -= cycles;
        return true;
    }

    std::uint64_t cyclesRun() const { return std::uint64_t{budget_} - remaining_ + overshoot_; }

private:
    std::uint32_t budget_;
    std::uint32_t remaining_;
    std::uint32_t overshoot_ = 0;
};

// The loop one instruction at a time; returns the cycles it ran.
template <typename ExecuteInstruction>
std::uint64_t runInstructionsOneByOne(const SharedWord& pendingRequest, const SharedWord& running,
                                      std::uint32_t budget, ExecuteInstruction executeInstruction)
{
    CycleBudget cycles{budget};
    while (sliceMayGoOn(pendingRequest, running) && cycles.spend(executeInstruction())) {
    }
    return cycles.cyclesRun();
}

// A core with its own runner of the loop above, faster than one
// executeInstruction call after another.
template <typename Core>
concept HasSliceRunner = requires(const SharedWord& word, std::uint32_t budget) {
    { Core::runSliceInstructions(word, word, budget) } -> std::same_as<std::uint64_t>;
};

// Core: a type with static executeInstruction(), enterIrq(), enterNmi() and
// resetProcessor(), and optionally runSliceInstructions().
template <typename Core>
struct Slice {
    // Runs instructions until their cycles reach the budget, a request is
    // latched or execution is stopped. The overshoot of the last instruction
    // is not carried over.
    static void runInstructions(ExecutionState& state, std::uint32_t budget)
    {
        if constexpr (HasSliceRunner<Core>) {
            Core::runSliceInstructions(state.pendingRequest, state.running, budget);
        } else {
            runInstructionsOneByOne(state.pendingRequest, state.running, budget, &Core::executeInstruction);
        }
    }

    // Takes the latched request, if any. Reading and clearing the word in one
    // exchange keeps a request that arrives while this one is being entered.
    // An IRQ taken while I is set does nothing and is gone all the same.
    static void takeRequest(ExecutionState& state)
    {
        if (state.pendingRequest.load(std::memory_order_relaxed) == PENDING_NONE) {
            return;  // the common case costs no locked instruction
        }
        const std::uint32_t request = state.pendingRequest.exchange(PENDING_NONE);
        if (request < REQUEST_ENTRIES.size() && REQUEST_ENTRIES[request] != nullptr) {
            REQUEST_ENTRIES[request]();
        }
    }

    static void run(ExecutionState& state, std::uint32_t now)
    {
        const SliceBudget slice =
            computeSliceBudget(now, state.referenceTick.load(), state.cyclesPerMs.load(), state.clockHz.load());
        state.referenceTick.store(slice.referenceTick);
        if (slice.budget >= 1) {
            runInstructions(state, slice.budget);
        }
        takeRequest(state);
    }

    // Indexed by the request code.
    static constexpr std::array<void (*)(), 4> REQUEST_ENTRIES = {
        nullptr,               // PENDING_NONE
        &Core::enterIrq,       // PENDING_IRQ
        &Core::enterNmi,       // PENDING_NMI
        &Core::resetProcessor  // PENDING_RESET
    };
};

template <typename Core>
void runSlice(ExecutionState& state, std::uint32_t now)
{
    Slice<Core>::run(state, now);
}
