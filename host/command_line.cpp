#include "command_line.h"

#include <array>
#include <charconv>

#include "panel_ids.h"

const char* const HOST_USAGE =
    "usage: host [options]\n"
    "  --plugin PATH        load this plug-in (repeatable, each library once; a relative\n"
    "                       PATH is taken from the current folder; default: zorvel,\n"
    "                       quimbal and pellimor next to the host)\n"
    "  --load FILE@ADDRESS  load a raw binary image at ADDRESS (0xF000, $F000 or 61440),\n"
    "                       at most 0x10000 - ADDRESS bytes; default: the demo program\n"
    "                       next to the host, at 0xF000\n"
    "  --start              start the processor, as the panel's Resume/Start does\n"
    "  --speed HZ           processor clock, 1000..4294967295 (default 1790000)\n"
    "  --keys TEXT          type TEXT into the machine once it runs; {Return}, {Backspace},\n"
    "                       {Left}, {Right}, {Up}, {Down}, {Escape}, {Tab} name keys,\n"
    "                       {Shift}...{/Shift} and {Ctrl}...{/Ctrl} hold a modifier\n"
    "  --command ID         send a menu command: a number, or resume, pause, reset, nmi, irq\n"
    "  --run-ms N           end the run after N milliseconds\n"
    "  --headless           nothing waits for a person: the run ends by itself and\n"
    "                       message boxes are closed\n"
    "  --print-screen       print the 40 x 25 screen when the run ends\n"
    "  --print-registers    print the processor's registers when the run ends\n"
    "  --describe-plugins   print each plug-in's full path, messages and I/O range, then exit\n"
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

// The processor paces in whole cycles per millisecond: below 1000 Hz it runs
// nothing at all.
constexpr std::uint32_t MIN_CLOCK_HZ = 1000;
constexpr std::uint32_t MAX_CLOCK_HZ = 0xFFFFFFFF;

struct NamedCommand {
    std::string_view name;
    std::uint32_t id;
};

// The control panel's command ids, for scripts.
constexpr std::array<NamedCommand, 5> PANEL_COMMANDS{{
    {"resume", ID_CPU_RESUME},
    {"pause", ID_CPU_PAUSE},
    {"reset", ID_CPU_RESET},
    {"nmi", ID_CPU_NMI},
    {"irq", ID_CPU_IRQ},
}};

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

// Options that take a value: each stores it or says what is wrong with it.
std::string applyValue(HostOptions& options, const std::string& option, const std::string& value)
{
    if (option == "--plugin") {
        options.plugins.push_back(value);
    } else if (option == "--load") {
        const auto request = parseImageRequest(value);
        if (!request) {
            return "--load wants FILE@ADDRESS with an address 0..0xFFFF, not '" + value + "'";
        }
        options.images.push_back(*request);
    } else if (option == "--run-ms") {
        const auto milliseconds = parseNumber(value, 86'400'000);
        if (!milliseconds) {
            return "--run-ms wants a number of milliseconds, not '" + value + "'";
        }
        options.runMilliseconds = milliseconds;
    } else if (option == "--speed") {
        const auto clock = parseNumber(value, MAX_CLOCK_HZ);
        if (!clock || *clock < MIN_CLOCK_HZ) {
            return "--speed wants a clock of " + std::to_string(MIN_CLOCK_HZ) + ".." + std::to_string(MAX_CLOCK_HZ) +
                   " Hz, not '" + value + "'";
        }
        options.clockHz = *clock;
    } else if (option == "--keys") {
        ParsedKeys keys = parseKeyScript(value);
        if (!keys.error.empty()) {
            return keys.error;
        }
        options.script.push_back({ScriptStep::Kind::Keys, std::move(keys.events), 0});
    } else if (option == "--command") {
        const auto command = parseCommand(value);
        if (!command) {
            return "--command wants a command id or resume, pause, reset, nmi, irq, not '" + value + "'";
        }
        options.script.push_back({ScriptStep::Kind::Command, {}, *command});
    }
    return "";
}

bool takesValue(const std::string& option)
{
    return option == "--plugin" || option == "--load" || option == "--run-ms" || option == "--speed" ||
           option == "--keys" || option == "--command";
}

}  // namespace

std::optional<std::uint32_t> parseCommand(std::string_view text)
{
    for (const NamedCommand& command : PANEL_COMMANDS) {
        if (command.name == text) {
            return command.id;
        }
    }
    return parseNumber(text, 0xFFFF);
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    ParsedCommandLine parsed;
    HostOptions& options = parsed.options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (takesValue(argument)) {
            if (i + 1 == arguments.size()) {
                parsed.error = argument + " needs a value";
                return parsed;
            }
            parsed.error = applyValue(options, argument, arguments[++i]);
            if (!parsed.error.empty()) {
                return parsed;
            }
        } else if (argument == "--describe-plugins") {
            options.describePlugins = true;
        } else if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--start") {
            options.start = true;
        } else if (argument == "--print-screen") {
            options.printScreen = true;
        } else if (argument == "--print-registers") {
            options.printRegisters = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else {
            parsed.error = "unknown argument '" + argument + "' (try --help)";
            return parsed;
        }
    }
    return parsed;
}
