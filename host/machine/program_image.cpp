#include "machine/program_image.h"

#include <algorithm>

#include "machine/emulated_memory.h"
#include "machine/hex_text.h"

namespace {

// 64 KB in records of one data byte (":01AAAA00DDCC" and a CR LF each), with
// room to spare for address records and blank lines.
constexpr std::size_t LARGEST_HEX_FILE = 1u << 20;
constexpr std::size_t READ_BLOCK = 0x10000;

std::string tooLarge(const std::string& path, ImageFormat format, std::uint32_t address, const std::string& length)
{
    const std::string image = programImageName(path) + " of " + length + " bytes";
    if (format == ImageFormat::Raw) {
        return image + " does not fit at " + dollarHex(address, 4) + ": it would end past $FFFF";
    }
    return image + " is larger than any image of 64 KB in its format";
}

}  // namespace

std::size_t largestImageFile(ImageFormat format, std::uint32_t address)
{
    switch (format) {
    case ImageFormat::Raw:
        return address < EmulatedMemory::SIZE ? EmulatedMemory::SIZE - address : 0;
    case ImageFormat::AddressPrefixed:
        return EmulatedMemory::SIZE + 2;
    case ImageFormat::IntelHex:
        return LARGEST_HEX_FILE;
    }
    return 0;
}

ParsedImage readProgramImage(ImageSource& source, const std::string& path, ImageFormat format,
                             std::optional<std::uint32_t> address)
{
    const std::uint32_t at = address.value_or(0);
    const std::size_t limit = largestImageFile(format, at);
    const std::optional<std::uint64_t> size = source.size();
    if (size && *size > limit) {
        return imageError(tooLarge(path, format, at, std::to_string(*size)));
    }
    // A reported size is not trusted to bound the read: a device may report
    // none or a wrong one, and a file may grow.
    std::vector<std::uint8_t> bytes;
    std::size_t length = 0;
    while (length <= limit) {
        bytes.resize(std::min(length + READ_BLOCK, limit + 1));
        const std::optional<std::size_t> count = source.read(bytes.data() + length, bytes.size() - length);
        if (!count) {
            return imageError("cannot read " + programImageName(path));
        }
        if (*count == 0) {
            break;
        }
        length += *count;
    }
    bytes.resize(length);
    if (length > limit) {
        return imageError(tooLarge(path, format, at, "more than " + std::to_string(limit)));
    }
    return parseImage(path, bytes, format, address);
}
