// The memory view's rows and the byte lists a person types into its editor.
// Rows come from a ByteReader, so device registers are shown as such and
// never read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/memory_reader.h"

constexpr std::uint32_t MEMORY_ROW_BYTES = 16;

// "0400  48 45 4C 4C 4F -- -- ...  HELLO  ...": the address, each byte in
// hexadecimal ("--" where a device claims the address), then the bytes as
// characters ('.' for a byte outside printable ASCII, ' ' for a device
// address). Addresses wrap past 0xFFFF. A shorter row, of `count` bytes,
// ends a dump whose length is not a multiple of the row.
std::string formatMemoryRow(const ByteReader& memory, std::uint16_t address, std::uint32_t count = MEMORY_ROW_BYTES);

struct ParsedBytes {
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty on success

    bool ok() const { return error.empty(); }
};

// One byte as the memory view writes it: one or two hexadecimal digits with
// an optional "$".
std::optional<std::uint8_t> parseHexByte(std::string_view token);

// Bytes separated by blanks or commas, each as parseHexByte takes it:
// "A9 12", "$a9,$12".
ParsedBytes parseByteList(std::string_view text);
