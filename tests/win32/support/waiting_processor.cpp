/*
 * Runs a thread that spins from start to stop, and counts what the host does while that thread is
 * still finishing. InitDll must come first, since it stores the window that receives the messages.
 * OnMessage then drives the rest: a start sets running and creates the thread; a stop clears
 * running, and the thread sends its configured messages and lowers threadsActive. So running tells
 * what was asked for, and threadsActive what has not yet ended.
 */
#include "waiting_processor.h"

#include <windows.h>

#include <atomic>

#include "plugin_exports.h"

namespace {

constexpr DWORD WAIT_LIMIT_MS = 5000;

WaitingProcessorConfig config{};
WaitingProcessorReport report{};
std::uint32_t messageList[] = {CPUM_REQUEST_IRQ, CPUM_GET_REGISTERS, CPUM_RESET_NOW, CPUM_WAIT_STOPPED,
                               CPUM_START,       CPUM_STOP,          MESSAGE_LIST_END};
HWND hostWindow = nullptr;
CpuRegisters registers{};
std::atomic<std::uint32_t> running{0};
std::atomic<std::uint32_t> threadsActive{0};
std::atomic<bool> sendsDone{false};
bool waiting = false;

DWORD WINAPI executionThread(LPVOID)
{
    while (running.load() != 0) {
        YieldProcessor();
    }
    // exchange returns the old value, so only the first thread to get here since the last
    // configure sees false.
    if (!sendsDone.exchange(true) || config.everyThreadSends) {
        for (std::uint32_t i = 0; i < config.sendCount && i < WaitingProcessorConfig::MAX_SENDS; ++i) {
            const UINT message = config.sends[i];
            const LPARAM text = message == WM_SETTEXT ? reinterpret_cast<LPARAM>(WAITING_PROCESSOR_TEXT) : 0;
            SendMessageW(hostWindow, message, 0, text);
        }
    }
    // Lowered after the sends, so a wait keeps handling messages until they have returned.
    threadsActive.fetch_sub(1);
    return 0;
}

void start()
{
    running.store(1);
    // Counted before the thread exists, so a stop and wait that follow at once cannot miss it.
    threadsActive.fetch_add(1);
    ++report.threadsStarted;
    HANDLE thread = CreateThread(nullptr, 0, executionThread, nullptr, 0, nullptr);
    CloseHandle(thread);
    SendMessageW(hostWindow, CPUM_STARTED, 0, 0);
}

void stop()
{
    running.store(0);
    SendMessageW(hostWindow, CPUM_STOPPED, 0, 0);
}

// As the real wait, but messages sent from other threads are handled while
// it spins.
void waitStopped()
{
    waiting = true;
    const DWORD begun = GetTickCount();
    // A start handled inside the wait sets running again and ends the loop, even if the old thread
    // is still counted.
    while (threadsActive.load() != 0 && running.load() == 0) {
        MSG message;
        // The peek itself dispatches messages sent by other threads; without it, a SendMessageW
        // from the execution thread would block until the limit. Posted messages stay queued.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        // Unsigned subtraction stays right when the tick count wraps to zero.
        if (GetTickCount() - begun > WAIT_LIMIT_MS) {
            ++report.waitsGivenUp;
            break;
        }
    }
    waiting = false;
}

void noteTouch()
{
    if (threadsActive.load() != 0) {
        ++report.touchedWhileRunning;
    }
}

void writeSlot(std::uint32_t address, std::uint32_t value)
{
    if (address != 0) {
        *reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(address)) = value;
    }
}

}  // namespace

extern "C" void PLUGIN_CDECL WaitingProcessorConfigure(const WaitingProcessorConfig* newConfig)
{
    config = *newConfig;
    report = WaitingProcessorReport{};
    // Lets the next thread to finish send again.
    sendsDone.store(false);
}

extern "C" const WaitingProcessorReport* PLUGIN_CDECL WaitingProcessorGetReport()
{
    return &report;
}

extern "C" std::uint32_t PLUGIN_CDECL WaitingProcessorThreads()
{
    return threadsActive.load();
}

extern "C" void PLUGIN_CDECL WaitingProcessorHalt()
{
    // With no sends left to begin, the loop below only has to let a send already under way return;
    // it has no time limit.
    config.sendCount = 0;
    running.store(0);
    while (threadsActive.load() != 0) {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

extern "C" void PLUGIN_CDECL IOFunc(std::uint32_t, std::uint8_t*, std::uint32_t) {}

extern "C" void PLUGIN_CDECL InitDll(HostInfo* info, PluginRegistration* registration)
{
    hostWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(info->hostWindow));
    registration->messages = messageList;
    registration->ioFirst = 0;
    registration->ioLast = 0;
}

extern "C" std::uint32_t PLUGIN_CDECL OnMessage(PluginMessage* message)
{
    switch (message->message) {
    case CPUM_REQUEST_IRQ:
        report.requestsLetInDuringWait += waiting ? 1 : 0;
        break;
    case CPUM_GET_REGISTERS:
        // While running is set the host gets 0, not the registers, so only a request between stop
        // and thread end counts as a touch.
        if (running.load() == 0) {
            noteTouch();
        }
        writeSlot(message->lParam,
                  running.load() != 0 ? 0 : static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&registers)));
        break;
    case CPUM_RESET_NOW:
        noteTouch();
        ++report.resets;
        break;
    case CPUM_WAIT_STOPPED:
        waitStopped();
        break;
    case CPUM_START:
        start();
        break;
    case CPUM_STOP:
        stop();
        break;
    default:
        break;
    }
    return 0;
}
