/*
 * Builds the windows a plug-in is given and observes what it does with them. There are two sets:
 * the host with a real toolbar, and a stale pair that only records messages. mark() and
 * commandsAddedSince() compare the host's menu and toolbar before and after the plug-in adds to
 * them, while RecordingWindow and postedToHost() cover sent and queued messages. A thread hook
 * catches dialogs as they are created, and a subclass records and ends each one. The windows, the
 * hook and pump() all belong to the thread that called create().
 */
#include "win32/checker/checker_windows.h"

#include <commctrl.h>

#include "win32/windows_errors.h"
#include "win32/windows_text.h"

namespace {

// The stale toolbar uses this class too, instead of the toolbar class, so that its messages reach
// a RecordingWindow.
constexpr wchar_t WINDOW_CLASS[] = L"PluginCheckerWindow";
constexpr UINT ID_FILE_EXIT = 40001;
constexpr UINT ID_TOOLBAR = 100;

// The hook has no place for context: the one set of windows of the child.
CheckerWindows* boxOwner = nullptr;

// Each host window needs its own call: a menu bar belongs to one window and is destroyed with it,
// popups included.
HMENU createMenuBar()
{
    HMENU menuBar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, ID_FILE_EXIT, L"E&xit");
    AppendMenuW(menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    return menuBar;
}

HWND createToolbar(HWND parent, HINSTANCE instance)
{
    HWND toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_TOOLBAR)), instance, nullptr);
    if (toolbar != nullptr) {
        // The control must know the size of TBBUTTON before any button is added, and the bitmap
        // size before any bitmap is.
        SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        SendMessageW(toolbar, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 15));
    }
    return toolbar;
}

void collectCommands(HMENU menu, std::vector<std::uint32_t>& commands)
{
    // A failed count is -1, so the loop is then skipped.
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &item)) {
            continue;
        }
        if (item.hSubMenu != nullptr) {
            // Only the entries inside a submenu are collected, at any depth; the item that opens
            // it is not a command.
            collectCommands(item.hSubMenu, commands);
        } else if ((item.fType & MFT_SEPARATOR) == 0) {
            commands.push_back(item.wID);
        }
    }
}

// Keeps the order of first sight, so a command found in both a menu and the toolbar is listed
// once, at its menu place.
void addOnce(std::vector<std::uint32_t>& commands, std::uint32_t command)
{
    for (std::uint32_t known : commands) {
        if (known == command) {
            return;
        }
    }
    commands.push_back(command);
}

}  // namespace

bool isHandedToPlugins(UINT message)
{
    // The last range is the private messages 0x0400 to 0x7FFF; WM_APP and above stay out.
    // postedToHost peeks for the same ranges, so the two must change together.
    return message == WM_COMMAND || message == WM_KEYDOWN || message == WM_KEYUP ||
           (message >= WM_USER && message < 0x8000);
}

LRESULT RecordingWindow::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (isHandedToPlugins(message)) {
        // A posted message dispatched by some message loop cannot be told from a
        // sent one here; those still queued are found by postedToHost.
        seen_.push_back({message, wParam, lParam, false});
        if (forward_) {
            forward_(message, wParam, lParam);
        }
        return 0;
    }
    if (message == WM_CLOSE) {
        return 0;  // the checker decides when its windows go
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

CheckerWindows::~CheckerWindows()
{
    if (boxCloser_ != nullptr) {
        UnhookWindowsHookEx(boxCloser_);
    }
    boxOwner = nullptr;
    // Destroying these two also destroys their child toolbars. Handles still null after a failed
    // create() are skipped.
    for (HWND window : {staleHost_, host_}) {
        if (window != nullptr) {
            detachWindowObject(window);
            DestroyWindow(window);
        }
    }
}

bool CheckerWindows::create(HINSTANCE instance, std::string& error)
{
    // Registers the toolbar class, which createToolbar needs.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    registerObjectWindowClass(instance, WINDOW_CLASS, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    host_ = createObjectWindow(hostRecord_, 0, WINDOW_CLASS, L"Plug-in check", WS_OVERLAPPEDWINDOW,
                               {0, 0, 480, 320}, nullptr, createMenuBar(), instance);
    staleHost_ = createObjectWindow(staleRecord_, 0, WINDOW_CLASS, L"Plug-in check (stale)", WS_OVERLAPPEDWINDOW,
                                    {0, 0, 480, 320}, nullptr, createMenuBar(), instance);
    toolbar_ = host_ != nullptr ? createToolbar(host_, instance) : nullptr;
    staleToolbar_ = staleHost_ != nullptr
                        ? createObjectWindow(staleToolbarRecord_, 0, WINDOW_CLASS, nullptr, WS_CHILD, {0, 0, 10, 10},
                                             staleHost_, nullptr, instance)
                        : nullptr;
    // Windows that were created stay in their members, and the destructor removes them.
    if (host_ == nullptr || staleHost_ == nullptr || toolbar_ == nullptr || staleToolbar_ == nullptr) {
        error = "cannot create the host's windows: " + windowFailureText(GetLastError());
        return false;
    }
    // Messages to the stale toolbar count as the stale host's.
    staleToolbarRecord_.setForward([this](UINT message, WPARAM wParam, LPARAM lParam) {
        staleRecord_.handleMessage(staleHost_, message, wParam, lParam);
    });
    // Set before the hook goes in, because the hook procedure ignores windows while there is no
    // owner. The hook covers this thread only.
    boxOwner = this;
    boxCloser_ = SetWindowsHookExW(WH_CBT, closeMessageBoxes, nullptr, GetCurrentThreadId());
    return true;
}

// Take the mark before the plug-in adds anything. commandsAddedSince counts on additions going at
// the end: with only File present the mark is 1, and scanning starts at position 1.
BarMark CheckerWindows::mark() const
{
    return {GetMenuItemCount(GetMenu(host_)), static_cast<int>(SendMessageW(toolbar_, TB_BUTTONCOUNT, 0, 0))};
}

std::vector<std::uint32_t> CheckerWindows::commandsAddedSince(const BarMark& mark) const
{
    std::vector<std::uint32_t> added;
    HMENU menuBar = GetMenu(host_);
    const int items = GetMenuItemCount(menuBar);
    for (int position = mark.menuItems; position < items; ++position) {
        HMENU popup = GetSubMenu(menuBar, position);
        std::vector<std::uint32_t> commands;
        if (popup != nullptr) {
            collectCommands(popup, commands);
        } else {
            // An item on the bar without a popup is a command itself.
            commands.push_back(GetMenuItemID(menuBar, position));
        }
        for (std::uint32_t command : commands) {
            addOnce(added, command);
        }
    }
    const int buttons = static_cast<int>(SendMessageW(toolbar_, TB_BUTTONCOUNT, 0, 0));
    for (int index = mark.buttons; index < buttons; ++index) {
        TBBUTTON button{};
        if (SendMessageW(toolbar_, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button)) &&
            (button.fsStyle & BTNS_SEP) == 0) {
            addOnce(added, static_cast<std::uint32_t>(button.idCommand));
        }
    }
    return added;
}

std::vector<SeenMessage> CheckerWindows::postedToHost() const
{
    std::vector<SeenMessage> posted;
    MSG message;
    // A peek filters one contiguous range, hence three peeks, each reporting at most the first
    // message waiting. They must come before pump(), which takes the messages off the queue.
    for (const auto& [first, last] : {std::pair<UINT, UINT>{WM_KEYDOWN, WM_KEYUP}, {WM_COMMAND, WM_COMMAND},
                                      {WM_USER, 0x7FFF}}) {
        if (PeekMessageW(&message, host_, first, last, PM_NOREMOVE)) {
            posted.push_back({message.message, message.wParam, message.lParam, true});
        }
    }
    return posted;
}

void CheckerWindows::pump(std::chrono::milliseconds duration) const
{
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(duration.count());
    // The remaining time is worked out again on each lap: a message 30 ms into a 100 ms pump
    // leaves a wait of at most 70 ms. A duration of zero handles nothing.
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        MSG message;
        // Empties the queue, because the wait above does not wake for messages that an earlier
        // peek already saw.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// A message box is read and ended once it has handled WM_INITDIALOG, and is
// never shown: under Wine without a window manager, a box that was shown
// takes about two seconds to go.
LRESULT CALLBACK CheckerWindows::closeMessageBoxes(int code, WPARAM wParam, LPARAM lParam)
{
    // At this point the window exists but has not had its creation messages, so the subclass is in
    // place well before WM_INITDIALOG.
    if (code == HCBT_CREATEWND && boxOwner != nullptr) {
        HWND box = reinterpret_cast<HWND>(wParam);
        wchar_t className[32] = {};
        GetClassNameW(box, className, 32);
        // This is the system's dialog class, so other dialogs that use it are caught as well as
        // message boxes.
        if (std::wstring_view(className) == L"#32770") {
            SetWindowSubclass(box, endBoxOnceBuilt, 0, reinterpret_cast<DWORD_PTR>(boxOwner));
        }
    }
    // A nonzero result would stop the window from being created, so the next hook's answer is
    // passed on.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK CheckerWindows::endBoxOnceBuilt(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                                 DWORD_PTR windows)
{
    if (message == WM_WINDOWPOSCHANGING) {
        // Must precede DefSubclassProc, since the flags are acted on once this message returns.
        reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
    }
    // The dialog's own handling runs first, so that its caption and controls are filled in before
    // they are read below.
    const LRESULT result = DefSubclassProc(box, message, wParam, lParam);
    // WM_NCDESTROY is the last message a window gets, and a subclass must be removed before the
    // window is gone.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(box, endBoxOnceBuilt, id);
    }
    if (message != WM_INITDIALOG) {
        return result;
    }
    ClosedBox closed;
    closed.owner = GetWindow(box, GW_OWNER);
    wchar_t caption[256] = {};
    wchar_t text[1024] = {};
    GetWindowTextW(box, caption, 256);
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    closed.caption = toUtf8(caption);
    closed.text = toUtf8(text);
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t childClass[32] = {};
        GetClassNameW(child, childClass, 32);
        // Tests the child's own style bit; IsWindowVisible would be false for every child, as the
        // box itself is hidden.
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if ((style & WS_VISIBLE) == 0) {
            continue;
        }
        if (lstrcmpiW(childClass, L"Button") == 0) {
            closed.buttons.push_back(static_cast<UINT>(GetDlgCtrlID(child)));
        } else if (lstrcmpiW(childClass, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
                   SendMessageW(child, STM_GETICON, 0, 0) != 0) {
            closed.icon = true;
        }
    }
    reinterpret_cast<CheckerWindows*>(windows)->closedBoxes_.push_back(std::move(closed));
    // The code that opened the box gets IDOK back, whichever buttons it offered. EndDialog only
    // marks the dialog to end, so returning normally from here is still right.
    EndDialog(box, IDOK);
    return result;
}
