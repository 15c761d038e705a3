// A 6502 program of ours run on the processor core over flat memory with a
// fake keyboard device: the fixture of the program tests, which look at what
// a program prints for keys, interrupts and resets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu_core.h"
#include "keyboard_device.h"
#include "machine/machine_map.h"

// Flat memory with the three registers of the keyboard device. The core's
// callbacks are plain functions, so the bus is the one instance they reach.
struct ProgramBus {
    std::array<std::uint8_t, 0x10000> bytes{};
    std::uint8_t key = KEY_NONE;
    std::uint8_t modifiers = 0;
    std::uint8_t random = 0;
    int randomReads = 0;
};
inline ProgramBus programBus;

inline std::uint32_t PLUGIN_CDECL readProgramBus(std::uint32_t address)
{
    switch (address) {
    case KBD_KEY:
        return programBus.key;
    case KBD_MODIFIERS:
        return programBus.modifiers;
    case RNG_VALUE:
        ++programBus.randomReads;
        return programBus.random;
    default:
        return programBus.bytes[address];
    }
}

inline void PLUGIN_CDECL writeProgramBus(std::uint32_t address, std::uint32_t value)
{
    if (address < KEYBOARD_IO_FIRST || address > KEYBOARD_IO_LAST) {
        programBus.bytes[address] = static_cast<std::uint8_t>(value);
    }
}

class ProgramMachine : public testing::Test {
protected:
    // Loads an image that ends at the top of memory, vectors included.
    void loadImage(const char* path)
    {
        programBus = ProgramBus{};
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file) << path;
        const std::vector<char> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        ASSERT_GT(image.size(), 6u) << path << " holds no vectors";
        ASSERT_LE(image.size(), programBus.bytes.size()) << path;
        imageSize = image.size();
        std::copy(image.begin(), image.end(), programBus.bytes.end() - image.size());
        setMemoryCallbacks(readProgramBus, writeProgramBus);
        cpuRegisters = CpuRegisters{};
    }

    void reset(std::uint8_t random = 123)
    {
        programBus.random = random;
        resetProcessor();
        settle();
    }

    // Runs long enough for any handler to finish and the main loop to spin.
    static void settle()
    {
        for (int i = 0; i < 50000; ++i) {
            executeInstruction();
        }
    }

    static void irq(std::uint8_t source)
    {
        programBus.bytes[IRQ_SOURCE] = source;
        enterIrq();
        settle();
    }

    // A key as the device presents it: pressed (the key code, then the IRQ),
    // then released. The processor may take the release's IRQ before the
    // device forgets the key, so the key code still reads during it.
    static void type(std::uint8_t keyCode)
    {
        programBus.key = keyCode;
        irq(SOURCE_KEY_PRESSED);
        irq(SOURCE_KEY_RELEASED);
        programBus.key = KEY_NONE;
    }

    // Letters, digits and space, whose key codes are their characters.
    static void typeText(const std::string& text)
    {
        for (char c : text) {
            type(static_cast<std::uint8_t>(c));
        }
    }

    static std::string row(int index)
    {
        std::string text;
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            text += static_cast<char>(programBus.bytes[SCREEN_ADDRESS + index * SCREEN_COLUMNS + column]);
        }
        return text;
    }

    static std::string padded(const std::string& text) { return text + std::string(SCREEN_COLUMNS - text.size(), ' '); }

    std::size_t imageSize = 0;
};
