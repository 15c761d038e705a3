// Program images in files, opened and written through the wide Windows calls
// so that any file name reaches them whole. Paths are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/program_image.h"

// The file at `path`, in the format its name says (machine/image_formats.h).
ParsedImage readProgramImage(const std::string& path, std::optional<std::uint32_t> address);

// A raw image at `address`, as one block of bytes. On failure returns false
// with a one-line `error`.
bool readProgramImage(const std::string& path, std::uint32_t address, std::vector<std::uint8_t>& bytes,
                      std::string& error);

// Writes `bytes` to the file at `path`, created or replaced: a raw image. On
// failure returns false with a one-line `error`.
bool writeProgramImage(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);
