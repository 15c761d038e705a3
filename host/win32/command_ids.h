// The host's own menu commands, beside the control panel's (panel_ids.h) on
// the same menu bar, and the messages it posts to its own window.
#pragma once

#include <windows.h>

constexpr UINT ID_FILE_LOAD_PROGRAM = 40001;
constexpr UINT ID_FILE_EXIT = 40002;
constexpr UINT ID_FILE_SAVE_MEMORY = 40003;
constexpr UINT ID_FILE_LOAD_SYMBOLS = 40004;
constexpr UINT ID_FILE_SAVE_STATE = 40005;
constexpr UINT ID_FILE_LOAD_STATE = 40006;
constexpr UINT ID_DEBUG_WINDOW = 40101;
constexpr UINT ID_DEBUG_STEP = 40102;
constexpr UINT ID_DEBUG_STEP_OVER = 40103;
constexpr UINT ID_DEBUG_TOGGLE_BREAKPOINT = 40104;
constexpr UINT ID_DEBUG_REMOVE_BREAKPOINTS = 40105;
constexpr UINT ID_DEBUG_TRACE = 40106;
constexpr UINT ID_DEBUG_STOP_TRACE = 40107;
constexpr UINT ID_HELP_ABOUT = 40201;

// Posted by the host to its window, so that the work is done once the window
// thread is free again, not from inside a plug-in's call or a run's chunk.
constexpr UINT WM_HOST_SHOW_REGISTERS = WM_APP + 1;
constexpr UINT WM_HOST_SHOW_TRACE_FAILURE = WM_APP + 2;
constexpr UINT WM_HOST_PROGRAM_OUTPUT = WM_APP + 3;  // a new byte for the output line
constexpr UINT WM_HOST_PROGRAM_EXIT = WM_APP + 4;    // wParam: the exit code
