// The three entry points every plug-in exports, by undecorated name and with
// the C calling convention, at ordinals 1, 2 and 3 (plugin_exports.def).
#pragma once

#include "plugin_interface.h"

extern "C" {
void PLUGIN_CDECL IOFunc(std::uint32_t address, std::uint8_t* data, std::uint32_t isWrite);
void PLUGIN_CDECL InitDll(HostInfo* info, PluginRegistration* registration);
std::uint32_t PLUGIN_CDECL OnMessage(PluginMessage* message);
}

using IOFuncEntry = void(PLUGIN_CDECL*)(std::uint32_t, std::uint8_t*, std::uint32_t);
using InitDllEntry = void(PLUGIN_CDECL*)(HostInfo*, PluginRegistration*);
using OnMessageEntry = std::uint32_t(PLUGIN_CDECL*)(PluginMessage*);
