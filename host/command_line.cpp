#include "command_line.h"

#include <charconv>

const char* const HOST_USAGE =
    "usage: host [options]\n"
    "  --plugin PATH        load this plug-in (repeatable; default: zorvel, quimbal\n"
    "                       and pellimor next to the host)\n"
    "  --load FILE@ADDRESS  load a raw binary image at ADDRESS (0x8000, $8000 or 32768)\n"
    "  --describe-plugins   print each plug-in's file, messages and I/O range, then exit\n"
    "  --headless           run without waiting for a person (for scripts and CI)\n"
    "  --run-ms N           end the run after N milliseconds\n"
    "  --help               show this text\n";

std::optional<std::uint32_t> parseNumber(std::string_view text, std::uint32_t maximum)
{
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    } else if (text.starts_with("$")) {
        text.remove_prefix(1);
        base = 16;
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size() || value > maximum) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

namespace {

std::optional<ImageRequest> parseImageRequest(std::string_view text)
{
    const std::size_t at = text.rfind('@');
    if (at == std::string_view::npos || at == 0) {
        return std::nullopt;
    }
    const auto address = parseNumber(text.substr(at + 1), 0xFFFF);
    if (!address) {
        return std::nullopt;
    }
    return ImageRequest{std::string(text.substr(0, at)), *address};
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    ParsedCommandLine parsed;
    HostOptions& options = parsed.options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        auto fail = [&parsed](std::string message) {
            parsed.error = std::move(message);
            return parsed;
        };
        if (argument == "--describe-plugins") {
            options.describePlugins = true;
        } else if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--plugin" || argument == "--load" || argument == "--run-ms") {
            if (!hasValue) {
                return fail(argument + " needs a value");
            }
            const std::string& value = arguments[++i];
            if (argument == "--plugin") {
                options.plugins.push_back(value);
            } else if (argument == "--load") {
                const auto request = parseImageRequest(value);
                if (!request) {
                    return fail("--load wants FILE@ADDRESS with an address 0..0xFFFF, not '" + value + "'");
                }
                options.images.push_back(*request);
            } else {
                const auto milliseconds = parseNumber(value, 86'400'000);
                if (!milliseconds) {
                    return fail("--run-ms wants a number of milliseconds, not '" + value + "'");
                }
                options.runMilliseconds = milliseconds;
            }
        } else {
            return fail("unknown argument '" + argument + "' (try --help)");
        }
    }
    return parsed;
}
