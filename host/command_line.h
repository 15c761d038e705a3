// The reference host's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin_interface.h"
#include "run_script.h"

struct ImageRequest {
    std::string path;
    std::uint32_t address = 0;
};

struct HostOptions {
    std::vector<std::string> plugins;  // empty: the three plug-ins next to the host
    std::vector<ImageRequest> images;  // empty: the demo program next to the host
    std::vector<ScriptStep> script;    // --keys and --command, in the order given
    bool describePlugins = false;
    bool headless = false;
    bool start = false;
    bool printScreen = false;
    bool printRegisters = false;
    bool help = false;
    std::uint32_t clockHz = DEFAULT_CLOCK_HZ;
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

// A command id, or the name of one of the control panel's commands.
std::optional<std::uint32_t> parseCommand(std::string_view text);

extern const char* const HOST_USAGE;
