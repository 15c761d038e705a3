// A small device plug-in that keeps every rule the plug-in checker checks for
// all plug-ins, and the same plug-in with one fault compiled in: each
// FAULT_* switch breaks one rule (or crashes, loops or deadlocks), so that
// the checker must fail exactly the check that stands for it.
//
// The device: sixteen registers at 0xC000..0xC00F; it follows the
// processor's start and stop, raises an IRQ when the processor starts and
// clears its registers on a reset request.
#include <windows.h>

#include <cstdint>

#include "plugin_interface.h"

#if defined(FAULT_STDCALL_INIT_DLL) || defined(FAULT_DECORATED_EXPORTS)
#define INIT_DLL_CONVENTION __stdcall
#else
#define INIT_DLL_CONVENTION __cdecl
#endif
#if defined(FAULT_STDCALL_ON_MESSAGE) || defined(FAULT_DECORATED_EXPORTS)
#define ON_MESSAGE_CONVENTION __stdcall
#else
#define ON_MESSAGE_CONVENTION __cdecl
#endif
#if defined(FAULT_STDCALL_IO_FUNC) || defined(FAULT_DECORATED_EXPORTS)
#define IO_FUNC_CONVENTION __stdcall
#else
#define IO_FUNC_CONVENTION __cdecl
#endif
#if defined(FAULT_DECORATED_EXPORTS)
#define ENTRY_POINT extern "C" __declspec(dllexport)
#else
#define ENTRY_POINT extern "C"
#endif

namespace {

constexpr std::uint32_t FIRST_REGISTER = 0xC000;
constexpr std::uint32_t LAST_REGISTER = 0xC00F;
constexpr std::uint8_t SOURCE_DEVICE = 0x10;  // our code in IRQ_SOURCE
constexpr std::uint32_t UNKNOWN_PRIVATE_MESSAGE = 1039;

// Room for the subscriptions, one added by a fault and the terminator; an
// unended list runs on through zeros, none of them the terminator.
#if defined(FAULT_UNENDED_LIST)
std::uint32_t messageList[2048] = {};
#else
std::uint32_t messageList[8] = {MESSAGE_LIST_END};
#endif
std::size_t listLength = 0;
bool subscribed = false;

HWND hostWindow = nullptr;
WriteMemoryCallback writeMemory = nullptr;
std::uint8_t registers[LAST_REGISTER - FIRST_REGISTER + 1] = {};
#if defined(FAULT_KEEPS_HOST_INFO)
const HostInfo* keptInfo = nullptr;
#endif
#if defined(FAULT_THREAD_OUTLIVES_UNLOAD) || defined(FAULT_UNLOAD_DEADLOCKS)
HANDLE ticker = nullptr;
volatile LONG tickerRuns = 1;
#endif
#if defined(FAULT_DEADLOCKS_IN_WAIT)
HANDLE neverSet = nullptr;
#endif
#if defined(FAULT_CRASHES_IN_IO_FUNC) || defined(FAULT_CRASHES_IN_INIT_DLL)
// Read at run time, so that the compiler cannot see the fault and trap it otherwise.
std::uint8_t* volatile nowhere = nullptr;
#endif

void append(std::uint32_t message)
{
    messageList[listLength++] = message;
#if !defined(FAULT_UNENDED_LIST)
    messageList[listLength] = MESSAGE_LIST_END;
#endif
}

void subscribe()
{
    append(CPUM_STARTED);
    append(CPUM_STOPPED);
    append(CPUM_REQUEST_RESET);
#if defined(FAULT_DUPLICATE_SUBSCRIPTION)
    append(CPUM_STARTED);
#endif
#if defined(FAULT_UNKNOWN_PRIVATE_MESSAGE)
    append(UNKNOWN_PRIVATE_MESSAGE);
#endif
#if defined(FAULT_DEADLOCKS_IN_WAIT)
    append(CPUM_STOP);
    append(CPUM_WAIT_STOPPED);
#endif
}

HWND currentHostWindow()
{
#if defined(FAULT_KEEPS_HOST_INFO)
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(keptInfo->hostWindow));
#else
    return hostWindow;
#endif
}

void storeByte(std::uint32_t address, std::uint8_t value)
{
#if defined(FAULT_KEEPS_HOST_INFO)
    keptInfo->writeMemory(address, value);
#else
    writeMemory(address, value);
#endif
}

void raiseIrq()
{
    storeByte(IRQ_SOURCE, SOURCE_DEVICE);
    SendMessageW(currentHostWindow(), CPUM_REQUEST_IRQ, 0, 0);
}

#if defined(FAULT_THREAD_OUTLIVES_UNLOAD) || defined(FAULT_UNLOAD_DEADLOCKS)
DWORD WINAPI tick(LPVOID)
{
    while (tickerRuns != 0) {
        Sleep(10);
    }
    return 0;
}
#endif

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
#if defined(FAULT_REFUSES_TO_LOAD)
    if (reason == DLL_PROCESS_ATTACH) {
        return FALSE;
    }
#endif
#if defined(FAULT_UNLOAD_DEADLOCKS)
    // Waits, under the loader lock, for a thread that needs the lock to end.
    if (reason == DLL_PROCESS_DETACH && ticker != nullptr) {
        InterlockedExchange(&tickerRuns, 0);
        WaitForSingleObject(ticker, INFINITE);
    }
#endif
    (void)reason;
    return TRUE;
}

ENTRY_POINT void IO_FUNC_CONVENTION IOFunc(std::uint32_t address, std::uint8_t* data, std::uint32_t isWrite)
{
    std::uint8_t* cell = &registers[(address - FIRST_REGISTER) & 0xF];
#if defined(FAULT_CRASHES_IN_IO_FUNC)
    // A register table with a hole: the last register was never given a cell.
    if (address == LAST_REGISTER) {
        cell = nowhere;
    }
#endif
    if (isWrite != 0) {
        *cell = *data;
    } else {
        *data = *cell;
    }
}

ENTRY_POINT void INIT_DLL_CONVENTION InitDll(HostInfo* info, PluginRegistration* registration)
{
#if defined(FAULT_CRASHES_IN_INIT_DLL)
    *nowhere = 0;
#endif
#if defined(FAULT_GROWS_ON_EVERY_INIT)
    subscribed = false;
#endif
    if (!subscribed) {
        subscribe();
        subscribed = true;
    }
    hostWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(info->hostWindow));
    writeMemory = info->writeMemory;
#if defined(FAULT_KEEPS_HOST_INFO)
    keptInfo = info;
#endif
#if defined(FAULT_MEMORY_IN_INIT_DLL)
    writeMemory(IRQ_SOURCE, 0);
#endif
#if defined(FAULT_SENDS_IN_INIT_DLL)
    SendMessageW(hostWindow, CPUM_REQUEST_IRQ, 0, 0);
#endif
#if defined(FAULT_RUNTIME_IMPORTS)
    // Anything of the C++ library, linked from its DLL.
    delete new int(0);
#endif
    registration->messages = messageList;
#if !defined(FAULT_LEAVES_RANGE_UNFILLED)
    registration->ioFirst = FIRST_REGISTER;
    registration->ioLast = LAST_REGISTER;
#endif
}

ENTRY_POINT std::uint32_t ON_MESSAGE_CONVENTION OnMessage(PluginMessage* message)
{
#if defined(FAULT_LIST_CHANGES_LATER)
    static bool added = false;
    if (!added) {
        added = true;
        append(PLUGIN_WM_COMMAND);
    }
#endif
    switch (message->message) {
    case CPUM_STARTED:
#if defined(FAULT_ENDLESS_ON_MESSAGE)
        for (volatile bool forever = true; forever;) {
        }
#endif
#if defined(FAULT_THREAD_OUTLIVES_UNLOAD) || defined(FAULT_UNLOAD_DEADLOCKS)
        if (ticker == nullptr) {
            ticker = CreateThread(nullptr, 0, tick, nullptr, 0, nullptr);
        }
#endif
        raiseIrq();
        break;
    case CPUM_REQUEST_RESET:
        for (std::uint8_t& value : registers) {
            value = 0;
        }
        break;
#if defined(FAULT_DEADLOCKS_IN_WAIT)
    case CPUM_WAIT_STOPPED:
        // Waits for a thread that was never started to end.
        neverSet = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        WaitForSingleObject(neverSet, INFINITE);
        break;
#endif
    default:
        break;
    }
    return 0;
}
