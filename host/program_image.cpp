/*
 * Reads a raw image whole while holding it to the room between its load address and the end of
 * memory, first by the size the source reports, then by the bytes that arrive.
 */
#include "program_image.h"

#include <cstdio>

#include "emulated_memory.h"

namespace {

std::string hex4(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

std::string doesNotFit(const std::string& path, const std::string& length, std::uint32_t address)
{
    return "program image '" + path + "' of " + length + " bytes does not fit at " + hex4(address) +
           ": it would end past 0xFFFF";
}

}  // namespace

bool readProgramImage(ImageSource& source, const std::string& path, std::uint32_t address,
                      std::vector<std::uint8_t>& bytes, std::string& error)
{
    // An address at or past the end leaves no room; subtracting there would wrap round to a huge
    // unsigned number.
    const std::size_t room = address < EmulatedMemory::SIZE ? EmulatedMemory::SIZE - address : 0;
    const std::optional<std::uint64_t> size = source.size();
    if (size && *size > room) {
        error = doesNotFit(path, std::to_string(*size), address);
        return false;
    }
    // A reported size is not trusted to bound the read: a device may report
    // none or a wrong one, and a file may grow.
    bytes.resize(room + 1);
    std::size_t length = 0;
    // A read may deliver less than asked, so the loop runs until the source ends or the buffer,
    // one byte longer than the room, is full.
    while (length < bytes.size()) {
        const std::optional<std::size_t> count = source.read(bytes.data() + length, bytes.size() - length);
        if (!count) {
            error = "cannot read program image '" + path + "'";
            // The buffer still has its full size here, so its contents count only after a true
            // result.
            return false;
        }
        if (*count == 0) {
            break;
        }
        length += *count;
    }
    bytes.resize(length);
    if (length > room) {
        error = doesNotFit(path, "more than " + std::to_string(room), address);
        return false;
    }
    if (length == 0) {
        error = "program image '" + path + "' is empty";
        return false;
    }
    return true;
}
