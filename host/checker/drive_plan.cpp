/*
 * Builds the list of messages to deliver to a plug-in from what it subscribed to and the commands
 * it added. planDrive offers the messages in a fixed order to a Plan, which keeps only the
 * subscribed ones and remembers which messages it has taken. That memory decides at the end
 * whether a stop is still due and which subscriptions were not covered. Nothing is sent here: the
 * result is data, and describeDelivery puts one entry of it into words.
 */
#include "checker/drive_plan.h"

#include <algorithm>
#include <array>

#include "checker/message_names.h"
#include "plugin_interface.h"

namespace {

constexpr std::uint32_t KEY_A = 0x41;
constexpr std::uint32_t KEY_SHIFT = 0x10;
// lParam of a key message: repeat count 1 and the key's scan code; a release
// also has the previous-state and transition bits.
constexpr std::uint32_t KEY_A_DOWN_BITS = 0x001E0001;
// 0xC0000000 sets bits 30 and 31, the previous state and the transition; 0x1E in bits 16 to 23 is
// the scan code, and the low word is the repeat count.
constexpr std::uint32_t KEY_A_UP_BITS = 0xC01E0001;
constexpr std::uint32_t KEY_SHIFT_DOWN_BITS = 0x002A0001;
constexpr std::uint32_t KEY_SHIFT_UP_BITS = 0xC02A0001;

constexpr std::array<std::uint32_t, 4> ENTRIES_WHILE_STOPPED = {CPUM_STEP, CPUM_IRQ_NOW, CPUM_NMI_NOW,
                                                                 CPUM_RESET_NOW};
constexpr std::array<std::uint32_t, 3> REQUESTS = {CPUM_REQUEST_NMI, CPUM_REQUEST_IRQ, CPUM_REQUEST_RESET};
constexpr std::array<std::uint32_t, 2> NOTIFICATIONS = {CPUM_STARTED, CPUM_STOPPED};

class Plan {
public:
    // Only a view of the subscriptions is kept, so the list must outlive the plan.
    explicit Plan(std::span<const std::uint32_t> subscriptions) : subscriptions_(subscriptions) {}

    bool takes(std::uint32_t message) const
    {
        return std::ranges::find(subscriptions_, message) != subscriptions_.end();
    }
    void add(PlannedMessage planned)
    {
        // The one filter for subscriptions: callers may offer any message, and one the plug-in
        // does not take leaves no trace, in `delivered_` either.
        if (takes(planned.message)) {
            messages_.push_back(planned);
            delivered_.push_back(planned.message);
        }
    }
    void addZero(std::uint32_t message) { add({message, 0, PlannedMessage::Parameter::Zero, 0, false}); }
    // The host's stop: CPUM_STOP, then the wait, which only ever follows a stop.
    void stopAndWait()
    {
        // Without CPUM_STOP the wait is left out too, even when the plug-in subscribed to it.
        if (takes(CPUM_STOP)) {
            addZero(CPUM_STOP);
            addZero(CPUM_WAIT_STOPPED);
        }
    }
    bool delivered(std::uint32_t message) const { return std::ranges::find(delivered_, message) != delivered_.end(); }
    std::vector<PlannedMessage> take() { return std::move(messages_); }

private:
    std::span<const std::uint32_t> subscriptions_;
    std::vector<PlannedMessage> messages_;
    std::vector<std::uint32_t> delivered_;
};

}  // namespace

std::vector<PlannedMessage> planDrive(std::span<const std::uint32_t> subscriptions,
                                      std::span<const std::uint32_t> commands)
{
    using enum PlannedMessage::Parameter;
    Plan plan(subscriptions);
    plan.add({CPUM_SET_SPEED, 0, Value, DEFAULT_CLOCK_HZ, false});
    plan.add({CPUM_GET_REGISTERS, 0, Slot, 0, false});
    plan.addZero(CPUM_RESERVED_1029);
    // The stop is planned only if something that needs a stopped processor follows. It goes first,
    // since these entries must not reach a running one.
    if (std::ranges::any_of(ENTRIES_WHILE_STOPPED, [&](std::uint32_t message) { return plan.takes(message); })) {
        plan.stopAndWait();
        plan.add({CPUM_STEP, 0, Slot, 0, false});
        plan.addZero(CPUM_IRQ_NOW);
        plan.addZero(CPUM_NMI_NOW);
        plan.addZero(CPUM_RESET_NOW);
    }
    for (std::uint32_t request : REQUESTS) {
        plan.addZero(request);
    }
    plan.add({PLUGIN_WM_KEYDOWN, KEY_A, Value, KEY_A_DOWN_BITS, false});
    plan.add({PLUGIN_WM_KEYUP, KEY_A, Value, KEY_A_UP_BITS, false});
    plan.add({PLUGIN_WM_KEYDOWN, KEY_SHIFT, Value, KEY_SHIFT_DOWN_BITS, false});
    plan.add({PLUGIN_WM_KEYUP, KEY_SHIFT, Value, KEY_SHIFT_UP_BITS, false});
    plan.add({PLUGIN_WM_COMMAND, FOREIGN_COMMAND, Zero, 0, false});
    for (std::uint32_t command : commands) {
        plan.add({PLUGIN_WM_COMMAND, command, Zero, 0, false});
    }
    if (plan.takes(CPUM_START)) {
        // The flag gives the started processor time to run before the stop that follows; without
        // it the stop would come at once.
        plan.add({CPUM_START, 0, Zero, 0, true});
        plan.stopAndWait();
    }
    for (std::uint32_t notification : NOTIFICATIONS) {
        plan.addZero(notification);
    }
    // Reached with no stop planned when the plug-in takes CPUM_STOP but neither CPUM_START nor an
    // entry that needs a stop.
    if (!plan.delivered(CPUM_STOP)) {
        plan.stopAndWait();
    }
    // Whatever else it takes, as a host hands on any message of its window;
    // the wait goes only after a stop.
    for (std::uint32_t message : subscriptions) {
        // addZero records the message, so one listed twice in the subscriptions is still planned
        // once here.
        if (!plan.delivered(message) && message != CPUM_WAIT_STOPPED) {
            plan.addZero(message);
        }
    }
    return plan.take();
}

std::string describeDelivery(const PlannedMessage& planned)
{
    // The slot's address is not known to the plan, so the word stands in for it.
    const std::string lParam = planned.parameter == PlannedMessage::Parameter::Slot
                                   ? std::string("slot")
                                   : std::to_string(planned.lParam);
    return "OnMessage(" + describeMessage(planned.message) + ", " + std::to_string(planned.wParam) + ", " + lParam +
           ")";
}
