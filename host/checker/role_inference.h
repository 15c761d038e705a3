// Which role a plug-in plays, told by what it subscribes to and claims.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "app/plugin_role.h"

struct InferredRole {
    PluginRole role = PluginRole::Device;
    std::string why;  // "it takes CPUM_STEP, CPUM_START", ...
};

// A processor takes one of the host's controls (1027..1034), CPUM_START or
// CPUM_STOP; a panel takes WM_COMMAND and a processor's notifications; a
// keyboard takes key messages and claims a range; any other is a device.
InferredRole inferRole(std::span<const std::uint32_t> subscriptions, std::uint32_t ioFirst, std::uint32_t ioLast);
