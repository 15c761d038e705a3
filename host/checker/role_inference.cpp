/*
 * Guesses a plug-in's role from its subscriptions and its I/O range, and says in words what the
 * guess rests on. inferRole asks taken() for the names of the messages in each group that the
 * plug-in subscribes to; an empty string means none of them. The groups are tried from processor
 * to panel to keyboard, and the first that fits wins.
 */
#include "checker/role_inference.h"

#include <algorithm>
#include <array>

#include "checker/message_names.h"
#include "plugin_interface.h"

namespace {

// The host's controls of the processor, and the panel's start and stop.
constexpr std::array<std::uint32_t, 9> PROCESSOR_MESSAGES = {
    CPUM_SET_SPEED, CPUM_GET_REGISTERS, CPUM_STEP,  CPUM_IRQ_NOW, CPUM_NMI_NOW,
    CPUM_RESET_NOW, CPUM_WAIT_STOPPED,  CPUM_START, CPUM_STOP,
};
constexpr std::array<std::uint32_t, 2> NOTIFICATIONS = {CPUM_STARTED, CPUM_STOPPED};
constexpr std::array<std::uint32_t, 2> KEY_MESSAGES = {PLUGIN_WM_KEYDOWN, PLUGIN_WM_KEYUP};
constexpr std::array<std::uint32_t, 1> COMMANDS = {PLUGIN_WM_COMMAND};

// The names of those of `messages` that the plug-in takes, ", "-separated.
template <std::size_t N>
std::string taken(std::span<const std::uint32_t> subscriptions, const std::array<std::uint32_t, N>& messages)
{
    // Names come out in the order of `messages`, not of the subscriptions, so the text is the same
    // however the plug-in sorts its list.
    std::string names;
    for (std::uint32_t message : messages) {
        if (std::ranges::find(subscriptions, message) != subscriptions.end()) {
            names += (names.empty() ? "" : ", ") + std::string(interfaceMessageName(message));
        }
    }
    return names;
}

}  // namespace

InferredRole inferRole(std::span<const std::uint32_t> subscriptions, std::uint32_t ioFirst, std::uint32_t ioLast)
{
    // A range of 0..0 stands for no claim; one nonzero end is enough to count as one.
    const bool claimsRange = ioFirst != 0 || ioLast != 0;
    const std::string range = "the I/O range " + hexWord(ioFirst) + ".." + hexWord(ioLast);
    const std::string processor = taken(subscriptions, PROCESSOR_MESSAGES);
    // This has to be tested first: a plug-in that takes CPUM_STEP and also WM_COMMAND with the
    // notifications is a processor, and the panel's text below relies on that.
    if (!processor.empty()) {
        return {PluginRole::Processor, "it takes " + processor};
    }
    const std::string commands = taken(subscriptions, COMMANDS);
    const std::string notifications = taken(subscriptions, NOTIFICATIONS);
    // One notification is enough, but a window command must come with it; either alone does not
    // make a panel.
    if (!commands.empty() && !notifications.empty()) {
        return {PluginRole::Panel, "it takes " + commands + " and " + notifications + " and none of a processor's"};
    }
    const std::string keys = taken(subscriptions, KEY_MESSAGES);
    if (!keys.empty() && claimsRange) {
        return {PluginRole::Keyboard, "it takes " + keys + " and claims " + range};
    }
    if (claimsRange) {
        return {PluginRole::Device, "it claims " + range + " and takes none of a processor's, panel's or keyboard's messages"};
    }
    return {PluginRole::Device, "it fits no other role (no processor's, panel's or keyboard's messages, no I/O range)"};
}
