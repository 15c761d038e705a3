// Entry points of the control-panel plug-in: the Windows side of the panel.
// It builds the "&CPU" popup and the toolbar buttons and lets ControlPanel
// decide what they show and do.
#include <windows.h>

#include <commctrl.h>

#include <array>

#include "control_panel.h"
#include "plugin_exports.h"
#include "plugin_library_entry.h"

namespace {

constexpr std::array<std::uint32_t, 3> PANEL_SUBSCRIPTIONS = {PLUGIN_WM_COMMAND, CPUM_STARTED, CPUM_STOPPED};
constexpr wchar_t MENU_TITLE[] = L"&CPU";
constexpr wchar_t ABOUT_CAPTION[] = L"About";
constexpr wchar_t ABOUT_TEXT[] = L"quimbal\nAdds the CPU menu and buttons which enable sending commands to cpu from GUI";

HINSTANCE moduleInstance = nullptr;
PluginFrame frame(PANEL_SUBSCRIPTIONS, ListCreation::AtProcessAttach);
HMENU popupMenu = nullptr;

HWND hostWindow()
{
    return windowFromRecord(frame.host().hostWindow);
}

HWND toolbarWindow()
{
    return windowFromRecord(frame.host().toolbarWindow);
}

class WindowsPanelSurface final : public PanelSurface {
public:
    void enableMenuItem(std::uint16_t command, bool enabled) override
    {
        if (popupMenu != nullptr) {
            EnableMenuItem(popupMenu, command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
        }
    }

    void enableButton(std::uint16_t command, bool enabled) override
    {
        SendMessageW(toolbarWindow(), TB_ENABLEBUTTON, command, MAKELPARAM(enabled ? TRUE : FALSE, 0));
    }

    void sendToHost(std::uint32_t message) override { SendMessageW(hostWindow(), message, 0, 0); }

    void writeMemory(std::uint32_t address, std::uint8_t value) override { frame.host().storeByte(address, value); }

    void showAbout() override { MessageBoxW(hostWindow(), ABOUT_TEXT, ABOUT_CAPTION, MB_OK); }
};

WindowsPanelSurface surface;
ControlPanel panel(surface);

// A popup that found no menu bar to join is destroyed rather than kept
// invisible: the panel then simply has no menu.
void appendCpuMenu()
{
    HMENU menuBar = GetMenu(hostWindow());
    popupMenu = LoadMenuW(moduleInstance, MAKEINTRESOURCEW(IDR_CPU_MENU));
    if (popupMenu == nullptr) {
        return;
    }
    if (menuBar == nullptr ||
        !AppendMenuW(menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(popupMenu), MENU_TITLE)) {
        DestroyMenu(popupMenu);
        popupMenu = nullptr;
        return;
    }
    DrawMenuBar(hostWindow());
}

void addToolbarButtons()
{
    TBADDBITMAP bitmap{moduleInstance, IDB_CPU_TOOLBAR};
    const LRESULT first =
        SendMessageW(toolbarWindow(), TB_ADDBITMAP, TOOLBAR_COMMANDS.size(), reinterpret_cast<LPARAM>(&bitmap));
    // Without our strip the buttons show no image rather than someone else's.
    const bool haveImages = first >= 0;

    TBBUTTON buttons[TOOLBAR_COMMANDS.size()] = {};
    for (std::size_t i = 0; i < TOOLBAR_COMMANDS.size(); ++i) {
        buttons[i].iBitmap = haveImages ? static_cast<int>(first + static_cast<LRESULT>(i)) : I_IMAGENONE;
        buttons[i].idCommand = TOOLBAR_COMMANDS[i];
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = TBSTYLE_AUTOSIZE;
    }
    SendMessageW(toolbarWindow(), TB_ADDBUTTONS, TOOLBAR_COMMANDS.size(), reinterpret_cast<LPARAM>(buttons));
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    enterPluginLibrary(frame, moduleInstance, instance, reason);
    return TRUE;
}

extern "C" void PLUGIN_CDECL IOFunc(std::uint32_t, std::uint8_t*, std::uint32_t) {}

// Without a HostInfo there is no window to join: the menu, the buttons and
// the display they show stay as they were; the subscriptions and the
// registration are still done.
extern "C" void PLUGIN_CDECL InitDll(HostInfo* info, PluginRegistration* registration)
{
    frame.subscribeOnce();
    if (frame.takeHostInfo(info)) {
        appendCpuMenu();
        addToolbarButtons();
        panel.disableRunningOnlyButtons();
        SendMessageW(toolbarWindow(), TB_AUTOSIZE, 0, 0);
        panel.setStopped();
    }
    frame.fillRegistration(registration, 0, 0);
}

extern "C" std::uint32_t PLUGIN_CDECL OnMessage(PluginMessage* message)
{
    if (message != nullptr) {
        panel.handleMessage(message->message, message->wParam);
    }
    return 0;
}
