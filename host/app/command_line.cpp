/*
 * Turns the argument list into HostOptions and writes the text of --help, both with the help of
 * the option table. parseCommandLine looks each argument up, hands its value to the entry's apply
 * function and stops at the first error, which it returns as text beside the options. Conflicts
 * between options are looked for only after the last argument, so the order on the command line
 * does not matter to them. parseCommand serves the apply function of --command.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>

#include "app/option_table.h"
#include "panel_ids.h"

namespace {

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

// Compares ids, so a resume given as a number counts too. The kind is tested first because a keys
// step also has a command field, filled with 0.
bool startsInScript(const HostOptions& options)
{
    return std::ranges::any_of(options.script, [](const ScriptStep& step) {
        return step.kind == ScriptStep::Kind::Command && step.command == ID_CPU_RESUME;
    });
}

// "  --name VALUE" in the first column, the text from USAGE_TEXT_COLUMN on,
// on a line of its own when the name is too long to share one.
constexpr std::size_t USAGE_TEXT_COLUMN = 23;

// For "--start" the head is 9 characters long, so 14 spaces bring its text to column 23. Each
// further line of the text begins on a new line after 23 spaces.
void appendUsageForm(std::string& usage, std::string_view name, const OptionForm& form)
{
    std::string head = "  " + std::string(name);
    if (!form.value.empty()) {
        head += " " + std::string(form.value);
    }
    usage += head;
    std::size_t column = head.size();
    std::string_view text = form.text;
    for (bool first = true; !text.empty(); first = false) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        if (!first || column + 1 > USAGE_TEXT_COLUMN) {
            usage += first ? "  " : "\n" + std::string(USAGE_TEXT_COLUMN, ' ');
        } else {
            usage.append(USAGE_TEXT_COLUMN - column, ' ');
        }
        usage += text.substr(0, end);
        column = USAGE_TEXT_COLUMN;
        // On the last line end equals the size, and remove_prefix must not go past it; the clamp
        // leaves text empty, which ends the loop.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    usage += "\n";
}

void appendUsageGroup(std::string& usage, OptionGroup group)
{
    for (const OptionEntry& entry : optionTable()) {
        if (entry.group != group) {
            continue;
        }
        for (const OptionForm& form : entry.forms) {
            appendUsageForm(usage, entry.name, form);
        }
    }
}

}  // namespace

std::string hostUsage()
{
    std::string usage = "usage: host [options]\n";
    appendUsageGroup(usage, OptionGroup::Machine);
    usage += "debugging:\n";
    appendUsageGroup(usage, OptionGroup::Debugging);
    // The exit codes repeat ExitCode in words, so a code changed there has to be changed here too.
    // The CheckChild group is not appended below, which keeps its options out of the help.
    usage += "  with a breakpoint, --steps or --until-trap a headless run goes on until one is met\n"
             "  (with --run-ms N for at most N ms); without, it ends 500 ms after its last action\n"
             "exit codes: 0 the run ended as asked, 1 no display, 2 a refused argument or input,\n"
             "  3 the time limit came first, 4 a trap at another address than --expect-trap,\n"
             "  5 a plug-in faulted or ended the window thread, 6 the host itself faulted;\n"
             "  a program's own code through HOST_EXIT\n";
    usage += "checking a plug-in (with no option of a machine run):\n";
    appendUsageGroup(usage, OptionGroup::Checking);
    appendUsageGroup(usage, OptionGroup::Help);
    return usage;
}

bool hasStopCondition(const HostOptions& options)
{
    // A time limit does not count here. --expect-trap does, since its apply function sets
    // untilTrap.
    return !options.stopPoints.empty() || options.steps || options.untilTrap;
}

std::optional<std::uint32_t> parseCommand(std::string_view text)
{
    // Names match exactly and are tried before numbers. A text that is neither gives an empty
    // result, which applyCommand turns into an error.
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
    std::string_view runOption;    // the first option of a machine run
    std::string_view checkOption;  // the first option that belongs to a check
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const OptionEntry* entry = findOption(argument);
        if (entry == nullptr) {
            parsed.error = "unknown argument '" + argument + "' (try --help)";
            return parsed;
        }
        if (entry->takesValue() && i + 1 == arguments.size()) {
            parsed.error = argument + " needs a value";
            return parsed;
        }
        // The next argument is taken as the value whatever it looks like: "--trace --start" names
        // a file called --start. The ++i keeps the loop from reading it again as an option.
        parsed.error = entry->apply(options, entry->takesValue() ? arguments[++i] : std::string());
        if (!parsed.error.empty()) {
            return parsed;
        }
        // --help is in neither set, so it may stand beside both kinds. The names kept come from
        // the static option table, so the views stay valid.
        const bool runs = entry->group == OptionGroup::Machine || entry->group == OptionGroup::Debugging;
        const bool checks = entry->group == OptionGroup::Checking || entry->group == OptionGroup::CheckChild;
        if (runs && runOption.empty()) {
            runOption = entry->name;
        }
        if (checks && checkOption.empty()) {
            checkOption = entry->name;
        }
    }
    if (!options.check.path.empty() && !runOption.empty()) {
        parsed.error = "--check-plugin checks one plug-in on its own: it takes no " + std::string(runOption);
        return parsed;
    }
    if (options.check.path.empty() && !checkOption.empty()) {
        parsed.error = std::string(checkOption) + " needs --check-plugin FILE";
        return parsed;
    }
    // "--headless --break 0xF000" fails the last of these tests; adding --start, --steps 10 or
    // --command resume lets it through.
    if (options.steps && options.start) {
        parsed.error = "--steps and --start exclude each other: --steps runs the processor by itself";
    } else if (!options.loadStatePath.empty() && !options.images.empty()) {
        parsed.error = "--load-state takes the place of images: give no --load";
    } else if (options.headless && hasStopCondition(options) && !options.steps && !options.start &&
               !startsInScript(options)) {
        // It would wait for ever for a stop that nothing can bring.
        parsed.error = "a headless run with a stop condition needs something to run the processor: give --start";
    }
    return parsed;
}
