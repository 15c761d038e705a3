#include "win32/checker/check_child.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "checker/child_protocol.h"
#include "win32/checker/checker_windows.h"
#include "win32/checker/child_report.h"
#include "win32/checker/keyboard_session.h"
#include "win32/checker/panel_session.h"
#include "win32/checker/plugin_session.h"

namespace {

constexpr int COULD_NOT_RUN = 2;

void runEveryPluginSession(const PluginCheckOptions& options, const ChildReport& report, CheckerWindows& windows)
{
    // On the heap: the session holds the 64 KB of emulated memory.
    std::make_unique<PluginSession>(options, report, windows)->run();
}

struct SessionRunner {
    std::string_view name;
    void (*run)(const PluginCheckOptions&, const ChildReport&, CheckerWindows&);
};

// One entry per session of the table of checks.
constexpr std::array<SessionRunner, 3> SESSIONS{{
    {"plugin", runEveryPluginSession},
    {"panel", runPanelSession},
    {"keyboard", runKeyboardSession},
}};

}  // namespace

int runCheckChild(const PluginCheckOptions& options)
{
    ChildReport report;
    if (!report.open(options.reportPath)) {
        return COULD_NOT_RUN;
    }
    guardAgainstCrashes(report);
    const auto session = std::ranges::find(SESSIONS, options.childSession, &SessionRunner::name);
    if (session == SESSIONS.end()) {
        report.write(cannotCheckLine("no session of checks is called '" + options.childSession + "'"));
        return COULD_NOT_RUN;
    }
    CheckerWindows windows;
    std::string error;
    if (!windows.create(GetModuleHandleW(nullptr), error)) {
        report.write(cannotCheckLine(error));
        return COULD_NOT_RUN;
    }
    session->run(options, report, windows);
    // Nothing of the plug-in may run after the report is done: no unload
    // code of a library it left loaded, no thread it left running.
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}
