// Entry points of the keyboard and random-number device plug-in: the Windows
// edge around the platform-free device.
#include <windows.h>

#include "keyboard_device.h"
#include "message_list.h"
#include "plugin_exports.h"

namespace {

// The host as the device reaches it: through the memory callback and the
// main window, both kept from HostInfo.
class HostSink final : public DeviceSink {
public:
    void connect(const HostInfo& info)
    {
        hostWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(info.hostWindow));
        writeMemoryCallback = info.writeMemory;
    }

    void writeMemory(std::uint32_t address, std::uint8_t value) override
    {
        if (writeMemoryCallback != nullptr) {
            writeMemoryCallback(address, value);
        }
    }

    void sendToHost(std::uint32_t message) override { SendMessageW(hostWindow, message, 0, 0); }

private:
    HWND hostWindow = nullptr;
    WriteMemoryCallback writeMemoryCallback = nullptr;
};

HINSTANCE moduleInstance = nullptr;
MessageList messageList = nullptr;
HostSink host;
KeyboardDevice device;

constexpr std::uint32_t MESSAGE_CAPACITY = 2;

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

extern "C" void PLUGIN_CDECL IOFunc(std::uint32_t address, std::uint8_t* data, std::uint32_t isWrite)
{
    device.accessRegister(address, data, isWrite);
}

extern "C" void PLUGIN_CDECL InitDll(HostInfo* info, PluginRegistration* registration)
{
    appendMessage(messageList, PLUGIN_WM_KEYDOWN);
    appendMessage(messageList, PLUGIN_WM_KEYUP);
    if (info != nullptr) {
        host.connect(*info);
    }
    device.initialize(GetTickCount());
    if (registration != nullptr) {
        registration->ioFirst = KEYBOARD_IO_FIRST;
        registration->ioLast = KEYBOARD_IO_LAST;
        registration->messages = messageList;
    }
}

extern "C" std::uint32_t PLUGIN_CDECL OnMessage(PluginMessage* message)
{
    if (message != nullptr) {
        device.handleMessage(message->message, message->wParam, host);
    }
    return 0;
}
