// The messages a checker delivers to a plug-in to see it at work: each
// subscribed message once, with parameters as a host passes them, in an
// order that keeps the host's side of the contract (a processor is stopped
// and waited for before it steps or enters an interrupt, and is waited for
// only after a stop).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct PlannedMessage {
    enum class Parameter : std::uint8_t {
        Zero,   // lParam 0
        Value,  // lParam as given
        Slot,   // lParam the address of a 32-bit slot of the host's
    };
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    Parameter parameter = Parameter::Zero;
    std::uint32_t lParam = 0;
    bool letRunAfter = false;  // the host handles its messages a while before the next one

    bool operator==(const PlannedMessage&) const = default;
};

// `commands` are the command ids of the menu items and toolbar buttons the
// plug-in added; WM_COMMAND goes with each, and first with one it did not add.
std::vector<PlannedMessage> planDrive(std::span<const std::uint32_t> subscriptions,
                                      std::span<const std::uint32_t> commands);

// "OnMessage(1030 (CPUM_STEP), 0, slot)".
std::string describeDelivery(const PlannedMessage& planned);

// A command id no plug-in adds: the message must be ignored.
constexpr std::uint32_t FOREIGN_COMMAND = 1;
