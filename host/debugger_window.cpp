/*
 * Shows a machine's disassembly, registers and memory in a Win32 tool window and passes the user's
 * commands to a DebuggerModel. Buttons, fields and function keys meet in command(), and most
 * commands that change the machine run through give(), which reports the outcome in the status
 * line and calls refresh() to redraw from the model; the model's change listener calls refresh()
 * too. Each list box holds exactly one page, so the scroll position and the chosen line live in
 * the window object and the lists are refilled from them. The window owns its object and deletes
 * it when it is destroyed. The model has to outlive the window, because WM_DESTROY still calls it
 * to remove the listener.
 */
#include "debugger_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <string_view>
#include <vector>

#include "debugger/disassembler.h"
#include "debugger/hex_text.h"
#include "debugger/memory_view.h"
#include "windows_text.h"

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"ReferenceHostDebuggerWindow";
constexpr wchar_t WINDOW_TITLE[] = L"Debugger";

constexpr std::size_t DISASSEMBLY_LINES = 20;
// When the listing has to move, it is started so that about this many instructions stand above pc
// and show how execution got there.
constexpr std::size_t LINES_BEFORE_PC = 4;
// pc closer than this to the listing's end moves the listing, so that what
// follows pc stays in view.
constexpr std::size_t LINES_AFTER_PC = 3;
constexpr std::size_t MEMORY_ROWS = 16;
// The highest row that may stand at the top of the memory list: all rows of the 64 KiB space less
// one page. With 16-byte rows, for example, this would be 4096 - 16 = 4080. Keeping the top row at
// or below it means that no row shown starts past 0xFFFF.
constexpr std::uint32_t LAST_TOP_ROW = 0x10000 / MEMORY_ROW_BYTES - MEMORY_ROWS;
constexpr int WHEEL_LINES = 3;

constexpr COLORREF PC_LINE_BACKGROUND = RGB(255, 244, 160);
constexpr COLORREF BREAKPOINT_TEXT = RGB(192, 0, 0);
// The two marks are more than decoration: drawListItem() reads them back from the first two
// characters of a line to choose its colours, so their positions in disassemblyLineText() and
// there must agree.
constexpr wchar_t BREAKPOINT_MARK = L'*';
constexpr wchar_t PC_MARK = L'>';
constexpr wchar_t UNKNOWN_CYCLES[] = L"\u2014";

// One order serves for laying out the fields, filling them, enabling them and finding a register
// by its control id. It is also their Tab order, since the fields are created in this sequence.
constexpr std::array<RegisterName, 6> REGISTER_ORDER = {RegisterName::Pc, RegisterName::A,  RegisterName::X,
                                                         RegisterName::Y,  RegisterName::Sp, RegisterName::P};

struct CommandKey {
    UINT key;
    int command;
};

// Looked up by preTranslate() before a key is dispatched. Several keys may stand for one command,
// but a key listed twice would only reach its first entry.
constexpr std::array<CommandKey, 8> COMMAND_KEYS = {{
    {VK_F11, IDC_DEBUGGER_STEP},
    {VK_F7, IDC_DEBUGGER_STEP},
    {VK_F10, IDC_DEBUGGER_STEP_OVER},
    {VK_F8, IDC_DEBUGGER_STEP_OVER},
    {VK_F4, IDC_DEBUGGER_RUN_TO_CURSOR},
    {VK_F9, IDC_DEBUGGER_TOGGLE_BREAKPOINT},
    {VK_F5, IDC_DEBUGGER_RUN},
    {VK_F6, IDC_DEBUGGER_PAUSE},
}};

struct CommandButton {
    int id;
    const wchar_t* text;
};

constexpr std::array<CommandButton, 6> COMMAND_BUTTONS = {{
    {IDC_DEBUGGER_STEP, L"&Step (F11)"},
    {IDC_DEBUGGER_STEP_OVER, L"Step &over (F10)"},
    {IDC_DEBUGGER_RUN_TO_CURSOR, L"Run to &cursor (F4)"},
    {IDC_DEBUGGER_TOGGLE_BREAKPOINT, L"&Breakpoint (F9)"},
    {IDC_DEBUGGER_RUN, L"&Run (F5)"},
    {IDC_DEBUGGER_PAUSE, L"&Pause (F6)"},
}};

// The buttons that are one command of the model each.
struct ModelButton {
    int id;
    bool (DebuggerModel::*command)(std::string& error);
};

// command() searches this table by id and hands the member pointer to give(). A std::function can
// hold such a pointer and takes the model as its first argument, so a further command of this
// signature needs no code of its own here.
constexpr std::array<ModelButton, 4> MODEL_COMMANDS = {{
    {IDC_DEBUGGER_STEP, &DebuggerModel::step},
    {IDC_DEBUGGER_STEP_OVER, &DebuggerModel::stepOver},
    {IDC_DEBUGGER_RUN, &DebuggerModel::resume},
    {IDC_DEBUGGER_PAUSE, &DebuggerModel::pause},
}};

// Controls that change the machine's state and so wait until it is paused;
// Pause is the one that waits for it to run. The register fields and the
// flags follow the same rule, and also need a register record.
struct RunningRule {
    int id;
    bool whilePaused;
    bool whileRunning;
};

// The breakpoint and trace buttons are absent, so they stay enabled whether the machine runs or is
// paused.
constexpr std::array<RunningRule, 7> RUNNING_RULES = {{
    {IDC_DEBUGGER_STEP, true, false},
    {IDC_DEBUGGER_STEP_OVER, true, false},
    {IDC_DEBUGGER_RUN_TO_CURSOR, true, false},
    {IDC_DEBUGGER_RUN, true, false},
    {IDC_DEBUGGER_PAUSE, false, true},
    {IDC_DEBUGGER_MEMORY_BYTES, true, false},
    {IDC_DEBUGGER_MEMORY_WRITE, true, false},
}};

constexpr int UNUSED_FLAG_BIT = 5;

// CreateWindowEx takes a child's id in its menu parameter. Going through INT_PTR widens the int to
// pointer size with its sign, so that the -1 of labels and group boxes survives on 64-bit.
HMENU controlId(int id)
{
    return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
}

std::string windowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    // The reported length leaves out the terminator that GetWindowTextW writes, so the buffer is
    // one longer and is cut back afterwards. An empty window gives a buffer of one character and
    // then an empty string.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return toUtf8(text);
}

void setWindowText(HWND window, const std::string& text)
{
    SetWindowTextW(window, toWide(text).c_str());
}

// Leaves `error` untouched when the text is an address. addressIn() relies on that to clear the
// status line with an empty message.
std::optional<std::uint16_t> parseAddress(const std::string& text, std::string& error)
{
    // An address takes exactly what pc takes.
    const ParsedRegister parsed = parseRegister(RegisterName::Pc, text);
    if (!parsed.ok()) {
        error = "'" + text + "' is not an address; give 0000..FFFF";
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(parsed.value);
}

std::uint32_t registerValue(const CpuRegisters& registers, RegisterName name)
{
    switch (name) {
    case RegisterName::Pc:
        return registers.pc & 0xFFFF;
    case RegisterName::A:
        return registers.a;
    case RegisterName::X:
        return registers.x;
    case RegisterName::Y:
        return registers.y;
    case RegisterName::P:
        return registers.p;
    case RegisterName::Sp:
        return registers.sp;
    }
    // Reached only by a value outside the enumeration, since each case above returns.
    return 0;
}

std::string registerValueText(const CpuRegisters& registers, RegisterName name)
{
    // Pc and Sp are shown with four digits and the other registers with two, so a pc of 0xF000
    // gives "F000" and an a of 5 gives "05".
    const bool wide = name == RegisterName::Pc || name == RegisterName::Sp;
    return hexText(registerValue(registers, name), wide ? 4 : 2);
}

// "*> F000  A9 12     LDA #$12": the breakpoint and pc marks, the address,
// the bytes and the instruction.
std::wstring disassemblyLineText(const Disassembly& line, bool breakpoint, bool atPc)
{
    std::string bytes = line.bytesText();
    // Pads to the width of three bytes written as "AD 12 00", so that the instruction column lines
    // up: the five characters of "A9 12" get three spaces. Longer text would be cut here.
    bytes.resize(8, ' ');
    std::wstring text;
    text += breakpoint ? BREAKPOINT_MARK : L' ';
    text += atPc ? PC_MARK : L' ';
    text += toWide(" " + hexText(line.address, 4) + "  " + bytes + "  " + line.text);
    return text;
}

// The address travels with the text as the item's data in the list box. A selected line is turned
// back into an address from that data, without parsing what is shown.
struct ListItem {
    std::wstring text;
    std::uint16_t address;
};

// Refills a list box in one redraw, selecting the item at `selected`.
void fillList(HWND list, const std::vector<ListItem>& items, std::optional<std::uint16_t> selected)
{
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const ListItem& item : items) {
        const auto index = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
        SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index), item.address);
        // An empty `selected`, or an address that is not on this page, matches no item and leaves
        // the list without a selection. LB_SETCURSEL sends no LBN_SELCHANGE, so refilling a list
        // does not change the window's cursor or selected row.
        if (selected == item.address) {
            SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        }
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    // Changes made while redrawing is off are not painted when it is switched on again, so the
    // whole list is invalidated.
    InvalidateRect(list, nullptr, TRUE);
}

std::optional<std::uint16_t> selectedAddress(HWND list)
{
    const auto index = SendMessageW(list, LB_GETCURSEL, 0, 0);
    // LB_ERR means that no line is selected. It has to be caught before LB_GETITEMDATA, whose
    // result would otherwise be cut to 16 bits and pass for an address.
    if (index == LB_ERR) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

// Lines to scroll for a key in a list that shows exactly one page: the
// arrows scroll only past its first or last line, the page keys always.
std::optional<int> keyScrollLines(UINT key, int caret, int pageLines)
{
    switch (key) {
    case VK_UP:
        return caret == 0 ? std::optional<int>(-1) : std::nullopt;
    case VK_DOWN:
        return caret == pageLines - 1 ? std::optional<int>(1) : std::nullopt;
    case VK_PRIOR:
        return -pageLines;
    case VK_NEXT:
        return pageLines;
    default:
        return std::nullopt;
    }
}

// Turns the arrow and page requests of a scroll bar into a signed number of lines. Nothing is
// returned for the others, such as a dragged thumb, which scrollBarMoved() handles as absolute
// positions.
std::optional<int> scrollBarLines(WORD request, int pageLines)
{
    switch (request) {
    case SB_LINEUP:
        return -1;
    case SB_LINEDOWN:
        return 1;
    case SB_PAGEUP:
        return -pageLines;
    case SB_PAGEDOWN:
        return pageLines;
    default:
        return std::nullopt;
    }
}

void setScrollPosition(HWND scrollBar, int position)
{
    SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, position, 0};
    SetScrollInfo(scrollBar, SB_CTL, &info, TRUE);
}

// A scroll bar's thumb can reach at most last - page + 1. For memory, last is LAST_TOP_ROW + 15
// and page is 16, so the thumb stops at LAST_TOP_ROW; the disassembly passes a page of 0 and can
// reach 0xFFFF itself.
void setScrollRange(HWND scrollBar, int last, UINT page)
{
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, last, page, 0, 0};
    SetScrollInfo(scrollBar, SB_CTL, &info, TRUE);
}

int scrollTrackPosition(HWND scrollBar)
{
    // WM_VSCROLL carries just 16 bits of the thumb's position. SIF_TRACKPOS asks the bar for the
    // full value, and it is also right while the thumb is still being dragged.
    SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    GetScrollInfo(scrollBar, SB_CTL, &info);
    return info.nTrackPos;
}

std::optional<std::string> askForTraceFile(HWND window)
{
    // The dialog reads the proposed name from this buffer and writes the chosen path back into it.
    // The zeros after the copied name end the string, and MAX_PATH includes the terminator.
    std::wstring path(MAX_PATH, L'\0');
    const std::wstring defaultName = L"trace.txt";
    std::copy(defaultName.begin(), defaultName.end(), path.begin());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window;
    // The filter is a list of pairs ended by an empty string: the last written \0 and the
    // literal's own terminator together make that end.
    dialog.lpstrFilter = L"Trace files (*.txt)\0*.txt\0All files\0*.*\0";
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrTitle = L"Write the trace to";
    dialog.lpstrDefExt = L"txt";
    // OFN_NOCHANGEDIR keeps the dialog from moving the process's current directory to the chosen
    // folder, which would change what relative paths elsewhere in the host refer to.
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    // Zero comes back both when the user cancels and when the dialog fails. Either way there is no
    // path, and toggleTrace() leaves the trace and the status line alone.
    if (!GetSaveFileNameW(&dialog)) {
        return std::nullopt;
    }
    // Cuts the buffer at its terminator. Without this the string would keep its full MAX_PATH
    // length with zeros at the end.
    path.resize(wcslen(path.c_str()));
    return toUtf8(path);
}

// The fonts of the window: the system's message font for labels and buttons,
// a fixed one for the listings and the register values.
class WindowFonts {
public:
    WindowFonts()
    {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
            text_ = CreateFontIndirectW(&metrics.lfMessageFont);
        }
        // A negative height asks for 13 pixels of character height without the internal leading.
        // The line height is therefore taken from the measured font and not from this number.
        fixed_ = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
        HDC dc = GetDC(nullptr);
        HGDIOBJ previous = SelectObject(dc, fixed());
        // Measured over whole lines of the characters shown: a substituted
        // font's average width may differ from its advances.
        TEXTMETRICW fixedMetrics{};
        if (GetTextMetricsW(dc, &fixedMetrics)) {
            cell_.cy = fixedMetrics.tmHeight;
        }
        for (wchar_t character : {L'W', L'0', L'D', L'-'}) {
            const std::wstring line(64, character);
            SIZE size{};
            if (GetTextExtentPoint32W(dc, line.data(), 64, &size)) {
                // Rounds the average width up, so that a full line never comes out wider than its
                // columns: 64 characters measuring 449 pixels give (449 + 63) / 64 = 8, while 448
                // give 7. The widest of the four characters counts.
                cell_.cx = std::max<LONG>(cell_.cx, (size.cx + 63) / 64);
            }
        }
        SelectObject(dc, text());
        TEXTMETRICW textMetrics{};
        if (GetTextMetricsW(dc, &textMetrics)) {
            textHeight_ = textMetrics.tmHeight;
        }
        // The earlier font goes back into the context before it is released. A font still selected
        // into a device context must not be deleted, and the destructor deletes both.
        SelectObject(dc, previous);
        ReleaseDC(nullptr, dc);
    }
    ~WindowFonts()
    {
        for (HFONT font : {text_, fixed_}) {
            // Only fonts made by the constructor are deleted. The stock fonts that text() and
            // fixed() fall back to are never stored in these members.
            if (font != nullptr) {
                DeleteObject(font);
            }
        }
    }
    WindowFonts(const WindowFonts&) = delete;
    WindowFonts& operator=(const WindowFonts&) = delete;

    HFONT text() const { return text_ != nullptr ? text_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }
    HFONT fixed() const { return fixed_ != nullptr ? fixed_ : static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT)); }
    SIZE cell() const { return cell_; }
    int textHeight() const { return textHeight_; }

    int textWidth(HFONT font, std::wstring_view text) const
    {
        HDC dc = GetDC(nullptr);
        HGDIOBJ previous = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
        SelectObject(dc, previous);
        ReleaseDC(nullptr, dc);
        return size.cx;
    }

private:
    HFONT text_ = nullptr;
    HFONT fixed_ = nullptr;
    // Stands when measuring fails, so that the layout still gets sizes above zero. The width
    // starts at 1 because the constructor only ever raises it.
    SIZE cell_{1, 15};
    int textHeight_ = 15;
};

// Created by open() and deleted in windowProcedure() at WM_NCDESTROY, so callers hold a plain
// pointer or handle that is good only while the window exists. The change listener and the memory
// reader both capture `this`, which is why the object can be neither copied nor moved.
class DebuggerWindow {
public:
    DebuggerWindow(HINSTANCE instance, DebuggerModel& model)
        : instance_(instance), model_(model), memory_([this](std::uint16_t address) { return model_.peek(address); })
    {
    }
    DebuggerWindow(const DebuggerWindow&) = delete;
    DebuggerWindow& operator=(const DebuggerWindow&) = delete;

    static DebuggerWindow* open(HINSTANCE instance, HWND owner, DebuggerModel& model);
    static DebuggerWindow* of(HWND window);

    HWND window() const { return window_; }
    void setTraceFileChooser(TraceFileChooser chooser) { chooseTraceFile_ = std::move(chooser); }

private:
    // Sizes, from the fonts, of what the layout is built of.
    struct Metrics {
        int margin = 8;
        int gap = 6;
        int buttonHeight = 0;
        int editHeight = 0;
        int lineHeight = 0;
        int scrollWidth = 0;
    };

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK messageHook(int code, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool preTranslate(MSG& message);

    bool create(HWND owner);
    HWND addControl(const wchar_t* className, const wchar_t* text, DWORD style, int id, RECT place, HFONT font,
                    DWORD extendedStyle = 0);
    // A group box around a fixed-font list of `rows` lines of `columns`
    // characters with its own scroll bar, and room for one row of fields
    // below the list.
    struct ListFrame {
        RECT frame;
        // Where the row of fields below the list goes: rowLeft lines up with the list, rowRight
        // with the outer edge of its scroll bar, and rowTop is the common top of the labels,
        // fields and buttons.
        int rowLeft;
        int rowTop;
        int rowRight;
    };
    ListFrame addListFrame(const wchar_t* caption, int listId, int scrollId, int left, int top, int columns,
                           std::size_t rows);
    // Each returns the x just right of what it added.
    int addLabel(const wchar_t* text, int x, int y, int width = 0);
    int addRowButton(const wchar_t* text, int id, int x, int y);
    HWND addField(int id, int x, int y, int width, DWORD group);
    // Room for six characters of the fixed font and the borders: a cell 8 pixels wide gives 58.
    int fieldWidth() const { return 6 * fonts_.cell().cx + 10; }
    int shownTextWidth(const wchar_t* text) const;
    int buttonWidth(const wchar_t* text) const;
    RECT layoutCommandButtons(int top);
    RECT layoutDisassembly(int left, int top);
    void layoutRegisters(RECT frame);
    RECT layoutMemory(int left, int top);
    void placeWindow(HWND owner, int clientWidth, int clientHeight);

    HWND control(int id) const { return GetDlgItem(window_, id); }
    void refresh();
    void showRunningState(bool running, const CpuRegisters* registers);
    void showRegisters(const CpuRegisters& registers);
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
    void enterPressed();
    std::optional<RegisterName> registerOfControl(int id) const;

    void followPc(std::uint16_t pc);
    void showDisassembly();
    void scrollDisassembly(int lines);
    // The address typed into `field`; nothing, with the status line saying
    // why, for a text that is not one.
    std::optional<std::uint16_t> addressIn(int field);
    void listDisassemblyFrom();
    void showMemory();
    void scrollMemory(int rows);
    void viewMemoryAt();
    void writeMemory();
    bool scrollList(HWND list, int lines);
    LRESULT listKey(HWND list, UINT key, int caret);
    void scrollBarMoved(HWND scrollBar, WORD request);
    void drawListItem(const DRAWITEMSTRUCT& item) const;

    HINSTANCE instance_;
    DebuggerModel& model_;
    // Reads through the model's peek on each call and keeps no copy, so the listings show memory
    // as it is at the time of a refill.
    ByteReader memory_;
    TraceFileChooser chooseTraceFile_ = askForTraceFile;
    WindowFonts fonts_;
    Metrics metrics_;
    HWND window_ = nullptr;
    HHOOK hook_ = nullptr;
    // The child that had the focus when the window was last deactivated, or null if there was
    // none. WM_ACTIVATE gives the focus back to it.
    HWND lastFocus_ = nullptr;
    // True while CreateWindowExW runs. It decides who deletes the object if creation fails: open()
    // does, and so WM_NCDESTROY must not.
    bool creating_ = false;
    // Set at WM_DESTROY, after which commands and refreshes are ignored. The children are still
    // being taken down then and may send notifications such as a lost focus.
    bool closing_ = false;

    // The listing: where it starts, the line chosen for run to cursor, and
    // the pc it was last moved for.
    std::uint16_t listingStart_ = 0;
    std::vector<Disassembly> listing_;
    std::optional<std::uint16_t> cursor_;
    std::optional<std::uint16_t> followedPc_;
    bool wasRunning_ = true;  // so that the first stop seen moves the listing to pc

    // Counted in rows, not bytes, and kept within 0..LAST_TOP_ROW by each place that sets it.
    std::uint32_t memoryTopRow_ = 0;
    // The first address of the selected row. It is kept when the row scrolls out of view, so the
    // selection comes back when the row does.
    std::optional<std::uint16_t> memorySelectedRow_;
};

DebuggerWindow* DebuggerWindow::of(HWND window)
{
    // The window procedure's address tells this window class from any other window before the user
    // data is read as a pointer. A window of another kind may keep something quite different
    // there, so this test has to come first. The result is also null before WM_NCCREATE and after
    // WM_NCDESTROY.
    if (window == nullptr ||
        GetWindowLongPtrW(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&DebuggerWindow::windowProcedure)) {
        return nullptr;
    }
    return reinterpret_cast<DebuggerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

DebuggerWindow* DebuggerWindow::open(HINSTANCE instance, HWND owner, DebuggerModel& model)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = WINDOW_CLASS;
    RegisterClassExW(&windowClass);  // fails harmlessly when already registered

    auto* self = new DebuggerWindow(instance, model);
    // create() returns false only when the window itself could not be made. WM_NCDESTROY has left
    // the object alone in that case, so this is its one delete.
    if (!self->create(owner)) {
        delete self;
        return nullptr;
    }
    return self;
}

bool DebuggerWindow::create(HWND owner)
{
    // Known before the controls: the owner-drawn lists ask for their line
    // height while they are being created.
    metrics_.lineHeight = fonts_.cell().cy;
    metrics_.buttonHeight = fonts_.textHeight() + 10;
    metrics_.editHeight = std::max<int>(fonts_.textHeight(), fonts_.cell().cy) + 8;
    metrics_.scrollWidth = GetSystemMetrics(SM_CXVSCROLL);

    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    creating_ = true;
    // Passes the object along for WM_NCCREATE to store. WS_EX_CONTROLPARENT lets the dialog keys
    // move among the children. The size is a placeholder until placeWindow(), and without
    // WS_VISIBLE nothing is seen until showDebuggerWindow() shows it.
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT, WINDOW_CLASS, WINDOW_TITLE, style, 0, 0, 100,
                              100, owner, nullptr, instance_, this);
    creating_ = false;
    if (window_ == nullptr) {
        return false;
    }

    // Controls are created in the order in which Tab visits them: buttons, disassembly, memory,
    // registers. The registers come last for their size as well, as their box fills the space
    // between the disassembly and the right edge, which is known only once the buttons and the
    // memory list are laid out.
    const RECT buttons = layoutCommandButtons(metrics_.margin);
    const RECT disassembly = layoutDisassembly(metrics_.margin, buttons.bottom + metrics_.gap);
    const RECT memory = layoutMemory(metrics_.margin, disassembly.bottom + metrics_.gap);
    const int right = std::max<int>(buttons.right, memory.right);
    const int clientWidth = right + metrics_.margin;
    layoutRegisters({disassembly.right + metrics_.gap, disassembly.top, right, disassembly.bottom});
    const int statusTop = memory.bottom + metrics_.gap;
    addControl(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_SUNKEN, IDC_DEBUGGER_STATUS,
               {metrics_.margin, statusTop, clientWidth - metrics_.margin, statusTop + fonts_.textHeight() + 4},
               fonts_.text());
    placeWindow(owner, clientWidth, statusTop + fonts_.textHeight() + 4 + metrics_.margin);

    // The hook and the listener are installed once all controls exist, because both lead to code
    // that looks controls up by id. The first refresh then fills the empty window.
    hook_ = SetWindowsHookExW(WH_GETMESSAGE, messageHook, nullptr, GetCurrentThreadId());
    model_.setChangeListener([this] { refresh(); });
    refresh();
    SetFocus(control(IDC_DEBUGGER_DISASSEMBLY));
    return true;
}

HWND DebuggerWindow::addControl(const wchar_t* className, const wchar_t* text, DWORD style, int id, RECT place,
                                HFONT font, DWORD extendedStyle)
{
    HWND child = CreateWindowExW(extendedStyle, className, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                                 place.right - place.left, place.bottom - place.top, window_, controlId(id), instance_,
                                 nullptr);
    // A new control starts with the system font, so each one is given its font here. Controls do
    // not own it: the fonts belong to fonts_ and live as long as the window object.
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

int DebuggerWindow::addLabel(const wchar_t* text, int x, int y, int width)
{
    // A width of 0 means as wide as the text needs. The registers pass a common width instead, so
    // that their fields line up in a column.
    if (width == 0) {
        width = shownTextWidth(text) + 6;
    }
    // Centred on the edit field of the same row.
    const int top = y + (metrics_.editHeight - fonts_.textHeight()) / 2;
    addControl(L"STATIC", text, SS_LEFT, -1, {x, top, x + width, top + fonts_.textHeight()}, fonts_.text());
    return x + width;
}

int DebuggerWindow::shownTextWidth(const wchar_t* text) const
{
    std::wstring shown(text);
    std::erase(shown, L'&');  // mnemonic marks are not drawn
    return fonts_.textWidth(fonts_.text(), shown);
}

int DebuggerWindow::buttonWidth(const wchar_t* text) const
{
    return shownTextWidth(text) + 16;
}

RECT DebuggerWindow::layoutCommandButtons(int top)
{
    int left = metrics_.margin;
    // WS_GROUP on the first button alone makes the row one group for the arrow keys. It ends where
    // the trace button starts a group of its own.
    DWORD group = WS_GROUP;
    for (const CommandButton& button : COMMAND_BUTTONS) {
        const int width = buttonWidth(button.text);
        addControl(L"BUTTON", button.text, BS_PUSHBUTTON | WS_TABSTOP | group, button.id,
                   {left, top, left + width, top + metrics_.buttonHeight}, fonts_.text());
        group = 0;
        left += width + metrics_.gap / 2;
    }
    const wchar_t* trace = L"&Trace...";
    const int traceLeft = left + metrics_.gap;
    const int traceRight = traceLeft + buttonWidth(trace);
    // BS_CHECKBOX does not flip itself on a click, unlike BS_AUTOCHECKBOX. The button therefore
    // looks pressed only when the model reports a trace, even if the file dialog was cancelled or
    // the trace could not start.
    addControl(L"BUTTON", trace, BS_CHECKBOX | BS_PUSHLIKE | WS_TABSTOP | WS_GROUP, IDC_DEBUGGER_TRACE,
               {traceLeft, top, traceRight, top + metrics_.buttonHeight}, fonts_.text());
    return {metrics_.margin, top, traceRight, top + metrics_.buttonHeight};
}

DebuggerWindow::ListFrame DebuggerWindow::addListFrame(const wchar_t* caption, int listId, int scrollId, int left,
                                                       int top, int columns, std::size_t rows)
{
    const int listWidth = columns * fonts_.cell().cx + 4;
    // The list is exactly `rows` lines high, plus 4 pixels for the two edges of the sunken border:
    // 20 lines of 15 pixels give 304. One page then fits without the list scrolling by itself,
    // which keyScrollLines() depends on.
    const int listHeight = static_cast<int>(rows) * metrics_.lineHeight + 4;
    const int innerLeft = left + 8;
    const int listTop = top + fonts_.textHeight() + 4;
    const int right = innerLeft + listWidth + metrics_.scrollWidth + 8;
    const int rowTop = listTop + listHeight + metrics_.gap;
    const RECT frame{left, top, right, rowTop + metrics_.editHeight + 8};

    addControl(L"BUTTON", caption, BS_GROUPBOX, -1, frame, fonts_.text());
    // LBS_HASSTRINGS makes the list keep the text although the window draws the lines, which
    // leaves the item data free for the address. LBS_WANTKEYBOARDINPUT sends WM_VKEYTOITEM to the
    // window for listKey(), and LBS_NOINTEGRALHEIGHT stops the list from shrinking to whole lines.
    addControl(L"LISTBOX", nullptr,
               LBS_NOTIFY | LBS_WANTKEYBOARDINPUT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT |
                   WS_TABSTOP | WS_GROUP,
               listId, {innerLeft, listTop, innerLeft + listWidth, listTop + listHeight}, fonts_.fixed(),
               WS_EX_CLIENTEDGE);
    addControl(L"SCROLLBAR", nullptr, SBS_VERT, scrollId,
               {innerLeft + listWidth, listTop, right - 8, listTop + listHeight}, fonts_.text());
    return {frame, innerLeft, rowTop, right - 8};
}

HWND DebuggerWindow::addField(int id, int x, int y, int width, DWORD group)
{
    HWND field = addControl(L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP | group, id,
                            {x, y, x + width, y + metrics_.editHeight}, fonts_.fixed(), WS_EX_CLIENTEDGE);
    // Ten characters are enough for an address or a register. The memory bytes field lifts this
    // limit again in layoutMemory().
    SendMessageW(field, EM_LIMITTEXT, 10, 0);
    return field;
}

int DebuggerWindow::addRowButton(const wchar_t* text, int id, int x, int y)
{
    const int width = buttonWidth(text) + 8;
    addControl(L"BUTTON", text, BS_PUSHBUTTON | WS_TABSTOP, id, {x, y, x + width, y + metrics_.editHeight},
               fonts_.text());
    return x + width;
}

RECT DebuggerWindow::layoutDisassembly(int left, int top)
{
    // Marks, address, bytes and the longest instruction, "LDA a:$0012,X".
    const ListFrame list = addListFrame(L"Disassembly", IDC_DEBUGGER_DISASSEMBLY, IDC_DEBUGGER_DISASSEMBLY_SCROLL,
                                        left, top, 36, DISASSEMBLY_LINES);
    setScrollRange(control(IDC_DEBUGGER_DISASSEMBLY_SCROLL), 0xFFFF, 0);
    // Alt with a label's letter moves the focus to the next control that can take it, in order of
    // creation. The label therefore has to be created directly before its field.
    const int x = addLabel(L"&List from", list.rowLeft, list.rowTop);
    addField(IDC_DEBUGGER_DISASSEMBLY_ADDRESS, x, list.rowTop, fieldWidth(), WS_GROUP);
    addRowButton(L"Go", IDC_DEBUGGER_DISASSEMBLY_GO, x + fieldWidth() + metrics_.gap, list.rowTop);
    return list.frame;
}

void DebuggerWindow::layoutRegisters(RECT frame)
{
    addControl(L"BUTTON", L"Registers", BS_GROUPBOX, -1, frame, fonts_.text());
    const int left = frame.left + 10;
    const int labelWidth = shownTextWidth(L"Cycles") + 10;
    int top = frame.top + fonts_.textHeight() + 6;
    DWORD group = WS_GROUP;
    for (RegisterName name : REGISTER_ORDER) {
        const int x = addLabel(toWide(registerLabel(name)).c_str(), left, top, labelWidth);
        addField(registerControl(name), x, top, fieldWidth(), group);
        group = 0;
        top += metrics_.editHeight + 4;
    }

    // With all bits set, formatFlags() gives the letter of each flag, highest bit first. Position
    // 0 is thus bit 7, and the box at `place` gets the id of bit 7 - place.
    const std::string letters = formatFlags(0xFF);
    const int flagWidth = (static_cast<int>(frame.right) - 10 - left) / 8;
    const int boxHeight = std::max(fonts_.textHeight(), GetSystemMetrics(SM_CYMENUCHECK)) + 4;
    // Only the first flag is a tab stop, so Tab enters the flags once and the arrow keys move
    // among them. Like the trace button, the boxes do not check themselves: a click asks the model
    // for a new P and the refresh shows the result.
    group = WS_GROUP | WS_TABSTOP;
    for (int place = 0; place < 8; ++place) {
        const int x = left + place * flagWidth;
        const std::wstring letter(1, static_cast<wchar_t>(letters[static_cast<std::size_t>(place)]));
        addControl(L"BUTTON", letter.c_str(), BS_CHECKBOX | group, flagControl(7 - place),
                   {x, top, x + flagWidth, top + boxHeight}, fonts_.text());
        group = 0;
    }
    top += boxHeight + metrics_.gap;

    addLabel(L"Cycles", left, top, labelWidth);
    addControl(L"STATIC", UNKNOWN_CYCLES, SS_LEFTNOWORDWRAP | SS_NOPREFIX, IDC_DEBUGGER_CYCLES,
               {left + labelWidth, top + (metrics_.editHeight - fonts_.cell().cy) / 2, frame.right - 10,
                top + (metrics_.editHeight + fonts_.cell().cy) / 2},
               fonts_.fixed());
    top += metrics_.editHeight + 2;
    addLabel(L"State", left, top, labelWidth);
    addControl(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX, IDC_DEBUGGER_STATE,
               {left + labelWidth, top + (metrics_.editHeight - fonts_.textHeight()) / 2, frame.right - 10,
                top + (metrics_.editHeight + fonts_.textHeight()) / 2},
               fonts_.text());
}

RECT DebuggerWindow::layoutMemory(int left, int top)
{
    // Counts four characters and a separator, three for each byte, a gap of two and one more for
    // each byte; 8-byte rows, for example, would need 4 + 1 + 24 + 2 + 8 = 39. It has to cover
    // what formatMemoryRow() returns, or the ends of the rows are clipped.
    const int rowChars = 4 + 1 + 3 * static_cast<int>(MEMORY_ROW_BYTES) + 2 + static_cast<int>(MEMORY_ROW_BYTES);
    const ListFrame list = addListFrame(L"Memory", IDC_DEBUGGER_MEMORY, IDC_DEBUGGER_MEMORY_SCROLL, left, top,
                                        rowChars + 2, MEMORY_ROWS);
    setScrollRange(control(IDC_DEBUGGER_MEMORY_SCROLL), static_cast<int>(LAST_TOP_ROW + MEMORY_ROWS - 1),
                   MEMORY_ROWS);
    int x = addLabel(L"&Address", list.rowLeft, list.rowTop);
    addField(IDC_DEBUGGER_MEMORY_ADDRESS, x, list.rowTop, fieldWidth(), WS_GROUP);
    x = addRowButton(L"View", IDC_DEBUGGER_MEMORY_GO, x + fieldWidth() + metrics_.gap, list.rowTop);
    x = addLabel(L"B&ytes", x + 3 * metrics_.gap, list.rowTop);
    // The last button is placed from the right edge, and the bytes field takes whatever lies
    // between. The extra 8 is the one addRowButton() adds to a button's width, so the two must
    // stay equal.
    const int writeLeft = list.rowRight - buttonWidth(L"&Write") - 8;
    addField(IDC_DEBUGGER_MEMORY_BYTES, x, list.rowTop, writeLeft - metrics_.gap - x, WS_GROUP);
    // Zero sets the limit to the largest an edit control allows, in place of the 10 characters
    // from addField(), since a list of bytes can be long.
    SendMessageW(control(IDC_DEBUGGER_MEMORY_BYTES), EM_LIMITTEXT, 0, 0);
    addRowButton(L"&Write", IDC_DEBUGGER_MEMORY_WRITE, writeLeft, list.rowTop);
    return list.frame;
}

void DebuggerWindow::placeWindow(HWND owner, int clientWidth, int clientHeight)
{
    RECT frame{0, 0, clientWidth, clientHeight};
    // The layout gives the size of the client area, while SetWindowPos takes that of the whole
    // window. The styles are read back from the window, so that the caption and borders added
    // match the ones it has.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Beside the owner where the screen has room, else over its right edge.
    RECT ownerFrame{};
    GetWindowRect(owner, &ownerFrame);
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Takes the smaller of beside the owner and flush with the right of the work area: with a work
    // area 1920 wide and a window of 700, an owner ending at 1000 gives 1004 and one ending at
    // 1500 gives 1220. The outer maximum wins when the window is larger than the screen, so its
    // caption stays reachable.
    const int x = std::max<int>(work.left, std::min<int>(ownerFrame.right + 4, work.right - width));
    const int y = std::max<int>(work.top, std::min<int>(ownerFrame.top, work.bottom - height));
    SetWindowPos(window_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK DebuggerWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        // Set here and not from CreateWindowExW's result, because messages handled before that
        // call returns already use window_.
        static_cast<DebuggerWindow*>(create->lpCreateParams)->window_ = window;
    }
    auto* self = reinterpret_cast<DebuggerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages come before WM_NCCREATE has stored the object, and they get the default
    // handling.
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        // The window owns its object, except while CreateWindowEx fails.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        if (!self->creating_) {
            delete self;
        }
        // Uses the `window` parameter because the object may have been deleted just above.
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

// The host's message loop is not the window's own: the hook gives the window
// its keys (the commands' function keys, and the dialog keys: Tab, Return,
// Alt with a letter) before they are dispatched.
LRESULT CALLBACK DebuggerWindow::messageHook(int code, WPARAM wParam, LPARAM lParam)
{
    // With PM_REMOVE the message is really being taken from the queue. A caller that only peeks
    // gets the same message again later, and acting on both would run a command twice.
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        MSG& message = *reinterpret_cast<MSG*>(lParam);
        if (message.hwnd != nullptr &&
            ((message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST) || message.message == WM_MOUSEWHEEL)) {
            // The hook sees the messages of the whole thread, the host's own windows included.
            // Just those whose top-level window is a debugger window go on to preTranslate().
            DebuggerWindow* self = of(GetAncestor(message.hwnd, GA_ROOT));
            if (self != nullptr && self->preTranslate(message)) {
                // A handled message becomes WM_NULL, so the host's loop dispatches nothing.
                // IsDialogMessageW has already translated and dispatched the ones it takes, and a
                // second dispatch would type a character twice.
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
    // Bit 29 is set while Alt is down. The message type is not enough to tell, because F10 alone
    // also arrives as WM_SYSKEYDOWN. With the test, Alt+F4 still closes the window and is not
    // taken for the F4 of run to cursor.
    const bool altHeld = (message.lParam & (1 << 29)) != 0;
    if ((keyDown || keyUp) && !altHeld) {
        const auto key = std::ranges::find(COMMAND_KEYS, static_cast<UINT>(message.wParam), &CommandKey::key);
        if (key != COMMAND_KEYS.end()) {
            // The release is taken too: a released F10 would open the
            // system menu's modal loop.
            if (keyDown && IsWindowEnabled(control(key->command))) {
                command(key->command, BN_CLICKED);
            }
            return true;
        }
    }
    if (message.message == WM_MOUSEWHEEL) {
        // Turning the wheel away from the user gives a positive delta and moves towards lower
        // addresses: one notch is 120, which makes -3 lines. The message goes to the window with
        // the focus, so scrollList() turns it down when that is not one of the lists.
        const int notches = GET_WHEEL_DELTA_WPARAM(message.wParam) / WHEEL_DELTA;
        return scrollList(message.hwnd, -notches * WHEEL_LINES);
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
        // Comes from the fonts and not from the list, since the question is asked before the list
        // has been given its font.
        item->itemHeight = static_cast<UINT>(fonts_.cell().cy);
        return TRUE;
    }
    case WM_DRAWITEM:
        drawListItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_ACTIVATE:
        // Focus is kept on the control that had it, as in a dialog.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            lastFocus_ = focus != nullptr && IsChild(window_, focus) ? focus : nullptr;
        } else {
            // The remembered control may have been disabled while another window was active, for
            // instance because the machine started to run. The disassembly list, which is not
            // disabled anywhere here, then takes the focus.
            SetFocus(lastFocus_ != nullptr && IsWindowEnabled(lastFocus_) ? lastFocus_
                                                                           : control(IDC_DEBUGGER_DISASSEMBLY));
        }
        return 0;
    case WM_CLOSE:
        // The object is deleted during this call, so nothing after it may touch a member.
        DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        closing_ = true;
        // The listener captures this object. It has to go before the object does, or the next
        // change in the model would call into freed memory.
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
    if (const std::optional<RegisterName> name = registerOfControl(id)) {
        // A register is written when its field loses the focus, but only if the user edited the
        // text. Without that test, tabbing through the fields would write each register again. All
        // other notifications of these fields end here too.
        if (notification == EN_KILLFOCUS && SendMessageW(control(id), EM_GETMODIFY, 0, 0)) {
            commitRegister(*name);
        }
        return;
    }
    const auto modelCommand = std::ranges::find(MODEL_COMMANDS, id, &ModelButton::id);
    if (modelCommand != MODEL_COMMANDS.end()) {
        give(modelCommand->command);
        return;
    }
    // The flag ids run upwards from bit 7 to bit 0, so the range starts at flagControl(7). The
    // third id, two above the first, is 7 - 2 = bit 5.
    if (id >= flagControl(7) && id <= flagControl(0)) {
        toggleFlag(7 - (id - IDC_DEBUGGER_FLAG_FIRST));
        return;
    }
    switch (id) {
    // IsDialogMessageW turns Return into IDOK, as the window names no default button. Escape
    // becomes IDCANCEL in the same way, which falls to the default case and does not close the
    // window.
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
            // The cursor is kept as an address and not as a line number, so it stays on its
            // instruction when the listing scrolls. It is the target for both run to cursor and
            // the breakpoint command.
            cursor_ = selectedAddress(control(id));
        } else if (notification == LBN_DBLCLK) {
            toggleBreakpoint();
        }
        return;
    case IDC_DEBUGGER_DISASSEMBLY_GO:
        listDisassemblyFrom();
        return;
    case IDC_DEBUGGER_MEMORY:
        if (notification == LBN_SELCHANGE) {
            if (const std::optional<std::uint16_t> row = selectedAddress(control(id))) {
                memorySelectedRow_ = row;
                // Choosing a row also fills in the address that View and Write use.
                setWindowText(control(IDC_DEBUGGER_MEMORY_ADDRESS), hexText(*row, 4));
            }
        }
        return;
    case IDC_DEBUGGER_MEMORY_GO:
        viewMemoryAt();
        return;
    case IDC_DEBUGGER_MEMORY_WRITE:
        writeMemory();
        return;
    default:
        return;
    }
}

std::optional<RegisterName> DebuggerWindow::registerOfControl(int id) const
{
    for (RegisterName name : REGISTER_ORDER) {
        if (registerControl(name) == id) {
            return name;
        }
    }
    return std::nullopt;
}

// Return does what the focused field is for.
void DebuggerWindow::enterPressed()
{
    HWND focus = GetFocus();
    const int id = focus != nullptr && IsChild(window_, focus) ? GetDlgCtrlID(focus) : 0;
    if (const std::optional<RegisterName> name = registerOfControl(id)) {
        commitRegister(*name);
        return;
    }
    switch (id) {
    case IDC_DEBUGGER_DISASSEMBLY_ADDRESS:
        listDisassemblyFrom();
        return;
    case IDC_DEBUGGER_MEMORY_ADDRESS:
        viewMemoryAt();
        return;
    case IDC_DEBUGGER_MEMORY_BYTES:
        writeMemory();
        return;
    default:
        // Return on a focused push button clicks it. The button's own answer about its kind
        // decides, so the check boxes do not react to Return.
        if (id != 0 && SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            SendMessageW(focus, BM_CLICK, 0, 0);
        }
        return;
    }
}

void DebuggerWindow::give(const ModelCommand& command)
{
    // A command that succeeds also clears whatever message an earlier one left. The refresh
    // follows in either case, so a refused register value is replaced by the real one in its
    // field.
    std::string error;
    setStatus(command(model_, error) ? "" : error);
    refresh();
}

void DebuggerWindow::runToCursor()
{
    if (!cursor_) {
        setStatus("Choose a line of the disassembly to run to");
        return;
    }
    // Copied before the command runs, because a refresh during it may move cursor_ along with pc.
    const std::uint16_t cursor = *cursor_;
    give([cursor](DebuggerModel& model, std::string& error) { return model.runTo(cursor, error); });
}

void DebuggerWindow::toggleBreakpoint()
{
    if (!cursor_) {
        setStatus("Choose a line of the disassembly for the breakpoint");
        return;
    }
    model_.toggleBreakpoint(*cursor_);
    // The message reports what the model says after the toggle. Redrawing the listing is enough
    // here, since no register or memory byte has changed.
    const bool set = model_.isBreakpoint(*cursor_);
    setStatus(std::string(set ? "Breakpoint at " : "No breakpoint at ") + dollarHex(*cursor_, 4));
    showDisassembly();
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
    // Runs after every outcome, a cancelled dialog and a failed start included, and sets the
    // button from what the model says.
    SendMessageW(control(IDC_DEBUGGER_TRACE), BM_SETCHECK, model_.tracing() ? BST_CHECKED : BST_UNCHECKED, 0);
}

void DebuggerWindow::commitRegister(RegisterName name)
{
    const ParsedRegister parsed = parseRegister(name, windowText(control(registerControl(name))));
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
    // Without a register record there is no P to take the other bits from.
    if (registers == nullptr) {
        return;
    }
    // Flips the one bit and keeps the rest: with P at 0x24, bit 1 gives 0x26. The write takes the
    // same path as a typed register value.
    setRegister(RegisterName::P, registers->p ^ (1u << bit));
}

void DebuggerWindow::refresh()
{
    if (closing_) {
        return;
    }
    const bool running = model_.running();
    // While the machine runs, the registers are left unread and count as absent, which disables
    // their fields in showRunningState().
    const CpuRegisters* registers = running ? nullptr : model_.registers();
    showRunningState(running, registers);
    SendMessageW(control(IDC_DEBUGGER_TRACE), BM_SETCHECK, model_.tracing() ? BST_CHECKED : BST_UNCHECKED, 0);
    if (running) {
        wasRunning_ = true;
        return;  // the last state seen stays in view
    }
    const std::optional<std::uint64_t> cycles = model_.cycleCount();
    SetWindowTextW(control(IDC_DEBUGGER_CYCLES), cycles ? std::to_wstring(*cycles).c_str() : UNKNOWN_CYCLES);
    if (registers != nullptr) {
        showRegisters(*registers);
        const auto pc = static_cast<std::uint16_t>(registers->pc);
        // The listing moves to pc after a run or when pc has changed. A refresh while pc stays
        // put, for example after a register edit, leaves the listing where the user scrolled it.
        if (wasRunning_ || followedPc_ != pc) {
            followPc(pc);
        }
    }
    wasRunning_ = false;
    // Comes after followPc(), which settles where the listing starts, which line is marked and
    // where the cursor stands.
    showDisassembly();
    showMemory();
}

void DebuggerWindow::showRunningState(bool running, const CpuRegisters* registers)
{
    SetWindowTextW(control(IDC_DEBUGGER_STATE), running ? L"Running" : registers != nullptr ? L"Paused" : L"No registers");
    for (const RunningRule& rule : RUNNING_RULES) {
        EnableWindow(control(rule.id), running ? rule.whileRunning : rule.whilePaused);
    }
    // Being paused is not enough for these. Without a record they stay disabled, while the memory
    // controls are usable because RUNNING_RULES looks at the running state alone.
    const bool editable = !running && registers != nullptr;
    for (RegisterName name : REGISTER_ORDER) {
        EnableWindow(control(registerControl(name)), editable);
    }
    for (int bit = 0; bit < 8; ++bit) {
        EnableWindow(control(flagControl(bit)), editable && bit != UNUSED_FLAG_BIT);
    }
    // Has to follow the enabling above, because only then is it known whether the focused control
    // has been disabled.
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

void DebuggerWindow::showRegisters(const CpuRegisters& registers)
{
    for (RegisterName name : REGISTER_ORDER) {
        setWindowText(control(registerControl(name)), registerValueText(registers, name));
    }
    const std::string flags = formatFlags(registers.p);
    for (int bit = 0; bit < 8; ++bit) {
        // formatFlags() puts bit 7 first and writes a dot for a clear flag, so bit 0 is found at
        // index 7.
        const bool set = flags[static_cast<std::size_t>(7 - bit)] != '.';
        SendMessageW(control(flagControl(bit)), BM_SETCHECK, set ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void DebuggerWindow::followPc(std::uint16_t pc)
{
    listing_ = disassembleFrom(memory_, listingStart_, DISASSEMBLY_LINES);
    const auto line = std::ranges::find(listing_, pc, &Disassembly::address);
    const auto index = static_cast<std::size_t>(line - listing_.begin());
    if (line == listing_.end() || index + LINES_AFTER_PC >= DISASSEMBLY_LINES) {
        listingStart_ = listingStartBefore(memory_, pc, LINES_BEFORE_PC);
    }
    // The cursor goes with pc unless it was put elsewhere.
    if (!cursor_ || cursor_ == followedPc_) {
        cursor_ = pc;
    }
    followedPc_ = pc;
}

void DebuggerWindow::showDisassembly()
{
    listing_ = disassembleFrom(memory_, listingStart_, DISASSEMBLY_LINES);
    std::vector<ListItem> items;
    items.reserve(listing_.size());
    for (const Disassembly& line : listing_) {
        const bool atPc = followedPc_ == line.address;
        items.push_back({disassemblyLineText(line, model_.isBreakpoint(line.address), atPc), line.address});
    }
    // When the cursor's line is not on this page no line is selected, but cursor_ keeps its
    // address and the commands still use it.
    fillList(control(IDC_DEBUGGER_DISASSEMBLY), items, cursor_);
    setScrollPosition(control(IDC_DEBUGGER_DISASSEMBLY_SCROLL), listingStart_);
}

void DebuggerWindow::scrollDisassembly(int lines)
{
    std::uint16_t start = listingStart_;
    if (lines > 0) {
        for (int line = 0; line < lines; ++line) {
            const std::uint16_t next = disassemble(memory_, start).nextAddress();
            // Addresses are 16 bits and wrap: a two-byte instruction at $FFFE is followed by
            // $0000. A smaller next address therefore means the end has been reached, and the
            // listing stays at the last start found.
            if (next < start) {
                break;  // the end of memory
            }
            start = next;
        }
    } else if (lines < 0 && start > 0) {
        const std::uint16_t earlier = listingStartBefore(memory_, start, static_cast<std::size_t>(-lines));
        // Going back from near address 0 may give a start that has wrapped round to high memory.
        // One that is not below the current start is replaced by 0.
        start = earlier < start ? earlier : 0;
    }
    listingStart_ = start;
    showDisassembly();
}

std::optional<std::uint16_t> DebuggerWindow::addressIn(int field)
{
    std::string error;
    const std::optional<std::uint16_t> address = parseAddress(windowText(control(field)), error);
    // A valid address leaves `error` empty, and writing it clears an older message. Callers that
    // have something to report set the status afterwards.
    setStatus(error);
    return address;
}

void DebuggerWindow::listDisassemblyFrom()
{
    if (const std::optional<std::uint16_t> address = addressIn(IDC_DEBUGGER_DISASSEMBLY_ADDRESS)) {
        listingStart_ = *address;
        // The listed address becomes the cursor, so run to cursor or a breakpoint can follow
        // without a click on the line.
        cursor_ = *address;
        showDisassembly();
    }
}

void DebuggerWindow::showMemory()
{
    std::vector<ListItem> items;
    items.reserve(MEMORY_ROWS);
    for (std::uint32_t row = memoryTopRow_; row < memoryTopRow_ + MEMORY_ROWS; ++row) {
        const auto address = static_cast<std::uint16_t>(row * MEMORY_ROW_BYTES);
        items.push_back({toWide(formatMemoryRow(memory_, address)), address});
    }
    fillList(control(IDC_DEBUGGER_MEMORY), items, memorySelectedRow_);
    setScrollPosition(control(IDC_DEBUGGER_MEMORY_SCROLL), static_cast<int>(memoryTopRow_));
}

void DebuggerWindow::scrollMemory(int rows)
{
    const auto top = static_cast<int>(memoryTopRow_) + rows;
    // Worked out with signs and then clamped, since scrolling up from row 1 by a page of 16 gives
    // -15, which as an unsigned number would be huge.
    memoryTopRow_ = static_cast<std::uint32_t>(std::clamp(top, 0, static_cast<int>(LAST_TOP_ROW)));
    showMemory();
}

void DebuggerWindow::viewMemoryAt()
{
    if (const std::optional<std::uint16_t> address = addressIn(IDC_DEBUGGER_MEMORY_ADDRESS)) {
        const std::uint32_t row = *address / MEMORY_ROW_BYTES;
        // Near the end of memory the page cannot start at the row asked for. The top stops at
        // LAST_TOP_ROW and the row appears further down, still selected. With 16-byte rows, $FFF5
        // would be row 4095, shown last on a page starting at 4080.
        memoryTopRow_ = std::min(row, LAST_TOP_ROW);
        memorySelectedRow_ = static_cast<std::uint16_t>(row * MEMORY_ROW_BYTES);
        showMemory();
    }
}

// All or nothing: a list that reaches a device, or past the end of memory,
// writes no byte at all.
void DebuggerWindow::writeMemory()
{
    const std::optional<std::uint16_t> address = addressIn(IDC_DEBUGGER_MEMORY_ADDRESS);
    if (!address) {
        return;
    }
    const ParsedBytes parsed = parseByteList(windowText(control(IDC_DEBUGGER_MEMORY_BYTES)));
    if (!parsed.ok()) {
        setStatus(parsed.error);
        return;
    }
    // The sum is made in std::size_t and does not wrap at 16 bits. Two bytes at $FFFE come to
    // exactly 0x10000 and fit; three are refused.
    if (*address + parsed.bytes.size() > 0x10000) {
        setStatus(byteCountText(parsed.bytes.size()) + " at " + dollarHex(*address, 4) +
                  " run past $FFFF: nothing written");
        return;
    }
    // All targets are checked before the first byte is written. An address for which peek gives no
    // value counts as a device.
    for (std::size_t offset = 0; offset < parsed.bytes.size(); ++offset) {
        const auto target = static_cast<std::uint16_t>(*address + offset);
        if (!model_.peek(target)) {
            setStatus(dollarHex(target, 4) + " belongs to a device: nothing written");
            return;
        }
    }
    std::string error;
    std::size_t written = 0;
    for (; written < parsed.bytes.size(); ++written) {
        if (!model_.poke(static_cast<std::uint16_t>(*address + written), parsed.bytes[written], error)) {
            break;
        }
    }
    setStatus(written == parsed.bytes.size()
                  ? "Wrote " + byteCountText(written) + " at " + dollarHex(*address, 4)
                  : error);
    // Selects the whole text, so that typing the next list replaces this one.
    SendMessageW(control(IDC_DEBUGGER_MEMORY_BYTES), EM_SETSEL, 0, -1);
    // The bytes written may lie within the instructions shown, so both listings are drawn again.
    showDisassembly();
    showMemory();
}

bool DebuggerWindow::scrollList(HWND list, int lines)
{
    if (list == control(IDC_DEBUGGER_DISASSEMBLY)) {
        scrollDisassembly(lines);
        return true;
    }
    if (list == control(IDC_DEBUGGER_MEMORY)) {
        scrollMemory(lines);
        return true;
    }
    // Tells the caller that the window is not one of the lists, so the key or wheel keeps its
    // usual effect there.
    return false;
}

// Keys at the lists' edges scroll them; the cursor stays on the first or
// last line, or on its row for a page.
LRESULT DebuggerWindow::listKey(HWND list, UINT key, int caret)
{
    const bool disassembly = list == control(IDC_DEBUGGER_DISASSEMBLY);
    const auto pageLines = static_cast<int>(disassembly ? DISASSEMBLY_LINES : MEMORY_ROWS);
    const std::optional<int> lines = keyScrollLines(key, caret, pageLines);
    if (!lines || !scrollList(list, *lines)) {
        return -1;  // the list's own handling
    }
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(caret), 0);
    // LB_SETCURSEL does not notify the parent. Sending LBN_SELCHANGE by hand makes command() take
    // over the address now on that line, as it would after a click.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    // -2 tells the list that the key has been dealt with. Otherwise it would move its caret as
    // well.
    return -2;
}

void DebuggerWindow::scrollBarMoved(HWND scrollBar, WORD request)
{
    const bool disassembly = scrollBar == control(IDC_DEBUGGER_DISASSEMBLY_SCROLL);
    HWND list = control(disassembly ? IDC_DEBUGGER_DISASSEMBLY : IDC_DEBUGGER_MEMORY);
    const auto pageLines = static_cast<int>(disassembly ? DISASSEMBLY_LINES : MEMORY_ROWS);
    if (const std::optional<int> lines = scrollBarLines(request, pageLines)) {
        scrollList(list, *lines);
        return;
    }
    // Leaves the requests that name a position. SB_ENDSCROLL, which follows each use of the bar,
    // ends here without a redraw.
    if (request != SB_THUMBTRACK && request != SB_THUMBPOSITION && request != SB_TOP && request != SB_BOTTOM) {
        return;
    }
    const int last = disassembly ? 0xFFFF : static_cast<int>(LAST_TOP_ROW);
    const int position = request == SB_TOP ? 0 : request == SB_BOTTOM ? last : scrollTrackPosition(scrollBar);
    if (disassembly) {
        // The bar covers 0 to 0xFFFF, one step for each address, so the position is itself the
        // listing's first address. It need not be the start of an instruction in the program.
        listingStart_ = static_cast<std::uint16_t>(position);
        showDisassembly();
    } else {
        memoryTopRow_ = static_cast<std::uint32_t>(std::clamp(position, 0, last));
        showMemory();
    }
}

void DebuggerWindow::drawListItem(const DRAWITEMSTRUCT& item) const
{
    // An empty list asks for its focus to be drawn with an item id of -1, and there is no text to
    // fetch for it.
    if (item.itemID == static_cast<UINT>(-1)) {
        return;
    }
    const auto length = SendMessageW(item.hwndItem, LB_GETTEXTLEN, item.itemID, 0);
    // LB_GETTEXTLEN can return the negative LB_ERR, which would become a huge size, so it is
    // raised to 0. The extra character is for the terminator that LB_GETTEXT writes.
    std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    SendMessageW(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));

    // Memory rows carry no marks. The length test makes sure that both mark positions exist before
    // they are read.
    const bool listing = item.CtlID == IDC_DEBUGGER_DISASSEMBLY && text.size() > 1;
    const bool atPc = listing && text[1] == PC_MARK;
    const bool breakpoint = listing && text[0] == BREAKPOINT_MARK;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    COLORREF background = GetSysColor(COLOR_WINDOW);
    COLORREF foreground = breakpoint ? BREAKPOINT_TEXT : GetSysColor(COLOR_WINDOWTEXT);
    // Selection wins over both marks' colours, so a selected line shows its breakpoint or pc by
    // the mark character alone.
    if (selected) {
        background = GetSysColor(COLOR_HIGHLIGHT);
        foreground = GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else if (atPc) {
        background = PC_LINE_BACKGROUND;
    }
    HGDIOBJ previous = SelectObject(item.hDC, fonts_.fixed());
    SetBkColor(item.hDC, background);
    SetTextColor(item.hDC, foreground);
    // ETO_OPAQUE fills the whole line with the background, not just the area behind the text, and
    // so also wipes what was there before.
    ExtTextOutW(item.hDC, item.rcItem.left + 2, item.rcItem.top, ETO_OPAQUE | ETO_CLIPPED, &item.rcItem, text.c_str(),
                static_cast<UINT>(text.size()), nullptr);
    SelectObject(item.hDC, previous);
    if ((item.itemState & ODS_FOCUS) != 0) {
        // DrawFocusRect inverts pixels, and drawing it twice removes it. It comes last, over a
        // freshly filled line, so that it is seen.
        DrawFocusRect(item.hDC, &item.rcItem);
    }
}

}  // namespace

// Keeps one debugger window for each owner: an open one is brought to the front, and `model` is
// then not used. If the window cannot be created, nothing happens.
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
    // Each search goes on after the window found last, so all top-level windows of this class are
    // tried. Another process may use the same class name; the owner and the window procedure tell
    // its windows apart.
    while ((window = FindWindowExW(nullptr, window, WINDOW_CLASS, nullptr)) != nullptr) {
        if (GetWindow(window, GW_OWNER) == owner && DebuggerWindow::of(window) != nullptr) {
            return window;
        }
    }
    return nullptr;
}

void setTraceFileChooser(HWND debuggerWindow, TraceFileChooser chooser)
{
    // A handle that is null or not a debugger window is ignored.
    if (DebuggerWindow* window = DebuggerWindow::of(debuggerWindow)) {
        window->setTraceFileChooser(std::move(chooser));
    }
}
