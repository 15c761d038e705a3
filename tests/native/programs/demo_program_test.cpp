// The demo program's behaviour, run on the processor core with a fake
// keyboard device: what it prints for keys, interrupts and resets.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu_core.h"
#include "keyboard_device.h"
#include "machine_map.h"

namespace {


// Flat memory with the three device registers of the keyboard device.
struct DemoBus {
    std::array<std::uint8_t, 0x10000> bytes{};
    std::uint8_t key = 0xFF;
    std::uint8_t modifiers = 0;
    std::uint8_t random = 0;
    int randomReads = 0;
};
DemoBus bus;

std::uint32_t PLUGIN_CDECL readBus(std::uint32_t address)
{
    switch (address) {
    case KBD_KEY:
        return bus.key;
    case KBD_MODIFIERS:
        return bus.modifiers;
    case RNG_VALUE:
        ++bus.randomReads;
        return bus.random;
    default:
        return bus.bytes[address];
    }
}

void PLUGIN_CDECL writeBus(std::uint32_t address, std::uint32_t value)
{
    if (address < KEYBOARD_IO_FIRST || address > KEYBOARD_IO_LAST) {
        bus.bytes[address] = static_cast<std::uint8_t>(value);
    }
}

class DemoProgram : public testing::Test {
protected:
    void SetUp() override
    {
        bus = DemoBus{};
        std::ifstream file(DEMO_PROGRAM, std::ios::binary);
        ASSERT_TRUE(file) << DEMO_PROGRAM;
        const std::vector<char> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        ASSERT_EQ(image.size(), 0x10000 - DEMO_PROGRAM_ADDRESS);
        std::copy(image.begin(), image.end(), bus.bytes.begin() + DEMO_PROGRAM_ADDRESS);
        setMemoryCallbacks(readBus, writeBus);
        cpuRegisters = CpuRegisters{};
    }

    void reset(std::uint8_t random = 123)
    {
        bus.random = random;
        resetProcessor();
        settle();
    }

    // Runs long enough for any handler to finish and the main loop to spin.
    void settle()
    {
        for (int i = 0; i < 50000; ++i) {
            executeInstruction();
        }
    }

    void irq(std::uint8_t source)
    {
        bus.bytes[IRQ_SOURCE] = source;
        enterIrq();
        settle();
    }

    // A key as the device presents it: pressed (IRQ 1 with the key code),
    // then released (IRQ 2, key gone).
    void type(std::uint8_t keyCode)
    {
        bus.key = keyCode;
        irq(1);
        bus.key = 0xFF;
        irq(2);
    }

    void typeText(const std::string& text)
    {
        for (char c : text) {
            type(static_cast<std::uint8_t>(c));
        }
    }

    std::string row(int index) const
    {
        std::string text;
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            text += static_cast<char>(bus.bytes[SCREEN_ADDRESS + index * SCREEN_COLUMNS + column]);
        }
        return text;
    }

    static std::string padded(const std::string& text) { return text + std::string(SCREEN_COLUMNS - text.size(), ' '); }
};

TEST_F(DemoProgram, ResetPrintsTheBannerWithOneRandomReadAndEnablesInterrupts)
{
    reset(7);
    EXPECT_EQ(row(0), padded("6502 MACHINE READY - TYPE ON THE KEYS"));
    EXPECT_EQ(row(1), padded("RANDOM NUMBER: 007"));
    EXPECT_EQ(row(2), std::string(SCREEN_COLUMNS, '-'));
    EXPECT_EQ(row(3), padded("_"));
    EXPECT_EQ(row(24), padded("NMI 0000"));
    EXPECT_EQ(bus.randomReads, 1);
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
    type(0x00);  // Return
    typeText("CDE");
    type(0x1E);  // Backspace, the same code as the left arrow
    EXPECT_EQ(row(3), padded("AB"));
    EXPECT_EQ(row(4), padded("CD_"));
}

TEST_F(DemoProgram, BackspaceAtTheStartOfALineErasesTheEndOfThePreviousOne)
{
    reset();
    typeText(std::string(40, 'X'));  // fills row 3; the cursor wraps to row 4
    type(0x1E);
    EXPECT_EQ(row(3), std::string(39, 'X') + "_");
    EXPECT_EQ(row(4), padded(""));
    type(0x1E);
    EXPECT_EQ(row(3), std::string(38, 'X') + "_ ");
}

TEST_F(DemoProgram, BackspaceAtTheTopLeftDoesNothing)
{
    reset();
    type(0x1E);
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
        type(0x00);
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
    for (std::uint8_t code : {0x1C, 0x1D, 0x1F, 0x7D, 0x7F, 0x01}) {
        type(code);
    }
    EXPECT_EQ(row(3), padded("_"));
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
    irq(0xFF);
    EXPECT_EQ(row(23), padded("IRQ FROM THE PANEL NO 0001"));
    irq(0xFF);
    EXPECT_EQ(row(23), padded("IRQ FROM THE PANEL NO 0002"));
    EXPECT_EQ(row(3), padded("_")) << "no key was printed";
}

TEST_F(DemoProgram, AResetFromThePanelPrintsTheBannerAgainAndSaysSo)
{
    reset(1);
    typeText("OLD TEXT");
    bus.bytes[RESET_SOURCE] = 0xFF;
    bus.random = 99;
    resetProcessor();
    settle();
    EXPECT_EQ(row(0), padded("6502 MACHINE READY - TYPE ON THE KEYS"));
    EXPECT_EQ(row(1), padded("RANDOM NUMBER: 099"));
    EXPECT_EQ(row(3), padded("_"));
    EXPECT_EQ(row(23), padded("RESET FROM THE PANEL"));
    EXPECT_EQ(bus.bytes[RESET_SOURCE], 0) << "the program takes the source byte";
}

TEST_F(DemoProgram, ShiftAndControlAreShownWhileHeld)
{
    reset();
    bus.modifiers = 1;
    settle();
    EXPECT_EQ(row(24).substr(28), padded("SHIFT").substr(0, 12));
    bus.modifiers = 3;
    settle();
    EXPECT_EQ(row(24).substr(28), "SHIFT  CTRL ");
    bus.modifiers = 0;
    settle();
    EXPECT_EQ(row(24).substr(8), std::string(32, ' '));
}

}  // namespace
