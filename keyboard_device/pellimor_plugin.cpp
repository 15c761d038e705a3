// Entry points of the keyboard and random-number device plug-in.
#include <windows.h>

#include "message_list.h"
#include "plugin_exports.h"

namespace {

HINSTANCE moduleInstance = nullptr;
MessageList messageList = nullptr;

constexpr std::uint32_t MESSAGE_CAPACITY = 2;
constexpr std::uint32_t IO_FIRST = 0xD015;
constexpr std::uint32_t IO_LAST = 0xD01E;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    moduleInstance = instance;
    if (reason == DLL_PROCESS_ATTACH) {
        createMessageList(messageList, MESSAGE_CAPACITY);
    } else if (reason == DLL_PROCESS_DETACH) {
        freeMessageList(messageList);
        messageList = nullptr;
    }
    return TRUE;
}

extern "C" void PLUGIN_CDECL IOFunc(std::uint32_t, std::uint8_t*, std::uint32_t) {}

extern "C" void PLUGIN_CDECL InitDll(HostInfo* /*info*/, PluginRegistration* registration)
{
    appendMessage(messageList, PLUGIN_WM_KEYDOWN);
    appendMessage(messageList, PLUGIN_WM_KEYUP);
    registration->ioFirst = IO_FIRST;
    registration->ioLast = IO_LAST;
    registration->messages = messageList;
}

extern "C" std::uint32_t PLUGIN_CDECL OnMessage(PluginMessage* /*message*/)
{
    return 0;
}
