// Fill, search and compare over plain memory. Every tool reads through a
// ByteReader, which yields nothing for an address a device claims, so no
// device is ever read; writes are all or nothing, and refused whole when one
// address of them belongs to a device. Lists are bounded: a tool gives the
// first matches or differences and counts all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/memory_range.h"
#include "machine/memory_reader.h"

// Writes one byte of plain memory, or says in `error` why it cannot (the
// debugger model's poke).
using ByteWriter = std::function<bool(std::uint16_t address, std::uint8_t value, std::string& error)>;

// What the search and fill tools take: bytes, and for a search positions
// that match any byte.
struct BytePattern {
    std::vector<std::optional<std::uint8_t>> cells;  // nothing: any byte

    bool hasWildcards() const;
    // "A9 ?? 8D".
    std::string text() const;
};

struct ParsedPattern {
    BytePattern pattern;
    std::string error;  // empty on success

    bool ok() const { return error.empty(); }
};

// Items separated by blanks or commas: bytes as parseHexByte takes them, "?"
// or "??" for any byte, and text in double quotes for its ASCII bytes (\" and
// \\ inside it): A9 ?? 8D   "HELLO" 00.
ParsedPattern parseBytePattern(std::string_view text);

// The most matches or differences a tool lists unless told otherwise.
constexpr std::size_t MEMORY_TOOL_LIST_LIMIT = 256;

struct WriteResult {
    std::string error;  // empty when every byte was written

    bool ok() const { return error.empty(); }
};

// `bytes` from `address` on, all or nothing: refused when they run past
// $FFFF or one address belongs to a device (named in the error).
WriteResult writeBytes(const ByteReader& reader, const ByteWriter& writer, std::uint16_t address,
                       std::span<const std::uint8_t> bytes);

// The pattern over and over across the range, its last repeat cut short
// where the range ends; a pattern with wildcards is refused.
WriteResult fillMemory(const ByteReader& reader, const ByteWriter& writer, MemoryRange range,
                       const BytePattern& pattern);
// "Filled $0400..$07FF (1024 bytes) with 20".
std::string fillSummary(MemoryRange range, const BytePattern& pattern);

struct SearchResult {
    std::vector<std::uint16_t> matches;  // where the first matches begin, in address order
    std::uint32_t total = 0;             // every match in the range, listed or not
    std::uint32_t deviceBytes = 0;       // addresses of the range a device claims: not searched
    std::size_t limit = 0;
    std::string error;

    bool ok() const { return error.empty(); }
    // "3 matches for A9 ?? 8D in $F000..$FFFF", with how many are listed
    // when not all, and the device addresses left out.
    std::string summary(MemoryRange range, const BytePattern& pattern) const;
};

// Every place in the range where the whole pattern lies, overlapping ones
// too. A match covers no device address, not even at a wildcard.
SearchResult searchMemory(const ByteReader& reader, MemoryRange range, const BytePattern& pattern,
                          std::size_t limit = MEMORY_TOOL_LIST_LIMIT);

struct ByteDifference {
    std::uint16_t address = 0;  // in the first range
    std::uint16_t otherAddress = 0;
    std::uint8_t value = 0;
    std::uint8_t otherValue = 0;

    bool operator==(const ByteDifference&) const = default;
    // "$0403: 41  $0803: 42".
    std::string text() const;
};

struct CompareResult {
    std::vector<ByteDifference> differences;  // the first ones, in address order
    std::uint32_t total = 0;                  // every byte that differs, listed or not
    std::uint32_t deviceBytes = 0;            // offsets where either side is a device's: not compared
    std::size_t limit = 0;
    std::string error;

    bool ok() const { return error.empty(); }
    // "$0400..$04FF and $0800..$08FF: 3 differences", with how many are
    // listed when not all, and the offsets left out.
    std::string summary(MemoryRange range, std::uint16_t other) const;
};

// The range against as many bytes from `other` on.
CompareResult compareMemory(const ByteReader& reader, MemoryRange range, std::uint16_t other,
                            std::size_t limit = MEMORY_TOOL_LIST_LIMIT);
