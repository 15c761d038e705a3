// The emulated memory of the processor checks: 64 KB of plain bytes that
// the checker places its programs and cases in, and every access of the
// plug-in noted by the thread that made it. The window thread's accesses
// during a step are listed; the other threads' (the execution thread's) are
// counted, traced from a mark on, and watched by a witness that numbers
// every access, so that two threads running instructions at once show as
// interleaving numbers, and that tells one thread from another by a slot of
// its own (Wine reuses thread ids). At the next access of an execution
// thread it can also do what a device might: hold the slice a while, send
// to the host window, or end the process.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "checker/processor_rules.h"
#include "checker/step_result.h"
#include "plugin_interface.h"

enum class ThreadAction : std::uint32_t { Hold, SendToHost, ExitProcess };
enum class ActionState : std::uint32_t { None, Armed, Inside, Done };

class ProcessorMemory {
public:
    static constexpr std::size_t TRACE_LENGTH = 4096;
    static constexpr std::size_t MOST_THREADS = 64;
    static constexpr UINT EXIT_CODE = 7;

    // The callbacks reach this memory while it exists; one at a time.
    ProcessorMemory();
    ~ProcessorMemory();
    ProcessorMemory(const ProcessorMemory&) = delete;
    ProcessorMemory& operator=(const ProcessorMemory&) = delete;

    static std::uint32_t PLUGIN_CDECL read(std::uint32_t address);
    static void PLUGIN_CDECL write(std::uint32_t address, std::uint32_t value);

    // The checker's own access: nothing is noted.
    std::uint8_t peek(std::uint32_t address) const { return bytes_[address & 0xFFFF].load(std::memory_order_relaxed); }
    void poke(std::uint32_t address, std::uint8_t value)
    {
        bytes_[address & 0xFFFF].store(value, std::memory_order_relaxed);
    }
    void place(std::uint32_t address, std::initializer_list<std::uint8_t> bytes);
    std::span<const std::atomic<std::uint8_t>, 0x10000> bytes() const { return bytes_; }

    // The thread that steps the processor; accesses made on it are the window thread's.
    void setWindowThread(DWORD id) { windowThread_.store(id); }

    // The window thread's accesses from here on, one step's worth.
    void beginStep() { stepAccesses_.clear(); }
    const AccessList& stepAccesses() const { return stepAccesses_; }

    std::uint32_t windowAccesses() const { return windowAccesses_.load(); }
    std::uint32_t threadAccesses() const { return threadAccesses_.load(); }
    // Reads of `address` by threads other than the window thread.
    void countReadsOf(std::uint32_t address) { counted_.store(address & 0xFFFF); }
    std::uint32_t countedReads() const { return countedReads_.load(); }

    // The other threads' accesses from now on, the first TRACE_LENGTH of them.
    void markTrace() { traceCount_.store(0); }
    std::vector<BusAccess> trace() const;

    // Forgets the threads seen so far; `widen` keeps each access of another
    // thread inside the callback a little longer, so that a second thread
    // running at the same time is caught inside with it.
    void resetWitness(bool widen);
    // The threads other than the window thread that accessed memory since.
    std::vector<ThreadSpan> threads() const;
    std::uint32_t simultaneousAccesses() const { return simultaneous_.load(); }

    // What to do at the next access of a thread other than the window thread:
    // hold it for `milliseconds`, send `message` to `window` giving up after
    // `milliseconds`, or end the process with EXIT_CODE.
    void arm(ThreadAction action, std::uint32_t milliseconds, HWND window = nullptr, UINT message = 0);
    ActionState actionState() const { return actionState_.load(); }
    bool sendAnswered() const { return sendAnswered_.load(); }

private:
    void note(std::uint32_t address, std::uint8_t value, bool isWrite);
    void noteOtherThread(std::uint32_t address, std::uint8_t value, bool isWrite);
    void runArmedAction();

    std::array<std::atomic<std::uint8_t>, 0x10000> bytes_{};
    std::atomic<DWORD> windowThread_{0};
    AccessList stepAccesses_;  // written by the window thread only
    std::atomic<std::uint32_t> windowAccesses_{0};
    std::atomic<std::uint32_t> threadAccesses_{0};
    std::atomic<std::uint32_t> counted_{0x10000};  // no address
    std::atomic<std::uint32_t> countedReads_{0};

    // Each traced access packed in a word: the address, the value from bit 16, bit 24 for a write.
    std::array<std::atomic<std::uint32_t>, TRACE_LENGTH> trace_{};
    std::atomic<std::uint32_t> traceCount_{TRACE_LENGTH};

    DWORD threadSlot_ = TLS_OUT_OF_INDEXES;  // a thread's index + 1, once it has accessed
    std::atomic<std::uint32_t> witnessRound_{1};
    std::atomic<std::uint64_t> sequence_{0};
    std::atomic<std::uint32_t> threadCount_{0};
    std::array<std::atomic<std::uint64_t>, MOST_THREADS> firstAccess_{};
    std::array<std::atomic<std::uint64_t>, MOST_THREADS> lastAccess_{};
    std::array<std::atomic<std::uint32_t>, MOST_THREADS> accessCount_{};
    std::atomic<std::uint32_t> inside_{0};
    std::atomic<std::uint32_t> simultaneous_{0};
    std::atomic<bool> widen_{false};

    std::atomic<ActionState> actionState_{ActionState::None};
    std::atomic<ThreadAction> action_{ThreadAction::Hold};
    std::atomic<std::uint32_t> actionMilliseconds_{0};
    std::atomic<HWND> actionWindow_{nullptr};
    std::atomic<UINT> actionMessage_{0};
    std::atomic<bool> sendAnswered_{false};
};
