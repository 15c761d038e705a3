/*
 * Turns typed text into checked numbers and ranges: parseMemoryRange splits at the colon,
 * memoryRangeOf combines two parseNumber results, and a malformed part at any stage ends as
 * nullopt.
 */
#include "machine/memory_range.h"

#include <charconv>

std::optional<std::uint32_t> parseNumber(std::string_view text, std::uint32_t maximum)
{
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    } else if (text.starts_with("$")) {
        text.remove_prefix(1);
        base = 16;
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Refuses overflow of 64 bits, leftover characters as in "12x", and values above the limit; a
    // sign fails too, because from_chars accepts none for hexadecimal or unsigned input of this
    // kind.
    if (error != std::errc{} || end != text.data() + text.size() || value > maximum) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<MemoryRange> memoryRangeOf(std::string_view first, std::string_view amount, RangeEnd end)
{
    const auto start = parseNumber(first, 0xFFFF);
    const auto value = parseNumber(amount, end == RangeEnd::Length ? 0x10000 : 0xFFFF);
    if (!start || !value) {
        return std::nullopt;
    }
    if (end == RangeEnd::LastAddress) {
        // Both ends count: 0x0400 to 0x07E7 is 0x3E8 bytes, and equal addresses give one byte.
        return *value >= *start ? std::optional<MemoryRange>(MemoryRange{*start, *value - *start + 1}) : std::nullopt;
    }
    // From 0xFF00 at most 0x100 bytes remain.
    if (*value == 0 || *value > 0x10000 - *start) {
        return std::nullopt;
    }
    return MemoryRange{*start, *value};
}

std::optional<MemoryRange> parseMemoryRange(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    return memoryRangeOf(text.substr(0, colon), text.substr(colon + 1), RangeEnd::Length);
}
