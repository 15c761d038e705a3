// The translation table, against the machine's keyboard as its users know it:
// every one of the 256 virtual-key codes.
#include <gtest/gtest.h>

#include <map>

#include "key_table.h"

namespace {

// Written from the keyboard's description: characters where a key types one.
std::map<unsigned, std::uint8_t> expectedKeyCodes()
{
    std::map<unsigned, std::uint8_t> codes;
    for (unsigned digit = 0; digit < 10; ++digit) {
        codes[0x30 + digit] = static_cast<std::uint8_t>('0' + digit);  // main digit keys
        codes[0x60 + digit] = static_cast<std::uint8_t>('0' + digit);  // keypad digits
    }
    for (unsigned letter = 0; letter < 26; ++letter) {
        codes[0x41 + letter] = static_cast<std::uint8_t>('A' + letter);
    }
    const std::map<unsigned, char> typedCharacters = {
        {0x20, ' '}, {0x6A, '*'}, {0x6B, '+'}, {0x6D, '-'}, {0x6F, '/'},  {0xBA, ';'}, {0xBB, '='},
        {0xBC, ','}, {0xBD, '-'}, {0xBE, '.'}, {0xBF, '/'}, {0xDB, '['}, {0xDC, '\\'}, {0xDD, ']'},
        {0xDE, '\''},
    };
    for (const auto& [key, character] : typedCharacters) {
        codes[key] = static_cast<std::uint8_t>(character);
    }
    const std::map<unsigned, std::uint8_t> controlKeys = {
        {0x08, 0x1E},  // Backspace, as the left arrow
        {0x09, 0x7D},  // Tab
        {0x0D, 0x00},  // Return
        {0x14, 0x01},  // Caps Lock
        {0x17, 0x02}, {0x18, 0x03}, {0x19, 0x04}, {0x1A, 0x05},  // input-method keys
        {0x1B, 0x1B},  // Escape
        {0x26, 0x1C}, {0x28, 0x1D}, {0x25, 0x1E}, {0x27, 0x1F},  // up, down, left, right
        {0x2D, 0x7F},  // Insert
        {0x2E, 0x7E},  // Delete
        {0x90, 0x7C},  // Num Lock
    };
    codes.insert(controlKeys.begin(), controlKeys.end());
    for (unsigned key = 0xF8; key <= 0xFF; ++key) {
        codes[key] = 0x00;
    }
    return codes;
}

TEST(KeyTable, TranslatesEveryVirtualKeyAsTheKeyboardDescribes)
{
    const std::map<unsigned, std::uint8_t> expected = expectedKeyCodes();
    for (unsigned key = 0; key < 256; ++key) {
        const auto found = expected.find(key);
        const std::uint8_t code = found == expected.end() ? KEY_NONE : found->second;
        EXPECT_EQ(keyTable[key], code) << "virtual key 0x" << std::hex << key;
    }
}

static_assert(keyTable[0x41] == 'A', "the table is usable at compile time");

}  // namespace
