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
    std::optional<std::uint32_t> address;  // a raw image's; none for a format that carries its own
};

// A stretch of memory: `length` bytes from `first`, within 0x0000..0xFFFF.
struct MemoryRange {
    std::uint32_t first = 0;
    std::uint32_t length = 0;

    bool operator==(const MemoryRange&) const = default;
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

    // The debugger's scripted mode.
    std::optional<std::uint32_t> runAt;     // reset, then pc = this
    std::vector<std::uint32_t> breakpoints;
    std::optional<std::uint32_t> steps;     // run this many instructions by single steps
    std::string tracePath;                  // empty: no trace
    std::vector<MemoryRange> dumps;         // printed at the end, devices left alone
};

struct ParsedCommandLine {
    HostOptions options;
    std::string error;  // empty when the command line was understood
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

// Decimal, or hexadecimal with a 0x or $ prefix; nullopt when malformed or
// above `maximum`.
std::optional<std::uint32_t> parseNumber(std::string_view text, std::uint32_t maximum);

// A range from its first address and either its length or its last address
// (inclusive), each as parseNumber takes it; nullopt unless it holds at
// least one byte and ends at 0xFFFF at the latest.
enum class RangeEnd { Length, LastAddress };
std::optional<MemoryRange> memoryRangeOf(std::string_view first, std::string_view amount, RangeEnd end);

// "ADDRESS:LENGTH", as memoryRangeOf takes them.
std::optional<MemoryRange> parseMemoryRange(std::string_view text);

// A command id, or the name of one of the control panel's commands.
std::optional<std::uint32_t> parseCommand(std::string_view text);

extern const char* const HOST_USAGE;
