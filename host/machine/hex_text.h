// Numbers in the debugger's texts: upper-case hexadecimal digits, without a
// locale or a format string, counts of bytes, and quoted text made printable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Appends the low `digits` hexadecimal digits of `value`.
inline void appendHex(std::string& text, std::uint32_t value, int digits)
{
    constexpr char DIGITS[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        text += DIGITS[(value >> shift) & 0xF];
    }
}

inline std::string hexText(std::uint32_t value, int digits)
{
    std::string text;
    appendHex(text, value, digits);
    return text;
}

// "$12", "$1234": the assembler's notation, used in every text the debugger
// shows. `digits` is the least number of digits; a larger value takes more.
inline std::string dollarHex(std::uint32_t value, int digits)
{
    while (digits < 8 && (value >> (digits * 4)) != 0) {
        ++digits;
    }
    std::string text = "$";
    appendHex(text, value, digits);
    return text;
}

// "1 byte", "3 bytes".
inline std::string byteCountText(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// `text` with each control character (below 0x20, and 0x7F) written as
// "\xNN": a message that quotes what a file or a person gave stays one line.
inline std::string printableText(std::string_view text)
{
    std::string printable;
    printable.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            printable += "\\x";
            appendHex(printable, byte, 2);
        } else {
            printable += c;
        }
    }
    return printable;
}

inline std::optional<std::uint8_t> hexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9') {
        return static_cast<std::uint8_t>(digit - '0');
    }
    if (digit >= 'A' && digit <= 'F') {
        return static_cast<std::uint8_t>(digit - 'A' + 10);
    }
    if (digit >= 'a' && digit <= 'f') {
        return static_cast<std::uint8_t>(digit - 'a' + 10);
    }
    return std::nullopt;
}

// Digits only, no prefix; nothing for an empty text, a non-digit or a value
// that needs more than 32 bits.
inline std::optional<std::uint32_t> parseHexDigits(std::string_view text)
{
    if (text.empty() || text.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char digit : text) {
        const std::optional<std::uint8_t> nibble = hexDigitValue(digit);
        if (!nibble) {
            return std::nullopt;
        }
        value = value << 4 | *nibble;
    }
    return value;
}
