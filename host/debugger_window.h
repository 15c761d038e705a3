// The debugger's tool window: the registers with their flags, a disassembly
// that follows pc, a memory view and editor, and the stepping commands. It
// reads and changes the machine only through a DebuggerModel, on the window
// thread.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "debugger_model.h"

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

// The window's controls, by GetDlgItem.
constexpr int IDC_DEBUGGER_STEP = 1001;
constexpr int IDC_DEBUGGER_STEP_OVER = 1002;
constexpr int IDC_DEBUGGER_RUN_TO_CURSOR = 1003;
constexpr int IDC_DEBUGGER_TOGGLE_BREAKPOINT = 1004;
constexpr int IDC_DEBUGGER_RUN = 1005;
constexpr int IDC_DEBUGGER_PAUSE = 1006;
constexpr int IDC_DEBUGGER_TRACE = 1007;

constexpr int IDC_DEBUGGER_DISASSEMBLY = 1010;
constexpr int IDC_DEBUGGER_DISASSEMBLY_SCROLL = 1011;
constexpr int IDC_DEBUGGER_DISASSEMBLY_ADDRESS = 1012;
constexpr int IDC_DEBUGGER_DISASSEMBLY_GO = 1013;

// One edit field per register, in the order of RegisterName.
constexpr int IDC_DEBUGGER_REGISTER_FIRST = 1020;
// One check box per bit of P, bit 7 (N) first; bit 5 only shows.
constexpr int IDC_DEBUGGER_FLAG_FIRST = 1030;
constexpr int IDC_DEBUGGER_CYCLES = 1040;
constexpr int IDC_DEBUGGER_STATE = 1041;

constexpr int IDC_DEBUGGER_MEMORY = 1050;
constexpr int IDC_DEBUGGER_MEMORY_SCROLL = 1051;
constexpr int IDC_DEBUGGER_MEMORY_ADDRESS = 1052;
constexpr int IDC_DEBUGGER_MEMORY_GO = 1053;
constexpr int IDC_DEBUGGER_MEMORY_BYTES = 1054;
constexpr int IDC_DEBUGGER_MEMORY_WRITE = 1055;

constexpr int IDC_DEBUGGER_STATUS = 1060;

constexpr int registerControl(RegisterName name)
{
    return IDC_DEBUGGER_REGISTER_FIRST + static_cast<int>(name);
}

constexpr int flagControl(int bit)
{
    return IDC_DEBUGGER_FLAG_FIRST + (7 - bit);
}
