// The breakpoints and watchpoints: a list with each entry's state, kind,
// text and how often it was met, and the commands to add one (a breakpoint,
// or a watch on reads, writes or both, with a condition and a count), change
// the chosen entry's text, turn it on or off and delete it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "debugger/debugger_model.h"
#include "win32/debugger_window/pane_controls.h"

constexpr int IDC_DEBUGGER_STOP_POINTS = 1070;
constexpr int IDC_DEBUGGER_STOP_KIND = 1071;
constexpr int IDC_DEBUGGER_STOP_TEXT = 1072;
constexpr int IDC_DEBUGGER_STOP_ADD = 1073;
constexpr int IDC_DEBUGGER_STOP_CHANGE = 1074;
constexpr int IDC_DEBUGGER_STOP_ENABLE = 1075;
constexpr int IDC_DEBUGGER_STOP_DELETE = 1076;

class BreakpointsPane {
public:
    static constexpr std::size_t ROWS = 5;

    explicit BreakpointsPane(DebuggerModel& model) : model_(model) {}

    RECT layout(HWND window, const PaneBuilder& builder, int left, int top, int width);
    void show();

    // The pane's part of the window's commands: the status line's text, or
    // nothing for a control that is not the pane's.
    std::optional<std::string> command(int id, int notification);
    // Return in the text field adds what it holds.
    std::optional<std::string> enterPressed(int focusedId);
    // Delete in the list deletes the chosen entry.
    std::optional<std::string> listKey(HWND list, UINT key);

private:
    HWND control(int id) const { return GetDlgItem(window_, id); }
    const StopPointEntry* chosenEntry() const;
    // The chosen entry's kind and text go to the fields, to be changed.
    void takeChosenEntry();
    StopPointKind chosenKind() const;
    std::string add();
    std::string change();
    std::string turnOnOrOff();
    std::string remove();

    DebuggerModel& model_;
    HWND window_ = nullptr;
    std::optional<std::uint32_t> chosenId_;
};
