// The debugger's tool window: the registers with their flags, a disassembly
// with names that follows pc, a memory view and editor, the breakpoints and
// watchpoints, the stack, the history, the memory tools, and the stepping
// commands. It reads and changes the machine only through a DebuggerModel,
// on the window thread. The window is a frame around its command bar and
// panes (command_bar.h, disassembly_pane.h, registers_pane.h, memory_pane.h,
// breakpoints_pane.h, stack_pane.h, history_pane.h, memory_tools_pane.h),
// with a status line and the trace's state below.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "debugger/debugger_model.h"
#include "win32/debugger_window/breakpoints_pane.h"
#include "win32/debugger_window/command_bar.h"
#include "win32/debugger_window/disassembly_pane.h"
#include "win32/debugger_window/history_pane.h"
#include "win32/debugger_window/memory_pane.h"
#include "win32/debugger_window/memory_tools_pane.h"
#include "win32/debugger_window/registers_pane.h"
#include "win32/debugger_window/stack_pane.h"

// Opens the debugger window owned by `owner`, or brings the one already open
// to the front (the model given then is not looked at). The window goes when
// it is closed or with its owner; the model must outlive it, or be left by
// destroying the window first.
void showDebuggerWindow(HINSTANCE instance, HWND owner, DebuggerModel& model);

// The open debugger window of `owner`, or null.
HWND debuggerWindowOf(HWND owner);

// Asks a person for the trace file's path: nothing when they cancel. The
// window asks with the save dialog unless given another chooser.
using TraceFileChooser = std::function<std::optional<std::string>(HWND window)>;
void setTraceFileChooser(HWND debuggerWindow, TraceFileChooser chooser);

// The window's status line and the trace's state beside it, by GetDlgItem;
// the panes' controls are in their headers.
constexpr int IDC_DEBUGGER_STATUS = 1060;
constexpr int IDC_DEBUGGER_TRACE_STATE = 1061;
