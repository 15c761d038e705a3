// What a plug-in is to the host, as --role names it: the roles whose rules
// the plug-in checker knows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum class PluginRole : std::uint8_t { Processor, Panel, Keyboard, Device };

constexpr std::array<std::string_view, 4> PLUGIN_ROLE_NAMES = {"processor", "panel", "keyboard", "device"};

constexpr std::string_view pluginRoleName(PluginRole role)
{
    return PLUGIN_ROLE_NAMES[static_cast<std::size_t>(role)];
}

constexpr std::optional<PluginRole> pluginRoleNamed(std::string_view name)
{
    for (std::size_t i = 0; i < PLUGIN_ROLE_NAMES.size(); ++i) {
        if (PLUGIN_ROLE_NAMES[i] == name) {
            return static_cast<PluginRole>(i);
        }
    }
    return std::nullopt;
}
