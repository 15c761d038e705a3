// The debugger window: registers, disassembly, memory and breakpoints, over
// the DebuggerModel the workbench implements. Opened from the Debug menu.
#pragma once

#include <windows.h>

#include "debugger_model.h"

// Shows the window (or brings it forward when it is open already), owned by
// `owner`; it lives until closed or until the owner goes.
void showDebuggerWindow(HINSTANCE instance, HWND owner, DebuggerModel& model);
