/*
 * Formats rows of a memory dump and reads typed hexadecimal bytes back. parseByteList splits its
 * text and passes each token to parseHexByte, which the pattern parser of the memory tools uses
 * too.
 */
#include "debugger/memory_view.h"

#include <optional>

#include "machine/hex_text.h"

std::string formatMemoryRow(const ByteReader& memory, std::uint16_t address, std::uint32_t count)
{
    std::string hex;
    std::string characters;
    // A count above MEMORY_ROW_BYTES is cut to one full row.
    for (std::uint32_t offset = 0; offset < count && offset < MEMORY_ROW_BYTES; ++offset) {
        const std::optional<std::uint8_t> value = memory(static_cast<std::uint16_t>(address + offset));
        hex += ' ';
        if (!value) {
            hex += "--";
            characters += ' ';
            continue;
        }
        appendHex(hex, *value, 2);
        characters += *value >= 0x20 && *value < 0x7F ? static_cast<char>(*value) : '.';
    }
    return hexText(address, 4) + " " + hex + "  " + characters;
}

// The length is tested before the digits are parsed, so the value fits in a byte and the cast
// loses nothing. Leading zeros count as digits: "$0A" passes, "00A" does not.
std::optional<std::uint8_t> parseHexByte(std::string_view token)
{
    const std::string_view digits = token.starts_with('$') ? token.substr(1) : token;
    const std::optional<std::uint32_t> value = digits.size() <= 2 ? parseHexDigits(digits) : std::nullopt;
    return value ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*value)) : std::nullopt;
}

// One bad token refuses the whole list, and the bytes read before it are not returned.
ParsedBytes parseByteList(std::string_view text)
{
    ParsedBytes parsed;
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    while (!text.empty()) {
        if (separator(text.front())) {
            text.remove_prefix(1);
            continue;
        }
        // The first character is no separator here, so the token has at least one character and
        // the loop moves on.
        std::size_t length = 0;
        while (length < text.size() && !separator(text[length])) {
            ++length;
        }
        std::string_view token = text.substr(0, length);
        text.remove_prefix(length);
        const std::optional<std::uint8_t> value = parseHexByte(token);
        if (!value) {
            return {{}, "'" + std::string(token) + "' is not a byte: give one or two hexadecimal digits"};
        }
        parsed.bytes.push_back(*value);
    }
    if (parsed.bytes.empty()) {
        parsed.error = "no bytes given";
    }
    return parsed;
}
