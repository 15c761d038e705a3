// The session of a control panel's checks, as a checker's child runs it:
// the panel built by InitDll on a host window whose menu bar and toolbar
// hold items of the host's already, its menu and buttons read back through
// Windows, and each notification and command delivered while a stand-in
// processor answers CPUM_START and CPUM_STOP the way a processor does.
#pragma once

#include "app/command_line.h"
#include "win32/checker/checker_windows.h"
#include "win32/checker/child_report.h"

void runPanelSession(const PluginCheckOptions& options, const ChildReport& report, CheckerWindows& windows);
