// The --keys notation: text typed into the machine as timed presses and
// releases of Windows virtual keys.
//
//   letters, digits, space and , . - / ; = ' [ ] \   the key of that character
//   {Return} {Enter} {Backspace} {Left} {Right} {Up} {Down} {Escape} {Tab}
//   {Shift} ... {/Shift}   hold Shift around the keys between
//   {Ctrl} ... {/Ctrl}     hold Control around the keys between
//
// Letters are the same key in either case: the machine's keyboard delivers
// capitals whatever the Shift state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct KeyEvent {
    std::uint8_t virtualKey;
    bool pressed;  // false: released

    bool operator==(const KeyEvent&) const = default;
};

struct ParsedKeys {
    std::vector<KeyEvent> events;
    std::string error;  // empty when the text was understood
};

ParsedKeys parseKeyScript(std::string_view text);
