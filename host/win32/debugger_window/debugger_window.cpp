/*
 * Creates the debugger's tool window, lays out and places its panes, and routes its messages to
 * them. Keys and wheel turns are caught by a message hook before dispatch and become commands or
 * scrolling, while the other messages arrive through the window procedure and are handed to the
 * pane or command concerned. The model's change listener leads back to a refresh of the panes. The
 * hook and the listener are set up once the controls exist and are taken down in WM_DESTROY,
 * before the object deletes itself with its window.
 */
#include "win32/debugger_window/debugger_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cwchar>

#include "win32/debugger_window/debugger_window_frame.h"
#include "win32/windows_text.h"

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"ReferenceHostDebuggerWindow";
constexpr wchar_t WINDOW_TITLE[] = L"Debugger";
constexpr int WHEEL_LINES = 3;
// The lists of the right-hand column: wide enough for a history line.
constexpr int RIGHT_COLUMN_CHARACTERS = 64;
constexpr UINT_PTR TRACE_STATE_TIMER = 1;

}  // namespace

std::optional<std::string> askForTraceFile(HWND window)
{
    // The buffer is filled with nulls, so the default name copied into its start is already
    // terminated when the dialog reads it.
    std::wstring path(MAX_PATH, L'\0');
    const std::wstring defaultName = L"trace.txt";
    std::copy(defaultName.begin(), defaultName.end(), path.begin());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window;
    // The filter list has to end in two nulls: the last one written here and the literal's own
    // terminator.
    dialog.lpstrFilter = L"Trace files (*.txt)\0*.txt\0All files\0*.*\0";
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrTitle = L"Write the trace to";
    dialog.lpstrDefExt = L"txt";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&dialog)) {
        return std::nullopt;
    }
    // The string is still MAX_PATH characters long here. Without the cut, the nulls after the path
    // would be converted along with it.
    path.resize(wcslen(path.c_str()));
    return toUtf8(path);
}

DebuggerWindow::DebuggerWindow(HINSTANCE instance, DebuggerModel& model)
    : instance_(instance),
      model_(model),
      disassembly_(model, [this](std::uint16_t address) { return model_.peek(address); }),
      memory_(model),
      breakpoints_(model),
      stack_(model),
      history_(model),
      tools_(model)
{
}

DebuggerWindow::~DebuggerWindow()
{
    DeleteObject(changedBrush_);
}

// On success the window owns the new object, which deletes itself when the window goes, so the
// caller must not delete it. On failure nothing is left behind and the result is null.
DebuggerWindow* DebuggerWindow::open(HINSTANCE instance, HWND owner, DebuggerModel& model)
{
    registerObjectWindowClass(instance, WINDOW_CLASS, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    auto* self = new DebuggerWindow(instance, model);
    if (!self->create(owner)) {
        delete self;
        return nullptr;
    }
    return self;
}

bool DebuggerWindow::create(HWND owner)
{
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    creating_ = true;
    // The size is only a start: the real one depends on the panes, which can be laid out only once
    // there is a window to hold them. placeWindow sets it below.
    window_ = createObjectWindow(*this, WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT, WINDOW_CLASS, WINDOW_TITLE, style,
                                 {0, 0, 100, 100}, owner, nullptr, instance_);
    creating_ = false;
    if (window_ == nullptr) {
        return false;
    }

    const PaneBuilder builder(window_, instance_, fonts_, metrics_);
    const RECT panes = layoutPanes(builder);
    const int clientWidth = panes.right + metrics_.margin;
    const int statusTop = panes.bottom + metrics_.gap;
    const int statusBottom = statusTop + fonts_.textHeight() + 4;
    // The status line gets three fifths of the width between the margins and the trace state the
    // rest. With a margin of 8 and a client width of 816, the split is at 8 + 800 * 3 / 5 = 488.
    const int traceLeft = metrics_.margin + (clientWidth - 2 * metrics_.margin) * 3 / 5;
    builder.addControl(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_SUNKEN, IDC_DEBUGGER_STATUS,
                       {metrics_.margin, statusTop, traceLeft - metrics_.gap / 2, statusBottom}, fonts_.text());
    builder.addControl(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_SUNKEN, IDC_DEBUGGER_TRACE_STATE,
                       {traceLeft + metrics_.gap / 2, statusTop, clientWidth - metrics_.margin, statusBottom},
                       fonts_.text());
    placeWindow(owner, clientWidth, statusBottom + metrics_.margin);

    // The hook covers this thread only, which is the thread that created the window and receives
    // its messages.
    hook_ = SetWindowsHookExW(WH_GETMESSAGE, messageHook, nullptr, GetCurrentThreadId());
    // The listener captures this object, so it must be cleared before the object is deleted;
    // WM_DESTROY does that.
    model_.setChangeListener([this] { refresh(); });
    refresh();
    SetFocus(control(IDC_DEBUGGER_DISASSEMBLY));
    return true;
}

// On the left the registers, the disassembly and memory; on the right the
// breakpoints, the stack, the history and the memory tools. The rectangle
// they fill together.
RECT DebuggerWindow::layoutPanes(const PaneBuilder& builder)
{
    const int margin = metrics_.margin;
    const int gap = metrics_.gap;
    const RECT buttons = commands_.layout(window_, builder, margin);
    const int top = buttons.bottom + gap;
    const int leftWidth = builder.listWidth(DisassemblyPane::COLUMNS) + metrics_.scrollWidth + 16;
    const RECT registers = registers_.layout(window_, builder, margin, top, leftWidth);
    const RECT disassembly = disassembly_.layout(window_, builder, margin, registers.bottom + gap);
    const RECT memory = memory_.layout(window_, builder, margin, disassembly.bottom + gap);

    // The right-hand column starts beyond the wider of the two lists, so neither can overlap it.
    const int rightLeft = std::max<int>(disassembly.right, memory.right) + gap;
    const int width = builder.listWidth(RIGHT_COLUMN_CHARACTERS) + metrics_.scrollWidth + 16;
    const RECT stopPoints = breakpoints_.layout(window_, builder, rightLeft, top, width);
    const RECT stack = stack_.layout(window_, builder, rightLeft, stopPoints.bottom + gap, width);
    const RECT history = history_.layout(window_, builder, rightLeft, stack.bottom + gap, width);
    const RECT tools = tools_.layout(window_, builder, rightLeft, history.bottom + gap, width);
    return {margin, buttons.top, std::max<int>(buttons.right, rightLeft + width),
            std::max<int>(memory.bottom, tools.bottom)};
}

void DebuggerWindow::placeWindow(HWND owner, int clientWidth, int clientHeight)
{
    // The panes give a client size, but SetWindowPos wants the outer size. AdjustWindowRectEx
    // moves the edges outward, left and top below zero, so the size is the difference of the
    // edges.
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Beside the owner where the screen has room, else over its right edge.
    RECT ownerFrame{};
    GetWindowRect(owner, &ownerFrame);
    // The whole primary screen stands in if the work area cannot be read.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // With a work area from 0 to 1920, an owner ending at 1500 and a width of 600, the wish for
    // 1504 is cut to 1320. The outer max wins when the window is wider than the work area, so the
    // left edge stays in view.
    const int x = std::max<int>(work.left, std::min<int>(ownerFrame.right + 4, work.right - width));
    const int y = std::max<int>(work.top, std::min<int>(ownerFrame.top, work.bottom - height));
    SetWindowPos(window_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT DebuggerWindow::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    window_ = window;
    return handle(message, wParam, lParam);
}

// The window owns its object, except while CreateWindowEx fails.
void DebuggerWindow::windowGone()
{
    window_ = nullptr;
    // While creating_ is set, open still holds the pointer and deletes the object after create
    // fails, so deleting it here as well would free it twice. After the delete below no member may
    // be touched.
    if (!creating_) {
        delete this;
    }
}

// The host's message loop is not the window's own: the hook gives the window
// its keys (the commands' function keys, and the dialog keys: Tab, Return,
// Alt with a letter) before they are dispatched.
LRESULT CALLBACK DebuggerWindow::messageHook(int code, WPARAM wParam, LPARAM lParam)
{
    // A message that is only peeked at stays in the queue and comes by again. Acting on PM_REMOVE
    // alone keeps one key press from giving its command twice.
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        MSG& message = *reinterpret_cast<MSG*>(lParam);
        if (message.hwnd != nullptr &&
            ((message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST) || message.message == WM_MOUSEWHEEL)) {
            // The hook sees the messages of the thread's other windows too, so the target's
            // top-level window decides whether this one is concerned.
            DebuggerWindow* self = of(GetAncestor(message.hwnd, GA_ROOT));
            if (self != nullptr && self->preTranslate(message)) {
                // A hook of this kind cannot take a message out, but it can change it: as WM_NULL
                // it goes through the host's loop without effect.
                message.message = WM_NULL;
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Returns true when the message has been used up and must not be dispatched. Command keys come
// first, then the wheel over a scrolling list, and the dialog keys get what is left.
bool DebuggerWindow::preTranslate(MSG& message)
{
    const bool keyDown = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    const bool keyUp = message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
    // Bit 29 is set while Alt is down. Leaving those keys alone lets Alt+F4 close the window
    // instead of running to the cursor. F10 arrives as a WM_SYSKEYDOWN even without Alt, which is
    // why both kinds of message are tested above.
    const bool altHeld = (message.lParam & (1 << 29)) != 0;
    if ((keyDown || keyUp) && !altHeld) {
        const bool shiftHeld = GetKeyState(VK_SHIFT) < 0;
        if (const std::optional<int> id = CommandBar::commandOfKey(static_cast<UINT>(message.wParam), shiftHeld)) {
            // The release is taken too: a released F10 would open the
            // system menu's modal loop.
            if (keyDown && IsWindowEnabled(control(*id))) {
                command(*id, BN_CLICKED);
            }
            return true;
        }
    }
    if (message.message == WM_MOUSEWHEEL) {
        ScrollingPane* pane = paneOfList(message.hwnd);
        if (pane == nullptr) {
            return false;
        }
        // Turning the wheel two notches towards the user gives a delta of -240, so -2 notches and
        // a scroll of 6 lines forward.
        const int notches = GET_WHEEL_DELTA_WPARAM(message.wParam) / WHEEL_DELTA;
        pane->scroll(-notches * WHEEL_LINES);
        return true;
    }
    // IsDialogMessageW dispatches what it handles by itself, so its true result must also keep the
    // host's loop from dispatching the message again.
    return IsDialogMessageW(window_, &message) != FALSE;
}

LRESULT DebuggerWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // Controls can still send notifications while they are being destroyed, such as a field
        // losing the focus. They must not start commands on the model by then.
        if (!closing_) {
            command(LOWORD(wParam), HIWORD(wParam));
        }
        return 0;
    case WM_VKEYTOITEM:
        // The answer is part of the message's contract: -2 says the key has been dealt with, -1
        // asks the list to do its usual handling.
        return listKey(reinterpret_cast<HWND>(lParam), LOWORD(wParam), HIWORD(wParam));
    case WM_VSCROLL:
        scrollBarMoved(reinterpret_cast<HWND>(lParam), LOWORD(wParam));
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        if (const std::optional<LRESULT> brush =
                colourOfControl(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam))) {
            return *brush;
        }
        break;
    case WM_TIMER:
        if (wParam == TRACE_STATE_TIMER) {
            showTraceState();
        }
        return 0;
    case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        item->itemHeight = static_cast<UINT>(fonts_.cell().cy);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // An item number of -1 means the list is empty and only its focus is to be drawn, so there
        // is no row to hand to a pane.
        if (item.itemID == static_cast<UINT>(-1)) {
            return TRUE;
        }
        if (item.CtlID == IDC_DEBUGGER_DISASSEMBLY) {
            disassembly_.draw(item);
        } else {
            memory_.draw(item);
        }
        return TRUE;
    }
    case WM_ACTIVATE:
        // Focus is kept on the control that had it, as in a dialog.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            // A focus outside this window's controls is not remembered, and on return the
            // disassembly gets it. The same happens when the remembered control has been disabled
            // in the meantime.
            lastFocus_ = focus != nullptr && IsChild(window_, focus) ? focus : nullptr;
        } else {
            SetFocus(lastFocus_ != nullptr && IsWindowEnabled(lastFocus_) ? lastFocus_
                                                                           : control(IDC_DEBUGGER_DISASSEMBLY));
        }
        return 0;
    case WM_CLOSE:
        DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        // WM_DESTROY comes while the child windows still exist. From here on closing_ stops
        // commands and refreshes, and dropping the listener and the hook leaves nothing that calls
        // into the object after its deletion.
        closing_ = true;
        model_.setChangeListener({});
        if (hook_ != nullptr) {
            UnhookWindowsHookEx(hook_);
            hook_ = nullptr;
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// The registers and flags that the last step or run changed stand out.
std::optional<LRESULT> DebuggerWindow::colourOfControl(UINT message, HDC dc, HWND shown)
{
    if (!registers_.showsChange(GetDlgCtrlID(shown))) {
        return std::nullopt;
    }
    SetTextColor(dc, CHANGED_TEXT);
    // Edit fields that can be typed in ask with WM_CTLCOLOREDIT and get the marked background.
    // Read-only or disabled ones ask as static controls, so they keep the dialog's face colour and
    // only their text stands out.
    if (message == WM_CTLCOLOREDIT) {
        SetBkColor(dc, CHANGED_BACKGROUND);
        return reinterpret_cast<LRESULT>(changedBrush_);
    }
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

void DebuggerWindow::showTraceState()
{
    const std::string state = closing_ ? "" : model_.traceState();
    setWindowText(control(IDC_DEBUGGER_TRACE_STATE), state);
    // While a trace is written its count of lines goes up without a change
    // call: a timer follows it.
    if (!state.empty() && !traceTimer_) {
        traceTimer_ = SetTimer(window_, TRACE_STATE_TIMER, 250, nullptr) != 0;
    } else if (state.empty() && traceTimer_) {
        KillTimer(window_, TRACE_STATE_TIMER);
        traceTimer_ = false;
    }
}

ScrollingPane* DebuggerWindow::paneOfList(HWND list)
{
    for (ScrollingPane* pane : std::initializer_list<ScrollingPane*>{&disassembly_, &memory_}) {
        // GetDlgItem gives null for a control that does not exist, so without the null test a null
        // list would match it.
        if (list != nullptr && list == control(pane->listId())) {
            return pane;
        }
    }
    return nullptr;
}

ScrollingPane* DebuggerWindow::paneOfScrollBar(HWND scrollBar)
{
    for (ScrollingPane* pane : std::initializer_list<ScrollingPane*>{&disassembly_, &memory_}) {
        if (scrollBar != nullptr && scrollBar == control(pane->scrollBarId())) {
            return pane;
        }
    }
    return nullptr;
}

// Keys at the lists' edges scroll them; the cursor stays on the first or
// last line, or on its row for a page. Delete deletes the chosen breakpoint.
LRESULT DebuggerWindow::listKey(HWND list, UINT key, int caret)
{
    // The breakpoints get the key first. When they used it, the listing is drawn again because its
    // marks may have changed.
    if (const std::optional<std::string> status = breakpoints_.listKey(list, key)) {
        setStatus(*status);
        disassembly_.show();
        return -2;
    }
    ScrollingPane* pane = paneOfList(list);
    const std::optional<int> lines = pane != nullptr ? keyScrollLines(key, caret, pane->pageLines()) : std::nullopt;
    if (!lines) {
        return -1;  // the list's own handling
    }
    pane->scroll(*lines);
    // Scrolling changes what the rows hold, so the caret's row is selected again. LB_SETCURSEL
    // sends no LBN_SELCHANGE, and the next line sends it by hand so that the pane takes over the
    // line now on that row.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(caret), 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    return -2;
}

void DebuggerWindow::scrollBarMoved(HWND scrollBar, WORD request)
{
    ScrollingPane* pane = paneOfScrollBar(scrollBar);
    if (pane == nullptr) {
        return;
    }
    // Requests that amount to a number of lines move relative to the present position; those left
    // over are handled as absolute positions below.
    if (const std::optional<int> lines = scrollBarLines(request, pane->pageLines())) {
        pane->scroll(*lines);
        return;
    }
    // A leftover request such as SB_ENDSCROLL names no position and must not reach scrollTo.
    if (request != SB_THUMBTRACK && request != SB_THUMBPOSITION && request != SB_TOP && request != SB_BOTTOM) {
        return;
    }
    const int last = pane->lastScrollPosition();
    pane->scrollTo(request == SB_TOP ? 0 : request == SB_BOTTOM ? last : scrollTrackPosition(scrollBar));
}

void showDebuggerWindow(HINSTANCE instance, HWND owner, DebuggerModel& model)
{
    HWND window = debuggerWindowOf(owner);
    if (window == nullptr) {
        DebuggerWindow* opened = DebuggerWindow::open(instance, owner, model);
        if (opened == nullptr) {
            return;
        }
        window = opened->window();
    }
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
}

// Walks the top-level windows of this class, each search going on from the last one found. The
// class name alone is not enough, since another owner can have a debugger window of its own.
HWND debuggerWindowOf(HWND owner)
{
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, WINDOW_CLASS, nullptr)) != nullptr) {
        if (GetWindow(window, GW_OWNER) == owner && DebuggerWindow::of(window) != nullptr) {
            return window;
        }
    }
    return nullptr;
}

void setTraceFileChooser(HWND debuggerWindow, TraceFileChooser chooser)
{
    if (DebuggerWindow* window = DebuggerWindow::of(debuggerWindow)) {
        window->setTraceFileChooser(std::move(chooser));
    }
}
