// Program images as the debugger loads them: a raw image at an address given
// with it, Intel HEX, and an image whose first two bytes are its load address
// (little-endian). Input is the file's bytes; reading the file stays with the
// caller. Every error is one line that names the file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class ImageFormat : std::uint8_t { Raw, IntelHex, AddressPrefixed };

// .hex and .ihx: Intel HEX; .prg: address-prefixed; anything else raw.
// The extension is compared without regard to case.
ImageFormat imageFormatForPath(std::string_view path);

// The names an explicit choice of format is given by: "raw", "hex", "prg".
std::optional<ImageFormat> imageFormatNamed(std::string_view name);

// Whether the image says where it goes, so that it loads without an address.
constexpr bool formatCarriesAddress(ImageFormat format)
{
    return format != ImageFormat::Raw;
}

struct ImageSegment {
    std::uint16_t address = 0;
    std::vector<std::uint8_t> bytes;  // never empty; ends at 0xFFFF at the latest
};

struct ParsedImage {
    std::vector<ImageSegment> segments;  // in address order, not overlapping, not adjacent
    std::string error;                   // empty on success
    // Where the image says to start: an Intel HEX start record (03 or 05).
    std::optional<std::uint16_t> start;

    bool ok() const { return error.empty(); }
};

// A refused image: nothing but the one line that says why.
inline ParsedImage imageError(std::string error)
{
    ParsedImage image;
    image.error = std::move(error);
    return image;
}

// "program image 'NAME'", as every error about an image begins.
std::string programImageName(std::string_view fileName);

// `address` is required for a raw image and refused for the formats that
// carry their own.
ParsedImage parseImage(std::string_view fileName, std::span<const std::uint8_t> bytes, ImageFormat format,
                       std::optional<std::uint32_t> address);
