/*
 * Builds the host's window and decides, message by message, who gets to act on it. create() makes
 * the frame and two of its bars, and setOutputText() adds a third child when there is first
 * something to show. handle() is the one path for messages: the filter may take one, then the
 * plug-ins see it, then the host's handler may take it, and what remains gets the window's own
 * treatment or DefWindowProc's. Layout, painting and fitting all measure the children as they
 * stand, so a child that is null takes up no room. windowGone() clears the handles they share.
 */
#include "win32/main_window.h"

#include <commctrl.h>

#include "app/menu_text.h"
#include "win32/command_ids.h"
#include "win32/plugin_host.h"

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"ReferenceHostMainWindow";
constexpr UINT ID_TOOLBAR = 100;
constexpr UINT ID_STATUS_BAR = 101;
constexpr UINT ID_OUTPUT_LINE = 102;
constexpr UINT_PTR SCREEN_TIMER = 1;
constexpr UINT SCREEN_REFRESH_MS = 30;  // over 30 frames a second

// A row with command 0 leaves its text null, which AppendMenuW ignores for a separator.
struct MenuItem {
    UINT command;  // 0: a separator
    const wchar_t* text;
};

constexpr MenuItem FILE_MENU[] = {
    {ID_FILE_LOAD_PROGRAM, L"&Load program..."},
    {ID_FILE_LOAD_SYMBOLS, L"Load s&ymbols..."},
    {ID_FILE_SAVE_MEMORY, L"&Save memory..."},
    {0, nullptr},
    {ID_FILE_SAVE_STATE, L"Save s&tate..."},
    {ID_FILE_LOAD_STATE, L"Load st&ate..."},
    {0, nullptr},
    {ID_FILE_EXIT, L"E&xit"},
};

constexpr MenuItem DEBUG_MENU[] = {
    {ID_DEBUG_WINDOW, L"Debugger &window"},
    {0, nullptr},
    {ID_DEBUG_STEP, L"&Step"},
    {ID_DEBUG_STEP_OVER, L"Step &over"},
    {0, nullptr},
    {ID_DEBUG_TOGGLE_BREAKPOINT, L"Toggle &breakpoint at pc"},
    {ID_DEBUG_REMOVE_BREAKPOINTS, L"&Remove all breakpoints"},
    {0, nullptr},
    {ID_DEBUG_TRACE, L"&Trace to file..."},
    {ID_DEBUG_STOP_TRACE, L"Stop tr&ace"},
};

constexpr MenuItem HELP_MENU[] = {
    {ID_HELP_ABOUT, L"&About"},
};

// N is deduced from the table, so a row can be added without keeping a count. Once appended, the
// popup belongs to the menu bar and is destroyed with it.
template <std::size_t N>
void appendPopup(HMENU menuBar, const wchar_t* title, const MenuItem (&items)[N])
{
    HMENU popup = CreatePopupMenu();
    for (const MenuItem& item : items) {
        AppendMenuW(popup, item.command == 0 ? MF_SEPARATOR : MF_STRING, item.command, item.text);
    }
    AppendMenuW(menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), title);
}

// The plug-ins append their popups after these.
HMENU createMenuBar()
{
    HMENU menuBar = CreateMenu();
    appendPopup(menuBar, L"&File", FILE_MENU);
    appendPopup(menuBar, L"&Debug", DEBUG_MENU);
    return menuBar;
}

// The text of the item that carries `command`, anywhere in `menu` and its
// popups; empty when there is none.
std::wstring menuTextOf(HMENU menu, UINT command)
{
    // GetMenuItemCount gives -1 for an invalid menu, so the loop then runs no rounds and the
    // result is empty.
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        wchar_t text[256] = {};
        MENUITEMINFOW item{};
        // The record is filled afresh for each item because GetMenuItemInfoW overwrites cch with
        // the length it found. A text of more than 255 characters is cut to leave room for the
        // terminator.
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_STRING | MIIM_FTYPE;
        item.dwTypeData = text;
        item.cch = 256;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &item)) {
            continue;
        }
        // A popup is searched depth first and its own id is not compared, so the first match in
        // menu order wins. Separators carry command 0 here, hence the type test below.
        if (item.hSubMenu != nullptr) {
            if (std::wstring found = menuTextOf(item.hSubMenu, command); !found.empty()) {
                return found;
            }
        } else if (item.wID == command && (item.fType & MFT_SEPARATOR) == 0) {
            return text;
        }
    }
    return L"";
}

bool isKeyMessage(UINT message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP ||
           message == WM_CHAR || message == WM_SYSCHAR;
}

// Alt+F4 must get through to DefWindowProc, which turns it into WM_CLOSE.
bool isCloseShortcut(UINT message, WPARAM wParam)
{
    return message == WM_SYSKEYDOWN && wParam == VK_F4;
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance, PluginHost& plugins) : instance_(instance), plugins_(plugins) {}

MainWindow::~MainWindow()
{
    // DestroyWindow sends WM_DESTROY and other messages before it returns, so the object is
    // detached and window_ cleared first. If windowGone() has already run there is nothing left to
    // destroy.
    if (window_ != nullptr) {
        HWND window = window_;
        detachWindowObject(window);
        window_ = nullptr;
        DestroyWindow(window);
    }
}

// A failed frame ends the work at once, but a failed toolbar or status bar does not: the rest is
// still set up and the result is false. If both bars fail, creationError_ holds the status bar's
// error.
bool MainWindow::create(const wchar_t* title)
{
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    // A class brush may be given as a system colour index plus one. WM_ERASEBKGND is answered in
    // handle(), so this brush does not normally show.
    registerObjectWindowClass(instance_, WINDOW_CLASS, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    window_ = createObjectWindow(*this, 0, WINDOW_CLASS, title, WS_OVERLAPPEDWINDOW,
                                 {CW_USEDEFAULT, CW_USEDEFAULT, 640, 480}, nullptr, createMenuBar(), instance_);
    if (window_ == nullptr) {
        creationError_ = GetLastError();
        return false;
    }
    // The bars start with no size; layoutChildren() gives them one. For a child window the menu
    // parameter carries its id.
    toolbar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS, 0, 0, 0, 0,
                               window_, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_TOOLBAR)), instance_, nullptr);
    if (toolbar_ == nullptr) {
        creationError_ = GetLastError();
    } else {
        // The plug-ins rely on the record size being known and on images of
        // 16 x 15, the Windows default; Wine's toolbar starts at 16 x 16, so
        // the size is set rather than assumed.
        SendMessageW(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        SendMessageW(toolbar_, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 15));
    }
    statusBar_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                                 window_, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_STATUS_BAR)), instance_,
                                 nullptr);
    if (statusBar_ == nullptr) {
        creationError_ = GetLastError();
    }
    // The timer belongs to the window and ends with it.
    SetTimer(window_, SCREEN_TIMER, SCREEN_REFRESH_MS, nullptr);
    fitToScreen();
    return toolbar_ != nullptr && statusBar_ != nullptr;
}

// UpdateWindow has WM_PAINT handled at once, so the first picture does not wait for the message
// loop.
void MainWindow::show(int showCommand)
{
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
}

void MainWindow::setStatusText(const wchar_t* text)
{
    if (statusBar_ != nullptr) {
        SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    }
}

void MainWindow::setOutputText(const std::wstring& text)
{
    // The line is made at the first text, and the window is then refitted to make room for it.
    // Later calls change only the text, so they leave a size the user chose alone.
    if (outputLine_ == nullptr && window_ != nullptr) {
        outputLine_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_SUNKEN,
                                      0, 0, 0, 0, window_,
                                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_OUTPUT_LINE)), instance_,
                                      nullptr);
        SendMessageW(outputLine_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        fitToScreen();
    }
    if (outputLine_ != nullptr) {
        SetWindowTextW(outputLine_, (L"Output: " + text).c_str());
    }
}

int MainWindow::childHeight(HWND child) const
{
    RECT rect{};
    if (child == nullptr || !GetWindowRect(child, &rect)) {
        return 0;
    }
    return rect.bottom - rect.top;
}

// With a client height of 400, a toolbar of 28, a status bar of 22 and an output line of 19, the
// screen runs from 28 to 359. In a client only 40 high the bottom would be -1, so it is raised to
// 28 and the area is empty.
RECT MainWindow::screenArea() const
{
    RECT client{};
    GetClientRect(window_, &client);
    client.top += childHeight(toolbar_);
    client.bottom -= childHeight(statusBar_) + childHeight(outputLine_);
    if (client.bottom < client.top) {
        client.bottom = client.top;
    }
    return client;
}

void MainWindow::fitToScreen()
{
    // The children must have their heights before these are added up below. A 400 high screen with
    // bars of 28 and 22 and no output line asks for a client height of 450.
    layoutChildren();
    const SIZE screen = screen_.size();
    RECT frame{0, 0, screen.cx, screen.cy + childHeight(toolbar_) + childHeight(statusBar_) + childHeight(outputLine_)};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), GetMenu(window_) != nullptr,
                       static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
    // AdjustWindowRectEx moves the left and top edges below zero, so the size is the difference of
    // the edges and not right and bottom alone.
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Each call appends another popup. A changed menu bar is not redrawn by itself, hence DrawMenuBar.
void MainWindow::appendHelpMenu()
{
    HMENU menuBar = GetMenu(window_);
    if (menuBar != nullptr) {
        appendPopup(menuBar, L"&Help", HELP_MENU);
        DrawMenuBar(window_);
    }
}

// The toolbar's buttons carry no text of their own: a tooltip shows the text
// of the menu item with the same command, wherever it is on the menu bar.
bool MainWindow::answerTooltip(NMHDR& header)
{
    if (header.code != TTN_GETDISPINFOW || GetMenu(window_) == nullptr) {
        return false;
    }
    // NMHDR is the first member of NMTTDISPINFOW, so the cast holds for this notification code
    // alone. With TTF_IDISHWND set, idFrom is a window handle and no command to look up.
    auto& info = reinterpret_cast<NMTTDISPINFOW&>(header);
    if ((info.uFlags & TTF_IDISHWND) != 0) {
        return false;
    }
    // The tooltip reads the text after this method has returned, so it is kept in a member until
    // the next request replaces it.
    tooltip_ = menuItemLabel(menuTextOf(GetMenu(window_), static_cast<UINT>(header.idFrom)));
    info.lpszText = tooltip_.data();
    info.hinst = nullptr;
    return true;
}

void MainWindow::eraseAroundScreen(HDC dc)
{
    // The screen paints every pixel of its own area, so erasing it first
    // would only make it flicker. Children that let their parent erase
    // (the toolbar) pass their own DC and get the face colour too.
    if (WindowFromDC(dc) == window_) {
        const RECT screen = screenArea();
        ExcludeClipRect(dc, screen.left, screen.top, screen.right, screen.bottom);
    }
    RECT client{};
    GetClientRect(window_, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
}

// BeginPaint and EndPaint run even when the area is empty: they mark the window as painted,
// without which WM_PAINT would keep coming.
void MainWindow::paint()
{
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window_, &paint);
    const RECT area = screenArea();
    if (area.bottom > area.top && area.right > area.left) {
        screen_.paint(dc, area);
    }
    EndPaint(window_, &paint);
}

// The toolbar and the status bar place themselves when told to. The output line comes last because
// it sits on the status bar, whose height must be settled by then.
void MainWindow::layoutChildren()
{
    if (toolbar_ != nullptr) {
        SendMessageW(toolbar_, TB_AUTOSIZE, 0, 0);
    }
    if (statusBar_ != nullptr) {
        SendMessageW(statusBar_, WM_SIZE, 0, 0);
    }
    if (outputLine_ != nullptr) {
        RECT client{};
        GetClientRect(window_, &client);
        const int height = outputLineHeight();
        const int bottom = client.bottom - childHeight(statusBar_);
        MoveWindow(outputLine_, 0, bottom - height, client.right, height, TRUE);
    }
}

// The line is as high as its font plus 6 pixels, so a 13 pixel font gives 19. The DC gets its old
// font back before it is released.
int MainWindow::outputLineHeight() const
{
    HDC dc = GetDC(outputLine_);
    HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(outputLine_, dc);
    return metrics.tmHeight + 6;
}

LRESULT MainWindow::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // handle() works through window_, which CreateWindowExW has not yet returned at this point.
    // The child handles are still null then, so a WM_SIZE lays out nothing.
    if (window_ == nullptr) {
        window_ = window;  // messages sent during CreateWindowEx
    }
    return handle(message, wParam, lParam);
}

// Child windows are destroyed along with their parent, so all the handles go stale together.
void MainWindow::windowGone()
{
    window_ = nullptr;
    toolbar_ = nullptr;
    statusBar_ = nullptr;
    outputLine_ = nullptr;
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Both handlers are optional, and an empty std::function must not be called. The plug-ins'
    // delivery between them has no result here, so a plug-in cannot keep a message from the host.
    if (messageFilter_ && messageFilter_(message, wParam, lParam)) {
        return 0;
    }
    plugins_.deliver(message, wParam, lParam);
    if (hostHandler_ && hostHandler_(message, wParam, lParam)) {
        return 0;
    }

    // The range ends where WM_APP begins: 0x0401 stops here, while 0x8001 goes on to
    // DefWindowProc.
    if (message >= WM_USER && message < 0x8000) {
        return 0;  // private messages belong to the plug-ins alone
    }
    if (isKeyMessage(message) && !isCloseShortcut(message, wParam)) {
        // Keys are the emulated machine's: letting them reach DefWindowProc
        // would let F10 or Alt open the menu bar's modal loop.
        return 0;
    }
    switch (message) {
    // The plug-ins and the host's handler have had their chance at the command by now.
    case WM_COMMAND:
        return 0;
    case WM_NOTIFY:
        if (answerTooltip(*reinterpret_cast<NMHDR*>(lParam))) {
            return 0;
        }
        break;
    case WM_SIZE:
        layoutChildren();
        InvalidateRect(window_, nullptr, FALSE);
        return 0;
    case WM_TIMER:
        // Timers with another id have already been delivered to the plug-ins and go on to
        // DefWindowProc.
        if (wParam == SCREEN_TIMER) {
            if (screen_.refresh()) {
                const RECT area = screenArea();
                InvalidateRect(window_, &area, FALSE);
            }
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        eraseAroundScreen(reinterpret_cast<HDC>(wParam));
        // A nonzero answer tells Windows that the background is done.
        return 1;
    case WM_PAINT:
        paint();
        return 0;
    case WM_CLOSE:
        // The run ends; the window stays until the host has stopped the
        // processor and said goodbye to the plug-ins.
        PostQuitMessage(0);
        return 0;
    case WM_DESTROY:
        // This ends the loop as well when the window is destroyed without a WM_CLOSE.
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}
