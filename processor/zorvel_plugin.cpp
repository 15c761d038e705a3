// Entry points of the processor plug-in and the Windows side of its execution
// thread: the tick count, thread creation, the notifications to the host
// window, and keeping the thread out of the library once it is unloaded.
#include <windows.h>

#include <cstdint>

#include "execution_messages.h"
#include "execution_thread_exit.h"
#include "plugin_exports.h"
#include "plugin_library_entry.h"
#include "processor_core_binding.h"

namespace {

HINSTANCE moduleInstance = nullptr;
PluginFrame frame(PROCESSOR_SUBSCRIPTIONS, ListCreation::InInitDll);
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

static_assert(HasSliceRunner<ProcessorCore>, "slices run through the core's slice runner");

struct WindowsPlatform {
    std::uint32_t tickCount() { return GetTickCount(); }
    bool createExecutionThread();
    void notifyHost(std::uint32_t message) { SendMessageW(windowFromRecord(frame.host().hostWindow), message, 0, 0); }
    // What other threads send to the window thread is handled; what is posted
    // stays queued for the host's own loop.
    void handleSentMessages()
    {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    void writeSlot(std::uint32_t address, std::uint32_t value)
    {
        *reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(address)) = value;
    }
};

WindowsPlatform platform;
static_assert(requires { platform.handleSentMessages(); }, "the window thread's waits let sent messages in");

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
    // With `reserved` set the process is exiting: its other threads are gone
    // already.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        stopBeforeUnload();
    }
    enterPluginLibrary(frame, moduleInstance, instance, reason);
    return TRUE;
}

extern "C" void PLUGIN_CDECL IOFunc(std::uint32_t, std::uint8_t*, std::uint32_t) {}

extern "C" void PLUGIN_CDECL InitDll(HostInfo* info, PluginRegistration* registration)
{
    executionState.running.store(0);
    executionState.threadState.store(THREAD_NEVER_STARTED);
    frame.subscribeOnce();
    frame.takeHostInfo(info);
    setMemoryCallbacks(frame.host().readMemory, frame.host().writeMemory);
    // The first slice that ever runs resets the processor.
    executionState.pendingRequest.store(PENDING_RESET);
    frame.fillRegistration(registration, 0, 0);
}

extern "C" std::uint32_t PLUGIN_CDECL OnMessage(PluginMessage* message)
{
    if (message != nullptr) {
        Messages::handle(executionState, platform, *message);
    }
    return 0;
}
