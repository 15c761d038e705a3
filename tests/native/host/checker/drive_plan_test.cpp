// The messages a checker delivers to see a plug-in at work: each it takes,
// once, with a host's parameters, and in an order that keeps the host's side
// of the contract.
#include <gtest/gtest.h>

#include "checker/drive_plan.h"
#include "plugin_interface.h"

namespace {

using enum PlannedMessage::Parameter;

// The subscriptions are the messages the plug-in takes and the commands are its own command ids.
// Commands lead to deliveries just when WM_COMMAND is subscribed too: the last case has a command,
// no subscriptions and an empty plan.
struct DriveCase {
    const char* name;
    std::vector<std::uint32_t> subscriptions;
    std::vector<std::uint32_t> commands;
    std::vector<PlannedMessage> expected;
};

class DrivePlan : public testing::TestWithParam<DriveCase> {};

TEST_P(DrivePlan, DeliversWhatThePluginTakesInAHostsOrder)
{
    // The whole list is compared, so a changed order, a repeat or an extra message fails as surely
    // as a missing one.
    EXPECT_EQ(planDrive(GetParam().subscriptions, GetParam().commands), GetParam().expected);
}

// Covers the common delivery with both parameters zero. The last member is false here; CPUM_START
// in the processor case is the one delivery below that sets it, so it is written out in full.
PlannedMessage zero(std::uint32_t message)
{
    return {message, 0, Zero, 0, false};
}

// The plan's order does not follow the subscriptions: 0x8001 is listed before CPUM_STOP but sent
// after the stop and its wait. A wait with no stop subscribed is dropped, since nothing would have
// asked the processor to stop. Each key goes down and up before the next, and the up value adds
// the two top bits that Win32 sets on a key release, so 0x001E0001 becomes 0xC01E0001.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrivePlan,
    testing::Values(
        // Stopped and waited for before it steps and enters interrupts, and
        // again after it ran a while.
        DriveCase{"processor",
                  {1024, 1025, 1026, 1027, 1028, 1029, 1030, 1034, 1031, 1032, 1033, 1035, 1036},
                  {},
                  {{CPUM_SET_SPEED, 0, Value, DEFAULT_CLOCK_HZ, false}, {CPUM_GET_REGISTERS, 0, Slot, 0, false},
                   zero(CPUM_RESERVED_1029), zero(CPUM_STOP), zero(CPUM_WAIT_STOPPED),
                   {CPUM_STEP, 0, Slot, 0, false}, zero(CPUM_IRQ_NOW), zero(CPUM_NMI_NOW), zero(CPUM_RESET_NOW),
                   zero(CPUM_REQUEST_NMI), zero(CPUM_REQUEST_IRQ), zero(CPUM_REQUEST_RESET),
                   {CPUM_START, 0, Zero, 0, true}, zero(CPUM_STOP), zero(CPUM_WAIT_STOPPED)}},
        DriveCase{"panel_with_a_command_not_its_own_first",
                  {273, 1037, 1038},
                  {41003, 41016},
                  {{PLUGIN_WM_COMMAND, FOREIGN_COMMAND, Zero, 0, false}, {PLUGIN_WM_COMMAND, 41003, Zero, 0, false},
                   {PLUGIN_WM_COMMAND, 41016, Zero, 0, false}, zero(CPUM_STARTED), zero(CPUM_STOPPED)}},
        DriveCase{"keyboard",
                  {256, 257},
                  {},
                  {{PLUGIN_WM_KEYDOWN, 0x41, Value, 0x001E0001, false}, {PLUGIN_WM_KEYUP, 0x41, Value, 0xC01E0001, false},
                   {PLUGIN_WM_KEYDOWN, 0x10, Value, 0x002A0001, false},
                   {PLUGIN_WM_KEYUP, 0x10, Value, 0xC02A0001, false}}},
        DriveCase{"a_wait_without_a_stop_is_never_sent", {CPUM_WAIT_STOPPED, CPUM_STEP}, {},
                  {{CPUM_STEP, 0, Slot, 0, false}}},
        DriveCase{"a_stop_and_anything_else", {0x8001, CPUM_STOP, CPUM_WAIT_STOPPED}, {},
                  {zero(CPUM_STOP), zero(CPUM_WAIT_STOPPED), zero(0x8001)}},
        DriveCase{"a_message_listed_twice_once", {CPUM_STARTED, CPUM_STARTED}, {}, {zero(CPUM_STARTED)}},
        DriveCase{"nothing", {}, {41003}, {}}),
    [](const testing::TestParamInfo<DriveCase>& info) { return info.param.name; });

TEST(DrivePlan, DescribesADeliveryAsTheReportShowsIt)
{
    // A Slot parameter is shown as the word "slot", not as a value. Messages with a known name
    // show it after the number; 0x8001 has none, so just its decimal form 32769 appears.
    EXPECT_EQ(describeDelivery({CPUM_STEP, 0, Slot, 0, false}), "OnMessage(1030 (CPUM_STEP), 0, slot)");
    EXPECT_EQ(describeDelivery({PLUGIN_WM_COMMAND, 41003, Zero, 0, false}), "OnMessage(273 (WM_COMMAND), 41003, 0)");
    EXPECT_EQ(describeDelivery({0x8001, 0, Zero, 0, false}), "OnMessage(32769, 0, 0)");
}

}  // namespace
