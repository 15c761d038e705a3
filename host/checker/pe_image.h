// What a Windows library's file says about it before it is loaded: the
// machine it was built for, whether it is a DLL, the libraries it imports and
// what it exports. Read from the file's bytes alone, every offset checked, so
// that any file can be looked at without running it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr std::uint16_t PE_MACHINE_I386 = 0x014C;

struct PeExport {
    std::uint32_t ordinal = 0;
    std::string name;  // empty: exported by ordinal only
    bool forwarded = false;  // the entry names a function of another library

    bool operator==(const PeExport&) const = default;
};

struct PeImage {
    std::uint16_t machine = 0;
    bool pe32Plus = false;  // the 64-bit form of the optional header
    bool isDll = false;
    std::vector<std::string> imports;       // library names, in the order of the import table
    std::vector<std::string> delayImports;  // loaded at the first call instead of at load time
    std::vector<PeExport> exports;          // in ordinal order
};

struct PeReadResult {
    std::optional<PeImage> image;
    std::string error;  // why there is no image, in one line
};

PeReadResult readPeImage(std::span<const std::uint8_t> bytes);

// "i386", "x86-64", ... or the number in hexadecimal.
std::string peMachineName(std::uint16_t machine);
