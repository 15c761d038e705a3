// The rules of a control panel, judged on what a checker's child read back
// from the host's menu bar and toolbar and saw the panel send: the "&CPU"
// popup and the five buttons as InitDll builds them, the two displays
// (Stopped and Running) and what each command does.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checker/check_verdict.h"
#include "panel_ids.h"

// One entry of the popup, in the order the panel's menu resource holds them.
struct PanelMenuEntry {
    std::uint32_t command;  // 0 for a separator
    std::string_view name;  // the interface header's name of the command
    std::string_view text;
};

constexpr std::array<PanelMenuEntry, 8> PANEL_MENU{{
    {ID_CPU_RESUME, "ID_CPU_RESUME", "&Resume/Start execution"},
    {ID_CPU_PAUSE, "ID_CPU_PAUSE", "&Pause execution"},
    {0, "", ""},
    {ID_CPU_RESET, "ID_CPU_RESET", "Send R&eset interrupt"},
    {ID_CPU_NMI, "ID_CPU_NMI", "Send &NMI interrupt"},
    {ID_CPU_IRQ, "ID_CPU_IRQ", "Send &IRQ interrupt"},
    {0, "", ""},
    {ID_ABOUT, "ID_ABOUT", "&About this plugin"},
}};

// The toolbar's buttons from left to right; button i shows image first + i.
constexpr std::array<std::uint32_t, 5> PANEL_BUTTONS = {ID_CPU_RESUME, ID_CPU_PAUSE, ID_CPU_NMI, ID_CPU_IRQ,
                                                        ID_CPU_RESET};

constexpr std::string_view PANEL_MENU_TITLE = "&CPU";
constexpr std::uint32_t PANEL_IMAGE_COUNT = 5;
constexpr std::uint32_t PANEL_STRIP_WIDTH = 80;
constexpr std::uint32_t PANEL_STRIP_HEIGHT = 15;
constexpr std::uint32_t PANEL_STRIP_BITS_PER_PIXEL = 4;

// The messages a panel takes to follow its commands and the processor, and no range.
CheckVerdict checkPanelRegistration(const std::vector<std::uint32_t>& subscriptions, std::uint32_t ioFirst,
                                    std::uint32_t ioLast);

// "ID_CPU_PAUSE (41002)", or the number alone.
std::string describeCommand(std::uint32_t command);

// Whether `command` is offered in the Running display, or in the Stopped one.
bool enabledWhen(std::uint32_t command, bool running);

struct MenuItemReading {
    std::uint32_t command = 0;
    bool separator = false;
    bool popup = false;
    std::string text;
    bool enabled = false;
};

struct MenuBarReading {
    std::vector<std::string> titlesBefore;  // the host's menu bar before InitDll
    std::vector<std::string> titlesAfter;
    bool lastIsPopup = false;
    std::vector<MenuItemReading> popupItems;  // of the last item, when it is a popup
};

CheckVerdict checkPanelMenu(const MenuBarReading& menu);

// What each command shows: its menu item and its button, each when it is there.
struct CommandState {
    std::uint32_t command = 0;
    std::optional<bool> menuEnabled;
    std::optional<bool> buttonEnabled;
};
using DisplayReading = std::vector<CommandState>;

// "ID_CPU_PAUSE (41002) grayed in the menu", one for each item that differs
// from the display; empty when the reading shows it.
std::vector<std::string> displayDifferences(const DisplayReading& display, bool running);
// "menu: ID_CPU_RESUME on, ...; buttons: ...".
std::string describeDisplay(const DisplayReading& display);
bool showsAnything(const DisplayReading& display);

// The display right after InitDll, judged for the menu or for the buttons alone.
CheckVerdict checkDisplayAtStart(const DisplayReading& display, bool menu);

struct ButtonReading {
    std::uint32_t command = 0;
    std::int32_t image = 0;
    std::uint8_t state = 0;
    std::uint8_t style = 0;
    std::uintptr_t data = 0;
    std::intptr_t text = 0;
};

// `before` the host's buttons, `after` all of them once InitDll returned.
CheckVerdict checkPanelButtons(const std::vector<ButtonReading>& before, const std::vector<ButtonReading>& after);

// A TB_ADDBITMAP the panel sent: how many images, from where, and what it returned.
struct BitmapAddition {
    std::uint32_t images = 0;
    bool fromOwnModule = false;
    bool fromCommonControls = false;
    std::uint32_t resource = 0;
    std::int32_t first = -1;
};

// The bitmap resource the panel names, as its library holds it.
struct StripResource {
    bool found = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t bitsPerPixel = 0;
};

CheckVerdict checkPanelImages(const std::vector<BitmapAddition>& additions, const StripResource& strip,
                              const std::vector<ButtonReading>& panelButtons);

// The toolbar messages a panel may send, as the checker tells them apart.
enum class ToolbarCall : std::uint8_t { AddBitmap, AddButtons, AutoSize, EnableButton, ButtonStructSize, SetBitmapSize, Other };
constexpr std::string_view toolbarCallName(ToolbarCall call)
{
    constexpr std::array<std::string_view, 7> NAMES = {"TB_ADDBITMAP",     "TB_ADDBUTTONS",       "TB_AUTOSIZE",
                                                       "TB_ENABLEBUTTON",  "TB_BUTTONSTRUCTSIZE", "TB_SETBITMAPSIZE",
                                                       "another message"};
    return NAMES[static_cast<std::size_t>(call)];
}

// The toolbar messages InitDll sent, in order.
CheckVerdict checkToolbarSetup(const std::vector<ToolbarCall>& calls);

// What one command (or notification) did: the messages that reached
// hostWindow with what the panel showed and the source bytes held when each
// arrived, the writes it made, and the display before and after.
struct SentToHost {
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::uint32_t lParam = 0;
    DisplayReading displayThen;
    std::array<std::uint8_t, 3> sourcesThen{};  // NMI_SOURCE, IRQ_SOURCE, RESET_SOURCE
};

struct CommandOutcome {
    std::uint32_t command = 0;  // the id delivered, or 0 for a notification
    std::string what;  // "WM_COMMAND ID_CPU_NMI (41005) in the Stopped display"
    std::vector<SentToHost> sent;
    std::vector<std::string> writes;  // "writeMemory(0x020A, 0xFF)"
    std::uint32_t writeCount = 0;
    DisplayReading before;
    DisplayReading after;
};

// A notification or command that switches the display to `running`, sending `expected` (none for 0).
CheckVerdict checkDisplaySwitch(const std::vector<CommandOutcome>& outcomes, bool running, std::uint32_t expected);
// An interrupt command: its source byte 0xFF, then its request; the display as it was.
CheckVerdict checkInterruptCommands(const std::vector<CommandOutcome>& outcomes);
// The same command with a notification code in wParam's high word does what it does without.
CheckVerdict checkSameOutcome(const CommandOutcome& plain, const CommandOutcome& coded);
// Commands that must change nothing and send nothing.
CheckVerdict checkIgnoredCommands(const std::vector<CommandOutcome>& outcomes);

// The message box the About command showed, as the checker closed it.
struct AboutBox {
    bool ownedByHost = false;
    std::string caption;
    std::string text;
    std::vector<std::uint32_t> buttons;  // the ids of its buttons
    bool icon = false;
};

CheckVerdict checkAboutBox(const std::vector<AboutBox>& boxes, const CommandOutcome& outcome);

// One outcome's lines for --verbose.
std::vector<std::string> describeOutcome(const CommandOutcome& outcome);
