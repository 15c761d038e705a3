// Translation of Windows virtual-key codes into the key codes of the emulated
// machine. Platform-free: the virtual-key codes are plain numbers here.
#pragma once

#include <array>
#include <cstdint>

// What KBD_KEY reads for a key the device does not know, and with no key down.
constexpr std::uint8_t KEY_NONE = 0xFF;

// Codes that programs test for by name.
constexpr std::uint8_t KEY_RETURN = 0x00;     // a real code, not the absence of a key
constexpr std::uint8_t KEY_BACKSPACE = 0x1E;  // also the left arrow's

// The two modifier keys; they never reach the table.
constexpr std::uint8_t VIRTUAL_KEY_SHIFT = 0x10;
constexpr std::uint8_t VIRTUAL_KEY_CONTROL = 0x11;

namespace key_table_rows {

struct SingleKey {
    std::uint8_t virtualKey;
    std::uint8_t code;
};

// A run of consecutive virtual keys delivering consecutive codes.
struct KeyRun {
    std::uint8_t firstVirtualKey;
    std::uint8_t lastVirtualKey;
    std::uint8_t firstCode;
};

constexpr SingleKey SINGLE_KEYS[] = {
    {0x08, KEY_BACKSPACE},  // VK_BACK
    {0x09, 0x7D},  // VK_TAB
    {0x0D, KEY_RETURN},  // VK_RETURN
    {0x14, 0x01},  // VK_CAPITAL
    {0x17, 0x02},  // VK_JUNJA
    {0x18, 0x03},  // VK_FINAL
    {0x19, 0x04},  // VK_KANJI / VK_HANJA
    {0x1A, 0x05},  // VK_IME_OFF
    {0x1B, 0x1B},  // VK_ESCAPE
    {0x20, 0x20},  // VK_SPACE
    {0x25, KEY_BACKSPACE},  // VK_LEFT: erases like Backspace
    {0x26, 0x1C},  // VK_UP
    {0x27, 0x1F},  // VK_RIGHT
    {0x28, 0x1D},  // VK_DOWN
    {0x2D, 0x7F},  // VK_INSERT
    {0x2E, 0x7E},  // VK_DELETE
    {0x6A, 0x2A},  // VK_MULTIPLY
    {0x6B, 0x2B},  // VK_ADD
    {0x6D, 0x2D},  // VK_SUBTRACT
    {0x6F, 0x2F},  // VK_DIVIDE
    {0x90, 0x7C},  // VK_NUMLOCK
    {0xBA, 0x3B},  // VK_OEM_1
    {0xBB, 0x3D},  // VK_OEM_PLUS
    {0xBC, 0x2C},  // VK_OEM_COMMA
    {0xBD, 0x2D},  // VK_OEM_MINUS
    {0xBE, 0x2E},  // VK_OEM_PERIOD
    {0xBF, 0x2F},  // VK_OEM_2
    {0xDB, 0x5B},  // VK_OEM_4
    {0xDC, 0x5C},  // VK_OEM_5
    {0xDD, 0x5D},  // VK_OEM_6
    {0xDE, 0x27},  // VK_OEM_7
    // VK_EXSEL, VK_EREOF, VK_PLAY, VK_ZOOM, VK_NONAME, VK_PA1, VK_OEM_CLEAR, 0xFF
    {0xF8, 0x00}, {0xF9, 0x00}, {0xFA, 0x00}, {0xFB, 0x00},
    {0xFC, 0x00}, {0xFD, 0x00}, {0xFE, 0x00}, {0xFF, 0x00},
};

constexpr KeyRun KEY_RUNS[] = {
    {0x30, 0x39, 0x30},  // digit keys: their ASCII digit
    {0x41, 0x5A, 0x41},  // letter keys: the capital letter whatever the Shift state
    {0x60, 0x69, 0x30},  // VK_NUMPAD0..9: the same digits as the main keys
};

constexpr std::array<std::uint8_t, 256> build()
{
    std::array<std::uint8_t, 256> table{};
    table.fill(KEY_NONE);
    for (const SingleKey& key : SINGLE_KEYS) {
        table[key.virtualKey] = key.code;
    }
    for (const KeyRun& run : KEY_RUNS) {
        for (unsigned key = run.firstVirtualKey; key <= run.lastVirtualKey; ++key) {
            table[key] = static_cast<std::uint8_t>(run.firstCode + (key - run.firstVirtualKey));
        }
    }
    return table;
}

}  // namespace key_table_rows

// Indexed by the virtual-key code; KEY_NONE for every key not listed above,
// the function keys, Home, End, Page Up/Down and the keypad's decimal and
// separator keys among them.
inline constexpr std::array<std::uint8_t, 256> keyTable = key_table_rows::build();
