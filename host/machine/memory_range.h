// Numbers and stretches of memory as a person types them: on the command
// line, in the dialogs and in the debugger's fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A stretch of memory: `length` bytes from `first`, within 0x0000..0xFFFF.
struct MemoryRange {
    std::uint32_t first = 0;
    std::uint32_t length = 0;

    bool operator==(const MemoryRange&) const = default;
};

// Decimal, or hexadecimal with a 0x or $ prefix; nullopt when malformed or
// above `maximum`.
std::optional<std::uint32_t> parseNumber(std::string_view text, std::uint32_t maximum);

// A range from its first address and either its length or its last address
// (inclusive), each as parseNumber takes it; nullopt unless it holds at
// least one byte and ends at 0xFFFF at the latest.
enum class RangeEnd { Length, LastAddress };
std::optional<MemoryRange> memoryRangeOf(std::string_view first, std::string_view amount, RangeEnd end);

// "ADDRESS:LENGTH", as memoryRangeOf takes them.
std::optional<MemoryRange> parseMemoryRange(std::string_view text);
