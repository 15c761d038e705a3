// The demo program's behaviour, run on the processor core with a fake
// keyboard device: what it prints for keys, interrupts and resets.
#include "program_machine.h"

namespace {

class DemoProgram : public ProgramMachine {
protected:
    void SetUp() override
    {
        loadImage(DEMO_PROGRAM);
        ASSERT_EQ(imageSize, 0x10000 - DEMO_PROGRAM_ADDRESS);
    }
};

TEST_F(DemoProgram, ResetPrintsTheBannerWithOneRandomReadAndEnablesInterrupts)
{
    reset(7);
    EXPECT_EQ(row(0), padded("6502 MACHINE READY - TYPE ON THE KEYS"));
    EXPECT_EQ(row(1), padded("RANDOM NUMBER: 007"));
    EXPECT_EQ(row(2), std::string(SCREEN_COLUMNS, '-'));
    EXPECT_EQ(row(3), padded("_"));
    EXPECT_EQ(row(24), padded("NMI 0000"));
    EXPECT_EQ(programBus.randomReads, 1);
    EXPECT_EQ(cpuRegisters.p & FLAG_I, 0);
}

TEST_F(DemoProgram, PrintsTheRandomNumberInDecimal)
{
    reset(254);
    EXPECT_EQ(row(1), padded("RANDOM NUMBER: 254"));
}

TEST_F(DemoProgram, TypedKeysAppearAtTheCursor)
{
    reset();
    typeText("HELLO 42");
    EXPECT_EQ(row(3), padded("HELLO 42_"));
}

TEST_F(DemoProgram, ReturnStartsANewLineAndBackspaceErases)
{
    reset();
    typeText("AB");
    type(KEY_RETURN);
    typeText("CDE");
    type(KEY_BACKSPACE);  // the left arrow's code too
    EXPECT_EQ(row(3), padded("AB"));
    EXPECT_EQ(row(4), padded("CD_"));
}

TEST_F(DemoProgram, BackspaceAtTheStartOfALineErasesTheEndOfThePreviousOne)
{
    reset();
    typeText(std::string(40, 'X'));  // fills row 3; the cursor wraps to row 4
    type(KEY_BACKSPACE);
    EXPECT_EQ(row(3), std::string(39, 'X') + "_");
    EXPECT_EQ(row(4), padded(""));
    type(KEY_BACKSPACE);
    EXPECT_EQ(row(3), std::string(38, 'X') + "_ ");
}

TEST_F(DemoProgram, BackspaceAtTheTopLeftDoesNothing)
{
    reset();
    type(KEY_BACKSPACE);
    EXPECT_EQ(row(3), padded("_"));
    EXPECT_EQ(row(2), std::string(SCREEN_COLUMNS, '-'));
}

TEST_F(DemoProgram, TextScrollsWhenItPassesTheLastTextRow)
{
    reset();
    // 21 lines, each ended by Return, on 20 text rows: the Returns after T
    // and after U each scroll by one row.
    for (char line = 'A'; line <= 'U'; ++line) {
        type(static_cast<std::uint8_t>(line));
        type(KEY_RETURN);
    }
    EXPECT_EQ(row(3), padded("C"));
    EXPECT_EQ(row(20), padded("T"));
    EXPECT_EQ(row(21), padded("U"));
    EXPECT_EQ(row(22), padded("_"));
    EXPECT_EQ(row(23), padded(""));
    EXPECT_EQ(row(2), std::string(SCREEN_COLUMNS, '-'));
}

TEST_F(DemoProgram, KeysWithoutACharacterAreIgnored)
{
    reset();
    // Up, Down, Right, Tab, Insert and Caps Lock.
    for (std::uint8_t virtualKey : {0x26, 0x28, 0x27, 0x09, 0x2D, 0x14}) {
        type(keyTable[virtualKey]);
    }
    EXPECT_EQ(row(3), padded("_"));
}

// A key as the device reports it, with the modifiers held, and what the demo
// types for it. Keys are Windows virtual-key codes, read through the device's
// table, so the case also holds the program to the codes the keyboard sends.
struct TypedKey {
    std::uint8_t virtualKey;
    std::uint8_t modifiers;
    char typed;
};

constexpr std::uint8_t SHIFT = MODIFIER_SHIFT;
constexpr std::uint8_t CONTROL = MODIFIER_CONTROL;

constexpr TypedKey TYPED_KEYS[] = {
    // Shift on the digit row of a US keyboard.
    {'1', SHIFT, '!'}, {'2', SHIFT, '@'}, {'3', SHIFT, '#'}, {'4', SHIFT, '$'}, {'5', SHIFT, '%'},
    {'6', SHIFT, '^'}, {'7', SHIFT, '&'}, {'8', SHIFT, '*'}, {'9', SHIFT, '('}, {'0', SHIFT, ')'},
    // Shift on the punctuation keys (VK_OEM_COMMA .. VK_OEM_5).
    {0xBC, SHIFT, '<'}, {0xBE, SHIFT, '>'}, {0xBF, SHIFT, '?'}, {0xBA, SHIFT, ':'},
    {0xBB, SHIFT, '+'}, {0xBD, SHIFT, '_'}, {0xDE, SHIFT, '"'}, {0xDB, SHIFT, '{'},
    {0xDD, SHIFT, '}'}, {0xDC, SHIFT, '|'},
    // Letters are capitals either way; space stays a space.
    {'Q', SHIFT, 'Q'}, {'Q', 0, 'Q'}, {' ', SHIFT, ' '},
    // Without Shift every key types its own character.
    {'1', 0, '1'}, {'0', 0, '0'}, {0xBC, 0, ','}, {0xDE, 0, '\''}, {0xDC, 0, '\\'}, {0xBD, 0, '-'},
    // Control changes nothing that is typed.
    {'2', CONTROL, '2'}, {0xBF, CONTROL, '/'}, {'Q', CONTROL, 'Q'}, {'2', SHIFT | CONTROL, '@'},
    {0xDB, SHIFT | CONTROL, '{'},
};

TEST_F(DemoProgram, ShiftTypesTheShiftedCharacterOfAUsKeyboardAndControlChangesNothing)
{
    for (const TypedKey& key : TYPED_KEYS) {
        SCOPED_TRACE(testing::Message() << "virtual key 0x" << std::hex << int{key.virtualKey} << ", modifiers "
                                        << int{key.modifiers});
        reset();
        programBus.modifiers = key.modifiers;
        settle();
        type(keyTable[key.virtualKey]);
        EXPECT_EQ(row(3), padded(std::string{key.typed, '_'}));
    }
}

TEST_F(DemoProgram, NmisAreCountedInDecimal)
{
    reset();
    for (int i = 0; i < 12; ++i) {
        enterNmi();
        settle();
    }
    EXPECT_EQ(row(24).substr(0, 8), "NMI 0012");
}

TEST_F(DemoProgram, AnIrqFromThePanelIsReportedAndCounted)
{
    reset();
    irq(SOURCE_USER);
    EXPECT_EQ(row(23), padded("IRQ FROM THE PANEL NO 0001"));
    irq(SOURCE_USER);
    EXPECT_EQ(row(23), padded("IRQ FROM THE PANEL NO 0002"));
    EXPECT_EQ(row(3), padded("_")) << "no key was printed";
}

TEST_F(DemoProgram, AResetFromThePanelPrintsTheBannerAgainAndSaysSo)
{
    reset(1);
    typeText("OLD TEXT");
    programBus.bytes[RESET_SOURCE] = SOURCE_USER;
    programBus.random = 99;
    resetProcessor();
    settle();
    EXPECT_EQ(row(0), padded("6502 MACHINE READY - TYPE ON THE KEYS"));
    EXPECT_EQ(row(1), padded("RANDOM NUMBER: 099"));
    EXPECT_EQ(row(3), padded("_"));
    EXPECT_EQ(row(23), padded("RESET FROM THE PANEL"));
    EXPECT_EQ(programBus.bytes[RESET_SOURCE], 0) << "the program takes the source byte";
}

TEST_F(DemoProgram, ShiftAndControlAreShownWhileHeld)
{
    reset();
    programBus.modifiers = MODIFIER_SHIFT;
    settle();
    EXPECT_EQ(row(24).substr(28), padded("SHIFT").substr(0, 12));
    programBus.modifiers = MODIFIER_SHIFT | MODIFIER_CONTROL;
    settle();
    EXPECT_EQ(row(24).substr(28), "SHIFT  CTRL ");
    programBus.modifiers = 0;
    settle();
    EXPECT_EQ(row(24).substr(8), std::string(32, ' '));
}

}  // namespace
