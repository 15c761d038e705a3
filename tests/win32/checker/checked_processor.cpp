// A small processor plug-in that keeps every rule the plug-in checker checks
// for a processor, and the same plug-in with one fault compiled in: each
// FAULT_* switch breaks one rule, so that the checker must fail exactly the
// check that stands for it.
//
// The processor is this project's own core (registers, entry sequences,
// interpreter) behind a frame of its own, written plainly rather than fast:
// the thirteen messages, one execution thread paced by the tick count, the
// request latch, and the wait that lets sent messages in. The faults of the
// instruction set change what the core computed, after the fact, for one
// instruction; they see the instruction through the memory callbacks.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "cpu_core.h"  // with the words of execution_state.h
#include "execution_thread_exit.h"
#include "plugin_exports.h"
#include "slice_budget.h"

namespace {

std::uint32_t messageList[] = {
    CPUM_REQUEST_NMI, CPUM_REQUEST_IRQ, CPUM_REQUEST_RESET, CPUM_SET_SPEED, CPUM_GET_REGISTERS,
#if !defined(FAULT_MISSING_SUBSCRIPTION)
    CPUM_RESERVED_1029,
#endif
    CPUM_STEP, CPUM_WAIT_STOPPED, CPUM_IRQ_NOW, CPUM_NMI_NOW, CPUM_RESET_NOW, CPUM_START, CPUM_STOP,
    MESSAGE_LIST_END,
};

HWND hostWindow = nullptr;
ReadMemoryCallback hostRead = nullptr;
WriteMemoryCallback hostWrite = nullptr;

std::atomic<std::uint32_t> running{0};
std::atomic<std::uint32_t> threadState{THREAD_NEVER_STARTED};
std::atomic<std::uint32_t> threadActive{0};  // a thread owns the right to run slices
std::atomic<std::uint32_t> pendingRequest{PENDING_NONE};
std::atomic<std::uint32_t> clockHz{DEFAULT_CLOCK_HZ};
std::atomic<std::uint32_t> cyclesPerMs{DEFAULT_CLOCK_HZ / 1000};
std::atomic<std::uint32_t> referenceTick{0};
// Execution threads that may still run code of this library.
std::atomic<LONG> threadsInModule{0};
static_assert(sizeof(std::atomic<LONG>) == sizeof(LONG));
#if defined(FAULT_THREAD_PARKS)
std::atomic<bool> unloading{false};
#endif
#if defined(FAULT_IRQ_DEFERRED)
std::atomic<bool> deferredIrq{false};
#endif
#if defined(FAULT_REGISTERS_COPY)
CpuRegisters registersCopy{};
#endif

// The memory as the core reaches it: the host's callbacks, and for the
// instruction faults the bytes each instruction read.
#if defined(FAULT_CYCLE_COUNT) || defined(FAULT_DECIMAL_SBC) || defined(FAULT_BIT_KEEPS_V) || \
    defined(FAULT_DOUBLE_READ)
#define SEES_INSTRUCTIONS
std::atomic<std::uint32_t> readsOfInstruction{0};
std::atomic<std::uint8_t> bytesRead[8];
#endif

std::uint32_t PLUGIN_CDECL readByCore(std::uint32_t address)
{
    const std::uint32_t value = hostRead(address);
#if defined(SEES_INSTRUCTIONS)
    const std::uint32_t index = readsOfInstruction.fetch_add(1);
    if (index < 8) {
        bytesRead[index].store(static_cast<std::uint8_t>(value));
    }
#endif
    return value;
}

void PLUGIN_CDECL writeByCore(std::uint32_t address, std::uint32_t value)
{
    hostWrite(address, value);
}

#if defined(SEES_INSTRUCTIONS)
// What the core did to one instruction, changed as the fault says.
std::uint32_t breakInstruction([[maybe_unused]] const CpuRegisters& before, std::uint32_t cycles)
{
    const std::uint8_t opcode = bytesRead[0].load();
#if defined(FAULT_CYCLE_COUNT)
    // LDA absolute,X without the cycle of a crossed page.
    if (opcode == 0xBD && cycles == 5) {
        cycles = 4;
    }
#elif defined(FAULT_DECIMAL_SBC)
    // SBC subtracts in binary in decimal mode too: its operand is its last read.
    const bool sbc = opcode == 0xE9 || opcode == 0xE5 || opcode == 0xF5 || opcode == 0xED || opcode == 0xFD ||
                     opcode == 0xF9 || opcode == 0xE1 || opcode == 0xF1;
    if (sbc && (before.p & FLAG_D) != 0) {
        const std::uint8_t operand = bytesRead[readsOfInstruction.load() - 1].load();
        const int difference = before.a - operand - ((before.p & FLAG_C) != 0 ? 0 : 1);
        const auto result = static_cast<std::uint8_t>(difference);
        std::uint8_t p = before.p & static_cast<std::uint8_t>(~(FLAG_N | FLAG_V | FLAG_Z | FLAG_C));
        p |= (result & FLAG_N) | (result == 0 ? FLAG_Z : 0) | (difference >= 0 ? FLAG_C : 0);
        p |= ((before.a ^ operand) & (before.a ^ result) & 0x80) != 0 ? FLAG_V : 0;
        cpuRegisters.a = result;
        cpuRegisters.p = p;
    }
#elif defined(FAULT_BIT_KEEPS_V)
    // BIT takes N from its operand but leaves V as it was.
    if (opcode == 0x24 || opcode == 0x2C) {
        cpuRegisters.p = static_cast<std::uint8_t>((cpuRegisters.p & ~FLAG_V) | (before.p & FLAG_V));
    }
#elif defined(FAULT_DOUBLE_READ)
    // INC absolute reads its target once more after writing it.
    if (opcode == 0xEE) {
        hostRead(static_cast<std::uint32_t>(bytesRead[2].load()) << 8 | bytesRead[1].load());
    }
#endif
    return cycles;
}
#endif

std::uint32_t runOneInstruction()
{
#if defined(SEES_INSTRUCTIONS)
    readsOfInstruction.store(0);
    const CpuRegisters before = cpuRegisters;
    return breakInstruction(before, executeInstruction());
#else
    return executeInstruction();
#endif
}

void reset()
{
#if defined(FAULT_RESET_VECTOR)
    // The reset takes its pc from the IRQ vector.
    cpuRegisters = {};
    cpuRegisters.p = FLAG_I | FLAG_UNUSED;
    cpuRegisters.sp = 0x1FF;
    const std::uint32_t high = hostRead(0xFFFF);
    cpuRegisters.pc = high << 8 | hostRead(0xFFFE);
#else
    resetProcessor();
#endif
}

void takeRequest()
{
    const std::uint32_t request = pendingRequest.exchange(PENDING_NONE);
    if (request == PENDING_IRQ) {
#if defined(FAULT_IRQ_DEFERRED)
        // Kept for later when I is set, instead of lost.
        if ((cpuRegisters.p & FLAG_I) != 0) {
            deferredIrq.store(true);
        }
#endif
        enterIrq();
    } else if (request == PENDING_NMI) {
        enterNmi();
    } else if (request == PENDING_RESET) {
        reset();
    }
#if defined(FAULT_IRQ_DEFERRED)
    if ((cpuRegisters.p & FLAG_I) == 0 && deferredIrq.exchange(false)) {
        enterIrq();
    }
#endif
}

void runSlice()
{
    const std::uint32_t now = GetTickCount();
#if defined(FAULT_SPEED_ZERO_DIVIDES)
    // The whole seconds of the budget, divided by a clock that may be 0.
    const std::uint32_t budget = (now - referenceTick.load()) * cyclesPerMs.load();
    referenceTick.store(now + budget / clockHz.load());
#else
    const SliceBudget slice = computeSliceBudget(now, referenceTick.load(), cyclesPerMs.load(), clockHz.load());
    const std::uint32_t budget = slice.budget;
    referenceTick.store(slice.referenceTick);
#endif
    std::uint64_t executed = 0;
    while (executed < budget && pendingRequest.load() == PENDING_NONE && running.load() != 0) {
        executed += runOneInstruction();
    }
    takeRequest();
}

DWORD WINAPI executionThread(LPVOID)
{
    do {
        threadState.store(THREAD_RUNNING);
        while (running.load() != 0) {
            runSlice();
        }
        threadState.store(THREAD_ENDED);
        threadActive.store(0);
    } while (running.load() != 0 && threadActive.exchange(1) == 0);
#if defined(FAULT_THREAD_PARKS)
    // Kept for a later start that never uses it, until the library goes.
    while (!unloading.load()) {
        Sleep(1);
    }
#endif
    leaveModuleAndExitThread(reinterpret_cast<volatile LONG*>(&threadsInModule));
}

bool createThread()
{
    threadsInModule.fetch_add(1);
    HANDLE thread = CreateThread(nullptr, 0, executionThread, nullptr, 0, nullptr);
    if (thread == nullptr) {
        threadsInModule.fetch_sub(1);
        return false;
    }
    CloseHandle(thread);
    return true;
}

void start()
{
#if !defined(FAULT_START_CATCHES_UP)
    referenceTick.store(GetTickCount());
#endif
    running.store(1);
#if defined(FAULT_TWO_THREADS)
    // A thread for every start, whatever runs already.
    createThread();
#else
    if (threadActive.exchange(1) == 0 && !createThread()) {
        threadActive.store(0);
    }
#endif
}

void handleSentMessages()
{
#if !defined(FAULT_WAIT_IGNORES_SENT)
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
#endif
}

// Until no thread runs slices; at once while running (the host waits only after a stop).
void waitUntilStopped()
{
    while (threadState.load() == THREAD_RUNNING && running.load() == 0) {
        handleSentMessages();
        YieldProcessor();
    }
}

bool registersFree()
{
    if (running.load() != 0) {
        return false;
    }
    waitUntilStopped();
    return true;
}

void answer(std::uint32_t slot, std::uint32_t value)
{
    if (slot != 0) {
        *reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(slot)) = value;
    }
}

std::uint32_t registersAddress()
{
#if defined(FAULT_REGISTERS_COPY)
    // A copy for the host, which the processor never reads back.
    registersCopy = cpuRegisters;
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&registersCopy));
#else
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&cpuRegisters));
#endif
}

void latch(std::uint32_t request)
{
#if defined(FAULT_LATCH_KEEPS_OLDEST)
    std::uint32_t none = PENDING_NONE;
    pendingRequest.compare_exchange_strong(none, request);
#else
    pendingRequest.store(request);
#endif
}

void setSpeed(std::uint32_t hz)
{
    clockHz.store(hz);
#if !defined(FAULT_PACING_IGNORES_CLOCK)
    cyclesPerMs.store(hz / 1000);
#endif
}

void step(std::uint32_t slot)
{
#if defined(FAULT_STEP_WHILE_RUNNING)
    const bool free = true;
#else
    const bool free = registersFree();
#endif
#if defined(FAULT_STEP_TAKES_REQUEST)
    if (free) {
        takeRequest();
    }
#endif
    answer(slot, free ? runOneInstruction() : 0);
}

// While running the entries belong to the execution thread.
bool mayEnterNow()
{
#if defined(FAULT_NOW_WHILE_RUNNING)
    return true;
#else
    return registersFree();
#endif
}

void notify(std::uint32_t message)
{
#if defined(FAULT_STARTED_POSTED)
    if (message == CPUM_STARTED) {
        PostMessageW(hostWindow, message, 0, 0);
        return;
    }
#endif
#if defined(FAULT_NO_STOPPED_NOTIFICATION)
    if (message == CPUM_STOPPED) {
        return;
    }
#endif
    SendMessageW(hostWindow, message, 0, 0);
}

// FreeLibrary while running, or at process exit (`exiting`), when the other threads are gone already.
void stopBeforeUnload(bool exiting)
{
#if defined(FAULT_UNLOAD_LEAVES_THREAD)
    (void)exiting;
    return;
#else
#if defined(FAULT_EXIT_HANGS)
    exiting = false;  // waits for threads the exit has ended
#endif
#if defined(FAULT_THREAD_PARKS)
    unloading.store(true);
#endif
    if (exiting) {
        return;
    }
    running.store(0);
    while (threadsInModule.load() != 0) {
        YieldProcessor();
    }
#endif
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH) {
        stopBeforeUnload(reserved != nullptr);
    }
    return TRUE;
}

extern "C" void PLUGIN_CDECL IOFunc(std::uint32_t, std::uint8_t*, std::uint32_t) {}

extern "C" void PLUGIN_CDECL InitDll(HostInfo* info, PluginRegistration* registration)
{
    running.store(0);
    threadState.store(THREAD_NEVER_STARTED);
    hostWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(info->hostWindow));
    hostRead = info->readMemory;
    hostWrite = info->writeMemory;
    setMemoryCallbacks(readByCore, writeByCore);
#if defined(FAULT_NO_FIRST_RESET)
    pendingRequest.store(PENDING_NONE);
#else
    pendingRequest.store(PENDING_RESET);
#endif
#if defined(FAULT_START_CATCHES_UP)
    referenceTick.store(GetTickCount());
#endif
    *registration = {messageList, 0, 0};
}

extern "C" std::uint32_t PLUGIN_CDECL OnMessage(PluginMessage* message)
{
    switch (message->message) {
    case CPUM_REQUEST_NMI:
        latch(PENDING_NMI);
        break;
    case CPUM_REQUEST_IRQ:
        latch(PENDING_IRQ);
        break;
    case CPUM_REQUEST_RESET:
        latch(PENDING_RESET);
        break;
    case CPUM_SET_SPEED:
        setSpeed(message->lParam);
        break;
    case CPUM_GET_REGISTERS:
#if defined(FAULT_REGISTERS_WHILE_RUNNING)
        answer(message->lParam, registersAddress());
#else
        answer(message->lParam, registersFree() ? registersAddress() : 0);
#endif
        break;
    case CPUM_STEP:
        step(message->lParam);
        break;
    case CPUM_IRQ_NOW:
        if (mayEnterNow()) {
            enterIrq();
        }
        break;
    case CPUM_NMI_NOW:
        if (mayEnterNow()) {
            enterNmi();
        }
        break;
    case CPUM_RESET_NOW:
        if (mayEnterNow()) {
            reset();
        }
        break;
    case CPUM_WAIT_STOPPED:
#if !defined(FAULT_WAIT_RETURNS_EARLY)
        waitUntilStopped();
#endif
        break;
    case CPUM_START:
        start();
        notify(CPUM_STARTED);
        break;
    case CPUM_STOP:
        running.store(0);
        notify(CPUM_STOPPED);
        break;
    default:
        break;
    }
    return 0;
}
