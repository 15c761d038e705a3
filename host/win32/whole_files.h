// Whole files by their wide names: read with a bound, so that a huge file or
// an endless device is refused without being read whole, and written with
// every result checked, so that a full disk is never a silent loss.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Nothing, with a one-line `error` naming the file and why, when it cannot be
// opened or read, or holds more than `maximum` bytes.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, std::size_t maximum,
                                                       std::string& error);

// Creates or replaces the file with `bytes`; false with a one-line `error`.
bool writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);
