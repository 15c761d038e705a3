/*
 * Records which thread reads the claimed address, and in which phase, for a test to examine
 * through a shared report. InitDll gives the host the address and the message list; after that
 * IOFunc handles each access and OnMessage each notification, both writing to the one static
 * report. The test calls WitnessReset with its window thread's id, then moves the phase along as
 * it starts and stops the processor, since reads are judged against the phase last set. WitnessArm
 * hands over a single action, which the next access on another thread carries out.
 */
#include "execution_witness.h"

#include <windows.h>

#include <atomic>

#include "plugin_exports.h"

namespace {

// How long a read stays inside: widens the window in which a second thread
// running instructions at the same time would be caught.
constexpr int PAUSES_INSIDE = 20;

// Stays 0, which is no thread's id, until WitnessReset is called; up to then every reader counts
// as another thread.
std::atomic<std::uint32_t> windowThread{0};
std::atomic<WitnessPhase> phase{WitnessPhase::Stopped};
// How many threads are in the checked part of IOFunc at this moment.
std::atomic<std::uint32_t> inside{0};
WitnessReport report{};
WitnessAction armedAction{};
HWND hostWindow = nullptr;
// Set in a thread's slot at its first read: Wine reuses thread ids, so a
// thread is told from another only while it lives.
DWORD hasRead = TLS_OUT_OF_INDEXES;
std::uint32_t subscriptions[] = {CPUM_STARTED, CPUM_STOPPED, MESSAGE_LIST_END};

std::int64_t now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

// Whole counts only: a frequency of 10,000,000 per second gives 10,000.
std::int64_t countsPerMillisecond()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart / 1000;
}

// Only a change of reader makes an entry. After a reset lastReader is 0, so reads by threads A, A,
// B, A give three handovers: A, B, A.
void noteReader(std::uint32_t threadId, WitnessPhase current)
{
    if (report.lastReader.exchange(threadId) == threadId) {
        return;
    }
    const std::uint32_t index = report.handoverCount.fetch_add(1);
    // The count goes on past the array's end, so it still tells the true number when later entries
    // are dropped.
    if (index < WitnessReport::MAX_HANDOVERS) {
        report.handovers[index] = {threadId, current, now()};
    }
}

void sendToHost(std::uint32_t message, std::uint32_t milliseconds)
{
    const LPARAM text = message == WM_SETTEXT ? reinterpret_cast<LPARAM>(WITNESS_WINDOW_TEXT) : 0;
    DWORD_PTR result = 0;
    // The return value tells whether the send completed and is 0 on failure or timeout; the
    // window's own answer goes to `result`, which is not used.
    const LRESULT answered = SendMessageTimeoutW(hostWindow, message, 0, text, SMTO_NORMAL, milliseconds, &result);
    report.sendAnswered.store(answered != 0 ? 1 : 0);
}

void holdTheSlice(std::uint32_t milliseconds)
{
    const std::int64_t until = now() + static_cast<std::int64_t>(milliseconds) * countsPerMillisecond();
    while (now() < until) {
        YieldProcessor();
    }
}

// On the execution thread, outside the overlap check: what the action does
// is not an access of its own.
void runArmedAction()
{
    // Moves Armed to Inside in one step, so only one thread takes the action. In any other state
    // the exchange fails and the read ends without one.
    WitnessActionState armed = WitnessActionState::Armed;
    if (!report.actionState.compare_exchange_strong(armed, WitnessActionState::Inside)) {
        return;
    }
    if (armedAction.kind == WitnessActionKind::SendToHost) {
        sendToHost(armedAction.message, armedAction.milliseconds);
    } else {
        holdTheSlice(armedAction.milliseconds);
    }
    // Stored before Done, so whoever sees Done also finds the end time.
    report.actionEnd.store(now());
    report.actionState.store(WitnessActionState::Done);
}

}  // namespace

// Windows sends no attach call for threads that existed before the library was loaded, but does
// send a detach call when they end, so the two totals need not match.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        hasRead = TlsAlloc();
    } else if (reason == DLL_PROCESS_DETACH) {
        TlsFree(hasRead);
    } else if (reason == DLL_THREAD_ATTACH) {
        report.threadAttaches.fetch_add(1);
    } else if (reason == DLL_THREAD_DETACH) {
        report.threadDetaches.fetch_add(1);
        // The slot is null in every thread until IOFunc marks it at a first read, so this picks
        // out the ending threads that had read.
        if (TlsGetValue(hasRead) != nullptr) {
            report.readingThreadsEnded.fetch_add(1);
        }
    }
    return TRUE;
}

// The action is stored before it is armed, so the thread that takes it reads
// it whole.
extern "C" void PLUGIN_CDECL WitnessArm(const WitnessAction* action)
{
    armedAction = *action;
    report.sendAnswered.store(0);
    report.actionState.store(WitnessActionState::Armed);
}

// Setting the counts to zero also discards the handover and notification entries: the old ones
// stay in the arrays until new ones overwrite them.
extern "C" void PLUGIN_CDECL WitnessReset(std::uint32_t windowThreadId)
{
    for (std::atomic<std::uint32_t>* counter :
         {&report.windowThreadReads, &report.otherThreadReads, &report.otherThreadReadsWhileStopped,
          &report.windowThreadReadsWhileRunning, &report.overlaps, &report.lastReader, &report.handoverCount,
          &report.notificationCount}) {
        counter->store(0);
    }
    report.actionState.store(WitnessActionState::None);
    windowThread.store(windowThreadId);
    phase.store(WitnessPhase::Stopped);
}

extern "C" void PLUGIN_CDECL WitnessSetPhase(WitnessPhase newPhase)
{
    phase.store(newPhase);
}

extern "C" const WitnessReport* PLUGIN_CDECL WitnessGetReport()
{
    return &report;
}

extern "C" void PLUGIN_CDECL IOFunc(std::uint32_t, std::uint8_t* data, std::uint32_t isWrite)
{
    // fetch_add returns the earlier value, so anything but 0 means that another thread is already
    // inside.
    if (inside.fetch_add(1) != 0) {
        report.overlaps.fetch_add(1);
    }
    for (int i = 0; i < PAUSES_INSIDE; ++i) {
        YieldProcessor();
    }
    const std::uint32_t me = GetCurrentThreadId();
    // Loaded once, so the counters and the handover entry of one read agree even if the test
    // changes the phase meanwhile.
    const WitnessPhase current = phase.load();
    if (me == windowThread.load()) {
        report.windowThreadReads.fetch_add(1);
        if (current == WitnessPhase::Running) {
            report.windowThreadReadsWhileRunning.fetch_add(1);
        }
    } else {
        if (TlsGetValue(hasRead) == nullptr) {
            // The address serves only as a value that is not null; nothing reads through it.
            TlsSetValue(hasRead, &report);
            report.readingThreads.fetch_add(1);
        }
        report.otherThreadReads.fetch_add(1);
        if (current == WitnessPhase::Stopped) {
            report.otherThreadReadsWhileStopped.fetch_add(1);
        }
    }
    noteReader(me, current);
    if (isWrite == 0 && data != nullptr) {
        *data = 0;
    }
    // Must come before the action: while a send waits, the window thread may itself read here, and
    // that would otherwise count as an overlap.
    inside.fetch_sub(1);
    if (me != windowThread.load()) {
        runArmedAction();
    }
}

extern "C" void PLUGIN_CDECL InitDll(HostInfo* info, PluginRegistration* registration)
{
    hostWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(info->hostWindow));
    // The list has static storage, so the pointer stays valid for as long as the library is
    // loaded.
    registration->messages = subscriptions;
    registration->ioFirst = WITNESS_ADDRESS;
    registration->ioLast = WITNESS_ADDRESS;
}

extern "C" std::uint32_t PLUGIN_CDECL OnMessage(PluginMessage* message)
{
    // Remains in the entry when the registers are not asked for or the window leaves the slot
    // untouched.
    std::uint32_t registers = 0xFFFFFFFF;
    const WitnessActionState action = report.actionState.load();
    if (action != WitnessActionState::Armed && action != WitnessActionState::Inside) {
        // SendMessageW returns only after the window has handled the message, so the address of a
        // local variable can be passed.
        SendMessageW(hostWindow, CPUM_GET_REGISTERS, 0, reinterpret_cast<LPARAM>(&registers));
    }
    const std::uint32_t index = report.notificationCount.fetch_add(1);
    if (index < WitnessReport::MAX_NOTIFICATIONS) {
        report.notifications[index] = {message->message, GetCurrentThreadId(), registers, now()};
    }
    return 0;
}
