// Entry points of the processor plug-in and the Windows side of its execution
// thread: the tick count, thread creation, the notifications to the host
// window, and keeping the thread out of the library once it is unloaded.
#include <windows.h>

#include <cstdint>

#include "cpu_core.h"
#include "execution_messages.h"
#include "execution_thread_exit.h"
#include "message_list.h"
#include "plugin_exports.h"

namespace {

HINSTANCE moduleInstance = nullptr;
MessageList messageList = nullptr;
HWND hostWindow = nullptr;
ExecutionState executionState;

// Execution threads that may still run code of this library: counted before
// CreateThread, uncounted by the thread's very last action, which runs no
// code of ours afterwards (leaveModuleAndExitThread).
SharedWord threadsInModule{0};
static_assert(sizeof(SharedWord) == sizeof(LONG) && alignof(SharedWord) >= alignof(LONG),
              "the exit trampoline decrements the count as a LONG");

// How long a start waits for its new thread to enter the library. The thread
// enters within a scheduling delay unless the loader lock is held across the
// start; the bound only keeps the window thread from hanging then.
constexpr DWORD THREAD_BEGIN_LIMIT_MS = 1000;

// The processor core, bound at compile time.
struct ProcessorCore {
    static std::uint32_t executeInstruction() { return ::executeInstruction(); }
    static std::uint64_t runSliceInstructions(const SharedWord& pendingRequest, const SharedWord& running,
                                              std::uint32_t budget)
    {
        return ::runSliceInstructions(pendingRequest, running, budget);
    }
    static void enterIrq() { ::enterIrq(); }
    static void enterNmi() { ::enterNmi(); }
    static void resetProcessor() { ::resetProcessor(); }
    static std::uint32_t registersAddress()
    {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&cpuRegisters));
    }
};
static_assert(HasSliceRunner<ProcessorCore>, "slices run through the core's slice runner");

struct WindowsPlatform {
    std::uint32_t tickCount() { return GetTickCount(); }
    bool createExecutionThread();
    void notifyHost(std::uint32_t message) { SendMessageW(hostWindow, message, 0, 0); }
    void writeSlot(std::uint32_t address, std::uint32_t value)
    {
        *reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(address)) = value;
    }
};

WindowsPlatform platform;

using Messages = ProcessorMessages<ProcessorCore, WindowsPlatform>;

DWORD WINAPI executionThread(LPVOID)
{
    runExecutionThread<ProcessorCore>(executionState, platform);
    leaveModuleAndExitThread(reinterpret_cast<volatile LONG*>(&threadsInModule));
}

// A new thread starts in our code only after the loader has run the thread
// attach of every library, under the loader lock. Were the library unloaded
// in between (the unloading thread holds that lock while it waits in our
// detach), the thread could neither be waited for nor start; so a start
// returns only once its thread is inside. The new thread is the only one
// that can store THREAD_RUNNING now, and it stays RUNNING while running is 1.
void waitUntilThreadBegun()
{
    const DWORD begun = GetTickCount();
    while (executionState.threadState.load() != THREAD_RUNNING && GetTickCount() - begun < THREAD_BEGIN_LIMIT_MS) {
        pauseWhileSpinning();
    }
}

bool WindowsPlatform::createExecutionThread()
{
    threadsInModule.fetch_add(1);
    HANDLE thread = CreateThread(nullptr, 0, &executionThread, nullptr, 0, nullptr);
    if (thread == nullptr) {
        threadsInModule.fetch_sub(1);
        return false;
    }
    CloseHandle(thread);  // the thread ends by itself; its handle is not needed
    waitUntilThreadBegun();
    return true;
}

// FreeLibrary while the processor runs: stop it and spin until every thread
// has left our code. The threads never wait, so they get there within a
// slice's instruction; their exit then waits for the loader lock outside the
// library, until it is gone.
void stopBeforeUnload()
{
    executionState.running.store(0);
    while (threadsInModule.load() != 0) {
        pauseWhileSpinning();
    }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    moduleInstance = instance;
    // With `reserved` set the process is exiting: its other threads are gone
    // already, and so is any need to free memory.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        stopBeforeUnload();
        freeMessageList(messageList);
        messageList = nullptr;
    }
    return TRUE;
}

extern "C" void PLUGIN_CDECL IOFunc(std::uint32_t, std::uint8_t*, std::uint32_t) {}

extern "C" void PLUGIN_CDECL InitDll(HostInfo* info, PluginRegistration* registration)
{
    executionState.running.store(0);
    executionState.threadState.store(THREAD_NEVER_STARTED);
    if (messageList == nullptr && createMessageList(messageList, PROCESSOR_SUBSCRIPTIONS.size()) != 0) {
        for (std::uint32_t message : PROCESSOR_SUBSCRIPTIONS) {
            appendMessage(messageList, message);
        }
    }
    if (info != nullptr) {
        hostWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(info->hostWindow));
        setMemoryCallbacks(info->readMemory, info->writeMemory);
    }
    // The first slice that ever runs resets the processor.
    executionState.pendingRequest.store(PENDING_RESET);
    if (registration != nullptr) {
        registration->ioFirst = 0;
        registration->ioLast = 0;
        registration->messages = messageList;
    }
}

extern "C" std::uint32_t PLUGIN_CDECL OnMessage(PluginMessage* message)
{
    if (message != nullptr) {
        Messages::handle(executionState, platform, *message);
    }
    return 0;
}
