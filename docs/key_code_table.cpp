/*
 * Walks keyTable from virtual-key code 0 upward and writes one Markdown row for each named key or
 * run of keys it meets. KEY_NAMES supplies the names and the run boundaries, while the codes are
 * read from keyTable, so a changed mapping shows up without editing the names. Mapped keys that
 * have no name still get a row, and a closing row gives KEY_NONE for the rest.
 */
#include "key_code_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "key_table.h"

namespace {

// What a programmer calls the keys behind the Windows virtual-key codes.
struct KeyName {
    std::uint8_t firstVirtualKey;
    std::uint8_t lastVirtualKey;
    std::string_view name;
};

// Entries are found by their first code alone, so their order here does not matter, but runs must
// not overlap: one starting inside another would be jumped over. The last code must lie within
// keyTable, as codesOf indexes it unchecked.
constexpr KeyName KEY_NAMES[] = {
    {0x08, 0x08, "Backspace"},
    {0x09, 0x09, "Tab"},
    {0x0D, 0x0D, "Return"},
    {0x14, 0x14, "Caps Lock"},
    {0x17, 0x17, "IME Junja mode"},
    {0x18, 0x18, "IME final mode"},
    {0x19, 0x19, "IME Kanji / Hanja mode"},
    {0x1A, 0x1A, "IME off"},
    {0x1B, 0x1B, "Escape"},
    {0x20, 0x20, "Space bar"},
    {0x25, 0x25, "Left arrow"},
    {0x26, 0x26, "Up arrow"},
    {0x27, 0x27, "Right arrow"},
    {0x28, 0x28, "Down arrow"},
    {0x2D, 0x2D, "Insert"},
    {0x2E, 0x2E, "Delete"},
    {0x30, 0x39, "Digits 0 to 9"},
    {0x41, 0x5A, "Letters A to Z"},
    {0x60, 0x69, "Keypad 0 to 9"},
    {0x6A, 0x6A, "Keypad `*`"},
    {0x6B, 0x6B, "Keypad `+`"},
    {0x6D, 0x6D, "Keypad `-`"},
    {0x6F, 0x6F, "Keypad `/`"},
    {0x90, 0x90, "Num Lock"},
    {0xBA, 0xBA, "`;` key"},
    {0xBB, 0xBB, "`=` key"},
    {0xBC, 0xBC, "`,` key"},
    {0xBD, 0xBD, "`-` key"},
    {0xBE, 0xBE, "`.` key"},
    {0xBF, 0xBF, "`/` key"},
    {0xDB, 0xDB, "`[` key"},
    {0xDC, 0xDC, "`\\` key"},
    {0xDD, 0xDD, "`]` key"},
    {0xDE, 0xDE, "`'` key"},
    {0xF8, 0xFF, "Exsel, ErEOF, Play, Zoom, NoName, PA1, OEM Clear and code 0xFF"},
};

std::string hex(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string range(unsigned first, unsigned last)
{
    return first == last ? hex(first) : hex(first) + ".." + hex(last);
}

// The codes of a run of keys: one code, a run of codes, or each in turn.
std::string codesOf(unsigned firstVirtualKey, unsigned lastVirtualKey)
{
    bool same = true;
    bool consecutive = true;
    // A single key never enters this loop, so same stays true and its one code is returned. Codes
    // 0x10, 0x11, 0x12 would give "0x10..0x12", while 0x10, 0x12 would give "0x10, 0x12".
    for (unsigned key = firstVirtualKey + 1; key <= lastVirtualKey; ++key) {
        same = same && keyTable[key] == keyTable[firstVirtualKey];
        consecutive = consecutive && keyTable[key] == keyTable[key - 1] + 1;
    }
    if (same) {
        return hex(keyTable[firstVirtualKey]);
    }
    if (consecutive) {
        return range(keyTable[firstVirtualKey], keyTable[lastVirtualKey]);
    }
    std::string codes;
    for (unsigned key = firstVirtualKey; key <= lastVirtualKey; ++key) {
        codes += (codes.empty() ? "" : ", ") + hex(keyTable[key]);
    }
    return codes;
}

std::string row(std::string_view name, unsigned firstVirtualKey, unsigned lastVirtualKey)
{
    return "| " + std::string(name) + " | " + range(firstVirtualKey, lastVirtualKey) + " | " +
           codesOf(firstVirtualKey, lastVirtualKey) + " |\n";
}

}  // namespace

std::string keyCodeTableMarkdown()
{
    std::string table = "| Key | Virtual-key code | `KBD_KEY` reads |\n|---|---|---|\n";
    unsigned key = 0;
    while (key < keyTable.size()) {
        const auto named = std::find_if(std::begin(KEY_NAMES), std::end(KEY_NAMES),
                                        [key](const KeyName& name) { return name.firstVirtualKey == key; });
        if (named != std::end(KEY_NAMES)) {
            table += row(named->name, named->firstVirtualKey, named->lastVirtualKey);
            // The sum is wider than a byte, so the run ending at 0xFF moves key on to 256 instead
            // of wrapping to 0.
            key = named->lastVirtualKey + 1u;
            continue;
        }
        // Only unnamed keys are tested against KEY_NONE; a named entry gets its row whatever
        // keyTable holds.
        if (keyTable[key] != KEY_NONE) {
            table += row("(unnamed)", key, key);
        }
        ++key;
    }
    return table + "| any other key, and no key down | | " + hex(KEY_NONE) + " |\n";
}
