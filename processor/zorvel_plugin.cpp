// Entry points of the processor plug-in.
#include <windows.h>

#include "message_list.h"
#include "plugin_exports.h"

namespace {

HINSTANCE moduleInstance = nullptr;
MessageList messageList = nullptr;

constexpr std::uint32_t MESSAGE_CAPACITY = 13;
constexpr std::uint32_t SUBSCRIPTIONS[MESSAGE_CAPACITY] = {
    CPUM_REQUEST_NMI, CPUM_REQUEST_IRQ,   CPUM_REQUEST_RESET, CPUM_SET_SPEED, CPUM_GET_REGISTERS,
    CPUM_RESERVED_1029, CPUM_STEP,        CPUM_WAIT_STOPPED,  CPUM_IRQ_NOW,   CPUM_NMI_NOW,
    CPUM_RESET_NOW,   CPUM_START,         CPUM_STOP,
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/)
{
    moduleInstance = instance;
    return TRUE;
}

extern "C" void PLUGIN_CDECL IOFunc(std::uint32_t, std::uint8_t*, std::uint32_t) {}

extern "C" void PLUGIN_CDECL InitDll(HostInfo* /*info*/, PluginRegistration* registration)
{
    createMessageList(messageList, MESSAGE_CAPACITY);
    for (std::uint32_t message : SUBSCRIPTIONS) {
        appendMessage(messageList, message);
    }
    registration->ioFirst = 0;
    registration->ioLast = 0;
    registration->messages = messageList;
}

extern "C" std::uint32_t PLUGIN_CDECL OnMessage(PluginMessage* /*message*/)
{
    return 0;
}
