/*
 * Serves the plug-in's memory callbacks from one 64 KB array and records which thread made each
 * access. read and write finish the access first and then hand it to note, which splits by thread
 * id: the window thread's accesses go to a plain list for the current step, those of other threads
 * to counters, the trace and the witness. An action armed by the session runs inside the callback
 * of the next access by another thread, which keeps that thread there until the action is over.
 * State shared between threads is atomic; the step list is not, and is appended to on the window
 * thread alone.
 */
#include "win32/checker/processor_memory.h"

#include <algorithm>

namespace {

// The callbacks are plain functions: they find the memory of the child here.
std::atomic<ProcessorMemory*> activeMemory{nullptr};

// How long a widened access stays inside the callback.
constexpr int PAUSES_INSIDE = 20;

std::int64_t performanceCounter()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

std::int64_t countsPerMillisecond()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // Whole counts only: a frequency of 10,000,000 a second gives 10,000, and a remainder is
    // dropped.
    return frequency.QuadPart / 1000;
}

// A thread's slot holds its witness round and its index + 1.
std::uintptr_t slotValue(std::uint32_t round, std::uint32_t index)
{
    // Round 1 and index 0 give 0x101. The + 1 keeps the low byte from being 0, and a slot of 0 is
    // what a thread that never set one reads.
    return static_cast<std::uintptr_t>(round) << 8 | (index + 1);
}

}  // namespace

ProcessorMemory::ProcessorMemory() : threadSlot_(TlsAlloc())
{
    activeMemory.store(this);
}

ProcessorMemory::~ProcessorMemory()
{
    // Cleared before the slot is freed: a callback that begins later finds null, so a read gives 0
    // and a write is dropped.
    activeMemory.store(nullptr);
    TlsFree(threadSlot_);
}

std::uint32_t PLUGIN_CDECL ProcessorMemory::read(std::uint32_t address)
{
    ProcessorMemory* memory = activeMemory.load();
    if (memory == nullptr) {
        return 0;
    }
    // Addresses wrap at 64 KB, so 0x10005 reads byte 0x0005 and no address can index outside
    // bytes_.
    address &= 0xFFFF;
    const std::uint8_t value = memory->bytes_[address].load(std::memory_order_relaxed);
    memory->note(address, value, false);
    return value;
}

void PLUGIN_CDECL ProcessorMemory::write(std::uint32_t address, std::uint32_t value)
{
    ProcessorMemory* memory = activeMemory.load();
    if (memory == nullptr) {
        return;
    }
    address &= 0xFFFF;
    const auto byte = static_cast<std::uint8_t>(value);
    memory->bytes_[address].store(byte, std::memory_order_relaxed);
    memory->note(address, byte, true);
}

void ProcessorMemory::place(std::uint32_t address, std::initializer_list<std::uint8_t> bytes)
{
    for (std::uint8_t byte : bytes) {
        // poke masks the address, so bytes placed past 0xFFFF continue at 0, and nothing placed
        // here is noted.
        poke(address++, byte);
    }
}

void ProcessorMemory::note(std::uint32_t address, std::uint8_t value, bool isWrite)
{
    if (GetCurrentThreadId() == windowThread_.load(std::memory_order_relaxed)) {
        windowAccesses_.fetch_add(1, std::memory_order_relaxed);
        stepAccesses_.add({static_cast<std::uint16_t>(address), value, isWrite});
        return;
    }
    noteOtherThread(address, value, isWrite);
    // Only a quick look: several threads may see Armed here, and runArmedAction settles which one
    // acts.
    if (actionState_.load() == ActionState::Armed) {
        runArmedAction();
    }
}

void ProcessorMemory::noteOtherThread(std::uint32_t address, std::uint8_t value, bool isWrite)
{
    threadAccesses_.fetch_add(1);
    if (!isWrite && address == counted_.load(std::memory_order_relaxed)) {
        countedReads_.fetch_add(1);
    }
    // The first test stops the count from growing for as long as the processor runs. Two threads
    // can both pass it at 4095, so the index each one draws is tested again before it is used.
    if (traceCount_.load(std::memory_order_relaxed) < TRACE_LENGTH) {
        const std::uint32_t index = traceCount_.fetch_add(1);
        if (index < TRACE_LENGTH) {
            // A write of 0x42 to 0x0380 becomes 0x01420380.
            trace_[index].store(address | static_cast<std::uint32_t>(value) << 16 | (isWrite ? 1u << 24 : 0u));
        }
    }
    const std::uint64_t number = sequence_.fetch_add(1);
    const std::uint32_t round = witnessRound_.load();
    const auto slot = reinterpret_cast<std::uintptr_t>(TlsGetValue(threadSlot_));
    std::uint32_t index = static_cast<std::uint32_t>(slot & 0xFF) - 1;
    // A slot from an older round counts as no slot, so a known thread takes a new index after each
    // resetWitness.
    if ((slot >> 8) != round || slot == 0) {
        // Threads past the last one kept all share the index MOST_THREADS.
        index = std::min<std::uint32_t>(threadCount_.fetch_add(1), MOST_THREADS);
        TlsSetValue(threadSlot_, reinterpret_cast<void*>(slotValue(round, index)));
        if (index < MOST_THREADS) {
            firstAccess_[index].store(number);
        }
    }
    if (index < MOST_THREADS) {
        lastAccess_[index].store(number);
        accessCount_[index].fetch_add(1);
    }
    if (widen_.load(std::memory_order_relaxed)) {
        // A count above 0 before the add means another thread is inside now; the later of the two
        // records the meeting.
        if (inside_.fetch_add(1) != 0) {
            simultaneous_.fetch_add(1);
        }
        for (int i = 0; i < PAUSES_INSIDE; ++i) {
            YieldProcessor();
        }
        inside_.fetch_sub(1);
    }
}

std::vector<BusAccess> ProcessorMemory::trace() const
{
    std::vector<BusAccess> accesses;
    const std::uint32_t count = std::min<std::uint32_t>(traceCount_.load(), TRACE_LENGTH);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t packed = trace_[i].load();
        accesses.push_back({static_cast<std::uint16_t>(packed & 0xFFFF), static_cast<std::uint8_t>(packed >> 16),
                            (packed >> 24) != 0});
    }
    return accesses;
}

void ProcessorMemory::resetWitness(bool widen)
{
    threadCount_.store(0);
    simultaneous_.store(0);
    for (std::size_t i = 0; i < MOST_THREADS; ++i) {
        firstAccess_[i].store(0);
        lastAccess_[i].store(0);
        accessCount_[i].store(0);
    }
    widen_.store(widen);
    // Raised after the counters are cleared. It makes the slots of all threads stale at once,
    // which this thread could not do by writing them, since a thread can set only its own.
    witnessRound_.fetch_add(1);
}

std::vector<ThreadSpan> ProcessorMemory::threads() const
{
    std::vector<ThreadSpan> spans;
    const std::uint32_t count = std::min<std::uint32_t>(threadCount_.load(), MOST_THREADS);
    for (std::uint32_t i = 0; i < count; ++i) {
        spans.push_back({firstAccess_[i].load(), lastAccess_[i].load(), accessCount_[i].load()});
    }
    return spans;
}

void ProcessorMemory::arm(ThreadAction action, std::uint32_t milliseconds, HWND window, UINT message)
{
    action_.store(action);
    actionMilliseconds_.store(milliseconds);
    actionWindow_.store(window);
    actionMessage_.store(message);
    sendAnswered_.store(false);
    // Stored last, so a thread that sees Armed also sees the parameters of this action.
    actionState_.store(ActionState::Armed);
}

// On the execution thread, after its access was noted: what the action does
// is not an access of its own.
void ProcessorMemory::runArmedAction()
{
    ActionState armed = ActionState::Armed;
    // One thread alone gets from Armed to Inside; the others return and carry on, so an action
    // runs once for each arm.
    if (!actionState_.compare_exchange_strong(armed, ActionState::Inside)) {
        return;
    }
    const std::uint32_t milliseconds = actionMilliseconds_.load();
    switch (action_.load()) {
    case ThreadAction::Hold: {
        const std::int64_t until =
            performanceCounter() + static_cast<std::int64_t>(milliseconds) * countsPerMillisecond();
        while (performanceCounter() < until) {
            YieldProcessor();
        }
        break;
    }
    case ThreadAction::SendToHost: {
        DWORD_PTR result = 0;
        // The call gives 0 on a timeout or a failure, so sendAnswered_ is true only for a message
        // answered in time.
        sendAnswered_.store(SendMessageTimeoutW(actionWindow_.load(), actionMessage_.load(), 0, 0, SMTO_NORMAL,
                                                milliseconds, &result) != 0);
        break;
    }
    // ExitProcess does not return, so this case needs no break and never reaches Done.
    case ThreadAction::ExitProcess:
        ::ExitProcess(EXIT_CODE);
    }
    actionState_.store(ActionState::Done);
}
