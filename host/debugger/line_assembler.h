// One line of 6502 assembly to its bytes, at a given address, in the syntax
// the disassembler prints, so that every line it shows assembles back to the
// bytes it came from.
//
//   NOP   ASL   ASL A   LDA #$20   LDA $12   LDA $12,X   LDX $12,Y
//   LDA $1234,X   LDA a:$0012   JMP ($FFFC)   LDA ($12,X)   LDA ($12),Y
//   BNE $F010     .byte $02, 3, 0x04
//
// Numbers are hexadecimal with `$` or `0x`, or decimal. A value is a number, a
// name (through the NameResolver), or `*` (the line's own address), added to
// or taken from others (`table+2`, `*-3`); `<` or `>` before it takes its low
// or high byte. Mnemonics, `A`, `X`, `Y` and `a:` are taken in either case;
// a `;` starts a comment.
//
// An operand that fits in a byte takes the zero-page form when the
// instruction has one, unless `a:` forces the absolute form. A branch takes
// its target address and is refused when the target is out of reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/name_resolver.h"

struct AssembledLine {
    std::vector<std::uint8_t> bytes;  // the opcode and its operand, or the .byte list; empty on error
    std::string error;                // one line saying what was not understood; empty on success
    std::size_t errorColumn = 0;      // where in the line that begins, counted from 0

    bool ok() const { return error.empty(); }
};

AssembledLine assembleLine(std::string_view line, std::uint16_t address, const NameResolver& names = {});
