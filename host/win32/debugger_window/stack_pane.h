// The stack above SP, innermost first: each byte, and the frames of JSRs and
// interrupts with where they return to, named. A double-click on a frame
// lists the code it returns to.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "debugger/debugger_model.h"
#include "win32/debugger_window/pane_controls.h"

constexpr int IDC_DEBUGGER_STACK = 1080;

class StackPane {
public:
    static constexpr std::size_t ROWS = 6;

    explicit StackPane(const DebuggerModel& model) : model_(model) {}

    RECT layout(HWND window, const PaneBuilder& builder, int left, int top, int width);
    void show();
    // Where the chosen row's frame returns to, if it is a frame's.
    std::optional<std::uint16_t> chosenReturnAddress() const;

private:
    HWND control(int id) const { return GetDlgItem(window_, id); }

    const DebuggerModel& model_;
    HWND window_ = nullptr;
};
