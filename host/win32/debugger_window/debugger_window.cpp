#include "win32/debugger_window/debugger_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <vector>

#include "machine/hex_text.h"
#include "win32/debugger_window/command_bar.h"
#include "win32/debugger_window/pane_controls.h"
#include "win32/debugger_window/window_fonts.h"
#include "win32/window_class.h"
#include "win32/windows_text.h"

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"ReferenceHostDebuggerWindow";
constexpr wchar_t WINDOW_TITLE[] = L"Debugger";
constexpr int WHEEL_LINES = 3;

std::optional<std::string> askForTraceFile(HWND window)
{
    std::wstring path(MAX_PATH, L'\0');
    const std::wstring defaultName = L"trace.txt";
    std::copy(defaultName.begin(), defaultName.end(), path.begin());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window;
    dialog.lpstrFilter = L"Trace files (*.txt)\0*.txt\0All files\0*.*\0";
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrTitle = L"Write the trace to";
    dialog.lpstrDefExt = L"txt";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&dialog)) {
        return std::nullopt;
    }
    path.resize(wcslen(path.c_str()));
    return toUtf8(path);
}

class DebuggerWindow final : public WindowObject {
public:
    DebuggerWindow(HINSTANCE instance, DebuggerModel& model)
        : instance_(instance),
          model_(model),
          disassembly_(model, [this](std::uint16_t address) { return model_.peek(address); }),
          memory_(model)
    {
    }
    DebuggerWindow(const DebuggerWindow&) = delete;
    DebuggerWindow& operator=(const DebuggerWindow&) = delete;

    static DebuggerWindow* open(HINSTANCE instance, HWND owner, DebuggerModel& model);
    static DebuggerWindow* of(HWND window) { return dynamic_cast<DebuggerWindow*>(windowObjectOf(window)); }

    HWND window() const { return window_; }
    void setTraceFileChooser(TraceFileChooser chooser) { chooseTraceFile_ = std::move(chooser); }

private:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void windowGone() override;
    static LRESULT CALLBACK messageHook(int code, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool preTranslate(MSG& message);

    bool create(HWND owner);
    void placeWindow(HWND owner, int clientWidth, int clientHeight);

    HWND control(int id) const { return GetDlgItem(window_, id); }
    void refresh();
    void showRunningState(bool running, const CpuRegisters* registers);
    void rescueFocus();
    void setStatus(const std::string& text) { setWindowText(control(IDC_DEBUGGER_STATUS), text); }

    void command(int id, int notification);
    // Gives the model a command; the status line says why when it refuses.
    using ModelCommand = std::function<bool(DebuggerModel&, std::string&)>;
    void give(const ModelCommand& command);
    void runToCursor();
    void toggleBreakpoint();
    void toggleTrace();
    void commitRegister(RegisterName name);
    void setRegister(RegisterName name, std::uint32_t value);
    void toggleFlag(int bit);
    void writeMemory();
    void enterPressed();

    ScrollingPane* paneOfList(HWND list);
    ScrollingPane* paneOfScrollBar(HWND scrollBar);
    LRESULT listKey(HWND list, UINT key, int caret);
    void scrollBarMoved(HWND scrollBar, WORD request);

    HINSTANCE instance_;
    DebuggerModel& model_;
    TraceFileChooser chooseTraceFile_ = askForTraceFile;
    WindowFonts fonts_;
    PaneMetrics metrics_ = paneMetricsFor(fonts_);
    CommandBar commands_;
    DisassemblyPane disassembly_;
    RegistersPane registers_;
    MemoryPane memory_;
    HWND window_ = nullptr;
    HHOOK hook_ = nullptr;
    HWND lastFocus_ = nullptr;
    bool creating_ = false;
    bool closing_ = false;
    bool wasRunning_ = true;  // so that the first stop seen moves the listing to pc
};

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
    window_ = createObjectWindow(*this, WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT, WINDOW_CLASS, WINDOW_TITLE, style,
                                 {0, 0, 100, 100}, owner, nullptr, instance_);
    creating_ = false;
    if (window_ == nullptr) {
        return false;
    }

    const PaneBuilder builder(window_, instance_, fonts_, metrics_);
    const RECT buttons = commands_.layout(window_, builder, metrics_.margin);
    const RECT disassembly = disassembly_.layout(window_, builder, metrics_.margin, buttons.bottom + metrics_.gap);
    const RECT memory = memory_.layout(window_, builder, metrics_.margin, disassembly.bottom + metrics_.gap);
    const int right = std::max<int>(buttons.right, memory.right);
    const int clientWidth = right + metrics_.margin;
    registers_.layout(window_, builder, {disassembly.right + metrics_.gap, disassembly.top, right, disassembly.bottom});
    const int statusTop = memory.bottom + metrics_.gap;
    builder.addControl(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_SUNKEN, IDC_DEBUGGER_STATUS,
                       {metrics_.margin, statusTop, clientWidth - metrics_.margin,
                        statusTop + fonts_.textHeight() + 4},
                       fonts_.text());
    placeWindow(owner, clientWidth, statusTop + fonts_.textHeight() + 4 + metrics_.margin);

    hook_ = SetWindowsHookExW(WH_GETMESSAGE, messageHook, nullptr, GetCurrentThreadId());
    model_.setChangeListener([this] { refresh(); });
    refresh();
    SetFocus(control(IDC_DEBUGGER_DISASSEMBLY));
    return true;
}

void DebuggerWindow::placeWindow(HWND owner, int clientWidth, int clientHeight)
{
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Beside the owner where the screen has room, else over its right edge.
    RECT ownerFrame{};
    GetWindowRect(owner, &ownerFrame);
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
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
    if (!creating_) {
        delete this;
    }
}

// The host's message loop is not the window's own: the hook gives the window
// its keys (the commands' function keys, and the dialog keys: Tab, Return,
// Alt with a letter) before they are dispatched.
LRESULT CALLBACK DebuggerWindow::messageHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        MSG& message = *reinterpret_cast<MSG*>(lParam);
        if (message.hwnd != nullptr &&
            ((message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST) || message.message == WM_MOUSEWHEEL)) {
            DebuggerWindow* self = of(GetAncestor(message.hwnd, GA_ROOT));
            if (self != nullptr && self->preTranslate(message)) {
                message.message = WM_NULL;
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool DebuggerWindow::preTranslate(MSG& message)
{
    const bool keyDown = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    const bool keyUp = message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
    const bool altHeld = (message.lParam & (1 << 29)) != 0;
    if ((keyDown || keyUp) && !altHeld) {
        if (const std::optional<int> id = CommandBar::commandOfKey(static_cast<UINT>(message.wParam))) {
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
        const int notches = GET_WHEEL_DELTA_WPARAM(message.wParam) / WHEEL_DELTA;
        pane->scroll(-notches * WHEEL_LINES);
        return true;
    }
    return IsDialogMessageW(window_, &message) != FALSE;
}

LRESULT DebuggerWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (!closing_) {
            command(LOWORD(wParam), HIWORD(wParam));
        }
        return 0;
    case WM_VKEYTOITEM:
        return listKey(reinterpret_cast<HWND>(lParam), LOWORD(wParam), HIWORD(wParam));
    case WM_VSCROLL:
        scrollBarMoved(reinterpret_cast<HWND>(lParam), LOWORD(wParam));
        return 0;
    case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        item->itemHeight = static_cast<UINT>(fonts_.cell().cy);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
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

void DebuggerWindow::command(int id, int notification)
{
    if (const std::optional<RegisterName> name = registers_.registerOfControl(id)) {
        if (notification == EN_KILLFOCUS && SendMessageW(control(id), EM_GETMODIFY, 0, 0)) {
            commitRegister(*name);
        }
        return;
    }
    if (const std::optional<CommandBar::ModelCommand> modelCommand = CommandBar::modelCommandOf(id)) {
        give(*modelCommand);
        return;
    }
    if (const std::optional<int> bit = registers_.flagOfControl(id)) {
        toggleFlag(*bit);
        return;
    }
    switch (id) {
    case IDOK:
        enterPressed();
        return;
    case IDC_DEBUGGER_RUN_TO_CURSOR:
        runToCursor();
        return;
    case IDC_DEBUGGER_TOGGLE_BREAKPOINT:
        toggleBreakpoint();
        return;
    case IDC_DEBUGGER_TRACE:
        toggleTrace();
        return;
    case IDC_DEBUGGER_DISASSEMBLY:
        if (notification == LBN_SELCHANGE) {
            disassembly_.takeSelectionAsCursor();
        } else if (notification == LBN_DBLCLK) {
            toggleBreakpoint();
        }
        return;
    case IDC_DEBUGGER_DISASSEMBLY_GO:
        setStatus(disassembly_.listFromTyped());
        return;
    case IDC_DEBUGGER_MEMORY:
        if (notification == LBN_SELCHANGE) {
            memory_.takeSelectedRow();
        }
        return;
    case IDC_DEBUGGER_MEMORY_GO:
        setStatus(memory_.viewTyped());
        return;
    case IDC_DEBUGGER_MEMORY_WRITE:
        writeMemory();
        return;
    default:
        return;
    }
}

// Return does what the focused field is for.
void DebuggerWindow::enterPressed()
{
    HWND focus = GetFocus();
    const int id = focus != nullptr && IsChild(window_, focus) ? GetDlgCtrlID(focus) : 0;
    if (const std::optional<RegisterName> name = registers_.registerOfControl(id)) {
        commitRegister(*name);
        return;
    }
    switch (id) {
    case IDC_DEBUGGER_DISASSEMBLY_ADDRESS:
        setStatus(disassembly_.listFromTyped());
        return;
    case IDC_DEBUGGER_MEMORY_ADDRESS:
        setStatus(memory_.viewTyped());
        return;
    case IDC_DEBUGGER_MEMORY_BYTES:
        writeMemory();
        return;
    default:
        if (id != 0 && SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            SendMessageW(focus, BM_CLICK, 0, 0);
        }
        return;
    }
}

void DebuggerWindow::give(const ModelCommand& command)
{
    std::string error;
    setStatus(command(model_, error) ? "" : error);
    refresh();
}

void DebuggerWindow::runToCursor()
{
    const std::optional<std::uint16_t> cursor = disassembly_.cursor();
    if (!cursor) {
        setStatus("Choose a line of the disassembly to run to");
        return;
    }
    give([cursor](DebuggerModel& model, std::string& error) { return model.runTo(*cursor, error); });
}

void DebuggerWindow::toggleBreakpoint()
{
    const std::optional<std::uint16_t> cursor = disassembly_.cursor();
    if (!cursor) {
        setStatus("Choose a line of the disassembly for the breakpoint");
        return;
    }
    model_.toggleBreakpoint(*cursor);
    const bool set = model_.isBreakpoint(*cursor);
    setStatus(std::string(set ? "Breakpoint at " : "No breakpoint at ") + dollarHex(*cursor, 4));
    disassembly_.show();
}

void DebuggerWindow::toggleTrace()
{
    if (model_.tracing()) {
        model_.stopTrace();
        setStatus("Trace ended");
    } else if (const std::optional<std::string> path = chooseTraceFile_(window_)) {
        std::string error;
        setStatus(model_.startTrace(*path, error) ? "Tracing to " + *path : error);
    }
    commands_.showTracing(model_.tracing());
}

void DebuggerWindow::commitRegister(RegisterName name)
{
    const ParsedRegister parsed = registers_.typed(name);
    if (!parsed.ok()) {
        setStatus(parsed.error);
        refresh();  // the register's own value replaces the refused text
        return;
    }
    setRegister(name, parsed.value);
}

void DebuggerWindow::setRegister(RegisterName name, std::uint32_t value)
{
    give([name, value](DebuggerModel& model, std::string& error) { return model.setRegister(name, value, error); });
}

void DebuggerWindow::toggleFlag(int bit)
{
    const CpuRegisters* registers = model_.registers();
    if (registers == nullptr) {
        return;
    }
    setRegister(RegisterName::P, registers->p ^ (1u << bit));
}

void DebuggerWindow::writeMemory()
{
    setStatus(memory_.writeTyped());
    disassembly_.show();
}

void DebuggerWindow::refresh()
{
    if (closing_) {
        return;
    }
    const bool running = model_.running();
    const CpuRegisters* registers = running ? nullptr : model_.registers();
    showRunningState(running, registers);
    commands_.showTracing(model_.tracing());
    if (running) {
        wasRunning_ = true;
        return;  // the last state seen stays in view
    }
    registers_.showCycles(model_.cycleCount());
    if (registers != nullptr) {
        registers_.show(*registers);
        const auto pc = static_cast<std::uint16_t>(registers->pc);
        if (wasRunning_ || !disassembly_.follows(pc)) {
            disassembly_.followPc(pc);
        }
    }
    wasRunning_ = false;
    disassembly_.show();
    memory_.show();
}

void DebuggerWindow::showRunningState(bool running, const CpuRegisters* registers)
{
    registers_.showState(running ? L"Running" : registers != nullptr ? L"Paused" : L"No registers");
    commands_.allowCommands(running);
    memory_.allowEdits(!running);
    registers_.allowEdits(!running && registers != nullptr);
    rescueFocus();
}

// A control that is disabled while it has the focus would leave the keyboard
// with nothing to talk to.
void DebuggerWindow::rescueFocus()
{
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(window_, focus) && !IsWindowEnabled(focus)) {
        SetFocus(control(IDC_DEBUGGER_DISASSEMBLY));
    }
}

ScrollingPane* DebuggerWindow::paneOfList(HWND list)
{
    for (ScrollingPane* pane : std::initializer_list<ScrollingPane*>{&disassembly_, &memory_}) {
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
// last line, or on its row for a page.
LRESULT DebuggerWindow::listKey(HWND list, UINT key, int caret)
{
    ScrollingPane* pane = paneOfList(list);
    const std::optional<int> lines = pane != nullptr ? keyScrollLines(key, caret, pane->pageLines()) : std::nullopt;
    if (!lines) {
        return -1;  // the list's own handling
    }
    pane->scroll(*lines);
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
    if (const std::optional<int> lines = scrollBarLines(request, pane->pageLines())) {
        pane->scroll(*lines);
        return;
    }
    if (request != SB_THUMBTRACK && request != SB_THUMBPOSITION && request != SB_TOP && request != SB_BOTTOM) {
        return;
    }
    const int last = pane->lastScrollPosition();
    pane->scrollTo(request == SB_TOP ? 0 : request == SB_BOTTOM ? last : scrollTrackPosition(scrollBar));
}

}  // namespace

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
