// A plug-in that never lets the host's queue empty: it posts CPUM_START to
// the host window as it is initialised and again for every message it hears.
// The host's run must end all the same.
#include <windows.h>

#include "plugin_exports.h"

namespace {

std::uint32_t subscriptions[] = {CPUM_START, CPUM_STARTED, CPUM_STOPPED, MESSAGE_LIST_END};
HWND hostWindow = nullptr;

void postStart()
{
    PostMessageW(hostWindow, CPUM_START, 0, 0);
}

}  // namespace

extern "C" void PLUGIN_CDECL IOFunc(std::uint32_t, std::uint8_t*, std::uint32_t) {}

extern "C" void PLUGIN_CDECL InitDll(HostInfo* info, PluginRegistration* registration)
{
    hostWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(info->hostWindow));
    registration->messages = subscriptions;
    registration->ioFirst = 0;
    registration->ioLast = 0;
    postStart();
}

extern "C" std::uint32_t PLUGIN_CDECL OnMessage(PluginMessage*)
{
    postStart();
    return 0;
}
