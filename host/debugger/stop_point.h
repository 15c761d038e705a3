// Breakpoints and watchpoints as a person types them, on the command line
// and in the debugger window:
//   ADDRESS                  stop there
//   ADDRESS if CONDITION     stop there when the condition holds
//   ADDRESS after N          stop the N-th time it would stop
//   ADDRESS if CONDITION after N, or ADDRESS after N if CONDITION
// A watchpoint's ADDRESS may be ADDRESS:LENGTH, a range of bytes. "if" and
// "after" are words of their own (of any case), each written at most once;
// a symbol of that name is written ".if" or ".after". The count is decimal,
// or hexadecimal after $ or 0x, in either number style.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "debugger/address_text.h"
#include "debugger/expression.h"
#include "machine/memory_range.h"

enum class StopKind : std::uint8_t { Breakpoint, Watchpoint };

struct StopPoint {
    MemoryRange range;  // one byte for a breakpoint
    std::optional<Expression> condition;
    std::uint32_t stopOnHit = 1;  // "after N": the N-th time it would stop
};

struct ParsedStopPoint {
    StopPoint point;
    std::string error;       // one line; empty on success
    std::size_t column = 0;  // where in the text a condition's error lies, from 1; 0 for other errors

    bool ok() const { return error.empty(); }
};

ParsedStopPoint parseStopPoint(std::string_view text, StopKind kind, NumberStyle style, const SymbolTable* symbols);
