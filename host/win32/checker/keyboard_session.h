// The session of a keyboard device's checks, as a checker's child runs it:
// key messages delivered one after another, KBD_KEY, KBD_MODIFIERS and
// IRQ_SOURCE read after each and when each CPUM_REQUEST_IRQ arrives, the
// registers probed through IOFunc, and RNG_VALUE read from the window
// thread and from threads of the checker's own.
#pragma once

#include "app/command_line.h"
#include "win32/checker/checker_windows.h"
#include "win32/checker/child_report.h"

void runKeyboardSession(const PluginCheckOptions& options, const ChildReport& report, CheckerWindows& windows);
