// The disassembly as the listing and the trace show it once symbols are
// loaded: names for the operands, a line for a label, the source line beside
// an instruction, and which of a line's bytes hold a breakpoint.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "debugger/disassembler.h"
#include "debugger/source_text.h"
#include "debugger/symbols.h"
#include "machine/address_set.h"

// How far past a label an address is still written as "label+N". Data
// labels name a table or a variable, so only a few bytes; code labels name
// a routine that a branch or a return lands inside.
constexpr std::uint16_t DATA_NAME_REACH = 16;
constexpr std::uint16_t CODE_NAME_REACH = 0x100;

// "main", "main+5", "table+$1A": the best label at the address, or the
// nearest one at most `reach` bytes below it. An offset above 9 takes a '$',
// so that the command line and the window's fields both read it back as
// typed (one reads decimal, the other hexadecimal).
std::optional<std::string> addressName(const SymbolTable& symbols, std::uint16_t address, std::uint16_t reach);

// "$F0A3 (main+5)", or "$F0A3" where no label is near.
std::string addressWithName(const SymbolTable& symbols, std::uint16_t address, std::uint16_t reach);

// The line's text with names for its address operands: "JSR print_line",
// "LDA table+2,X", "BNE @loop", "LDA a:ptr" (the "a:" stays, as it keeps the
// absolute form). Immediate values stay numbers, and an address without a
// label near stays as disassemble() writes it, so with no symbols the text
// is disassemble()'s.
std::string namedText(const Disassembly& line, const SymbolTable& symbols);

// "reset:" for a line at a labelled address (the best of its labels), to
// stand before the line in a listing.
std::optional<std::string> labelLine(const Disassembly& line, const SymbolTable& symbols);

// "hello.s:12: lda #$20": the source line that made the byte at `address`,
// without the blanks around it; "hello.s:12" alone when the file cannot be
// read or has changed since it was assembled. Nothing when no debug
// information covers the address.
std::optional<std::string> sourceLineText(const SymbolTable& symbols, SourceText& sources, std::uint16_t address);
// The same for a column beside a listing's instruction: the file's name
// without its folders ("demo.s:224: ldy column"), and the line's text from
// `lineOf`, as the debugger model's sourceLine() gives it (the window reads
// sources only through the model).
using SourceLineLookup = std::function<std::optional<std::string>(const SourceFile& file, std::uint32_t line)>;
std::optional<std::string> sourceLineBeside(const SymbolTable& symbols, const SourceLineLookup& lineOf,
                                            std::uint16_t address);

// The breakpoints among the bytes a listing line covers (address ..
// address + length - 1, wrapping past $FFFF): one on an operand byte is
// hit only when something jumps there, and the line must not hide it.
struct BreakpointMarks {
    std::array<std::uint16_t, 3> addresses{};  // the first `count` are set, in address order
    std::uint8_t count = 0;
    bool onFirstByte = false;  // one is where the line begins

    bool any() const { return count > 0; }
    bool onlyInOperand() const { return any() && !onFirstByte; }
};

BreakpointMarks breakpointMarks(const Disassembly& line, const AddressSet& breakpoints);
