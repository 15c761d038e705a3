// The reference host's command line: every option is one entry of the option
// table, which parses it, names what is wrong with its value and gives its
// line of --help.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/plugin_role.h"
#include "debugger/register_text.h"
#include "debugger/stop_points.h"
#include "machine/memory_range.h"
#include "machine/run_script.h"
#include "plugin_interface.h"

struct ImageRequest {
    std::string path;
    std::optional<std::uint32_t> address;  // a raw image's; none for a format that carries its own
};

// --break, --watch-read, --watch-write, --watch: "ADDRESS[:LENGTH] [if
// CONDITION] [after N]", set once the symbols are loaded.
struct StopPointRequest {
    StopPointKind kind = StopPointKind::Execute;
    std::string text;

    bool operator==(const StopPointRequest&) const = default;
};

// --set REGISTER=VALUE
struct RegisterSetting {
    RegisterName name = RegisterName::Pc;
    std::uint32_t value = 0;  // as the register record holds it

    bool operator==(const RegisterSetting&) const = default;
};

// --poke ADDRESS=BYTE[,BYTE...]
struct MemoryPoke {
    std::uint16_t address = 0;
    std::vector<std::uint8_t> bytes;  // never empty, ends at 0xFFFF at the latest

    bool operator==(const MemoryPoke&) const = default;
};

// --check-plugin: one plug-in checked against the interface's rules instead of
// a machine run. The checker's child processes get the hidden options too.
struct PluginCheckOptions {
    std::string path;                 // empty: no check
    std::optional<PluginRole> role;   // none: inferred from what the plug-in registers
    bool verbose = false;
    std::string childSession;         // hidden: this process runs one session of checks
    std::string reportPath;           // hidden: where that session writes its lines
    std::vector<std::string> skipStages;  // hidden: stages that crashed or hung before
};

// How long --step-out steps on when --run-ms gives no time.
constexpr std::uint32_t STEP_OUT_DEFAULT_MS = 10'000;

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

    // The debugger's scripted mode. Addresses are kept as typed: a name is
    // known only once the symbols are loaded.
    std::vector<std::string> symbolFiles;     // besides NAME.dbg or NAME.lbl next to an image
    std::optional<std::string> runAt;         // reset, then pc = this
    std::vector<StopPointRequest> stopPoints;  // --break and --watch..., in the order given
    std::optional<std::uint32_t> steps;       // run this many instructions by single steps
    bool untilTrap = false;                   // stop after the first trap
    std::optional<std::string> expectTrap;    // the trap that means success (implies untilTrap)
    std::string tracePath;                    // empty: no trace
    std::vector<std::string> dumps;           // ADDRESS:LENGTH, printed at the end, devices left alone
    std::optional<std::uint32_t> historyLines;  // the last N instructions, printed when the run stops
    std::optional<std::uint32_t> backSteps;     // stepped back once the run has stopped
    bool stepOut = false;                     // on to the return of pc's routine once the run has stopped
    bool printStack = false;                  // the stack's bytes and frames, printed when the run ends
    std::string loadStatePath;                // in place of images; empty: none
    std::string saveStatePath;                // written when the run ends; empty: none
    // Applied after loading, before the run, in the order given.
    std::vector<RegisterSetting> registerSettings;
    std::vector<MemoryPoke> pokes;

    PluginCheckOptions check;
};

// A breakpoint, counted steps or a trap: something that ends a run by
// itself.
bool hasStopCondition(const HostOptions& options);

struct ParsedCommandLine {
    HostOptions options;
    std::string error;  // empty when the command line was understood
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

// A command id, or the name of one of the control panel's commands.
std::optional<std::uint32_t> parseCommand(std::string_view text);

// The text of --help, from the option table.
std::string hostUsage();
