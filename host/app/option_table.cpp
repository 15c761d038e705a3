/*
 * Holds the table of the host's options and the functions that take their values. Each entry ties
 * a name and a group to its lines of --help and to an apply function, which stores the value in
 * HostOptions and returns an empty string, or else the line saying what is wrong. parseCommandLine
 * reaches the entries through findOption, the help through optionTable. Apply functions deal with
 * one option at a time; conflicts between options are left to parseCommandLine. Address names are
 * checked here only for their spelling, because symbols are loaded later.
 */
#include "app/option_table.h"

#include <algorithm>

#include "machine/image_formats.h"
#include "machine/machine_clock.h"

namespace {

// Whether what follows the last '@' of a --load value is meant as an
// address: a folder or a file name extension there makes it part of the path.
bool looksLikeAddress(std::string_view text)
{
    // In "disk@1/demo.hex" the text after the '@' holds a slash and a dot, so the '@' stays in the
    // path. In "demo.bin@0xF000" it holds neither and is read as an address.
    return text.find_first_of("/\\.") == std::string_view::npos;
}

std::string applyPlugin(HostOptions& options, const std::string& value)
{
    options.plugins.push_back(value);
    return "";
}

// The value is split first and the format judged second, since the format comes from the path:
// "demo.prg@0x0801" has to lose its address before its extension can be seen. A request stored
// here has an address exactly when its format carries none.
std::string applyLoad(HostOptions& options, const std::string& value)
{
    const std::size_t at = value.rfind('@');
    ImageRequest request{value, std::nullopt};
    if (at != std::string::npos && looksLikeAddress(std::string_view(value).substr(at + 1))) {
        const auto address = parseNumber(std::string_view(value).substr(at + 1), 0xFFFF);
        // "@0xF000" has no file name and "demo@home" no number after the '@'; both are refused
        // rather than taken as paths.
        if (at == 0 || !address) {
            return "--load wants FILE@ADDRESS with an address 0..0xFFFF, not '" + value + "'";
        }
        request = {value.substr(0, at), address};
    }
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

std::string applySpeed(HostOptions& options, const std::string& value)
{
    // parseNumber holds the upper limit, so only the lower one needs a test of its own. A refused
    // value leaves clockHz as it was.
    const auto clock = parseNumber(value, MAX_CLOCK_HZ);
    if (!clock || *clock < MIN_CLOCK_HZ) {
        return "--speed wants a clock of " + std::to_string(MIN_CLOCK_HZ) + ".." + std::to_string(MAX_CLOCK_HZ) +
               " Hz, not '" + value + "'";
    }
    options.clockHz = *clock;
    return "";
}

std::string applyKeys(HostOptions& options, const std::string& value)
{
    ParsedKeys keys = parseKeyScript(value);
    if (!keys.error.empty()) {
        return keys.error;
    }
    // Each --keys adds one step to the same list as --command, so the two kinds keep their order
    // from the command line. The 0 fills the command field, which startsInScript skips for this
    // kind of step.
    options.script.push_back({ScriptStep::Kind::Keys, std::move(keys.events), 0});
    return "";
}

std::string applyCommand(HostOptions& options, const std::string& value)
{
    const auto command = parseCommand(value);
    if (!command) {
        return "--command wants a command id or resume, pause, reset, nmi, irq, not '" + value + "'";
    }
    options.script.push_back({ScriptStep::Kind::Command, {}, *command});
    return "";
}

std::string applyRunMilliseconds(HostOptions& options, const std::string& value)
{
    // The limit of 86,400,000 ms is 24 hours. A larger number gets the same message as a text that
    // is no number; 0 is accepted.
    const auto milliseconds = parseNumber(value, 86'400'000);
    if (!milliseconds) {
        return "--run-ms wants a number of milliseconds, not '" + value + "'";
    }
    options.runMilliseconds = milliseconds;
    return "";
}

// Whether `text` may name an address once the symbols are loaded: a name as
// the assembler spells one, perhaps written ".name", perhaps with +N or -N.
bool namesAnAddress(std::string_view text)
{
    if (text.starts_with('.')) {
        text.remove_prefix(1);
    }
    // "loop+4" gives the name "loop" and the offset 4; the last sign in the text is the one that
    // splits. Whether the name exists is not known yet, so a misspelt one passes here.
    const std::size_t sign = text.find_last_of("+-");
    const std::string_view name = sign == std::string_view::npos ? text : text.substr(0, sign);
    const bool offsetOk = sign == std::string_view::npos || parseNumber(text.substr(sign + 1), 0xFFFF).has_value();
    return isSymbolName(name) && offsetOk;
}

// An address as the command line takes one: a number 0..0xFFFF, or a name
// looked up later. Empty when it is one; else the line saying what is wrong.
std::string addressTextError(std::string_view option, std::string_view text)
{
    if (parseAddress(text, NumberStyle::Prefixed, nullptr).ok() || namesAnAddress(text)) {
        return "";
    }
    return std::string(option) + " wants an address 0..0xFFFF (0xF000, $F000 or 61440) or a name, not '" +
           std::string(text) + "'";
}

// The address of a range "ADDRESS:LENGTH" ("sub::inner:4"), whose colon is
// not one of a scope's.
std::string_view addressOfRange(std::string_view text)
{
    // Searches from the end, so the length's colon is met first. In "sub::inner:4" the colon at
    // index 10 has no colon beside it, and the result is "sub::inner". In "sub::inner" alone each
    // colon has the other as its neighbour, so the whole text comes back, which tells the caller
    // that no length was given.
    for (std::size_t at = text.size(); at-- > 0;) {
        const bool scope = (at > 0 && text[at - 1] == ':') || (at + 1 < text.size() && text[at + 1] == ':');
        if (text[at] == ':' && !scope) {
            return text.substr(0, at);
        }
    }
    return text;
}

std::string applyRunAt(HostOptions& options, const std::string& value)
{
    // Stored before it is checked, so a refused value is still in the options; the error beside
    // them is what counts.
    options.runAt = value;
    return addressTextError("--run-at", value);
}

// The address is checked now; the condition and the count once the symbols
// are loaded, since a condition may use names.
template <StopPointKind kind>
std::string applyStopPoint(HostOptions& options, const std::string& value)
{
    // The numeric value of kind is the index, so this order has to match that of StopPointKind.
    constexpr std::string_view OPTIONS[] = {"--break", "--watch-read", "--watch-write", "--watch"};
    const std::string_view option = OPTIONS[static_cast<std::size_t>(kind)];
    // For "0x0400:2 if A == 1" the address is first cut at the blank to "0x0400:2"; a watch then
    // drops the length and checks "0x0400", while --break has its text checked whole. What is
    // stored is the full value, condition and all.
    const std::string_view address = std::string_view(value).substr(0, value.find_first_of(" \t"));
    const std::string error =
        addressTextError(option, kind == StopPointKind::Execute ? address : addressOfRange(address));
    if (error.empty()) {
        options.stopPoints.push_back({kind, value});
    }
    return error;
}

std::string applyExpectTrap(HostOptions& options, const std::string& value)
{
    // Setting untilTrap makes this a stop condition for hasStopCondition, so a headless run with
    // --expect-trap also needs something that runs the processor.
    options.expectTrap = value;
    options.untilTrap = true;
    return addressTextError("--expect-trap", value);
}

std::string applySteps(HostOptions& options, const std::string& value)
{
    const auto steps = parseNumber(value, 0xFFFFFFFF);
    // A stored 0 would still be a stop condition to hasStopCondition, which asks only whether
    // steps is set.
    if (!steps || *steps == 0) {
        return "--steps wants a number of instructions, 1..4294967295, not '" + value + "'";
    }
    options.steps = steps;
    return "";
}

std::string applyTrace(HostOptions& options, const std::string& value)
{
    options.tracePath = value;
    return "";
}

// REGISTER=VALUE, the value as the command line writes numbers, or P as
// the flag places NV-BDIZC.
std::string applySet(HostOptions& options, const std::string& value)
{
    // Without an '=' the name stays empty and the message below is returned, so the text from
    // equals + 1 on is taken only when there is an '='.
    const std::size_t equals = value.find('=');
    const std::optional<RegisterName> name =
        equals == std::string::npos ? std::nullopt : registerNamed(std::string_view(value).substr(0, equals));
    if (!name) {
        return "--set wants REGISTER=VALUE with a register A, X, Y, SP, PC or P, not '" + value + "'";
    }
    const std::string_view text = std::string_view(value).substr(equals + 1);
    ParsedRegister parsed;
    // The limit is that of 32 bits, not of the register: "A=300" is read as a number and goes on
    // to checkRegisterValue, which knows the register. For P a number is tried before flags, so
    // plain digits are a number there too.
    if (const std::optional<std::uint32_t> number = parseNumber(text, 0xFFFFFFFF)) {
        parsed = checkRegisterValue(*name, *number, text);
    } else if (*name == RegisterName::P && text.size() == formatFlags(0).size()) {
        // Flags are recognised by length alone: the text has to be as long as what formatFlags
        // writes. parseRegister then judges the letters.
        parsed = parseRegister(RegisterName::P, text);
    } else {
        return "--set wants a number for " + std::string(registerLabel(*name)) + " (61440, 0xF000 or $F000), not '" +
               std::string(text) + "'";
    }
    // Both branches leave their complaint in parsed, so one test serves them. What is stored is
    // parsed.value, not the number as typed.
    if (!parsed.ok()) {
        return "--set: " + parsed.error;
    }
    options.registerSettings.push_back({*name, parsed.value});
    return "";
}

std::string applyPoke(HostOptions& options, const std::string& value)
{
    const std::string usage = "--poke wants ADDRESS=BYTE[,BYTE...] with bytes 0..255 within 0..0xFFFF, not '" +
                              value + "'";
    const std::size_t equals = value.find('=');
    if (equals == std::string::npos) {
        return usage;
    }
    const std::optional<std::uint32_t> address = parseNumber(std::string_view(value).substr(0, equals), 0xFFFF);
    // The 0 only fills the field when the address was refused; the loop is then skipped and usage
    // returned.
    MemoryPoke poke{static_cast<std::uint16_t>(address.value_or(0)), {}};
    std::string_view bytes = std::string_view(value).substr(equals + 1);
    while (address) {
        // With "0x0400=1,2" the first round finds the comma at 1, keeps byte 1 and drops "1,". The
        // second finds none, so comma equals the size, byte 2 is kept and the poke is stored.
        // Nothing is stored before the last byte has passed, so a bad byte late in the list leaves
        // no partial poke.
        const std::size_t comma = std::min(bytes.find(','), bytes.size());
        const std::optional<std::uint32_t> byte = parseNumber(bytes.substr(0, comma), 0xFF);
        // The sum is the address of the byte about to be added. From 0xFFFF one byte fits; a
        // second would land on 0x10000 and is refused.
        if (!byte || *address + poke.bytes.size() > 0xFFFF) {
            return usage;
        }
        poke.bytes.push_back(static_cast<std::uint8_t>(*byte));
        if (comma == bytes.size()) {
            options.pokes.push_back(std::move(poke));
            return "";
        }
        bytes.remove_prefix(comma + 1);
    }
    return usage;
}

std::string applyDump(HostOptions& options, const std::string& value)
{
    // "screen:40" splits into the name "screen" and the length 40; an address shorter than the
    // value means that a colon was found. A named range is checked only for its spelling and a
    // length up to 0x10000, since its address is still unknown. Other values have to pass
    // parseMemoryRange.
    const std::string_view address = addressOfRange(value);
    const bool named = address.size() < value.size() && namesAnAddress(address) &&
                       parseNumber(std::string_view(value).substr(address.size() + 1), 0x10000).has_value();
    if (!named && !parseMemoryRange(value)) {
        return "--dump wants ADDRESS:LENGTH within 0..0xFFFF, such as 0x0400:40 or screen:40, not '" + value + "'";
    }
    options.dumps.push_back(value);
    return "";
}

std::string applySymbols(HostOptions& options, const std::string& value)
{
    options.symbolFiles.push_back(value);
    return "";
}

// Serves --history and --back. On failure the result is empty and error is filled; on success
// error is left as it came in, so callers start with an empty string and can return it as their
// own result.
std::optional<std::uint32_t> instructionCount(std::string_view option, const std::string& value, std::string& error)
{
    const auto number = parseNumber(value, 0xFFFFFFFF);
    if (!number || *number == 0) {
        error = std::string(option) + " wants a number of instructions, 1..4294967295, not '" + value + "'";
        return std::nullopt;
    }
    return number;
}

std::string applyHistory(HostOptions& options, const std::string& value)
{
    std::string error;
    options.historyLines = instructionCount("--history", value, error);
    return error;
}

std::string applyBack(HostOptions& options, const std::string& value)
{
    std::string error;
    options.backSteps = instructionCount("--back", value, error);
    return error;
}

// The member to set is a template argument, so one body gives --save-state and --load-state a
// function each.
template <std::string HostOptions::*path>
std::string applyPath(HostOptions& options, const std::string& value)
{
    options.*path = value;
    return "";
}

std::string applyCheckPlugin(HostOptions& options, const std::string& value)
{
    options.check.path = value;
    // An empty path stands for no check, so an empty value is refused instead of leading to a
    // machine run.
    return value.empty() ? "--check-plugin wants the file of a plug-in" : "";
}

std::string applyRole(HostOptions& options, const std::string& value)
{
    // An unknown name leaves role empty, which the next line tests. Without that error the role
    // would be inferred from the plug-in as if none had been given.
    options.check.role = pluginRoleNamed(value);
    return options.check.role ? "" : "--role wants processor, panel, keyboard or device, not '" + value + "'";
}

std::string applyVerbose(HostOptions& options, const std::string&)
{
    options.check.verbose = true;
    return "";
}

// This function and the next two fill the hidden options. hostUsage does not print their group,
// but parseCommandLine counts it as part of a check, so they too are refused without
// --check-plugin.
std::string applyCheckChild(HostOptions& options, const std::string& value)
{
    options.check.childSession = value;
    return "";
}

std::string applyCheckReport(HostOptions& options, const std::string& value)
{
    options.check.reportPath = value;
    return "";
}

std::string applyCheckSkip(HostOptions& options, const std::string& value)
{
    options.check.skipStages.push_back(value);
    return "";
}

// A flag's entry sets one member.
template <bool HostOptions::*flag>
std::string setFlag(HostOptions& options, const std::string&)
{
    // The second parameter has no name because parseCommandLine passes an empty string for an
    // option without a value.
    options.*flag = true;
    return "";
}

}  // namespace

const std::vector<OptionEntry>& optionTable()
{
    using enum OptionGroup;
    // Built on the first call and kept unchanged until the program ends. Within a group --help
    // lists the entries in the order they have here, and each form gets its own usage entry, as
    // the two of --load do. A line break in a text starts a new line at the help's text column.
    // The group decides what an option may be combined with: a Machine or Debugging option is
    // refused beside --check-plugin, and a Checking or CheckChild option is refused without it.
    static const std::vector<OptionEntry> table = {
        {"--plugin", Machine,
         {{"PATH", "load this plug-in (repeatable, each library once; a relative\n"
                   "PATH is taken from the current folder; default: zorvel,\n"
                   "quimbal and pellimor next to the host)"}},
         applyPlugin},
        {"--load", Machine,
         {{"FILE@ADDRESS", "load a raw binary image at ADDRESS (0xF000, $F000 or 61440),\n"
                           "at most 0x10000 - ADDRESS bytes; default: the demo program\n"
                           "next to the host, at 0xF000"},
          {"FILE", "load an image that carries its address: Intel HEX (.hex,\n"
                   ".ihx) or address-prefixed (.prg: the first two bytes)"}},
         applyLoad},
        {"--start", Machine, {{"", "start the processor, as the panel's Resume/Start does"}},
         setFlag<&HostOptions::start>},
        {"--speed", Machine,
         {{"HZ", "processor clock, " + std::to_string(MIN_CLOCK_HZ) + ".." + std::to_string(MAX_CLOCK_HZ) +
                     " (default " + std::to_string(DEFAULT_CLOCK_HZ) + ")"}},
         applySpeed},
        {"--keys", Machine,
         {{"TEXT", "type TEXT into the machine once it runs; {Return}, {Backspace},\n"
                   "{Left}, {Right}, {Up}, {Down}, {Escape}, {Tab} name keys,\n"
                   "{Shift}...{/Shift} and {Ctrl}...{/Ctrl} hold a modifier"}},
         applyKeys},
        {"--command", Machine,
         {{"ID", "send a menu command: a number, or resume, pause, reset, nmi, irq"}}, applyCommand},
        {"--run-ms", Machine, {{"N", "end the run after N milliseconds: a run with a stop condition\n"
                                      "that has not met it by then exits with 3"}},
         applyRunMilliseconds},
        {"--headless", Machine,
         {{"", "nothing waits for a person: the run ends by itself and\n"
               "message boxes are closed"}},
         setFlag<&HostOptions::headless>},
        {"--print-screen", Machine, {{"", "print the 40 x 25 screen when the run ends"}},
         setFlag<&HostOptions::printScreen>},
        {"--print-registers", Machine,
         {{"", "print the processor's registers when the run ends, and the\n"
               "cycles since it was started or pc was set (CYCLES=); of a\n"
               "processor never reset, says so and gives its reset vector"}},
         setFlag<&HostOptions::printRegisters>},
        {"--describe-plugins", Machine,
         {{"", "print each plug-in's full path, messages and the I/O range it\n"
               "claimed (and the one asked for, where it differs), then exit"}},
         setFlag<&HostOptions::describePlugins>},
        {"--symbols", Debugging,
         {{"FILE", "names and source lines from ld65's label (-Ln) or debug (--dbgfile)\n"
                   "file (repeatable); an image's NAME.dbg or NAME.lbl beside it is\n"
                   "read without asking. Every ADDRESS may be a name or name+N"}},
         applySymbols},
        {"--run-at", Debugging, {{"ADDRESS", "reset the processor, then set pc to ADDRESS"}}, applyRunAt},
        {"--break", Debugging,
         {{"ADDRESS", "stop before the instruction at ADDRESS (repeatable); while\n"
                      "breakpoints are set, a start runs by single steps. Breakpoints\n"
                      "and watchpoints take \"ADDRESS if CONDITION\" (registers A X Y SP\n"
                      "PC P, flags N V D I Z C, [ADDRESS], VALUE for the byte a watch\n"
                      "saw, numbers, names, C's operators) and \"ADDRESS after N\""}},
         applyStopPoint<StopPointKind::Execute>},
        {"--steps", Debugging,
         {{"N", "run N instructions by single steps, then stop (not with --start)"}}, applySteps},
        {"--until-trap", Debugging,
         {{"", "stop after the first instruction that leaves pc where it was (a\n"
               "jump or a taken branch to itself), where test programs end"}},
         setFlag<&HostOptions::untilTrap>},
        {"--watch-read", Debugging,
         {{"ADDRESS[:LENGTH]", "stop after the instruction that reads there (not its own\n"
                               "bytes); a device's address too, seen as it passes (repeatable)"}},
         applyStopPoint<StopPointKind::Read>},
        {"--watch-write", Debugging,
         {{"ADDRESS[:LENGTH]", "stop after the instruction that writes there (repeatable)"}},
         applyStopPoint<StopPointKind::Write>},
        {"--watch", Debugging, {{"ADDRESS[:LENGTH]", "stop after a read or a write there (repeatable)"}},
         applyStopPoint<StopPointKind::Access>},
        {"--expect-trap", Debugging,
         {{"ADDRESS", "the trap that means success: a trap elsewhere exits with 4\n"
                      "(implies --until-trap)"}},
         applyExpectTrap},
        {"--trace", Debugging, {{"FILE", "write every instruction run by steps to FILE, one line each"}},
         applyTrace},
        {"--set", Debugging,
         {{"REGISTER=VALUE", "set A, X, Y, SP, PC or P before the run (after loading and\n"
                             "--run-at; P also as flags, such as NV-BDIZC with '.' for clear)"}},
         applySet},
        {"--poke", Debugging,
         {{"ADDRESS=BYTE[,BYTE...]", "write bytes to plain memory before the run (a device\n"
                                     "address is refused)"}},
         applyPoke},
        {"--step-out", Debugging,
         {{"", "once the run has stopped, step on until the subroutine or\n"
               "interrupt handler pc is in returns (within --run-ms, else " +
                   std::to_string(STEP_OUT_DEFAULT_MS / 1000) + " s)"}},
         setFlag<&HostOptions::stepOut>},
        {"--history", Debugging,
         {{"N", "print the last N instructions run by steps when the run stops"}},
         applyHistory},
        {"--back", Debugging,
         {{"N", "step back N instructions once the run has stopped: registers,\n"
                "plain memory and CYCLES as they were before them"}},
         applyBack},
        {"--save-state", Debugging,
         {{"FILE", "write the machine (memory, registers, cycles, clock, breakpoints\n"
                   "and watchpoints) to FILE when the run ends"}},
         applyPath<&HostOptions::saveStatePath>},
        {"--load-state", Debugging, {{"FILE", "start from a state --save-state wrote, in place of images"}},
         applyPath<&HostOptions::loadStatePath>},
        {"--print-stack", Debugging,
         {{"", "print the bytes above SP when the run ends, with the return\n"
               "addresses of JSR and interrupt frames, named"}},
         setFlag<&HostOptions::printStack>},
        {"--dump", Debugging,
         {{"ADDRESS:LENGTH", "print LENGTH bytes of memory from ADDRESS when the run ends\n"
                             "(repeatable); device registers show as --, unread"}},
         applyDump},
        {"--check-plugin", Checking,
         {{"FILE", "check the plug-in FILE against the rules of the interface,\n"
                   "one line per check, instead of running a machine"}},
         applyCheckPlugin},
        {"--role", Checking,
         {{"ROLE", "check it as a processor, panel, keyboard or device (default:\n"
                   "the role its messages and I/O range show)"}},
         applyRole},
        {"--verbose", Checking, {{"", "print what each check saw under its line"}}, applyVerbose},
        {"--check-child", CheckChild, {{"SESSION", ""}}, applyCheckChild},
        {"--check-report", CheckChild, {{"FILE", ""}}, applyCheckReport},
        {"--check-skip", CheckChild, {{"STAGE", ""}}, applyCheckSkip},
        {"--help", Help, {{"", "show this text"}}, setFlag<&HostOptions::help>},
    };
    return table;
}

const OptionEntry* findOption(std::string_view argument)
{
    // "-h" is translated here and has no entry, so --help does not list it. Names must match in
    // full: "--steps=5" is not found, because a value is the next argument.
    const std::string_view name = argument == "-h" ? "--help" : argument;
    const auto& table = optionTable();
    const auto entry = std::ranges::find(table, name, &OptionEntry::name);
    // The pointer leads into the static table, so callers may keep it. Null means an unknown name,
    // which parseCommandLine reports.
    return entry == table.end() ? nullptr : &*entry;
}
