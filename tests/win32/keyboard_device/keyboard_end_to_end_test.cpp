// The keyboard device with the real processor: an emulated program's IRQ
// handler finds what a key press and a release did, and the random values
// that the program reads on the execution thread differ between runs.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "keyboard_device.h"
#include "test_machine.h"
#include "win32/program_image_file.h"

namespace {

constexpr std::chrono::milliseconds WAIT(5000);
// The processor latches one request at a time, so each key event waits until
// the handler has had ample time to take the previous IRQ and return.
constexpr std::chrono::milliseconds KEY_SPACING(50);

// Addresses of the program programs/keyboard_tests/irq_log.s.
constexpr std::uint32_t IMAGE_ADDRESS = 0xF000;
constexpr std::uint32_t READY = 0x0300;
constexpr std::uint8_t READY_MARK = 0xA5;
constexpr std::uint32_t COUNT = 0x0301;
constexpr std::uint32_t SOURCES = 0x0310;
constexpr std::uint32_t KEYS = 0x0320;
constexpr std::uint32_t RANDOM = 0x0340;
constexpr std::uint32_t RANDOM_COUNT = 16;

// The processor and the device, running the logging program from its reset.
class ProgramRun {
public:
    ProgramRun() : machine_({"zorvel.dll", "pellimor.dll"}) {}

    // Loads the program and starts the processor; true once the program has
    // read its random values and enabled interrupts.
    bool start(std::string& error)
    {
        if (!machine_.loadErrors().empty()) {
            error = machine_.loadErrors()[0];
            return false;
        }
        std::vector<std::uint8_t> image;
        if (!readProgramImage(binaryPath("keyboard_irq_log.bin"), IMAGE_ADDRESS, image, error)) {
            return false;
        }
        machine_.memory().pokeBlock(IMAGE_ADDRESS, image);
        machine_.send(CPUM_START);
        if (!machine_.pumpUntil([&] { return peek(READY) == READY_MARK; }, WAIT)) {
            error = "the program never signalled that it runs";
            return false;
        }
        return true;
    }

    // Posts a key message and waits until the handler has logged `count` IRQs.
    bool keyEventLogged(UINT message, WPARAM key, LPARAM keyData, std::uint8_t count)
    {
        PostMessageW(machine_.window(), message, key, keyData);
        const bool logged = machine_.pumpUntil([&] { return peek(COUNT) >= count; }, WAIT);
        machine_.pump(KEY_SPACING);
        return logged;
    }

    std::uint8_t peek(std::uint32_t address) { return machine_.memory().peek(address); }

    std::vector<std::uint8_t> randomValues()
    {
        std::vector<std::uint8_t> values;
        for (std::uint32_t i = 0; i < RANDOM_COUNT; ++i) {
            values.push_back(peek(RANDOM + i));
        }
        return values;
    }

private:
    TestMachine machine_;
};

TEST(KeyboardWithProcessor, TheIrqHandlerSeesThePressOfAAndItsRelease)
{
    ProgramRun run;
    std::string error;
    ASSERT_TRUE(run.start(error)) << error;

    ASSERT_TRUE(run.keyEventLogged(WM_KEYDOWN, 'A', 0x001E0001, 1));
    EXPECT_EQ(run.peek(SOURCES), SOURCE_KEY_PRESSED);
    EXPECT_EQ(run.peek(KEYS), 0x41);

    ASSERT_TRUE(run.keyEventLogged(WM_KEYUP, 'A', 0xC01E0001, 2));
    EXPECT_EQ(run.peek(SOURCES + 1), SOURCE_KEY_RELEASED);
    EXPECT_EQ(run.peek(COUNT), 2) << "one IRQ for each key event";
}

TEST(KeyboardWithProcessor, RandomValuesTheProgramReadsDifferBetweenRunsStartedAtDifferentTicks)
{
    constexpr DWORD APART_MS = 20;
    std::string error;
    std::vector<std::uint8_t> first;
    const DWORD firstStart = GetTickCount();
    {
        ProgramRun run;
        ASSERT_TRUE(run.start(error)) << error;
        first = run.randomValues();
    }
    while (GetTickCount() - firstStart < APART_MS) {
        Sleep(5);
    }
    ProgramRun run;
    ASSERT_TRUE(run.start(error)) << error;
    const std::vector<std::uint8_t> second = run.randomValues();

    EXPECT_NE(first, second);
    for (std::uint32_t i = 0; i < RANDOM_COUNT; ++i) {
        EXPECT_NE(first[i], 255);
        EXPECT_NE(second[i], 255);
    }
}

}  // namespace
