// Program images read from their files: raw at an address, Intel HEX, or
// address-prefixed (machine/image_formats.h parses them). The reading
// is bounded by the largest file the format could fill memory with, so a
// huge file or an endless device is refused without being read whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/image_formats.h"

// An opened image file, as the reader needs it.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    // The length the file reports, or nullopt when it has none (a device, a pipe).
    virtual std::optional<std::uint64_t> size() = 0;
    // Reads up to `count` bytes into `into`: the number read, 0 at the end,
    // nullopt when reading failed.
    virtual std::optional<std::size_t> read(std::uint8_t* into, std::size_t count) = 0;
};

// The longest file of `format` that can hold an image for 64 KB of memory:
// for a raw image, the room from `address` to the top.
std::size_t largestImageFile(ImageFormat format, std::uint32_t address);

// Takes the image from `source` (called `path` in errors) and parses it. A
// file whose size is already too large is refused unread; of any other no
// more is read than the largest file of its format, plus the one byte that
// shows a stream to be too long. `address` is required for a raw image and
// refused for the formats that carry their own. Errors are one line.
ParsedImage readProgramImage(ImageSource& source, const std::string& path, ImageFormat format,
                             std::optional<std::uint32_t> address);
