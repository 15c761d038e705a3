#include "checker/check_table.h"

#include <algorithm>

namespace {

constexpr RoleSet EVERY_ROLE = RoleSet::every();
constexpr std::string_view EVERY_PLUGIN = "plugin";

// The rules every plug-in keeps, whatever its role, in the report's order.
constexpr std::array<CheckEntry, 20> CHECKS{{
    {"machine", "a 32-bit Windows DLL (PE32, machine i386), as the host's process is", EVERY_ROLE,
     CheckSource::FileBytes, "", ""},
    {"imports", "imports only Windows system libraries: a stock Windows has no compiler runtime DLLs",
     EVERY_ROLE, CheckSource::FileBytes, "", ""},
    {"exports", "exports IOFunc, InitDll and OnMessage by undecorated name at ordinals 1, 2 and 3, and nothing else",
     EVERY_ROLE, CheckSource::FileBytes, "", ""},

    {"loads", "LoadLibrary loads it within 5 s and its library entry point reports success", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "load"},
    {"init-returns", "InitDll(info, registration) returns within 5 s on the host's window thread", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "init"},
    {"init-cdecl", "InitDll uses the C calling convention: it pops none of its 2 arguments", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "init"},
    {"registration",
     "InitDll fills all three fields of PluginRegistration: messages, and ioFirst..ioLast within "
     "0x0000..0xFFFF (0..0 for no range)",
     EVERY_ROLE, CheckSource::Child, EVERY_PLUGIN, "init"},
    {"init-no-memory", "InitDll makes no memory access: no readMemory or writeMemory while it runs", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "init"},
    {"init-no-sends",
     "InitDll sends nothing to hostWindow while it runs: no WM_COMMAND, WM_KEYDOWN, WM_KEYUP or private message",
     EVERY_ROLE, CheckSource::Child, EVERY_PLUGIN, "init"},
    {"list-end", "the MessageList ends with MESSAGE_LIST_END (0xBFFF) within 1024 entries, or is null", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "init"},
    {"list-unique", "the MessageList holds no message twice (the host would deliver it twice)", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "init"},
    {"list-known", "the MessageList holds no private number (WM_USER..0x7FFF) but the interface's 1024..1038",
     EVERY_ROLE, CheckSource::Child, EVERY_PLUGIN, "init"},
    {"on-message", "OnMessage returns within 5 s for each message of its MessageList", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "drive"},
    {"on-message-cdecl", "OnMessage uses the C calling convention: it pops none of its argument", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "drive"},
    {"list-stable", "the MessageList does not change once messages were delivered (the host reads it once)",
     EVERY_ROLE, CheckSource::Child, EVERY_PLUGIN, "drive"},
    {"io-func",
     "IOFunc tolerates a read and a write of every address of ioFirst..ioLast, each returning within 5 s (the "
     "host passes it no other address)",
     EVERY_ROLE, CheckSource::Child, EVERY_PLUGIN, "io"},
    {"io-func-cdecl", "IOFunc uses the C calling convention: it pops none of its 3 arguments", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "io"},
    {"host-info-copied",
     "InitDll copies the HostInfo fields it keeps: once InitDll has returned the plug-in reads the record no more",
     EVERY_ROLE, CheckSource::Child, EVERY_PLUGIN, "host-info"},
    {"second-init", "a second InitDll leaves the MessageList as it was: it does not grow", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "second-init"},
    {"unload",
     "FreeLibrary returns within 5 s (a processor stopped first with CPUM_STOP and CPUM_WAIT_STOPPED) and no "
     "thread started in the library remains",
     EVERY_ROLE, CheckSource::Child, EVERY_PLUGIN, "unload"},
}};

constexpr std::array<StageEntry, 8> STAGES{{
    {EVERY_PLUGIN, "load", "loads", "the library did not load", {}},
    {EVERY_PLUGIN, "init", "init-returns", "InitDll did not return", {"load"}},
    {EVERY_PLUGIN, "drive", "on-message", "not every message was delivered", {"init"}},
    {EVERY_PLUGIN, "io", "io-func", "IOFunc was not called on every claimed address", {"init"}},
    {EVERY_PLUGIN, "host-info", "host-info-copied", "the plug-in was not driven", {"init"}},
    {EVERY_PLUGIN, "second-init", "second-init", "the second InitDll did not return", {"init"}},
    // Sends CPUM_STOP and CPUM_WAIT_STOPPED to a processor before it is freed.
    {EVERY_PLUGIN, "stop", "unload", "the processor could not be stopped, so its library is not freed", {"load"}},
    {EVERY_PLUGIN, "unload", "unload", "the library was not freed", {"load", "stop"}},
}};

}  // namespace

std::span<const CheckEntry> checkTable()
{
    return CHECKS;
}

std::span<const StageEntry> stageTable()
{
    return STAGES;
}

const CheckEntry* findCheck(std::string_view name)
{
    const auto entry = std::ranges::find(CHECKS, name, &CheckEntry::name);
    return entry == CHECKS.end() ? nullptr : &*entry;
}

const StageEntry* findStage(std::string_view session, std::string_view stage)
{
    const auto entry = std::ranges::find_if(
        STAGES, [&](const StageEntry& candidate) { return candidate.session == session && candidate.name == stage; });
    return entry == STAGES.end() ? nullptr : &*entry;
}

std::vector<const StageEntry*> stagesOf(std::string_view session)
{
    std::vector<const StageEntry*> stages;
    for (const StageEntry& stage : STAGES) {
        if (stage.session == session) {
            stages.push_back(&stage);
        }
    }
    return stages;
}

std::vector<const CheckEntry*> checksOfStage(std::string_view session, std::string_view stage)
{
    std::vector<const CheckEntry*> checks;
    for (const CheckEntry& check : CHECKS) {
        if (check.session == session && check.stage == stage) {
            checks.push_back(&check);
        }
    }
    return checks;
}

std::vector<std::string_view> sessionsFor(PluginRole role)
{
    std::vector<std::string_view> sessions;
    for (const CheckEntry& check : CHECKS) {
        if (check.source == CheckSource::Child && check.roles.has(role) &&
            std::ranges::find(sessions, check.session) == sessions.end()) {
            sessions.push_back(check.session);
        }
    }
    return sessions;
}
