/*
 * Turns the host's arguments into HostOptions, or into an error text for the first thing wrong.
 * parseCommandLine walks the arguments once; takesValue decides whether the next argument belongs
 * to the current one, and applyValue then converts that value and stores it. Number, range and
 * command parsers report failure as an empty optional, while the functions that store options
 * return an error text that is empty on success. Numeric values go through parseNumber, so
 * addresses, counts and clocks accept the same notations.
 */
#include "command_line.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "debugger/image_formats.h"
#include "panel_ids.h"

// The limits and option names in this text are written out by hand; a change to the parsing below
// has to be made here too.
const char* const HOST_USAGE =
    "usage: host [options]\n"
    "  --plugin PATH        load this plug-in (repeatable, each library once; a relative\n"
    "                       PATH is taken from the current folder; default: zorvel,\n"
    "                       quimbal and pellimor next to the host)\n"
    "  --load FILE@ADDRESS  load a raw binary image at ADDRESS (0xF000, $F000 or 61440),\n"
    "                       at most 0x10000 - ADDRESS bytes; default: the demo program\n"
    "                       next to the host, at 0xF000\n"
    "  --load FILE          load an image that carries its address: Intel HEX (.hex,\n"
    "                       .ihx) or address-prefixed (.prg: the first two bytes)\n"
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
    "  --print-registers    print the processor's registers when the run ends, and the\n"
    "                       cycles since it was started or pc was set (CYCLES=)\n"
    "  --describe-plugins   print each plug-in's full path, messages and I/O range, then exit\n"
    "debugging:\n"
    "  --run-at ADDRESS     reset the processor, then set pc to ADDRESS\n"
    "  --break ADDRESS      stop before the instruction at ADDRESS (repeatable); while\n"
    "                       breakpoints are set, a start runs by single steps\n"
    "  --steps N            run N instructions by single steps, then stop (not with --start)\n"
    "  --trace FILE         write every instruction run by steps to FILE, one line each\n"
    "  --dump ADDRESS:LENGTH  print LENGTH bytes of memory from ADDRESS when the run ends\n"
    "                       (repeatable); device registers show as --, unread\n"
    "  a headless run ends at the first breakpoint reached or after --steps\n"
    "  --help               show this text\n";

// Accepts decimal, 0x and $ notation and gives nothing unless the whole text is a number of at
// most `maximum`. "$F000", "0xF000" and "61440" all give 61440.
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
    // A bare "0x" or "$" ends up here once its prefix is gone.
    if (text.empty()) {
        return std::nullopt;
    }
    // 64 bits wide, so that 4294967296 is seen to exceed a maximum of 0xFFFFFFFF instead of
    // failing to fit or wrapping to 0.
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first character that is no digit without calling it an error, so
    // "12x" is caught only by comparing the end. For an unsigned value it takes no sign and no
    // leading space.
    if (error != std::errc{} || end != text.data() + text.size() || value > maximum) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

namespace {

// The processor paces in whole cycles per millisecond: below 1000 Hz it runs
// nothing at all.
constexpr std::uint32_t MIN_CLOCK_HZ = 1000;
// The largest value that fits the 32-bit clock.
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

// Whether what follows the last '@' of a --load value is meant as an
// address: a folder or a file name extension there makes it part of the path.
bool looksLikeAddress(std::string_view text)
{
    // In "roms@2/demo.hex" the text after the '@' is "2/demo.hex", so the '@' stays part of the
    // path; in "demo.bin@0xF000" it is "0xF000", an address.
    return text.find_first_of("/\\.") == std::string_view::npos;
}

// Splits the value into path and address, then insists that the load address comes from exactly
// one place: the option for a raw image, the file itself for the other formats. An image is added
// only after both tests pass.
std::string takeImageRequest(HostOptions& options, const std::string& value)
{
    // The last '@' is the one that counts, so a path may hold others before it.
    const std::size_t at = value.rfind('@');
    ImageRequest request{value, std::nullopt};
    if (at != std::string::npos && looksLikeAddress(std::string_view(value).substr(at + 1))) {
        const auto address = parseNumber(std::string_view(value).substr(at + 1), 0xFFFF);
        // With the '@' in front there is no file name, as in "@0xF000". A text that could be an
        // address but is no number, as in "demo@home", is an error too and not taken as a path.
        if (at == 0 || !address) {
            return "--load wants FILE@ADDRESS with an address 0..0xFFFF, not '" + value + "'";
        }
        request = {value.substr(0, at), address};
    }
    // The format is taken from the path after the address is cut off; with "@0xF000" still
    // attached the extension would not be at the end.
    const ImageFormat format = imageFormatForPath(request.path);
    if (!formatCarriesAddress(format) && !request.address) {
        return "--load: '" + request.path +
               "' is a raw image: give FILE@ADDRESS (.hex, .ihx and .prg images carry their address)";
    }
    if (formatCarriesAddress(format) && request.address) {
        return "--load: '" + request.path + "' carries its own load address: give none";
    }
    options.images.push_back(std::move(request));
    return "";
}

std::string addressError(const std::string& option, const std::string& value)
{
    return option + " wants an address 0..0xFFFF (0xF000, $F000 or 61440), not '" + value + "'";
}

// Options that take a value: each stores it or says what is wrong with it.
std::string applyValue(HostOptions& options, const std::string& option, const std::string& value)
{
    if (option == "--plugin") {
        options.plugins.push_back(value);
    } else if (option == "--load") {
        return takeImageRequest(options, value);
    } else if (option == "--run-ms") {
        // The limit is 24 hours in milliseconds.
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
        // Keys and commands go into one script, which keeps their order on the command line:
        // --keys A --command reset --keys B stays in that sequence.
        options.script.push_back({ScriptStep::Kind::Keys, std::move(keys.events), 0});
    } else if (option == "--command") {
        const auto command = parseCommand(value);
        if (!command) {
            return "--command wants a command id or resume, pause, reset, nmi, irq, not '" + value + "'";
        }
        options.script.push_back({ScriptStep::Kind::Command, {}, *command});
    } else if (option == "--run-at" || option == "--break") {
        const auto address = parseNumber(value, 0xFFFF);
        if (!address) {
            return addressError(option, value);
        }
        // A repeated --run-at replaces the earlier address, while each --break adds one.
        if (option == "--run-at") {
            options.runAt = address;
        } else {
            options.breakpoints.push_back(*address);
        }
    } else if (option == "--steps") {
        const auto steps = parseNumber(value, 0xFFFFFFFF);
        // Zero is refused, so a `steps` that is set holds at least one instruction.
        if (!steps || *steps == 0) {
            return "--steps wants a number of instructions, 1..4294967295, not '" + value + "'";
        }
        options.steps = steps;
    } else if (option == "--trace") {
        options.tracePath = value;
    } else if (option == "--dump") {
        const auto range = parseMemoryRange(value);
        if (!range) {
            return "--dump wants ADDRESS:LENGTH within 0..0xFFFF, such as 0x0400:40, not '" + value + "'";
        }
        options.dumps.push_back(*range);
    }
    return "";
}

// This list and the branches of applyValue must name the same options. One that is only here would
// swallow its value without effect; one that is only there would be reported as an unknown
// argument.
bool takesValue(const std::string& option)
{
    constexpr std::array<std::string_view, 11> OPTIONS_WITH_VALUES = {
        "--plugin", "--load", "--run-ms", "--speed", "--keys", "--command",
        "--run-at", "--break", "--steps", "--trace", "--dump"};
    return std::find(OPTIONS_WITH_VALUES.begin(), OPTIONS_WITH_VALUES.end(), option) != OPTIONS_WITH_VALUES.end();
}

}  // namespace

// Builds a range that is never empty and never runs past 0xFFFF. `amount` is a length or the last
// address itself, as `end` tells.
std::optional<MemoryRange> memoryRangeOf(std::string_view first, std::string_view amount, RangeEnd end)
{
    const auto start = parseNumber(first, 0xFFFF);
    // A length may reach 0x10000, the whole memory from address 0, whereas a last address stops at
    // 0xFFFF.
    const auto value = parseNumber(amount, end == RangeEnd::Length ? 0x10000 : 0xFFFF);
    if (!start || !value) {
        return std::nullopt;
    }
    if (end == RangeEnd::LastAddress) {
        // The last address is included, hence the + 1: 0x0400 to 0x0427 is 40 bytes, and equal
        // addresses give one byte.
        return *value >= *start ? std::optional<MemoryRange>(MemoryRange{*start, *value - *start + 1}) : std::nullopt;
    }
    // From 0xFFF0 at most 16 bytes are left. The subtraction cannot wrap, since `start` is at most
    // 0xFFFF.
    if (*value == 0 || *value > 0x10000 - *start) {
        return std::nullopt;
    }
    return MemoryRange{*start, *value};
}

std::optional<MemoryRange> parseMemoryRange(std::string_view text)
{
    // Splits at the first colon; a second one stays in the length, which parseNumber then refuses.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    return memoryRangeOf(text.substr(0, colon), text.substr(colon + 1), RangeEnd::Length);
}

// Names must match exactly, in lower case; other text is tried as a number of up to 0xFFFF, which
// need not belong to one of the named commands.
std::optional<std::uint32_t> parseCommand(std::string_view text)
{
    for (const NamedCommand& command : PANEL_COMMANDS) {
        if (command.name == text) {
            return command.id;
        }
    }
    return parseNumber(text, 0xFFFF);
}

// Stops at the first error and leaves in `options` what was stored before it, so a caller has to
// look at `error` before using them.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    ParsedCommandLine parsed;
    HostOptions& options = parsed.options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (takesValue(argument)) {
            // Tested before the value is fetched below, which would otherwise read past the last
            // argument.
            if (i + 1 == arguments.size()) {
                parsed.error = argument + " needs a value";
                return parsed;
            }
            // The increment makes the loop pass over the value. It is taken whatever it looks
            // like, so in "--trace --start" the trace path is "--start" and nothing is started.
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
            // Parsing goes on after --help, so a wrong argument behind it still gives an error.
            options.help = true;
        } else {
            parsed.error = "unknown argument '" + argument + "' (try --help)";
            return parsed;
        }
    }
    // Tested after the loop, so that the two are refused in either order.
    if (options.steps && options.start) {
        parsed.error = "--steps and --start exclude each other: --steps runs the processor by itself";
    }
    return parsed;
}
