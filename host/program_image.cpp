#include "program_image.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "emulated_memory.h"

namespace {

std::string hex4(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

bool readProgramImage(const std::string& path, std::uint32_t address, std::vector<std::uint8_t>& bytes,
                      std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open program image '" + path + "'";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        error = "cannot read program image '" + path + "'";
        return false;
    }
    if (bytes.empty()) {
        error = "program image '" + path + "' is empty";
        return false;
    }
    if (address >= EmulatedMemory::SIZE || bytes.size() > EmulatedMemory::SIZE - address) {
        error = "program image '" + path + "' of " + std::to_string(bytes.size()) + " bytes does not fit at " +
                hex4(address) + ": it would end past 0xFFFF";
        return false;
    }
    return true;
}
