// Raw binary images of 6502 programs, loaded into emulated memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file and checks that it is not empty and fits at `address`
// below 0x10000. On failure returns false with a one-line `error`.
bool readProgramImage(const std::string& path, std::uint32_t address, std::vector<std::uint8_t>& bytes,
                      std::string& error);
