// The host's own menu commands, beside the control panel's (panel_ids.h) on
// the same menu bar.
#pragma once

#include <windows.h>

constexpr UINT ID_FILE_LOAD_PROGRAM = 40001;
constexpr UINT ID_FILE_EXIT = 40002;
constexpr UINT ID_FILE_SAVE_MEMORY = 40003;
constexpr UINT ID_DEBUG_WINDOW = 40101;
constexpr UINT ID_DEBUG_STEP = 40102;
constexpr UINT ID_DEBUG_STEP_OVER = 40103;
constexpr UINT ID_DEBUG_TOGGLE_BREAKPOINT = 40104;
constexpr UINT ID_DEBUG_REMOVE_BREAKPOINTS = 40105;
constexpr UINT ID_DEBUG_TRACE = 40106;
constexpr UINT ID_DEBUG_STOP_TRACE = 40107;
constexpr UINT ID_HELP_ABOUT = 40201;
