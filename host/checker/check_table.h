// The plug-in checker's checks, one entry each: its name, the rule it stands
// for, the roles it applies to and how it runs. A check that calls into the
// plug-in runs in a session of a child process, in one of the session's
// stages; a crash or hang in a stage is the FAIL of the stage's owner, and
// the stages that need it are not run.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "app/plugin_role.h"

// How long one call into the plug-in, or one stage's step, may take.
constexpr unsigned CALL_LIMIT_SECONDS = 5;
// Subscription lists are read this far at most.
constexpr std::uint32_t LIST_READ_LIMIT = 1024;

class RoleSet {
public:
    constexpr RoleSet(std::initializer_list<PluginRole> roles)
    {
        for (PluginRole role : roles) {
            bits_ |= bitOf(role);
        }
    }
    static constexpr RoleSet every()
    {
        return {PluginRole::Processor, PluginRole::Panel, PluginRole::Keyboard, PluginRole::Device};
    }
    constexpr bool has(PluginRole role) const { return (bits_ & bitOf(role)) != 0; }

private:
    static constexpr std::uint8_t bitOf(PluginRole role) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(role)); }
    std::uint8_t bits_ = 0;
};

enum class CheckSource : std::uint8_t {
    FileBytes,  // read from the file; nothing of the plug-in runs
    Child,      // calls into the plug-in, in a child process
};

struct CheckEntry {
    std::string_view name;
    std::string_view rule;  // in plain words, with the interface header's names
    RoleSet roles;
    CheckSource source;
    std::string_view session;  // the child session that runs it; empty for the file's checks
    std::string_view stage;    // the stage of that session in which it is judged
};

struct StageEntry {
    std::string_view session;
    std::string_view name;
    std::string_view owner;    // the check that fails when the plug-in crashes or hangs here; may be empty
    std::string_view notDone;  // what the checks that need the stage are told when it did not finish
    std::array<std::string_view, 2> needs;  // stages of the session that must have finished first
};

std::span<const CheckEntry> checkTable();
// Every session's stages, each session's in the order its child runs them.
std::span<const StageEntry> stageTable();

const CheckEntry* findCheck(std::string_view name);
const StageEntry* findStage(std::string_view session, std::string_view stage);
std::vector<const StageEntry*> stagesOf(std::string_view session);
std::vector<const CheckEntry*> checksOfStage(std::string_view session, std::string_view stage);

// The sessions the checks for `role` need, in the table's order.
std::vector<std::string_view> sessionsFor(PluginRole role);
