// The Windows side of the frame every plug-in shares: its library entry
// point and the window handles HostInfo carries as 32-bit words.
#pragma once

#include <windows.h>

#include "plugin_frame.h"

// The shared part of DllMain, which always reports success: the instance
// handle at every call, the list made at process attach or left to InitDll
// by the frame's rule, and freed at process detach.
inline void enterPluginLibrary(PluginFrame& frame, HINSTANCE& moduleInstance, HINSTANCE instance, DWORD reason)
{
    moduleInstance = instance;
    if (reason == DLL_PROCESS_ATTACH) {
        frame.processAttached();
    } else if (reason == DLL_PROCESS_DETACH) {
        frame.processDetached();
    }
}

inline HWND windowFromRecord(std::uint32_t handle)
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
}
