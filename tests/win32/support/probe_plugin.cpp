/*
 * Plays a plug-in whose behaviour comes from a configuration and whose calls are logged for the
 * test to read. ProbeConfigure has to come before InitDll, which turns the configuration into the
 * registration and keeps the host's record. IOFunc, OnMessage and the unloading in DllMain later
 * take the host window from that record. Configuration, log and message list are globals of the
 * library, so all users of one loaded module share them.
 */
#include "probe_plugin.h"

#include <windows.h>

#include "plugin_exports.h"

namespace {

ProbeConfig config{};
ProbeState state{};
// The extra entry holds the end mark of a list of full length.
std::uint32_t messageList[ProbeConfig::MAX_LIST_LENGTH + 1];

void record(ProbeEvent event)
{
    event.threadId = GetCurrentThreadId();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    event.sequence = now.QuadPart;
    // The atomic increment gives each calling thread its own slot: the first event gets 1 back and
    // goes to index 0. Events beyond MAX_EVENTS are counted but not stored.
    const std::uint32_t index = InterlockedIncrement(reinterpret_cast<volatile LONG*>(&state.eventCount)) - 1;
    if (index < ProbeState::MAX_EVENTS) {
        state.events[index] = event;
    }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    // `reserved` is null when FreeLibrary unloads the library and non-null when the process is
    // ending, in which case nothing is sent.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr && config.sendOnUnload != 0) {
        SendMessageW(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(state.hostInfo.hostWindow)),
                     config.sendOnUnload, 0, 0);
    }
    return TRUE;
}

extern "C" void PLUGIN_CDECL ProbeConfigure(const ProbeConfig* newConfig)
{
    config = *newConfig;
}

extern "C" ProbeState* PLUGIN_CDECL ProbeGetState()
{
    return &state;
}

extern "C" void PLUGIN_CDECL IOFunc(std::uint32_t address, std::uint8_t* data, std::uint32_t isWrite)
{
    // The send comes before the access is logged, so events it causes in this plug-in stand ahead
    // of the access in the log.
    if (config.sendOnAccess != 0) {
        SendMessageW(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(state.hostInfo.hostWindow)),
                     config.sendOnAccess, 0, 0);
    }
    if (isWrite != 0) {
        record({ProbeEventKind::IoWrite, 0, 0, 0, address, *data, 0, 0});
        return;
    }
    record({ProbeEventKind::IoRead, 0, 0, 0, address, 0, 0, 0});
    if (!config.leaveReadsUntouched) {
        *data = config.readValue;
    }
}

extern "C" void PLUGIN_CDECL InitDll(HostInfo* info, PluginRegistration* registration)
{
    state.initialized = true;
    state.hostInfo = *info;
    std::uint32_t count = config.subscriptionCount < ProbeConfig::MAX_SUBSCRIPTIONS ? config.subscriptionCount
                                                                                     : ProbeConfig::MAX_SUBSCRIPTIONS;
    for (std::uint32_t i = 0; i < count; ++i) {
        messageList[i] = config.subscriptions[i];
    }
    // Subscriptions A and B with a listLength of 5 give A, B, B, B, B. An empty list stays empty,
    // as there is no last entry to repeat.
    for (; count > 0 && count < config.listLength && count < ProbeConfig::MAX_LIST_LENGTH; ++count) {
        messageList[count] = messageList[count - 1];
    }
    messageList[count] = MESSAGE_LIST_END;
    registration->messages = config.nullList ? nullptr : messageList;
    registration->ioFirst = config.ioFirst;
    registration->ioLast = config.ioLast;
}

extern "C" std::uint32_t PLUGIN_CDECL OnMessage(PluginMessage* message)
{
    // Logged before the relay, so messages that arrive during the nested send stand between this
    // event and SendReturned.
    record({ProbeEventKind::Message, message->message, message->wParam, message->lParam, 0, 0, 0, 0});
    if (config.relaySend != 0 && message->message == config.relayOn) {
        HWND host = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(state.hostInfo.hostWindow));
        SendMessageW(host, config.relaySend, 0, 0);
        record({ProbeEventKind::SendReturned, config.relaySend, 0, 0, 0, 0, 0, 0});
    }
    return 0;
}
