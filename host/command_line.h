// The reference host's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ImageRequest {
    std::string path;
    std::uint32_t address = 0;
};

struct HostOptions {
    std::vector<std::string> plugins;  // empty: the three plug-ins next to the host
    std::vector<ImageRequest> images;
    bool describePlugins = false;
    bool headless = false;
    bool help = false;
    std::optional<std::uint32_t> runMilliseconds;
};

struct ParsedCommandLine {
    HostOptions options;
    std::string error;  // empty when the command line was understood
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

// Decimal, or hexadecimal with a 0x or $ prefix; nullopt when malformed or
// above `maximum`.
std::optional<std::uint32_t> parseNumber(std::string_view text, std::uint32_t maximum);

extern const char* const HOST_USAGE;
