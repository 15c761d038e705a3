// Entry points of the keyboard and random-number device plug-in: the Windows
// edge around the platform-free device.
#include <windows.h>

#include <array>

#include "keyboard_device.h"
#include "plugin_exports.h"
#include "plugin_library_entry.h"

namespace {

constexpr std::array<std::uint32_t, 2> DEVICE_SUBSCRIPTIONS = {PLUGIN_WM_KEYDOWN, PLUGIN_WM_KEYUP};

HINSTANCE moduleInstance = nullptr;
PluginFrame frame(DEVICE_SUBSCRIPTIONS, ListCreation::AtProcessAttach);
KeyboardDevice device;

// The host as the device reaches it: through the memory callback and the
// main window that InitDll took from HostInfo.
class HostSink final : public DeviceSink {
public:
    void writeMemory(std::uint32_t address, std::uint8_t value) override { frame.host().storeByte(address, value); }

    void sendToHost(std::uint32_t message) override
    {
        SendMessageW(windowFromRecord(frame.host().hostWindow), message, 0, 0);
    }
};

HostSink host;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    enterPluginLibrary(frame, moduleInstance, instance, reason);
    return TRUE;
}

extern "C" void PLUGIN_CDECL IOFunc(std::uint32_t address, std::uint8_t* data, std::uint32_t isWrite)
{
    device.accessRegister(address, data, isWrite);
}

extern "C" void PLUGIN_CDECL InitDll(HostInfo* info, PluginRegistration* registration)
{
    frame.subscribeOnce();
    frame.takeHostInfo(info);
    device.initialize(GetTickCount());
    frame.fillRegistration(registration, KEYBOARD_IO_FIRST, KEYBOARD_IO_LAST);
}

extern "C" std::uint32_t PLUGIN_CDECL OnMessage(PluginMessage* message)
{
    if (message != nullptr) {
        device.handleMessage(message->message, message->wParam, host);
    }
    return 0;
}
