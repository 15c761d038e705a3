// The last instructions the debugger stepped, oldest first and the newest at
// the bottom, each with the registers before it; Back to here steps back to
// before the chosen one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "debugger/debugger_model.h"
#include "win32/debugger_window/pane_controls.h"

constexpr int IDC_DEBUGGER_HISTORY = 1085;
constexpr int IDC_DEBUGGER_HISTORY_BACK = 1086;

class HistoryPane {
public:
    static constexpr std::size_t ROWS = 7;
    // Instructions the list holds; older ones stay in the model's history.
    static constexpr std::size_t SHOWN = 200;

    explicit HistoryPane(const DebuggerModel& model) : model_(model) {}

    RECT layout(HWND window, const PaneBuilder& builder, int left, int top, int width);
    void show();
    // Steps to undo to stand before the chosen instruction; nothing, with
    // `error` saying why, when none is chosen.
    std::optional<std::uint32_t> stepsBackToChosen(std::string& error) const;

private:
    HWND control(int id) const { return GetDlgItem(window_, id); }

    const DebuggerModel& model_;
    HWND window_ = nullptr;
    std::size_t shown_ = 0;
};
