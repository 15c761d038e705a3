/*
 * Fixed tables drive the row of buttons: which key gives which command, what each button says and
 * when it is enabled, and which buttons are a plain call on the model. The window is remembered
 * when the controls are created, and enabling the buttons or showing the trace state looks the
 * controls up in it, so the layout has to come first. The key and command lookups are static and
 * need no window. A key becomes a control id, and an id becomes a model call or nothing, in which
 * case the debugger window carries the command out itself.
 */
#include "win32/debugger_window/command_bar.h"

#include <algorithm>
#include <array>

namespace {

struct CommandKey {
    UINT key;
    bool shift;
    int command;
};

// An entry matches only when both the key and the Shift state agree: F11 alone steps, Shift+F11
// steps out, and Shift+F10 gives no command.
constexpr std::array<CommandKey, 10> COMMAND_KEYS = {{
    {VK_F11, false, IDC_DEBUGGER_STEP},
    {VK_F7, false, IDC_DEBUGGER_STEP},
    {VK_F10, false, IDC_DEBUGGER_STEP_OVER},
    {VK_F8, false, IDC_DEBUGGER_STEP_OVER},
    {VK_F11, true, IDC_DEBUGGER_STEP_OUT},
    {VK_F7, true, IDC_DEBUGGER_STEP_BACK},
    {VK_F4, false, IDC_DEBUGGER_RUN_TO_CURSOR},
    {VK_F9, false, IDC_DEBUGGER_TOGGLE_BREAKPOINT},
    {VK_F5, false, IDC_DEBUGGER_RUN},
    {VK_F6, false, IDC_DEBUGGER_PAUSE},
}};

// Each button, what it says, and whether it is offered while the processor
// is paused and while it runs.
struct CommandButton {
    int id;
    const wchar_t* text;
    bool whilePaused;
    bool whileRunning;
};

constexpr std::array<CommandButton, 8> COMMAND_BUTTONS = {{
    {IDC_DEBUGGER_STEP, L"&Step (F11)", true, false},
    {IDC_DEBUGGER_STEP_OVER, L"Step &over (F10)", true, false},
    {IDC_DEBUGGER_STEP_OUT, L"Step o&ut (Shift+F11)", true, false},
    {IDC_DEBUGGER_STEP_BACK, L"Step bac&k (Shift+F7)", true, false},
    {IDC_DEBUGGER_RUN_TO_CURSOR, L"Run to &cursor (F4)", true, false},
    {IDC_DEBUGGER_TOGGLE_BREAKPOINT, L"&Breakpoint (F9)", true, true},
    {IDC_DEBUGGER_RUN, L"&Run (F5)", true, false},
    {IDC_DEBUGGER_PAUSE, L"&Pause (F6)", false, true},
}};

// The buttons that are one command of the model each.
struct ModelButton {
    int id;
    CommandBar::ModelCommand command;
};

// Step back needs a count, and run to cursor and the breakpoint need an address, so they do not
// fit the ModelCommand signature and are left to the window.
constexpr std::array<ModelButton, 5> MODEL_COMMANDS = {{
    {IDC_DEBUGGER_STEP, &DebuggerModel::step},
    {IDC_DEBUGGER_STEP_OVER, &DebuggerModel::stepOver},
    {IDC_DEBUGGER_STEP_OUT, &DebuggerModel::stepOut},
    {IDC_DEBUGGER_RUN, &DebuggerModel::resume},
    {IDC_DEBUGGER_PAUSE, &DebuggerModel::pause},
}};

}  // namespace

RECT CommandBar::layout(HWND window, const PaneBuilder& builder, int top)
{
    window_ = window;
    const PaneMetrics& metrics = builder.metrics();
    const HFONT font = builder.fonts().text();
    int left = metrics.margin;
    // Only the first button carries WS_GROUP, so the arrow keys move among these buttons and do
    // not run on into the trace button, which starts a group of its own.
    DWORD group = WS_GROUP;
    for (const CommandButton& button : COMMAND_BUTTONS) {
        const int width = builder.buttonWidth(button.text);
        builder.addControl(L"BUTTON", button.text, BS_PUSHBUTTON | WS_TABSTOP | group, button.id,
                           {left, top, left + width, top + metrics.buttonHeight}, font);
        group = 0;
        left += width + metrics.gap / 2;
    }
    const wchar_t* trace = L"&Trace...";
    const int traceLeft = left + metrics.gap;
    const int traceRight = traceLeft + builder.buttonWidth(trace);
    // BS_CHECKBOX does not flip itself when clicked. The pressed look comes from showTracing
    // alone, so it follows the model even when the file dialog is cancelled.
    builder.addControl(L"BUTTON", trace, BS_CHECKBOX | BS_PUSHLIKE | WS_TABSTOP | WS_GROUP, IDC_DEBUGGER_TRACE,
                       {traceLeft, top, traceRight, top + metrics.buttonHeight}, font);
    return {metrics.margin, top, traceRight, top + metrics.buttonHeight};
}

std::optional<int> CommandBar::commandOfKey(UINT key, bool shift)
{
    const auto found = std::ranges::find_if(
        COMMAND_KEYS, [key, shift](const CommandKey& entry) { return entry.key == key && entry.shift == shift; });
    return found == COMMAND_KEYS.end() ? std::nullopt : std::optional<int>(found->command);
}

std::optional<CommandBar::ModelCommand> CommandBar::modelCommandOf(int id)
{
    const auto found = std::ranges::find(MODEL_COMMANDS, id, &ModelButton::id);
    return found == MODEL_COMMANDS.end() ? std::nullopt : std::optional<ModelCommand>(found->command);
}

void CommandBar::allowCommands(bool running)
{
    for (const CommandButton& button : COMMAND_BUTTONS) {
        EnableWindow(control(button.id), running ? button.whileRunning : button.whilePaused);
    }
}

void CommandBar::showTracing(bool tracing)
{
    SendMessageW(control(IDC_DEBUGGER_TRACE), BM_SETCHECK, tracing ? BST_CHECKED : BST_UNCHECKED, 0);
}
