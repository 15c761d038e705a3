// Raw binary images of 6502 programs, loaded into emulated memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Takes the image from `source` (called `path` in errors) and checks that it
// is not empty and fits at `address` below 0x10000. A file whose size is
// already too large is refused unread; of any other no more is read than
// fits, plus the one byte that shows a stream to be too long. On failure
// returns false with a one-line `error`.
bool readProgramImage(ImageSource& source, const std::string& path, std::uint32_t address,
                      std::vector<std::uint8_t>& bytes, std::string& error);

// The same for the file at `path` (UTF-8), opened at the Windows edge
// (program_image_file.cpp).
bool readProgramImage(const std::string& path, std::uint32_t address, std::vector<std::uint8_t>& bytes,
                      std::string& error);
