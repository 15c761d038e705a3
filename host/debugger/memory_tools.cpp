/*
 * Turns typed text into byte patterns, then fills, searches or compares ranges of a 16-bit address
 * space through reader and writer callbacks. A tool checks its range and pattern first and puts a
 * refusal in the result's error text, so a caller tests ok() before using the rest. Fill expands
 * its pattern into plain bytes and hands them to writeBytes, which probes the target addresses
 * before the first write. Search works on a copy of the range, while compare reads both sides as
 * it goes. The summaries are built afterwards from the same range and the finished result.
 */
#include "debugger/memory_tools.h"

#include <algorithm>

#include "debugger/memory_view.h"
#include "machine/hex_text.h"

namespace {

// Longer patterns would make a search over all of memory take seconds.
constexpr std::size_t SEARCH_PATTERN_MOST = 256;

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',';
}

// The last address is inclusive: $0400 with length 0x400 gives $07FF. The length must be at least
// 1, or the subtraction steps back before the range, so the summaries are meant for ranges that
// rangeError accepts.
std::uint32_t rangeLast(MemoryRange range)
{
    return range.first + range.length - 1;
}

std::string rangeText(MemoryRange range)
{
    return dollarHex(range.first, 4) + ".." + dollarHex(rangeLast(range), 4);
}

// Ranges come from memoryRangeOf, but a tool still refuses one that would
// wrap or hold nothing.
std::string rangeError(MemoryRange range)
{
    if (range.length == 0) {
        return "the range holds no byte";
    }
    // The test on `first` comes first so that the subtraction cannot wrap. A range may end exactly
    // at $FFFF: from $FF00 on, a length of 0x100 passes and 0x101 does not.
    if (range.first > 0xFFFF || range.length > 0x10000 - range.first) {
        return "the range runs past $FFFF";
    }
    return "";
}

// Only a count of 1 takes the singular, so 0 would read as a plural; the summaries word a total of
// zero themselves.
std::string countText(std::uint32_t count, std::string_view one, std::string_view many)
{
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// ", the first 256 listed" when the list is cut short.
std::string listedText(std::size_t listed, std::uint32_t total)
{
    return listed < total ? ", the first " + std::to_string(listed) + " listed" : "";
}

// The text in quotes that starts at `open`, its bytes appended; where it
// ends, or nothing with `error` said.
std::optional<std::size_t> appendQuotedText(std::string_view text, std::size_t open, BytePattern& pattern,
                                            std::string& error)
{
    // Bytes go into the pattern as they are read, so a failure leaves the earlier ones there;
    // parseBytePattern then returns an empty pattern in its place.
    for (std::size_t pos = open + 1; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            return pos + 1;
        }
        if (c == '\\') {
            // The length test guards the look at the next character. A backslash at the very end
            // is therefore reported as a bad escape, not as a missing closing quote.
            if (pos + 1 >= text.size() || (text[pos + 1] != '"' && text[pos + 1] != '\\')) {
                error = "in quotes, \\ is followed by \" or \\ only";
                return std::nullopt;
            }
            // Stepping onto the escaped character here keeps an escaped quote from being taken as
            // the closing one on the next pass.
            c = text[++pos];
        }
        // Where char is signed, a byte from 0x80 up is negative and would pass the comparison
        // without the cast.
        if (static_cast<unsigned char>(c) >= 0x80) {
            error = "text in quotes is ASCII only";
            return std::nullopt;
        }
        pattern.cells.emplace_back(static_cast<std::uint8_t>(c));
    }
    error = "the text in quotes has no closing quote";
    return std::nullopt;
}

// The caller must ensure that start plus the pattern's length stays within `memory`, as no bound
// is tested here. A missing value fails before the cell is looked at, which is why even a wildcard
// cannot cover a device address.
bool matchesAt(const std::vector<std::optional<std::uint8_t>>& memory, std::size_t start, const BytePattern& pattern)
{
    for (std::size_t index = 0; index < pattern.cells.size(); ++index) {
        const std::optional<std::uint8_t>& value = memory[start + index];
        const std::optional<std::uint8_t>& cell = pattern.cells[index];
        if (!value || (cell && *cell != *value)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// An empty pattern has no wildcards either, so fillMemory tests for emptiness separately.
bool BytePattern::hasWildcards() const
{
    return std::any_of(cells.begin(), cells.end(), [](const auto& cell) { return !cell.has_value(); });
}

std::string BytePattern::text() const
{
    std::string result;
    for (const std::optional<std::uint8_t>& cell : cells) {
        if (!result.empty()) {
            result += ' ';
        }
        result += cell ? hexText(*cell, 2) : "??";
    }
    return result;
}

// Quoted text and bare tokens are taken in turn and appended to one pattern. The first bad item
// ends the parse and drops what was gathered so far. Empty quotes add no cell, so on their own
// they end as "no bytes given".
ParsedPattern parseBytePattern(std::string_view text)
{
    ParsedPattern parsed;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (isSeparator(text[pos])) {
            ++pos;
            continue;
        }
        if (text[pos] == '"') {
            const std::optional<std::size_t> end = appendQuotedText(text, pos, parsed.pattern, parsed.error);
            if (!end) {
                return {{}, parsed.error};
            }
            pos = *end;
            continue;
        }
        const std::size_t start = pos;
        // A quote ends a token just as a separator does, so A9"HI" gives A9 48 49 without a blank
        // between.
        while (pos < text.size() && !isSeparator(text[pos]) && text[pos] != '"') {
            ++pos;
        }
        const std::string_view token = text.substr(start, pos - start);
        if (token == "?" || token == "??") {
            // Adding a cell without a value stores an empty optional, the mark for any byte.
            parsed.pattern.cells.emplace_back();
        } else if (const std::optional<std::uint8_t> value = parseHexByte(token)) {
            parsed.pattern.cells.emplace_back(*value);
        } else {
            return {{}, "'" + std::string(token) + "' is not a byte: give one or two hexadecimal digits, ?? or text in quotes"};
        }
    }
    if (parsed.pattern.cells.empty()) {
        parsed.error = "no bytes given";
    }
    return parsed;
}

WriteResult writeBytes(const ByteReader& reader, const ByteWriter& writer, std::uint16_t address,
                       std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) {
        return {"no bytes given"};
    }
    // The sum is the address just past the last byte, so 0x10000 itself is allowed: one byte at
    // $FFFF fits, two do not.
    if (address + bytes.size() > 0x10000) {
        return {byteCountText(bytes.size()) + " at " + dollarHex(address, 4) + " run past $FFFF: nothing written"};
    }
    // This pass only probes. It has to finish before the first write, or a device address late in
    // the span would be found with earlier bytes already changed.
    for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
        const auto target = static_cast<std::uint16_t>(address + offset);
        if (!reader(target)) {
            return {dollarHex(target, 4) + " belongs to a device: nothing written"};
        }
    }
    for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
        std::string error;
        if (!writer(static_cast<std::uint16_t>(address + offset), bytes[offset], error)) {
            // The offset equals the number of bytes the writer has accepted so far; those stay
            // written.
            return {"wrote " + std::to_string(offset) + " of " + byteCountText(bytes.size()) + ": " + error};
        }
    }
    return {};
}

// The checks run in an order the expansion relies on: the range check bounds the buffer to 64 KB,
// the empty check keeps the modulo from dividing by zero, and the wildcard check means each cell
// holds a value to dereference.
WriteResult fillMemory(const ByteReader& reader, const ByteWriter& writer, MemoryRange range,
                       const BytePattern& pattern)
{
    if (const std::string error = rangeError(range); !error.empty()) {
        return {error};
    }
    if (pattern.cells.empty()) {
        return {"no bytes given"};
    }
    if (pattern.hasWildcards()) {
        return {"a fill takes bytes, not ??"};
    }
    std::vector<std::uint8_t> bytes(range.length);
    for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
        // The offset modulo the pattern length repeats the pattern: A9 00 8D over 8 bytes gives A9
        // 00 8D A9 00 8D A9 00.
        bytes[offset] = *pattern.cells[offset % pattern.cells.size()];
    }
    return writeBytes(reader, writer, static_cast<std::uint16_t>(range.first), bytes);
}

std::string fillSummary(MemoryRange range, const BytePattern& pattern)
{
    return "Filled " + rangeText(range) + " (" + byteCountText(range.length) + ") with " + pattern.text();
}

// The first refusal is kept, since each later check runs only while the error is still empty. On a
// refusal nothing is read and the counts stay zero.
SearchResult searchMemory(const ByteReader& reader, MemoryRange range, const BytePattern& pattern, std::size_t limit)
{
    SearchResult result;
    result.limit = limit;
    result.error = rangeError(range);
    if (result.error.empty() && pattern.cells.empty()) {
        result.error = "no bytes given";
    }
    if (result.error.empty() && pattern.cells.size() > SEARCH_PATTERN_MOST) {
        result.error = "a search takes at most " + byteCountText(SEARCH_PATTERN_MOST);
    }
    if (!result.error.empty()) {
        return result;
    }
    // Each address read once; a device's reads as nothing and breaks every
    // match across it.
    std::vector<std::optional<std::uint8_t>> memory(range.length);
    for (std::uint32_t offset = 0; offset < range.length; ++offset) {
        memory[offset] = reader(static_cast<std::uint16_t>(range.first + offset));
        result.deviceBytes += memory[offset] ? 0 : 1;
    }
    // Adding on the left avoids an unsigned subtraction that would wrap when the pattern is longer
    // than the range; such a search just finds nothing. The start moves by one each time, so AA AA
    // is found twice in AA AA AA.
    for (std::size_t start = 0; start + pattern.cells.size() <= memory.size(); ++start) {
        if (!matchesAt(memory, start, pattern)) {
            continue;
        }
        ++result.total;
        // Only the list stops at the limit, not the loop, so `total` stays exact; a limit of 0
        // merely counts.
        if (result.matches.size() < limit) {
            result.matches.push_back(static_cast<std::uint16_t>(range.first + start));
        }
    }
    return result;
}

// With 300 matches and a limit of 256 this reads "300 matches for ...", then ", the first 256
// listed".
std::string SearchResult::summary(MemoryRange range, const BytePattern& pattern) const
{
    std::string text = (total == 0 ? std::string("No match") : countText(total, "match", "matches")) + " for " +
                       pattern.text() + " in " + rangeText(range) + listedText(matches.size(), total);
    if (deviceBytes > 0) {
        text += "; " + countText(deviceBytes, "device address", "device addresses") + " not searched";
    }
    return text;
}

std::string ByteDifference::text() const
{
    return dollarHex(address, 4) + ": " + hexText(value, 2) + "  " + dollarHex(otherAddress, 4) + ": " +
           hexText(otherValue, 2);
}

CompareResult compareMemory(const ByteReader& reader, MemoryRange range, std::uint16_t other, std::size_t limit)
{
    CompareResult result;
    result.limit = limit;
    result.error = rangeError(range);
    // This runs only after the range has passed, when the length is at most 0x10000 and the sum
    // cannot wrap.
    if (result.error.empty() && other + range.length > 0x10000) {
        result.error = byteCountText(range.length) + " from " + dollarHex(other, 4) + " run past $FFFF";
    }
    if (!result.error.empty()) {
        return result;
    }
    for (std::uint32_t offset = 0; offset < range.length; ++offset) {
        const auto address = static_cast<std::uint16_t>(range.first + offset);
        const auto otherAddress = static_cast<std::uint16_t>(other + offset);
        const std::optional<std::uint8_t> value = reader(address);
        const std::optional<std::uint8_t> otherValue = reader(otherAddress);
        // An offset counts once here, even when both of its addresses belong to devices.
        if (!value || !otherValue) {
            ++result.deviceBytes;
            continue;
        }
        if (*value == *otherValue) {
            continue;
        }
        ++result.total;
        if (result.differences.size() < limit) {
            result.differences.push_back({address, otherAddress, *value, *otherValue});
        }
    }
    return result;
}

// "the same" speaks only for the bytes compared; offsets left out are added at the end, so both
// parts can appear together.
std::string CompareResult::summary(MemoryRange range, std::uint16_t other) const
{
    const MemoryRange otherRange{other, range.length};
    std::string text = rangeText(range) + " and " + rangeText(otherRange) + ": " +
                       (total == 0 ? std::string("the same")
                                   : countText(total, "difference", "differences") + listedText(differences.size(), total));
    if (deviceBytes > 0) {
        text += "; " + byteCountText(deviceBytes) + " not compared: a device claims them";
    }
    return text;
}
