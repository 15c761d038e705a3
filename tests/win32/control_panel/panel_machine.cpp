/*
 * Runs quimbal.dll in a test host and records, in order, what it asks of Windows. The constructor
 * subclasses the host window, hooks window creation, loads the DLL, points its user32 imports at
 * the recording functions and only then lets it initialize. Those functions write to one global
 * record and mostly pass the call on, so the real menus and buttons change too. Message boxes are
 * read and closed without a user. The destructor takes the hook and subclass out again. Probe
 * drives helper plugins, and the last functions read back toolbar and menu state.
 */
#include "panel_machine.h"

#include <commctrl.h>

#include <cstring>

namespace {

// Only messages in this range, both ends included, are logged at the host window. 1024 is WM_USER,
// so painting, WM_COMMAND and other system messages stay out of the log.
constexpr UINT FIRST_PRIVATE_MESSAGE = 1024;
constexpr UINT LAST_PRIVATE_MESSAGE = 1038;
constexpr UINT WATCHDOG_MS = 5000;

// What the watched panel did, in order. Only one PanelMachine lives at a time.
struct Watch {
    // Off while the machine is being set up and taken down, so that the log holds only what
    // happens from InitDll on.
    bool active = false;
    HWND hostWindow = nullptr;
    HWND toolbar = nullptr;
    // Compared with the module handles the panel passes, to tell its own resources from those of
    // another module.
    HMODULE panel = nullptr;
    bool menuFailsToLoad = false;
    bool toolbarRefusesBitmap = false;
    // The popup handle most recently passed to AppendMenuW. Later EnableMenuItem calls are
    // compared with it to detect a switch on a wrong menu.
    HMENU appendedPopup = nullptr;
    // The procedure that was in place before the subclassing. Messages are passed on to it, and it
    // must be put back before this record is cleared.
    WNDPROC hostProcedure = nullptr;
    WNDPROC boxProcedure = nullptr;
    HHOOK boxHook = nullptr;
    std::vector<std::string> log;
    std::vector<MessageBoxCall> boxCalls;
    std::vector<ShownBox> shownBoxes;
};

// Global because the hook, the window procedures and the redirected imports are plain functions
// with signatures fixed by Windows, which leaves no room for a pointer to the PanelMachine.
Watch watch;

void note(const std::string& entry)
{
    if (watch.active) {
        watch.log.push_back(entry);
    }
}

std::string narrow(const wchar_t* text)
{
    std::string result;
    for (; text != nullptr && *text != 0; ++text) {
        // Characters beyond ASCII become '?', and a null pointer gives an empty string, so that
        // any argument can be written to the log.
        result += *text < 128 ? static_cast<char>(*text) : '?';
    }
    return result;
}

std::wstring windowText(HWND window)
{
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

std::string className(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// ---- what the message box showed, read by the hooks that close it

BOOL CALLBACK collectBoxChild(HWND child, LPARAM parameter)
{
    auto& box = *reinterpret_cast<ShownBox*>(parameter);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    // The style bit is tested instead of IsWindowVisible, which also requires the parent to be
    // visible. The box is read during WM_INITDIALOG, before it is shown, and its children would
    // all count as hidden.
    if ((style & WS_VISIBLE) == 0) {
        return TRUE;
    }
    const std::string kind = className(child);
    if (lstrcmpiA(kind.c_str(), "Button") == 0) {
        box.visibleButtons.push_back(GetDlgCtrlID(child));
    } else if (lstrcmpiA(kind.c_str(), "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
               SendMessageW(child, STM_GETICON, 0, 0) != 0) {
        // Reached only for a static control of the icon type that really holds an icon, so an
        // empty placeholder does not count.
        box.visibleIcon = true;
    }
    return TRUE;
}

ShownBox readBox(HWND box, bool byWatchdog)
{
    // Filled by position: owner, caption, text, buttons, icon, watchdog. Text and buttons are
    // empty here and are added below.
    ShownBox shown{GetWindow(box, GW_OWNER), windowText(box), {}, {}, false, byWatchdog};
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);  // the message box's text control
    shown.text = text;
    EnumChildWindows(box, collectBoxChild, reinterpret_cast<LPARAM>(&shown));
    return shown;
}

// The box is read once its dialog procedure has laid it out, then closed.
LRESULT CALLBACK readBoxAfterLayout(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The original procedure goes first because it creates the layout that readBox reads.
    const LRESULT result = CallWindowProcW(watch.boxProcedure, box, message, wParam, lParam);
    if (message == WM_INITDIALOG) {
        watch.shownBoxes.push_back(readBox(box, false));
        // Posted, not sent: the box is still being initialized, and the message has to wait until
        // its modal loop runs.
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    return result;
}

LRESULT CALLBACK watchBoxCreation(int code, WPARAM wParam, LPARAM lParam)
{
    // This notification comes before the window gets its first messages, so a procedure swapped in
    // now still sees WM_INITDIALOG. "#32770" is the system's class for dialogs, message boxes
    // included.
    if (code == HCBT_CREATEWND) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (className(window) == "#32770") {
            watch.boxProcedure = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(readBoxAfterLayout)));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL CALLBACK closeForgottenBox(HWND window, LPARAM)
{
    if (className(window) == "#32770") {
        // Marked as closed by the watchdog, which lets a test notice that the regular way did not
        // work.
        watch.shownBoxes.push_back(readBox(window, true));
        PostMessageW(window, WM_COMMAND, IDOK, 0);
    }
    return TRUE;
}

// Should the activation hook miss a box, no test waits for a person.
void CALLBACK watchdog(HWND, UINT, UINT_PTR, DWORD)
{
    // Runs on the same thread as the box, because the box's own message loop dispatches the timer.
    // Looking at this thread's windows is therefore enough.
    EnumThreadWindows(GetCurrentThreadId(), closeForgottenBox, 0);
}

// ---- the panel's imports, redirected

HMENU WINAPI recordGetMenu(HWND window)
{
    // The real function can be called by name here without coming back to this one, since only the
    // panel's import table is changed and not that of this module.
    note(window == watch.hostWindow ? "GetMenu" : "GetMenu of another window");
    return GetMenu(window);
}

HMENU WINAPI recordLoadMenu(HINSTANCE instance, LPCWSTR name)
{
    // A resource name may be a small number in place of a pointer. Number 101 is logged as "101",
    // while a real string is copied.
    const std::string id = IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<UINT_PTR>(name)) : narrow(name);
    note(std::string("LoadMenu ") + id + (instance == watch.panel ? "" : " from another module"));
    // The refusal is simulated after the call has been logged, so the attempt still shows up in
    // the log.
    return watch.menuFailsToLoad ? nullptr : LoadMenuW(instance, name);
}

BOOL WINAPI recordAppendMenu(HMENU menu, UINT flags, UINT_PTR item, LPCWSTR text)
{
    const bool toMenuBar = menu == GetMenu(watch.hostWindow);
    note("AppendMenu " + std::string(flags == MF_POPUP ? "popup " : "flags " + std::to_string(flags) + " ") +
         narrow(text) + (toMenuBar ? "" : " to another menu"));
    // With MF_POPUP the item argument is not an id but the handle of the submenu.
    if (flags == MF_POPUP) {
        watch.appendedPopup = reinterpret_cast<HMENU>(item);
    }
    return AppendMenuW(menu, flags, item, text);
}

BOOL WINAPI recordDrawMenuBar(HWND window)
{
    note(window == watch.hostWindow ? "DrawMenuBar" : "DrawMenuBar of another window");
    return DrawMenuBar(window);
}

BOOL WINAPI recordEnableMenuItem(HMENU menu, UINT item, UINT flags)
{
    std::string entry = "menu " + std::to_string(item);
    // MF_BYCOMMAND and MF_ENABLED are both 0, so a plain 0 counts as enabled. Flags other than the
    // two expected combinations are logged as a number and make the comparison fail visibly.
    if (flags == (MF_BYCOMMAND | MF_ENABLED)) {
        entry += " enabled";
    } else if (flags == (MF_BYCOMMAND | MF_GRAYED)) {
        entry += " grayed";
    } else {
        entry += " flags " + std::to_string(flags);
    }
    note(entry + (menu == watch.appendedPopup ? "" : " on another menu"));
    return EnableMenuItem(menu, item, flags);
}

int WINAPI recordMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    note("MessageBox");
    if (watch.active) {
        // Null strings are stored as empty ones, because a std::wstring cannot be built from a
        // null pointer.
        watch.boxCalls.push_back({owner, text != nullptr ? text : L"", caption != nullptr ? caption : L"", type});
    }
    // Has to be started before MessageBoxW, which does not return until the box is closed. Without
    // a window the timer gets a new id, which KillTimer needs afterwards.
    const UINT_PTR timer = SetTimer(nullptr, 0, WATCHDOG_MS, watchdog);
    const int result = MessageBoxW(owner, text, caption, type);
    KillTimer(nullptr, timer);
    return result;
}

std::string parameters(WPARAM wParam, LPARAM lParam)
{
    // Zero parameters are left out, so a plain request reads "send 1035". With wParam 1 it would
    // read "send 1035 w=1 l=0".
    if (wParam == 0 && lParam == 0) {
        return "";
    }
    return " w=" + std::to_string(wParam) + " l=" + std::to_string(lParam);
}

LRESULT WINAPI recordSendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window == watch.hostWindow) {
        note("send " + std::to_string(message) + parameters(wParam, lParam));
    } else if (window == watch.toolbar) {
        // When the host offers no toolbar, the watched handle is null, and messages the panel
        // sends to a null window are logged here as toolbar messages.
        switch (message) {
        case TB_ADDBITMAP: {
            const auto* bitmap = reinterpret_cast<const TBADDBITMAP*>(lParam);
            note("toolbar addbitmap " + std::to_string(wParam) + (bitmap->hInst == watch.panel ? " own " : " foreign ") +
                 std::to_string(bitmap->nID));
            if (watch.toolbarRefusesBitmap) {
                // TB_ADDBITMAP reports failure as -1. The toolbar does not get the message and so
                // keeps no image.
                return -1;
            }
            break;
        }
        case TB_ADDBUTTONS:
            note("toolbar addbuttons " + std::to_string(wParam));
            break;
        case TB_ENABLEBUTTON:
            // The enable flag is in the low word of lParam. Something in the high word does not
            // change the result but is made visible in the log.
            note("button " + std::to_string(wParam) + (LOWORD(lParam) != 0 ? " on" : " off") +
                 (HIWORD(lParam) != 0 ? " with a high word" : ""));
            break;
        case TB_AUTOSIZE:
            note("toolbar autosize" + parameters(wParam, lParam));
            break;
        default:
            note("toolbar message " + std::to_string(message));
            break;
        }
    } else {
        note("send " + std::to_string(message) + " to another window");
    }
    // For the host window this call runs recordHostWindow before it returns, which is why the
    // "host receives" line follows the "send" line.
    return SendMessageW(window, message, wParam, lParam);
}

LRESULT CALLBACK recordHostWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const bool isPrivate = message >= FIRST_PRIVATE_MESSAGE && message <= LAST_PRIVATE_MESSAGE;
    if (isPrivate) {
        note("host receives " + std::to_string(message));
    }
    // Whatever is sent while the host handles the message is logged between the two lines, so
    // nested messages appear as nested pairs.
    const LRESULT result = CallWindowProcW(watch.hostProcedure, window, message, wParam, lParam);
    if (isPrivate) {
        note("host returns " + std::to_string(message));
    }
    return result;
}

// Points one entry of a loaded module's import address table elsewhere.
bool replaceImport(HMODULE module, const char* library, const char* function, void* replacement)
{
    // Offsets in the loaded image are relative to its base address. The 32-bit header types are
    // used throughout, so this works for a 32-bit module only.
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
    // The descriptor table has no count; an entry with a zero name ends it. Entries without a
    // separate name table are skipped, as their functions could not be looked up by name.
    for (; descriptor->Name != 0; ++descriptor) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + descriptor->Name), library) != 0 ||
            descriptor->OriginalFirstThunk == 0) {
            continue;
        }
        // The two tables run in parallel. The loader has overwritten the second with addresses, so
        // the name has to be found in the first and the slot at the same index replaced.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + descriptor->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries a number and no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) {
                continue;
            }
            DWORD protection = 0;
            // The import table may be read-only once the module is loaded, so the page is opened
            // for the write and then gets its former protection back.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            slots->u1.Function = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(replacement));
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return true;
        }
    }
    return false;
}

struct Redirect {
    const char* function;
    void* replacement;
};

// The names must match the import table exactly, capitals and the final W included. One that is
// not found is reported as a problem by the constructor.
const Redirect REDIRECTS[] = {
    {"GetMenu", reinterpret_cast<void*>(recordGetMenu)},
    {"LoadMenuW", reinterpret_cast<void*>(recordLoadMenu)},
    {"AppendMenuW", reinterpret_cast<void*>(recordAppendMenu)},
    {"DrawMenuBar", reinterpret_cast<void*>(recordDrawMenuBar)},
    {"EnableMenuItem", reinterpret_cast<void*>(recordEnableMenuItem)},
    {"MessageBoxW", reinterpret_cast<void*>(recordMessageBox)},
    {"SendMessageW", reinterpret_cast<void*>(recordSendMessage)},
};

void addPlainImages(HWND toolbar, int count)
{
    HDC screen = GetDC(nullptr);
    // A single strip with count images of 16 by 15 pixels, the toolbar's default size. The count
    // must be above zero, which the constructor checks.
    HBITMAP strip = CreateCompatibleBitmap(screen, 16 * count, 15);
    ReleaseDC(nullptr, screen);
    // With a null module, the second field is taken as a bitmap handle and not as a resource id.
    TBADDBITMAP bitmap{nullptr, reinterpret_cast<UINT_PTR>(strip)};
    SendMessageW(toolbar, TB_ADDBITMAP, count, reinterpret_cast<LPARAM>(&bitmap));
    DeleteObject(strip);
}

}  // namespace

// The order matters here: foreign images and the menu count come before the panel is loaded, the
// record is filled before the callbacks that use it are installed, and the imports are redirected
// before InitDll runs.
PanelMachine::PanelMachine(const PanelOptions& options) : machine_(options.otherPlugins, options.withMenuBar)
{
    problems_ = machine_.loadErrors();
    if (options.imagesBefore > 0) {
        addPlainImages(machine_.toolbar(), options.imagesBefore);
    }

    HMENU menuBar = GetMenu(machine_.window());
    // A missing menu bar counts as 0 items, since GetMenuItemCount would return -1.
    menuItemsBefore_ = menuBar != nullptr ? GetMenuItemCount(menuBar) : 0;

    watch = Watch{};
    watch.hostWindow = machine_.window();
    watch.toolbar = options.withToolbar ? machine_.toolbar() : nullptr;
    watch.menuFailsToLoad = options.menuFailsToLoad;
    watch.toolbarRefusesBitmap = options.toolbarRefusesBitmap;
    watch.hostProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(machine_.window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordHostWindow)));
    // The hook covers just this thread, so it needs no module handle.
    watch.boxHook = SetWindowsHookExW(WH_CBT, watchBoxCreation, nullptr, GetCurrentThreadId());

    std::string error;
    if (!machine_.plugins().load(binaryPath("quimbal.dll"), error)) {
        problems_.push_back(error);
        // Leaves the recording off. The hook and the subclass are already in place, and the
        // destructor removes them in this case too.
        return;
    }
    panelModule_ = machine_.plugins().plugins().back().module;
    watch.panel = panelModule_;
    for (const Redirect& redirect : REDIRECTS) {
        if (!replaceImport(panelModule_, "USER32.dll", redirect.function, redirect.replacement)) {
            problems_.push_back(std::string("quimbal.dll does not import ") + redirect.function);
        }
    }
    watch.active = true;
    std::vector<std::string> warnings;
    // The watched handle is passed on, not the machine's own, so a withheld toolbar reaches the
    // plugins as null.
    machine_.plugins().initializeAll(machine_.window(), watch.toolbar, warnings);
    problems_.insert(problems_.end(), warnings.begin(), warnings.end());
}

// The old window procedure must be back before the record is cleared, because recordHostWindow
// calls it through that record. The machine itself is destroyed after this body and closes with
// its original procedure.
PanelMachine::~PanelMachine()
{
    watch.active = false;
    if (watch.boxHook != nullptr) {
        UnhookWindowsHookEx(watch.boxHook);
    }
    SetWindowLongPtrW(machine_.window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watch.hostProcedure));
    watch = Watch{};
}

std::vector<std::string> PanelMachine::takeLog()
{
    std::vector<std::string> log;
    // The swap leaves an empty log behind, so each call returns only the entries since the one
    // before.
    log.swap(watch.log);
    return log;
}

const std::vector<MessageBoxCall>& PanelMachine::messageBoxCalls() const
{
    return watch.boxCalls;
}

const std::vector<ShownBox>& PanelMachine::shownBoxes() const
{
    return watch.shownBoxes;
}

void PanelMachine::command(WORD id, WORD notificationCode)
{
    // The id goes into the low word and the code into the high word. WM_COMMAND is 273 and outside
    // the logged range, so a command by itself adds no "host receives" line.
    machine_.send(WM_COMMAND, MAKEWPARAM(id, notificationCode), 0);
}

HMENU PanelMachine::cpuPopup() const
{
    HMENU menuBar = GetMenu(machine_.window());
    const int count = menuBar != nullptr ? GetMenuItemCount(menuBar) : 0;
    if (count <= 0) {
        return nullptr;
    }
    wchar_t text[64] = {};
    GetMenuStringW(menuBar, count - 1, text, 64, MF_BYPOSITION);
    // Only the last item counts, and only under exactly this title. Otherwise the result is null,
    // which tests use as the sign that no menu was added.
    return std::wstring(text) == L"&CPU" ? GetSubMenu(menuBar, count - 1) : nullptr;
}

// Loading the DLL here as well holds a reference of its own, so its settings can be made before
// the host loads it and its events read as long as the Probe lives.
Probe::Probe(const char* file) : module_(LoadLibraryA(binaryPath(file).c_str()))
{
    if (module_ != nullptr) {
        configure_ = reinterpret_cast<ProbeConfigureEntry>(
            reinterpret_cast<void*>(GetProcAddress(module_, "ProbeConfigure")));
        const auto state =
            reinterpret_cast<ProbeStateEntry>(reinterpret_cast<void*>(GetProcAddress(module_, "ProbeGetState")));
        // Points to the record inside the DLL, so later events show up without another call.
        state_ = state != nullptr ? state() : nullptr;
    }
}

Probe::~Probe()
{
    if (module_ != nullptr) {
        FreeLibrary(module_);
    }
}

void Probe::configure(std::vector<std::uint32_t> subscriptions, std::uint32_t ioFirst, std::uint32_t ioLast,
                      std::uint32_t relayOn, std::uint32_t relaySend)
{
    // The record starts out zeroed, and after it is handed over the probe's state is cleared as
    // well, so events recorded earlier are gone.
    ProbeConfig config{};
    config.subscriptionCount = static_cast<std::uint32_t>(subscriptions.size());
    for (std::size_t i = 0; i < subscriptions.size() && i < ProbeConfig::MAX_SUBSCRIPTIONS; ++i) {
        config.subscriptions[i] = subscriptions[i];
    }
    config.ioFirst = ioFirst;
    config.ioLast = ioLast;
    config.relayOn = relayOn;
    config.relaySend = relaySend;
    configure_(&config);
    *state_ = ProbeState{};
}

std::vector<ProbeEvent> Probe::events() const
{
    // Copies the events recorded so far; later ones do not change the returned list.
    return std::vector<ProbeEvent>(state_->events, state_->events + state_->eventCount);
}

std::vector<ToolbarButton> toolbarButtons(HWND toolbar)
{
    std::vector<ToolbarButton> buttons;
    const auto count = static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TBBUTTON button{};
        SendMessageW(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
        // Buttons are fetched by position, but the enabled state has to be asked for by command
        // id.
        buttons.push_back({button.idCommand, button.iBitmap, button.fsStyle, buttonEnabled(toolbar, button.idCommand),
                           button.dwData, button.iString});
    }
    return buttons;
}

bool buttonEnabled(HWND toolbar, int command)
{
    return SendMessageW(toolbar, TB_ISBUTTONENABLED, command, 0) != 0;
}

bool menuItemGrayed(HMENU menu, UINT command)
{
    // GetMenuState returns -1 for an unknown command. All bits are then set, so a missing item
    // reads as grayed.
    return (GetMenuState(menu, command, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) != 0;
}
