// The rules of a keyboard device, judged on what a checker's child saw it do:
// the key code each virtual key delivers at KBD_KEY, the CPUM_REQUEST_IRQ of
// a press and of a release with the IRQ_SOURCE byte in place, the modifiers
// at KBD_MODIFIERS, writes and unused registers, and the random register,
// whose rules can only be judged statistically.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checker/check_verdict.h"

constexpr std::uint32_t KEYBOARD_KEY_REGISTER = 0xD015;        // KBD_KEY
constexpr std::uint32_t KEYBOARD_MODIFIER_REGISTER = 0xD016;   // KBD_MODIFIERS
constexpr std::uint32_t KEYBOARD_RANDOM_REGISTER = 0xD017;     // RNG_VALUE
constexpr std::uint32_t KEYBOARD_RANGE_FIRST = 0xD015;
constexpr std::uint32_t KEYBOARD_RANGE_LAST = 0xD01E;

CheckVerdict checkKeyboardRegistration(std::span<const std::uint32_t> subscriptions, std::uint32_t ioFirst,
                                       std::uint32_t ioLast);

// What KBD_KEY reads while `virtualKey` is the key down: KEY_NONE for no key
// (0) and for a key the table does not map.
std::uint8_t expectedKeyCode(std::uint8_t virtualKey);
bool isModifierKey(std::uint8_t virtualKey);

// A message that reached hostWindow while the device handled a key message,
// with what IRQ_SOURCE held and KBD_KEY read when it arrived.
struct DeviceSend {
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::uint32_t lParam = 0;
    std::uint8_t sourceThen = 0;
    std::uint8_t keyThen = 0;
};

// One WM_KEYDOWN or WM_KEYUP and what followed it.
struct KeyEventSeen {
    std::vector<DeviceSend> sent;
    std::uint32_t writes = 0;
    std::uint8_t keyAfter = 0;
    std::uint8_t modifiersAfter = 0;
};

// A press and a release of one key, nothing else down but maybe Shift.
struct KeyStroke {
    std::uint8_t virtualKey = 0;
    KeyEventSeen press;
    KeyEventSeen release;
};

CheckVerdict checkKeyTable(std::span<const KeyStroke> strokes);
// The same keys in the same order, stroked again with Shift held.
CheckVerdict checkShiftedKeys(std::span<const KeyStroke> plain, std::span<const KeyStroke> shifted);
CheckVerdict checkKeyPresses(std::span<const KeyStroke> strokes);
CheckVerdict checkKeyReleases(std::span<const KeyStroke> strokes);

// One step of a scripted sequence of key messages and what it must do.
struct KeyStep {
    bool press;
    std::uint8_t virtualKey;
    bool autoRepeat;              // a WM_KEYDOWN with the previous-state bit, as Windows repeats a held key
    std::uint8_t irqSource;       // the IRQ_SOURCE of the one CPUM_REQUEST_IRQ it raises; 0 for none
                                  // (a sequence judges whether it raises one; the byte is the press's and release's)
    std::int16_t keyAfter;        // KBD_KEY afterwards; -1 where it is not looked at
    std::int16_t modifiersAfter;  // KBD_MODIFIERS afterwards; -1 where it is not looked at
};

struct KeyScript {
    std::string_view check;
    std::span<const KeyStep> steps;
};

// The sequences of the checks keyboard-repeat, keyboard-one-key and keyboard-modifiers.
std::span<const KeyScript> keyScripts();
// The lParam of a key message as Windows makes it: repeat count 1, the
// previous-state bit for an auto-repeat or a release, the transition bit
// for a release.
std::uint32_t keyMessageBits(const KeyStep& step);
CheckVerdict checkKeyScript(const KeyScript& script, std::span<const KeyEventSeen> seen);

// One IOFunc call the checker made while A and Shift were held.
struct RegisterProbe {
    std::uint32_t address = 0;
    bool write = false;
    std::uint8_t dataBefore = 0;
    std::uint8_t dataAfter = 0;
    std::uint8_t keyAfter = 0;
    std::uint8_t modifiersAfter = 0;
};
// `held`: the registers as A and Shift held left them, before the probes.
CheckVerdict checkRegisters(const KeyEventSeen& held, std::span<const RegisterProbe> probes);

// The random register's statistics. A good generator fails each test once
// in this many runs.
constexpr double RANDOM_FALSE_ALARM_ODDS = 1e6;
constexpr std::uint32_t RANDOM_SAMPLES = 100'000;
constexpr std::uint32_t RANDOM_SEQUENCE = 32;

struct ChiSquare {
    double statistic = 0;
    std::uint32_t degreesOfFreedom = 0;
    double limit = 0;  // exceeded by a uniform draw with odds 1 in RANDOM_FALSE_ALARM_ODDS
    std::uint32_t samples = 0;
};
// Over the 255 values 0..254; values outside are left out.
ChiSquare valueUniformity(std::span<const std::uint8_t> values);
// The differences of successive values modulo 255: uniform when each read draws anew.
ChiSquare successionUniformity(std::span<const std::uint8_t> values);

CheckVerdict checkRandomRange(std::span<const std::uint8_t> values);
CheckVerdict checkRandomDraws(std::span<const std::uint8_t> values);
// The first RANDOM_SEQUENCE reads of two threads the checker started one after the other.
CheckVerdict checkRandomThreads(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
                                std::uint32_t concurrentReads);
// RANDOM_SEQUENCE reads after InitDll, and as many after a second InitDll some time later.
CheckVerdict checkRandomSeed(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
                             std::uint32_t millisecondsApart);
