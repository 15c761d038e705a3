// A test machine with the control panel loaded last, its Windows calls
// watched. Between loading quimbal.dll and its InitDll the machine redirects
// some of the library's imports to recorders (and, when asked, to failures),
// and it subclasses the host window, so that one ordered log shows what the
// panel asked of Windows and what reached the host window.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "probe_plugin.h"
#include "test_machine.h"

struct PanelOptions {
    std::vector<std::string> otherPlugins{};  // loaded and initialised before the panel
    bool withMenuBar = true;
    bool withToolbar = true;                // false: InitDll gets a null toolbar handle
    int imagesBefore = 0;                   // images in the toolbar before the panel adds its own
    bool menuFailsToLoad = false;           // LoadMenuW answers null
    bool toolbarRefusesBitmap = false;      // TB_ADDBITMAP answers -1
};

struct MessageBoxCall {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT type;
};

// What the About box looked like on screen, read by the hook that closed it.
struct ShownBox {
    HWND owner;
    std::wstring caption;
    std::wstring text;
    std::vector<int> visibleButtons;
    bool visibleIcon;  // a static control that shows an icon
    bool closedByWatchdog;
};

class PanelMachine {
public:
    explicit PanelMachine(const PanelOptions& options = {});
    PanelMachine(const PanelMachine&) = delete;
    PanelMachine& operator=(const PanelMachine&) = delete;
    ~PanelMachine();

    TestMachine& machine() { return machine_; }
    HMODULE panelModule() const { return panelModule_; }
    // Items of the host's menu bar before the panel was loaded.
    int menuItemsBefore() const { return menuItemsBefore_; }
    const std::vector<std::string>& problems() const { return problems_; }

    // The log since the last call, then cleared.
    std::vector<std::string> takeLog();
    const std::vector<MessageBoxCall>& messageBoxCalls() const;
    const std::vector<ShownBox>& shownBoxes() const;

    void command(WORD id, WORD notificationCode = 0);

    // The popup the panel appended: the menu bar's last item when it is "&CPU".
    HMENU cpuPopup() const;

private:
    TestMachine machine_;
    HMODULE panelModule_ = nullptr;
    int menuItemsBefore_ = 0;
    std::vector<std::string> problems_;
};

// A probe plug-in configured before the machine loads it (loading it again
// gives the same module, so the settings stay).
class Probe {
public:
    explicit Probe(const char* file);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    void configure(std::vector<std::uint32_t> subscriptions, std::uint32_t ioFirst = 0, std::uint32_t ioLast = 0,
                   std::uint32_t relayOn = 0, std::uint32_t relaySend = 0);
    std::vector<ProbeEvent> events() const;

private:
    HMODULE module_;
    ProbeState* state_ = nullptr;
    ProbeConfigureEntry configure_ = nullptr;
};

// One button as the toolbar reports it.
struct ToolbarButton {
    int command;
    int image;
    BYTE style;
    bool enabled;
    DWORD_PTR data;
    INT_PTR string;
};

std::vector<ToolbarButton> toolbarButtons(HWND toolbar);
bool buttonEnabled(HWND toolbar, int command);

// The menu item's state as the menu reports it, by command.
bool menuItemGrayed(HMENU menu, UINT command);
