// The keyboard and random-number device without its Windows edge: the key
// state machine that turns key messages into IRQ requests, and the three
// registers of its I/O range. The Windows layer hands it the messages and
// an outlet to the host.
#pragma once

#include <atomic>
#include <cstdint>

#include "key_table.h"
#include "plugin_interface.h"
#include "shared_random_generator.h"

constexpr std::uint32_t KBD_KEY = 0xD015;
constexpr std::uint32_t KBD_MODIFIERS = 0xD016;
constexpr std::uint32_t RNG_VALUE = 0xD017;
constexpr std::uint32_t KEYBOARD_IO_FIRST = 0xD015;
constexpr std::uint32_t KEYBOARD_IO_LAST = 0xD01E;

// Bits of modifierBits, as KBD_MODIFIERS reads them.
constexpr std::uint8_t MODIFIER_SHIFT = 0x01;
constexpr std::uint8_t MODIFIER_CONTROL = 0x02;

// What the device does to the outside world: store a byte of emulated memory
// and send a private message (wParam = lParam = 0) to the host window.
class DeviceSink {
public:
    virtual void writeMemory(std::uint32_t address, std::uint8_t value) = 0;
    virtual void sendToHost(std::uint32_t message) = 0;

protected:
    ~DeviceSink() = default;
};

class KeyboardDevice {
public:
    // InitDll's part: no key down, the generator seeded. The modifiers keep
    // whatever they held since the library was loaded.
    void initialize(std::uint32_t seed);

    // WM_KEYDOWN and WM_KEYUP with their wParam; any other message is ignored.
    // The message's lParam (repeat count, scan code) plays no part.
    void handleMessage(std::uint32_t message, std::uint32_t wParam, DeviceSink& sink);
    void pressKey(std::uint32_t virtualKey, DeviceSink& sink);
    void releaseKey(std::uint32_t virtualKey, DeviceSink& sink);

    // IOFunc: a read of KBD_KEY, KBD_MODIFIERS or RNG_VALUE stores the
    // register's value at data; any other read and every write leave data
    // and the device as they were.
    void accessRegister(std::uint32_t address, std::uint8_t* data, std::uint32_t isWrite);

    std::uint8_t keyRegister() const;
    std::uint8_t modifierRegister() const { return modifierBits.load(); }
    std::uint8_t drawRandomValue() { return static_cast<std::uint8_t>(generator.next() % 255); }

private:
    void requestIrq(std::uint8_t source, DeviceSink& sink);

    // Written by the window thread, read by whichever thread performs the
    // emulated access: each a single atomic byte.
    std::atomic<std::uint8_t> currentKey{0};
    std::atomic<std::uint8_t> modifierBits{0};
    SharedRandomGenerator generator;
    static_assert(std::atomic<std::uint8_t>::is_always_lock_free);
};
