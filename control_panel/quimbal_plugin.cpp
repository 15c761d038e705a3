// Entry points of the control-panel plug-in.
#include <windows.h>

#include "message_list.h"
#include "plugin_exports.h"

namespace {

HINSTANCE moduleInstance = nullptr;
MessageList messageList = nullptr;

constexpr std::uint32_t MESSAGE_CAPACITY = 3;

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
    appendMessage(messageList, PLUGIN_WM_COMMAND);
    appendMessage(messageList, CPUM_STARTED);
    appendMessage(messageList, CPUM_STOPPED);
    registration->ioFirst = 0;
    registration->ioLast = 0;
    registration->messages = messageList;
}

extern "C" std::uint32_t PLUGIN_CDECL OnMessage(PluginMessage* /*message*/)
{
    return 0;
}
