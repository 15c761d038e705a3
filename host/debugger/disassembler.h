// One 6502 instruction at an address, in the assembler's syntax, read through
// a ByteReader so that device registers are never touched.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/opcode_table.h"
#include "machine/memory_reader.h"

struct Disassembly {
    enum class Kind : std::uint8_t {
        Instruction,  // a documented opcode with its operand
        Data,         // an undefined opcode, or an opcode whose operand lies on a device: ".byte $02"
        Device,       // the address itself belongs to a device: its value is unknown
    };

    std::uint16_t address = 0;
    std::uint8_t length = 1;  // bytes this line covers, 1..3
    Kind kind = Kind::Data;
    std::array<std::uint8_t, 3> bytes{};
    std::string text;  // "LDA #$12", ".byte $02", "(device)"

    // What was decoded of an instruction, so that a listing can write its
    // operand another way (with names); empty and Implied for other lines.
    std::string_view mnemonic{};
    AddressingMode mode = AddressingMode::Implied;
    // The immediate value, the address (a zero-page one too) or the
    // branch's target.
    std::uint16_t operand = 0;

    // "A9 12", or "??" for a device address.
    std::string bytesText() const;
    std::uint16_t nextAddress() const { return static_cast<std::uint16_t>(address + length); }
};

Disassembly disassemble(const ByteReader& memory, std::uint16_t address);

// How an address operand is used, for a writer that names it.
enum class OperandUse : std::uint8_t {
    ZeroPage,  // a zero-page address: two digits when written as a number
    Data,      // an absolute address that is read, written or jumped through
    Code,      // where a JMP, a JSR or a branch goes
};

// Writes one address operand: a number ("$12", "$1234") or a name.
using AddressWriter = std::function<std::string(std::uint16_t address, OperandUse use)>;

// The number as disassemble() writes it: two digits for zero page, four otherwise.
std::string plainAddress(std::uint16_t address, OperandUse use);

// An instruction line's text with every address operand written by
// `writeAddress`; immediate values stay numbers. Other lines give their text.
std::string instructionText(const Disassembly& line, const AddressWriter& writeAddress);

// `count` lines from `first` on, each starting where the one before ended.
std::vector<Disassembly> disassembleFrom(const ByteReader& memory, std::uint16_t first, std::size_t count);

// Where to start a listing so that about `linesBefore` instructions come
// before `pc` and decoding from there lands exactly on `pc`. Code can only be
// decoded forwards, so this tries the start addresses up to three bytes per
// line back and prefers a stream that lands on `pc` with the fewest data lines.
std::uint16_t listingStartBefore(const ByteReader& memory, std::uint16_t pc, std::size_t linesBefore);
