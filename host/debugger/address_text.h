// Addresses as a person types them: a number, a name from the loaded
// symbols, or either with an offset ("start+3", "table-1"; the offset a
// number). Numbers come in two conventions, and the caller says which:
// - Prefixed, the command line's: decimal, or hexadecimal after $ or 0x
//   ("61440", "$F000", "0xF000");
// - BareHex, the debugger window's fields: hexadecimal, with or without $
//   or 0x ("F000").
// A name may be written ".name" as in a label file; that is the way to name
// a symbol that a bare hexadecimal field would read as a number ("add").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "debugger/symbols.h"
#include "machine/memory_range.h"

enum class NumberStyle : std::uint8_t { Prefixed, BareHex };

struct ParsedAddress {
    std::uint16_t address = 0;
    std::string error;  // one line naming what was not understood; empty on success

    bool ok() const { return error.empty(); }
};

// `symbols` may be null: then only numbers are taken.
ParsedAddress parseAddress(std::string_view text, NumberStyle style, const SymbolTable* symbols);

struct ParsedRange {
    MemoryRange range;
    bool lengthGiven = false;  // ":LENGTH" was written
    std::string error;

    bool ok() const { return error.empty(); }
};

// "ADDRESS:LENGTH", or "ADDRESS" alone for one byte. The length is a count,
// decimal or hexadecimal after $ or 0x in either style, and the range ends
// at $FFFF at the latest. A ':' of a scope ("sub::inner") is not the colon.
ParsedRange parseAddressRange(std::string_view text, NumberStyle style, const SymbolTable* symbols);

// A number in the style, at most `maximum`.
std::optional<std::uint32_t> parseStyledNumber(std::string_view text, NumberStyle style, std::uint32_t maximum);

// Whether the text is a name as the assembler spells one: a letter, '_' or
// '@' first, then those and digits, with "::" between scopes.
bool isSymbolName(std::string_view text);
