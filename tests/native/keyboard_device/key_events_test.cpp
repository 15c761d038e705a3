// The key state machine: which key messages raise an IRQ request, with which
// source byte written before it, and what KBD_KEY and KBD_MODIFIERS read after.
#include <gtest/gtest.h>

#include <vector>

#include "recording_sink.h"

namespace {

constexpr std::uint32_t KEY_A = 0x41;
constexpr std::uint32_t KEY_B = 0x42;
constexpr std::uint32_t KEY_7 = 0x37;
constexpr std::uint32_t KEY_F1 = 0x70;
constexpr std::uint32_t KEY_HOME = 0x24;
constexpr std::uint32_t KEY_RETURN = 0x0D;
constexpr std::uint32_t KEY_BACKSPACE = 0x08;
constexpr std::uint32_t KEY_LEFT = 0x25;
constexpr std::uint32_t KEY_NUMPAD7 = 0x67;
constexpr std::uint32_t SHIFT = 0x10;
constexpr std::uint32_t CONTROL = 0x11;

// A window message with its key argument left unmasked, so that a row can pass a value wider than
// one byte.
struct KeyMessage {
    std::uint32_t message;
    // All 32 bits reach handleMessage: the row with 0x00010000 | KEY_A passes 0x00010041 and must
    // behave like plain 0x41.
    std::uint32_t virtualKey;
};

KeyMessage down(std::uint32_t key)
{
    return {PLUGIN_WM_KEYDOWN, key};
}

KeyMessage up(std::uint32_t key)
{
    return {PLUGIN_WM_KEYUP, key};
}

// Each row runs on a fresh device, so messages is the whole history of the state under test. The
// registers are compared only after the last message; what happens in between shows only through
// irqSources.
struct KeySequenceCase {
    const char* name;
    std::vector<KeyMessage> messages;
    // Source 1 stands for a press and 2 for the release that ends the held key. An empty list
    // demands that the sink saw nothing at all, neither a write nor a send.
    std::vector<std::uint8_t> irqSources;  // one per IRQ request, in order
    // This is the translated code, not the virtual key: Backspace goes in as 0x08 and reads back
    // as 0x1E. Return reads as 0x00, so zero means a held key, and the idle state has to be
    // written as KEY_NONE.
    std::uint8_t keyAfter;
    // Shift contributes 1 and Control 2, so both together read 3, in whichever order they went
    // down.
    std::uint8_t modifiersAfter;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeySequenceCase; otherwise a failing row is not printed by its name.
void PrintTo(const KeySequenceCase& sequence, std::ostream* out)
{
    *out << sequence.name;
}

class KeySequence : public testing::TestWithParam<KeySequenceCase> {};

TEST_P(KeySequence, RaisesTheExpectedRequestsAndLeavesTheRegisters)
{
    const KeySequenceCase& sequence = GetParam();
    KeyboardDevice device;
    // The argument seeds the random generator and has no bearing on the keys.
    device.initialize(1);
    RecordingSink sink;
    for (const KeyMessage& key : sequence.messages) {
        device.handleMessage(key.message, key.virtualKey, sink);
    }
    // Each source becomes two events, so {1, 2} expands to write 1, send, write 2, send. Comparing
    // whole event lists also checks the address, the message number, the order and the absence of
    // extra events.
    const std::vector<SinkEvent> expected = irqRequestsWithSources(sequence.irqSources);
    EXPECT_EQ(sink.events, expected) << "saw " << describe(sink.events) << "\nwanted " << describe(expected);
    // readRegister starts from the filler 0xA5, so a read that stores nothing shows up as that
    // value instead of passing by chance.
    EXPECT_EQ(readRegister(device, KBD_KEY), sequence.keyAfter);
    EXPECT_EQ(readRegister(device, KBD_MODIFIERS), sequence.modifiersAfter);
}

// Only one key is tracked. With A down, B down, A up, the release of A raises source 2 and leaves
// KEY_NONE although B was pressed last, and the later release of B raises nothing. A key the table
// lacks, such as Home, replaces a held A with KEY_NONE silently. Row names become part of the test
// names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeySequence,
    testing::Values(
        KeySequenceCase{"nothing_pressed", {}, {}, KEY_NONE, 0},
        KeySequenceCase{"a_held", {down(KEY_A)}, {1}, 0x41, 0},
        KeySequenceCase{"a_pressed_and_released", {down(KEY_A), up(KEY_A)}, {1, 2}, KEY_NONE, 0},
        KeySequenceCase{"a_auto_repeated", {down(KEY_A), down(KEY_A), down(KEY_A), up(KEY_A)}, {1, 1, 1, 2}, KEY_NONE, 0},
        KeySequenceCase{"f1_held", {down(KEY_F1)}, {}, KEY_NONE, 0},
        KeySequenceCase{"f1_pressed_and_released", {down(KEY_F1), up(KEY_F1)}, {}, KEY_NONE, 0},
        KeySequenceCase{"b_pressed_while_a_held_then_a_released", {down(KEY_A), down(KEY_B), up(KEY_A)}, {1, 1, 2}, KEY_NONE, 0},
        KeySequenceCase{"b_released_after_a_ended_it", {down(KEY_A), down(KEY_B), up(KEY_A), up(KEY_B)}, {1, 1, 2}, KEY_NONE, 0},
        KeySequenceCase{"b_held_after_a", {down(KEY_A), down(KEY_B)}, {1, 1}, 0x42, 0},
        KeySequenceCase{"shift_held", {down(SHIFT)}, {}, KEY_NONE, 1},
        KeySequenceCase{"control_held", {down(CONTROL)}, {}, KEY_NONE, 2},
        KeySequenceCase{"shift_and_control_held", {down(SHIFT), down(CONTROL)}, {}, KEY_NONE, 3},
        KeySequenceCase{"shift_released_control_still_held", {down(SHIFT), down(CONTROL), up(SHIFT)}, {}, KEY_NONE, 2},
        KeySequenceCase{"control_released_shift_still_held", {down(SHIFT), down(CONTROL), up(CONTROL)}, {}, KEY_NONE, 1},
        KeySequenceCase{"control_then_shift_held", {down(CONTROL), down(SHIFT)}, {}, KEY_NONE, 3},
        KeySequenceCase{"control_first_shift_released", {down(CONTROL), down(SHIFT), up(SHIFT)}, {}, KEY_NONE, 2},
        KeySequenceCase{"control_first_control_released", {down(CONTROL), down(SHIFT), up(CONTROL)}, {}, KEY_NONE, 1},
        KeySequenceCase{"shift_auto_repeated_and_released", {down(SHIFT), down(SHIFT), up(SHIFT)}, {}, KEY_NONE, 0},
        KeySequenceCase{"shift_with_a_keeps_the_letter_capital", {down(SHIFT), down(KEY_A)}, {1}, 0x41, 1},
        KeySequenceCase{"shift_pressed_and_released_while_a_held", {down(KEY_A), down(SHIFT), up(SHIFT)}, {1}, 0x41, 0},
        KeySequenceCase{"control_released_while_a_held", {down(KEY_A), down(CONTROL), up(CONTROL)}, {1}, 0x41, 0},
        KeySequenceCase{"return_held", {down(KEY_RETURN)}, {1}, 0x00, 0},
        KeySequenceCase{"return_released", {down(KEY_RETURN), up(KEY_RETURN)}, {1, 2}, KEY_NONE, 0},
        KeySequenceCase{"backspace_held", {down(KEY_BACKSPACE)}, {1}, 0x1E, 0},
        KeySequenceCase{"left_arrow_held", {down(KEY_LEFT)}, {1}, 0x1E, 0},
        KeySequenceCase{"keypad_7_held", {down(KEY_NUMPAD7)}, {1}, 0x37, 0},
        KeySequenceCase{"main_7_held", {down(KEY_7)}, {1}, 0x37, 0},
        KeySequenceCase{"key_outside_the_table_held", {down(KEY_HOME)}, {}, KEY_NONE, 0},
        KeySequenceCase{"key_outside_the_table_replaces_a", {down(KEY_A), down(KEY_HOME)}, {1}, KEY_NONE, 0},
        KeySequenceCase{"key_outside_the_table_then_released", {down(KEY_A), down(KEY_HOME), up(KEY_HOME)}, {1}, KEY_NONE, 0},
        KeySequenceCase{"release_without_a_press", {up(KEY_A)}, {}, KEY_NONE, 0},
        KeySequenceCase{"only_the_low_byte_of_wparam_is_the_key", {down(0x00010000 | KEY_A)}, {1}, 0x41, 0},
        KeySequenceCase{"other_messages_are_ignored", {{0x0102, KEY_A}, {0x0111, KEY_A}}, {}, KEY_NONE, 0}),
    [](const testing::TestParamInfo<KeySequenceCase>& info) { return info.param.name; });

TEST(KeyboardDevice, InitializeForgetsTheHeldKeyButKeepsTheModifiers)
{
    KeyboardDevice device;
    RecordingSink sink;
    // The presses come before any call of initialize, so the test also relies on the state a newly
    // constructed device starts with.
    device.pressKey(SHIFT, sink);
    device.pressKey(KEY_A, sink);
    device.initialize(7);
    EXPECT_EQ(readRegister(device, KBD_KEY), KEY_NONE);
    EXPECT_EQ(readRegister(device, KBD_MODIFIERS), MODIFIER_SHIFT);

    // The press of A left a write and a send in the sink; they must go, or the emptiness check
    // below would fail because of them.
    sink.events.clear();
    // Had initialize kept A as the held key, this release would write source 2 and request an IRQ.
    device.releaseKey(KEY_A, sink);
    EXPECT_TRUE(sink.events.empty()) << "no key was down any more: " << describe(sink.events);
}

}  // namespace
