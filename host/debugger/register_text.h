// The registers as the debugger shows them and as a person edits them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/memory_reader.h"
#include "plugin_interface.h"

// "NV-BDIZC" with the letter of each set bit and '.' for each clear one:
// 0x24 gives "..-..I..", 0x00 gives "........".
std::string formatFlags(std::uint8_t p);

// "A=00 X=00 Y=00 P=24 SP=01FF"
std::string formatRegisterValues(const CpuRegisters& registers);

// "PC=F000 A=00 X=00 Y=00 P=24 SP=01FF", for the status bar and
// --print-registers, with " CYCLES=" and the count when it is known.
std::string formatRegisters(const CpuRegisters& registers, std::optional<std::uint64_t> cycles = std::nullopt);

// Whether the processor has taken its first reset: until then the record is
// all zero, and sp lies outside page 1, where a reset puts it for good.
bool hasBeenReset(const CpuRegisters& registers);

// For --print-registers: formatRegisters, or for a processor not reset yet
// "registers: the processor has not been reset yet (reset vector $F000)",
// the vector as `memory` holds it now.
std::string registersReport(const CpuRegisters& registers, std::optional<std::uint64_t> cycles,
                            const ByteReader& memory);

enum class RegisterName : std::uint8_t { Pc, A, X, Y, P, Sp };

struct ParsedRegister {
    std::uint32_t value = 0;  // as the record holds it: sp as 0x100..0x1FF
    std::string error;        // empty on success; one line naming the register

    bool ok() const { return error.empty(); }
};

// Hexadecimal, with or without "$" or "0x", surrounding blanks ignored.
// PC takes 0000..FFFF; A, X and Y take 00..FF; SP takes 00..FF (the offset in
// page 1) or 0100..01FF; P takes 00..FF or the eight places of formatFlags.
ParsedRegister parseRegister(RegisterName name, std::string_view text);

// The same ranges for a value already read as a number (`shown` as the
// person typed it, for the error).
ParsedRegister checkRegisterValue(RegisterName name, std::uint32_t value, std::string_view shown);

// "PC", "A", "X", "Y", "P", "SP", in either case.
std::optional<RegisterName> registerNamed(std::string_view label);

std::string_view registerLabel(RegisterName name);

// The register's value as shown: pc within 0..0xFFFF, sp as 0x100..0x1FF.
std::uint32_t registerValue(const CpuRegisters& registers, RegisterName name);
