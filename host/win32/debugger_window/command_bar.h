// The row of commands above the panes: step, step over, step out, step back,
// run to cursor, breakpoint, run and pause, each with its function keys, and
// the trace.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "debugger/debugger_model.h"
#include "win32/debugger_window/pane_controls.h"

constexpr int IDC_DEBUGGER_STEP = 1001;
constexpr int IDC_DEBUGGER_STEP_OVER = 1002;
constexpr int IDC_DEBUGGER_RUN_TO_CURSOR = 1003;
constexpr int IDC_DEBUGGER_TOGGLE_BREAKPOINT = 1004;
constexpr int IDC_DEBUGGER_RUN = 1005;
constexpr int IDC_DEBUGGER_PAUSE = 1006;
constexpr int IDC_DEBUGGER_TRACE = 1007;
constexpr int IDC_DEBUGGER_STEP_OUT = 1008;
constexpr int IDC_DEBUGGER_STEP_BACK = 1009;

class CommandBar {
public:
    using ModelCommand = bool (DebuggerModel::*)(std::string& error);

    RECT layout(HWND window, const PaneBuilder& builder, int top);

    // The command a function key gives, with Shift held or not, whether or
    // not it is enabled.
    static std::optional<int> commandOfKey(UINT key, bool shift);
    // The model's own command behind a button, for those that are one.
    static std::optional<ModelCommand> modelCommandOf(int id);

    // Step, run and the others wait until the processor is paused; Pause
    // waits for it to run.
    void allowCommands(bool running);
    void showTracing(bool tracing);

private:
    HWND control(int id) const { return GetDlgItem(window_, id); }

    HWND window_ = nullptr;
};
