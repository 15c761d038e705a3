// A small control panel that keeps every rule the plug-in checker checks for
// panels, and the same panel with one fault compiled in: each FAULT_* switch
// breaks one rule, so that the checker must fail exactly the check that
// stands for it. Its popup is built in code; its toolbar strip is the
// control panel's bitmap, bound into checked_panel.rc.
#include <windows.h>

#include <commctrl.h>

#include <array>

#include "panel_ids.h"
#include "plugin_frame.h"
#include "plugin_interface.h"
#include "plugin_library_entry.h"

namespace {

constexpr std::array<std::uint32_t, 3> SUBSCRIPTIONS = {PLUGIN_WM_COMMAND, CPUM_STARTED, CPUM_STOPPED};
constexpr wchar_t ABOUT_TEXT[] = L"checked panel\nA control panel the plug-in checker's tests check";

// One row of the popup, with the state it has while the processor is stopped.
struct MenuItem {
    UINT command;  // 0 for a separator
    const wchar_t* text;
    bool enabled;
};

constexpr std::array<MenuItem, 8> MENU{{
#if defined(FAULT_MENU_ORDER)
    {ID_CPU_PAUSE, L"&Pause execution", false},
    {ID_CPU_RESUME, L"&Resume/Start execution", true},
#else
    {ID_CPU_RESUME, L"&Resume/Start execution", true},
    {ID_CPU_PAUSE, L"&Pause execution", false},
#endif
    {0, nullptr, false},
    {ID_CPU_RESET, L"Send R&eset interrupt", false},
    {ID_CPU_NMI, L"Send &NMI interrupt", false},
    {ID_CPU_IRQ, L"Send &IRQ interrupt", false},
    {0, nullptr, false},
    {ID_ABOUT, L"&About this plugin", true},
}};

#if defined(FAULT_BUTTON_ORDER)
constexpr std::array<UINT, 5> BUTTONS = {ID_CPU_RESUME, ID_CPU_PAUSE, ID_CPU_IRQ, ID_CPU_NMI, ID_CPU_RESET};
#else
// The position here decides both a button's place in the strip and its image, so the order has to
// match the pictures in the bitmap.
constexpr std::array<UINT, 5> BUTTONS = {ID_CPU_RESUME, ID_CPU_PAUSE, ID_CPU_NMI, ID_CPU_IRQ, ID_CPU_RESET};
#endif
// These are enabled while the processor runs and grayed otherwise. Resume is the reverse, and
// About is in neither group because it stays enabled.
constexpr std::array<UINT, 4> RUNNING_ONLY = {ID_CPU_PAUSE, ID_CPU_RESET, ID_CPU_IRQ, ID_CPU_NMI};

HINSTANCE moduleInstance = nullptr;
PluginFrame frame(SUBSCRIPTIONS, ListCreation::AtProcessAttach);
HMENU popup = nullptr;
// The state last shown. OnMessage compares notifications with it, so a start or stop that is
// already on display is not shown twice.
bool cpuRunning = false;

HWND hostWindow()
{
    return windowFromRecord(frame.host().hostWindow);
}

HWND toolbarWindow()
{
    return windowFromRecord(frame.host().toolbarWindow);
}

void enableButton(UINT command, bool enabled)
{
    // The toolbar finds the button by its command id and takes the new state from the low word of
    // lParam.
    SendMessageW(toolbarWindow(), TB_ENABLEBUTTON, command, MAKELPARAM(enabled ? TRUE : FALSE, 0));
}

// Keeps the flag, the popup and the toolbar in step. It needs the popup and the buttons that
// InitDll creates.
void showState(bool running)
{
    cpuRunning = running;
    EnableMenuItem(popup, ID_CPU_RESUME, MF_BYCOMMAND | (running ? MF_GRAYED : MF_ENABLED));
    enableButton(ID_CPU_RESUME, !running);
    for (UINT command : RUNNING_ONLY) {
        EnableMenuItem(popup, command, MF_BYCOMMAND | (running ? MF_ENABLED : MF_GRAYED));
        enableButton(command, running);
    }
}

void appendMenu()
{
    popup = CreatePopupMenu();
    for (const MenuItem& item : MENU) {
        if (item.command == 0) {
            AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
            continue;
        }
#if defined(FAULT_MENU_ALL_ENABLED)
        const UINT state = MF_ENABLED;
#else
        const UINT state = item.enabled ? MF_ENABLED : MF_GRAYED;
#endif
        AppendMenuW(popup, MF_STRING | state, item.command, item.text);
    }
    // With MF_POPUP the item's id argument carries the submenu's handle. The host's menu bar owns
    // the popup from here on; the handle is kept for showState.
    AppendMenuW(GetMenu(hostWindow()), MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"&CPU");
    // Windows does not redraw a menu bar by itself when its items change after the window was
    // created.
    DrawMenuBar(hostWindow());
}

void addButtons()
{
#if defined(FAULT_STANDARD_IMAGES)
    TBADDBITMAP bitmap{HINST_COMMCTRL, IDB_STD_SMALL_COLOR};
#else
    TBADDBITMAP bitmap{moduleInstance, IDB_CPU_TOOLBAR};
#endif
    // The reply is the index of the first image added. If the toolbar already had 10 images, first
    // is 10 and the NMI button, at index 2, gets image 12.
    [[maybe_unused]] const auto first = static_cast<int>(
        SendMessageW(toolbarWindow(), TB_ADDBITMAP, BUTTONS.size(), reinterpret_cast<LPARAM>(&bitmap)));
    std::array<TBBUTTON, BUTTONS.size()> buttons{};
    for (std::size_t i = 0; i < BUTTONS.size(); ++i) {
#if defined(FAULT_IMAGES_FROM_ZERO)
        // The toolbar's own images, which were there before ours.
        buttons[i].iBitmap = static_cast<int>(i);
#else
        buttons[i].iBitmap = first + static_cast<int>(i);
#endif
        buttons[i].idCommand = static_cast<int>(BUTTONS[i]);
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = TBSTYLE_AUTOSIZE;
    }
    SendMessageW(toolbarWindow(), TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
#if !defined(FAULT_ALL_BUTTONS_ENABLED)
    // The buttons are added enabled, so those that need a running processor are disabled here.
    // Resume stays enabled, as in the popup's first state.
    for (UINT command : RUNNING_ONLY) {
        enableButton(command, false);
    }
#endif
#if !defined(FAULT_NO_AUTOSIZE)
    // The toolbar recalculates its size for the added buttons.
    SendMessageW(toolbarWindow(), TB_AUTOSIZE, 0, 0);
#endif
}

void send(std::uint32_t message)
{
    SendMessageW(hostWindow(), message, 0, 0);
}

// The source byte is stored before the request is sent, so the interrupt routine finds SOURCE_USER
// when it looks for the cause. In the plain build the request goes out whether or not the
// processor runs.
void raiseInterrupt(std::uint32_t source, std::uint32_t request)
{
#if defined(FAULT_INTERRUPTS_ONLY_WHILE_RUNNING)
    if (!cpuRunning) {
        return;
    }
#endif
#if defined(FAULT_REQUEST_BEFORE_SOURCE)
    send(request);
    frame.host().storeByte(source, SOURCE_USER);
#else
    frame.host().storeByte(source, SOURCE_USER);
    send(request);
#endif
}

void runCommand(std::uint32_t command)
{
    switch (command) {
    case ID_CPU_RESUME:
#if defined(FAULT_STARTS_BEFORE_SHOWING)
        send(CPUM_START);
        showState(true);
#else
        // The new state is shown before the host is told. A CPUM_STARTED that arrives during the
        // send then finds cpuRunning true and changes nothing.
        showState(true);
        send(CPUM_START);
#endif
        break;
    case ID_CPU_PAUSE:
        // Same order as for Resume: a CPUM_STOPPED that arrives during the send finds the flag
        // already false.
        showState(false);
#if defined(FAULT_PAUSE_SENDS_STOPPED)
        send(CPUM_STOPPED);
#else
        send(CPUM_STOP);
#endif
        break;
    case ID_CPU_NMI:
        raiseInterrupt(NMI_SOURCE, CPUM_REQUEST_NMI);
        break;
    case ID_CPU_IRQ:
        raiseInterrupt(IRQ_SOURCE, CPUM_REQUEST_IRQ);
        break;
    case ID_CPU_RESET:
#if defined(FAULT_RESET_SOURCE_AT_NMI)
        raiseInterrupt(NMI_SOURCE, CPUM_REQUEST_RESET);
#else
        // Each interrupt has its own source address, so a reset's cause is kept apart from that of
        // an NMI or IRQ.
        raiseInterrupt(RESET_SOURCE, CPUM_REQUEST_RESET);
#endif
        break;
    case ID_ABOUT:
#if defined(FAULT_ABOUT_WITH_ICON)
        MessageBoxW(hostWindow(), ABOUT_TEXT, L"About", MB_OK | MB_ICONINFORMATION);
#elif defined(FAULT_ABOUT_WITHOUT_OWNER)
        MessageBoxW(nullptr, ABOUT_TEXT, L"About", MB_OK);
#else
        // Owned by the host window, the box keeps that window disabled until it is closed.
        MessageBoxW(hostWindow(), ABOUT_TEXT, L"About", MB_OK);
#endif
        break;
    // Command messages can carry ids of other menus and buttons, which are ignored here.
    default:
        break;
    }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    enterPluginLibrary(frame, moduleInstance, instance, reason);
    return TRUE;
}

extern "C" void PLUGIN_CDECL IOFunc(std::uint32_t, std::uint8_t*, std::uint32_t) {}

extern "C" void PLUGIN_CDECL InitDll(HostInfo* info, PluginRegistration* registration)
{
    frame.subscribeOnce();
    // The host's details must be taken before the menu and buttons are built, because hostWindow
    // and toolbarWindow read them from the frame.
    frame.takeHostInfo(info);
    appendMenu();
    addButtons();
    // Matches the menu and toolbar as just built, with Resume enabled and the rest of the
    // processor commands grayed.
    cpuRunning = false;
#if defined(FAULT_CLAIMS_RANGE)
    frame.fillRegistration(registration, 0xC000, 0xC00F);
#else
    frame.fillRegistration(registration, 0, 0);
#endif
}

extern "C" std::uint32_t PLUGIN_CDECL OnMessage(PluginMessage* message)
{
    switch (message->message) {
    case PLUGIN_WM_COMMAND:
#if defined(FAULT_READS_WHOLE_WPARAM)
        runCommand(message->wParam);
#else
        // The command id is in the low word; the high word tells where the command came from. An
        // accelerator sends 1 there, so without the mask its value would match no case.
        runCommand(message->wParam & 0xFFFF);
#endif
        break;
    case CPUM_STARTED:
#if !defined(FAULT_IGNORES_STARTED)
        // Catches a start that did not come from this panel's own command; after its own, the flag
        // is already set.
        if (!cpuRunning) {
            showState(true);
        }
#endif
        break;
    case CPUM_STOPPED:
#if !defined(FAULT_IGNORES_STOPPED)
        if (cpuRunning) {
            showState(false);
        }
#endif
        break;
    default:
        break;
    }
    return 0;
}
