// The control panel in the reference host: what InitDll adds to the menu bar
// and the toolbar, what each command does and in which order, how the display
// follows the processor, and that a missing piece leaves the rest working.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "panel_machine.h"
#include "plugin_interface.h"

namespace {

using Log = std::vector<std::string>;

// These ids also appear as plain digits in the expected log lines below, such as "menu 41003
// grayed", so a changed id has to be changed in both places.
constexpr WORD RESUME = 41003;
constexpr WORD PAUSE = 41002;
constexpr WORD RESET = 41004;
constexpr WORD NMI = 41005;
constexpr WORD IRQ = 41006;
constexpr WORD ABOUT = 41016;

// Compared twice in the About test, with the argument the panel passed and with the text read back
// from the box on screen.
const wchar_t ABOUT_TEXT[] = L"quimbal\nAdds the CPU menu and buttons which enable sending commands to cpu from GUI";

// The two displays, menu first and then toolbar, each in the order switched.
const Log RUNNING_MENU = {"menu 41003 grayed", "menu 41002 enabled", "menu 41004 enabled", "menu 41006 enabled",
                          "menu 41005 enabled"};
// IRQ (41006) is switched before NMI (41005) here, although the toolbar shows NMI first. The log
// comparison is exact, so this order counts.
const Log RUNNING_BUTTONS = {"button 41003 off", "button 41002 on", "button 41004 on", "button 41006 on",
                             "button 41005 on"};
// The exact opposite of the running lists, item by item and in the same order. The About command
// is in none of them because its state does not change.
const Log STOPPED_MENU = {"menu 41003 enabled", "menu 41002 grayed", "menu 41004 grayed", "menu 41006 grayed",
                          "menu 41005 grayed"};
const Log STOPPED_BUTTONS = {"button 41003 on", "button 41002 off", "button 41004 off", "button 41006 off",
                             "button 41005 off"};

// Flattens the parts into one list in the order given. An empty part adds nothing, which lets a
// case without a menu pass an empty Log where the menu lines would stand.
Log joined(std::initializer_list<Log> parts)
{
    Log all;
    for (const Log& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Brackets whatever happens while the host window handles a message: hostHandles(1035, {"x"})
// gives "host receives 1035", "x", "host returns 1035". Calls can be nested to describe a message
// that is sent during another one.
Log hostHandles(UINT message, const Log& inside = {})
{
    return joined({{"host receives " + std::to_string(message)}, inside, {"host returns " + std::to_string(message)}});
}

// What InitDll does: the menu first, then the buttons, of which only
// Resume/Start stays enabled.
const Log MENU_BUILD = {"GetMenu", "LoadMenu 101", "AppendMenu popup &CPU", "DrawMenuBar"};
// Expected both when the menu resource cannot be loaded and when the host has no menu bar. The
// panel still tries to load the menu, but neither appends nor redraws.
const Log MENU_NOT_ATTACHED = {"GetMenu", "LoadMenu 101"};
// The line "addbitmap 5 own 102" means five images from resource 102 of the panel's own module.
// The bitmap has to come before the buttons, whose image numbers depend on where it landed.
const Log TOOLBAR_BUILD = {"toolbar addbitmap 5 own 102", "toolbar addbuttons 5", "button 41002 off",
                           "button 41004 off",            "button 41006 off",     "button 41005 off",
                           "toolbar autosize"};

// Built from the lists above while the program starts. Variables in one source file are
// initialized in the order of definition, so these two must stay below the lists they join.
const Log RUNNING_DISPLAY = joined({RUNNING_MENU, RUNNING_BUTTONS});
const Log STOPPED_DISPLAY = joined({STOPPED_MENU, STOPPED_BUTTONS});

// The display as Windows reports it: the popup's items and the buttons.
void expectDisplay(PanelMachine& panel, bool running, bool withMenu = true, bool withButtons = true)
{
    // An ASSERT in this helper leaves only the helper: without a popup the button checks are
    // skipped, but the calling test goes on.
    SCOPED_TRACE(running ? "running display" : "stopped display");
    const WORD runningOnly[] = {PAUSE, RESET, NMI, IRQ};
    if (withMenu) {
        HMENU popup = panel.cpuPopup();
        ASSERT_NE(popup, nullptr);
        // Resume/Start is the mirror image of the other four: grayed in the menu exactly while
        // running, and disabled on the toolbar at the same time.
        EXPECT_EQ(menuItemGrayed(popup, RESUME), running);
        for (WORD command : runningOnly) {
            EXPECT_EQ(menuItemGrayed(popup, command), !running) << command;
        }
        EXPECT_FALSE(menuItemGrayed(popup, ABOUT));
        HMENU menuBar = GetMenu(panel.machine().window());
        // For an item with a popup, GetMenuState also returns the number of entries in the high
        // byte, so the value is masked down to the two state bits before it is compared.
        EXPECT_EQ(GetMenuState(menuBar, GetMenuItemCount(menuBar) - 1, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED),
                  0u);
    }
    if (withButtons) {
        HWND toolbar = panel.machine().toolbar();
        EXPECT_EQ(buttonEnabled(toolbar, RESUME), !running);
        for (WORD command : runningOnly) {
            EXPECT_EQ(buttonEnabled(toolbar, command), running) << command;
        }
    }
}

// The exact log comparison also proves what did not happen: no message was sent to the host window
// and no menu item was switched while the panel was being built.
TEST(ControlPanel, InitDllBuildsTheMenuThenTheButtonsAndRegistersItsThreeMessages)
{
    PanelMachine panel;
    ASSERT_EQ(panel.problems(), Log{});
    EXPECT_EQ(panel.takeLog(), joined({MENU_BUILD, TOOLBAR_BUILD}));

    // PanelMachine loads the panel after the other plugins, so it is the last one in the list.
    const LoadedPlugin& plugin = panel.machine().plugins().plugins().back();
    // 273 is WM_COMMAND, which brings the panel its menu choices and button clicks. The other two
    // are the processor's announcements that it has started or stopped.
    EXPECT_EQ(plugin.subscriptions, (std::vector<std::uint32_t>{273, 1037, 1038}));
    EXPECT_EQ(plugin.registration.ioFirst, 0u);
    EXPECT_EQ(plugin.registration.ioLast, 0u);
    expectDisplay(panel, false);
}

// One expected line of the popup. For a separator the id and the gray state are placeholders that
// the test does not compare.
struct MenuEntry {
    std::wstring text;  // empty for a separator
    UINT id;
    bool grayed;
};

TEST(ControlPanel, TheMenuBarEndsWithTheCpuPopupOfEightEntries)
{
    PanelMachine panel;
    HMENU menuBar = GetMenu(panel.machine().window());
    // At least one host menu is needed, otherwise position 0 would be the panel's own popup and
    // the check of the first title would mean nothing.
    ASSERT_GE(panel.menuItemsBefore(), 1);
    ASSERT_EQ(GetMenuItemCount(menuBar), panel.menuItemsBefore() + 1);
    wchar_t title[64] = {};
    GetMenuStringW(menuBar, 0, title, 64, MF_BYPOSITION);
    EXPECT_STREQ(title, L"&File") << "the host's own menus stay in front";
    HMENU popup = panel.cpuPopup();
    ASSERT_NE(popup, nullptr) << "the last item is \"&CPU\" with a popup";

    // The table describes the stopped state. The build log holds no "menu 41002 grayed" or similar
    // line, so these gray items do not come from EnableMenuItem calls.
    const MenuEntry expected[] = {
        {L"&Resume/Start execution", RESUME, false}, {L"&Pause execution", PAUSE, true}, {L"", 0, false},
        {L"Send R&eset interrupt", RESET, true},     {L"Send &NMI interrupt", NMI, true}, {L"Send &IRQ interrupt", IRQ, true},
        {L"", 0, false},                             {L"&About this plugin", ABOUT, false},
    };
    ASSERT_EQ(GetMenuItemCount(popup), 8);
    for (UINT position = 0; position < 8; ++position) {
        SCOPED_TRACE("position " + std::to_string(position + 1));
        wchar_t text[64] = {};
        // Made anew for each position because GetMenuItemInfoW overwrites cch with the length of
        // the text. A reused record would offer too small a buffer for the next, longer entry.
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
        item.dwTypeData = text;
        item.cch = 64;
        ASSERT_TRUE(GetMenuItemInfoW(popup, position, TRUE, &item));
        const MenuEntry& entry = expected[position];
        EXPECT_EQ(item.hSubMenu, nullptr);
        if (entry.text.empty()) {
            EXPECT_NE(item.fType & MFT_SEPARATOR, 0u);
            // A separator has neither text nor command, so the comparisons below do not apply to
            // it.
            continue;
        }
        EXPECT_EQ(item.fType & MFT_SEPARATOR, 0u);
        EXPECT_EQ(std::wstring(text), entry.text);
        EXPECT_EQ(item.wID, entry.id);
        EXPECT_EQ((item.fState & MFS_GRAYED) != 0, entry.grayed);
    }
}

class ControlPanelButtons : public testing::TestWithParam<int> {};

// The toolbar numbers its images across all bitmaps added to it, so the panel must count from the
// index where its own strip begins. With three images present, its second button has to show image
// 4, not 1.
TEST_P(ControlPanelButtons, FollowTheImagesAlreadyInTheToolbar)
{
    const int imagesBefore = GetParam();
    PanelOptions options;
    options.imagesBefore = imagesBefore;
    PanelMachine panel(options);
    ASSERT_EQ(panel.problems(), Log{});
    HWND toolbar = panel.machine().toolbar();

    const std::vector<ToolbarButton> buttons = toolbarButtons(toolbar);
    // This is the order from left to right on the toolbar, which differs from the order in which
    // the panel switches the buttons.
    const int commands[] = {RESUME, PAUSE, NMI, IRQ, RESET};
    ASSERT_EQ(buttons.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("button " + std::to_string(i + 1));
        EXPECT_EQ(buttons[i].command, commands[i]);
        EXPECT_EQ(buttons[i].image, imagesBefore + i);
        EXPECT_EQ(buttons[i].style, TBSTYLE_AUTOSIZE);
        // Before the first command only Resume/Start, the button at index 0, can be pressed.
        EXPECT_EQ(buttons[i].enabled, i == 0);
        EXPECT_EQ(buttons[i].data, 0u);
        EXPECT_EQ(buttons[i].string, 0);
    }
    auto* images = reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0));
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(images), imagesBefore + 5);
}

// With 0 the panel's images are 0 to 4. With 3 they are 3 to 7 and the list holds 8, which exposes
// an index that ignores what was there before.
INSTANTIATE_TEST_SUITE_P(ImagesBefore, ControlPanelButtons, testing::Values(0, 3));

// No processor is loaded here, so nothing is nested inside the host's handling. The display lines
// stand before the "send" line, which shows that the panel does not wait for an answer before it
// switches.
TEST(ControlPanel, ResumeAndPauseSwitchTheDisplayBeforeTheyAskTheProcessor)
{
    PanelMachine panel;
    // Throws away the lines from InitDll, so that the next comparison sees just the command.
    panel.takeLog();

    panel.command(RESUME);
    EXPECT_EQ(panel.takeLog(), joined({RUNNING_DISPLAY, {"send 1035"}, hostHandles(CPUM_START)}));
    expectDisplay(panel, true);

    // Resume/Start while Running and Pause while Stopped switch once more.
    panel.command(RESUME, 1);
    // The notification code 1 ends up in the high word of wParam, as with an accelerator key, and
    // must make no difference.
    EXPECT_EQ(panel.takeLog(), joined({RUNNING_DISPLAY, {"send 1035"}, hostHandles(CPUM_START)}));

    // BN_CLICKED is 0, the same high word as in a menu choice, so a click and a menu choice look
    // alike to the panel.
    panel.command(PAUSE, BN_CLICKED);
    EXPECT_EQ(panel.takeLog(), joined({STOPPED_DISPLAY, {"send 1036"}, hostHandles(CPUM_STOP)}));
    expectDisplay(panel, false);

    panel.command(PAUSE, 1);
    EXPECT_EQ(panel.takeLog(), joined({STOPPED_DISPLAY, {"send 1036"}, hostHandles(CPUM_STOP)}));
    expectDisplay(panel, false);
}

// The first announcement switches the display between "host receives" and "host returns". The
// second finds it already right and leaves nothing in between. No "send" line may appear in either
// case, so the panel never answers an announcement with a request.
TEST(ControlPanel, AnnouncementsFromElsewhereBringTheDisplayIntoLineOnlyWhenItDiffers)
{
    PanelMachine panel;
    panel.takeLog();

    panel.machine().send(CPUM_STARTED);
    EXPECT_EQ(panel.takeLog(), hostHandles(CPUM_STARTED, RUNNING_DISPLAY));
    expectDisplay(panel, true);
    panel.machine().send(CPUM_STARTED);
    EXPECT_EQ(panel.takeLog(), hostHandles(CPUM_STARTED));
    expectDisplay(panel, true);

    panel.machine().send(CPUM_STOPPED);
    EXPECT_EQ(panel.takeLog(), hostHandles(CPUM_STOPPED, STOPPED_DISPLAY));
    expectDisplay(panel, false);
    panel.machine().send(CPUM_STOPPED);
    EXPECT_EQ(panel.takeLog(), hostHandles(CPUM_STOPPED));
    expectDisplay(panel, false);
}

// The processor answers Resume/Start and Pause inside the panel's own
// request. A probe pair that relays the answer shows the panel's side on its
// own; the real processor must behave the same.
struct Answerer {
    // Also becomes part of the test's name through the generator below, so it may hold only
    // letters, digits and underscores and must be unique among the cases.
    const char* name;
    bool realProcessor;
};

// GoogleTest finds this overload through the namespace of Answerer and prints the name in failures
// instead of the raw bytes of the struct.
void PrintTo(const Answerer& answerer, std::ostream* out)
{
    *out << answerer.name;
}

class ControlPanelRoundTrip : public testing::TestWithParam<Answerer> {};

TEST_P(ControlPanelRoundTrip, TheNestedAnswerSwitchesNothingAndAStartFromElsewhereSwitchesOnce)
{
    // Both probes are declared before the PanelMachine, so they are configured before it loads its
    // plugins, and are destroyed after it.
    Probe starter("probe_plugin.dll");
    Probe stopper("probe_plugin_b.dll");
    PanelOptions options;
    if (GetParam().realProcessor) {
        options.otherPlugins = {"zorvel.dll"};
    } else {
        // The last two arguments make the probe answer: on receiving CPUM_START it sends
        // CPUM_STARTED, as the stopper does for its own pair.
        starter.configure({CPUM_START}, 0, 0, CPUM_START, CPUM_STARTED);
        stopper.configure({CPUM_STOP}, 0, 0, CPUM_STOP, CPUM_STOPPED);
        options.otherPlugins = {"probe_plugin.dll", "probe_plugin_b.dll"};
    }
    PanelMachine panel(options);
    ASSERT_EQ(panel.problems(), Log{});
    panel.takeLog();

    panel.command(RESUME);
    // The announcement arrives while the panel is still inside its own send. The inner pair is
    // empty because the display was switched before the request, so a panel that switched on the
    // announcement again would add ten lines here.
    EXPECT_EQ(panel.takeLog(), joined({RUNNING_DISPLAY, {"send 1035"}, hostHandles(CPUM_START, hostHandles(CPUM_STARTED))}));
    expectDisplay(panel, true);

    panel.command(PAUSE);
    EXPECT_EQ(panel.takeLog(), joined({STOPPED_DISPLAY, {"send 1036"}, hostHandles(CPUM_STOP, hostHandles(CPUM_STOPPED))}));
    expectDisplay(panel, false);

    // The host's own start and stop reach the panel only as announcements.
    panel.machine().send(CPUM_START);
    // This time the panel did not ask, so there is no "send" line and the ten display lines move
    // inside the announcement.
    EXPECT_EQ(panel.takeLog(), hostHandles(CPUM_START, hostHandles(CPUM_STARTED, RUNNING_DISPLAY)));
    expectDisplay(panel, true);
    panel.machine().send(CPUM_STOP);
    EXPECT_EQ(panel.takeLog(), hostHandles(CPUM_STOP, hostHandles(CPUM_STOPPED, STOPPED_DISPLAY)));
    expectDisplay(panel, false);
}

INSTANTIATE_TEST_SUITE_P(Answerers, ControlPanelRoundTrip,
                         testing::Values(Answerer{"relaying_probes", false}, Answerer{"zorvel", true}),
                         [](const testing::TestParamInfo<Answerer>& info) { return info.param.name; });

// One interrupt command with the high word it arrives with, the address where the panel has to
// store its byte, and the request that has to follow.
struct InterruptCase {
    const char* name;
    WORD command;
    WORD notificationCode;
    std::uint32_t sourceAddress;
    UINT request;
};

void PrintTo(const InterruptCase& test, std::ostream* out)
{
    *out << test.name;
}

class ControlPanelInterrupts : public testing::TestWithParam<InterruptCase> {};

// A probe claims the I/O range of the source bytes and subscribes to the three requests, so that
// the write and the message land in one event list and their order can be compared. A handler of
// the request reads the source byte, hence the write has to be first.
TEST_P(ControlPanelInterrupts, StoreTheUsersSourceByteBeforeTheRequestInEitherDisplay)
{
    const InterruptCase& test = GetParam();
    Probe device("probe_plugin.dll");
    device.configure({CPUM_REQUEST_NMI, CPUM_REQUEST_IRQ, CPUM_REQUEST_RESET}, NMI_SOURCE, RESET_SOURCE);
    PanelOptions options;
    options.otherPlugins = {"probe_plugin.dll"};
    PanelMachine panel(options);
    ASSERT_EQ(panel.problems(), Log{});

    // The panel starts out stopped, so this order needs just one announcement to get from the
    // first round to the second.
    for (bool running : {false, true}) {
        SCOPED_TRACE(running ? "in the running display" : "in the stopped display");
        if (running) {
            panel.machine().send(CPUM_STARTED);
        }
        // Configuring again also clears the recorded events, so the count of two below covers this
        // round's command alone.
        device.configure({CPUM_REQUEST_NMI, CPUM_REQUEST_IRQ, CPUM_REQUEST_RESET}, NMI_SOURCE, RESET_SOURCE);
        panel.takeLog();

        panel.command(test.command, test.notificationCode);

        const std::vector<ProbeEvent> events = device.events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, ProbeEventKind::IoWrite);
        EXPECT_EQ(events[0].address, test.sourceAddress);
        EXPECT_EQ(events[0].value, 0xFFu);
        EXPECT_EQ(events[1].kind, ProbeEventKind::Message);
        EXPECT_EQ(events[1].message, test.request);
        EXPECT_EQ(events[1].wParam, 0u);
        EXPECT_EQ(events[1].lParam, 0u);
        EXPECT_LT(events[0].sequence, events[1].sequence);
        // There is no "menu" or "button" line: an interrupt request does not touch the display,
        // not even while the display says stopped.
        EXPECT_EQ(panel.takeLog(), joined({{"send " + std::to_string(test.request)}, hostHandles(test.request)}))
            << "the display stays as it was";
        expectDisplay(panel, running);
    }
}

// The three high words 0, 1 and 0xFFFF show that the low word alone selects the command. Reset,
// for instance, arrives as 0xFFFFA02C, whose low word 0xA02C is 41004.
INSTANTIATE_TEST_SUITE_P(
    Commands, ControlPanelInterrupts,
    testing::Values(InterruptCase{"nmi", NMI, 0, NMI_SOURCE, CPUM_REQUEST_NMI},
                    InterruptCase{"irq_with_a_notification_code", IRQ, 1, IRQ_SOURCE, CPUM_REQUEST_IRQ},
                    InterruptCase{"reset_with_a_high_word", RESET, 0xFFFF, RESET_SOURCE, CPUM_REQUEST_RESET}),
    [](const testing::TestParamInfo<InterruptCase>& info) { return info.param.name; });

// With no device claiming the source addresses, the same writes end up in the machine's memory,
// where they can be read back.
TEST(ControlPanel, InterruptCommandsLeaveTheUsersCodeInPlainMemory)
{
    PanelMachine panel;
    for (WORD command : {NMI, IRQ, RESET}) {
        panel.command(command);
    }
    EXPECT_EQ(panel.machine().memory().peek(NMI_SOURCE), 0xFF);
    EXPECT_EQ(panel.machine().memory().peek(IRQ_SOURCE), 0xFF);
    EXPECT_EQ(panel.machine().memory().peek(RESET_SOURCE), 0xFF);
    // The neighbouring byte stays zero, which shows that a single byte was written and not a wider
    // value.
    EXPECT_EQ(panel.machine().memory().peek(RESET_SOURCE + 1), 0x00);
}

TEST(ControlPanel, CommandIdsOutsideItsTableDoNothing)
{
    PanelMachine panel;
    panel.takeLog();
    // The ids include the direct neighbours of the real ones: 41001 and 41007 around the block
    // from 41002 to 41006, and 41015 and 41017 around About.
    for (WORD id : {0, 1, 41000, 41001, 41007, 41015, 41017, 0xFFFF}) {
        panel.command(id);
        panel.command(id, 1);
    }
    EXPECT_EQ(panel.takeLog(), Log{});
    expectDisplay(panel, false);
    EXPECT_EQ(panel.machine().memory().peek(NMI_SOURCE), 0x00);
}

// Checks both ends of the call: messageBoxCalls holds the arguments the panel passed, shownBoxes
// what the window really displayed. The box is modal, and the recording code closes it so that the
// command can return.
TEST(ControlPanel, AboutShowsTheMessageBoxOwnedByTheHostWindow)
{
    PanelMachine panel;
    panel.takeLog();
    panel.command(ABOUT);

    EXPECT_EQ(panel.takeLog(), Log{"MessageBox"});
    ASSERT_EQ(panel.messageBoxCalls().size(), 1u);
    const MessageBoxCall& call = panel.messageBoxCalls()[0];
    EXPECT_EQ(call.owner, panel.machine().window());
    EXPECT_EQ(call.caption, L"About");
    EXPECT_EQ(call.text, ABOUT_TEXT);
    EXPECT_EQ(call.type, static_cast<UINT>(MB_OK));

    ASSERT_EQ(panel.shownBoxes().size(), 1u);
    const ShownBox& box = panel.shownBoxes()[0];
    // False means that the box was read and closed right after its layout, without waiting for the
    // timer.
    EXPECT_FALSE(box.closedByWatchdog);
    EXPECT_EQ(box.owner, panel.machine().window());
    EXPECT_EQ(box.caption, L"About");
    EXPECT_EQ(box.text, ABOUT_TEXT);
    EXPECT_EQ(box.visibleButtons, std::vector<int>{IDOK});
    EXPECT_FALSE(box.visibleIcon);
    expectDisplay(panel, false);
}

// A piece that Windows refused is missing; everything else still works.
struct FailureCase {
    // Describes what is withheld through the options, the log InitDll leaves in that case, and
    // which pieces must exist afterwards.
    const char* name;
    PanelOptions options;
    Log buildLog;
    bool hasMenu;
    bool hasButtons;
    // Image of the first button, the others counting on from it, or I_IMAGENONE when none of the
    // buttons has an image.
    int firstImage;
};

void PrintTo(const FailureCase& test, std::ostream* out)
{
    *out << test.name;
}

class ControlPanelFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(ControlPanelFailures, LeaveThatPieceMissingAndTheRestWorking)
{
    const FailureCase& test = GetParam();
    PanelMachine panel(test.options);
    ASSERT_EQ(panel.problems(), Log{});
    EXPECT_EQ(panel.takeLog(), test.buildLog);

    HMENU menuBar = GetMenu(panel.machine().window());
    // Without a menu bar there is nothing to count, and GetMenuItemCount would return -1 for the
    // null handle, so that case is checked by the handle itself.
    if (test.options.withMenuBar) {
        EXPECT_EQ(GetMenuItemCount(menuBar), panel.menuItemsBefore() + (test.hasMenu ? 1 : 0));
    } else {
        EXPECT_EQ(menuBar, nullptr);
    }
    EXPECT_EQ(panel.cpuPopup() != nullptr, test.hasMenu);
    // This asks the host's real toolbar. In the "no_toolbar" case it still exists, but the panel
    // was not told of it, so it has to stay empty.
    const std::vector<ToolbarButton> buttons = toolbarButtons(panel.machine().toolbar());
    ASSERT_EQ(buttons.size(), test.hasButtons ? 5u : 0u);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // I_IMAGENONE is -2 and must not be counted on from: the second button would then expect
        // -1, which is I_IMAGECALLBACK.
        EXPECT_EQ(buttons[i].image, test.firstImage == I_IMAGENONE ? I_IMAGENONE : test.firstImage + static_cast<int>(i));
    }

    // Without a popup the panel makes no EnableMenuItem calls. The button lines are expected in
    // each case, even without a toolbar, because sends to the null toolbar handle are logged as
    // well.
    const Log menuSwitch = test.hasMenu ? RUNNING_MENU : Log{};
    panel.command(RESUME);
    EXPECT_EQ(panel.takeLog(), joined({menuSwitch, RUNNING_BUTTONS, {"send 1035"}, hostHandles(CPUM_START)}));
    expectDisplay(panel, true, test.hasMenu, test.hasButtons);

    panel.command(NMI);
    EXPECT_EQ(panel.machine().memory().peek(NMI_SOURCE), 0xFF);
    EXPECT_EQ(panel.takeLog(), joined({{"send 1024"}, hostHandles(CPUM_REQUEST_NMI)}));

    panel.command(ABOUT);
    EXPECT_EQ(panel.messageBoxCalls().size(), 1u);
    EXPECT_EQ(panel.shownBoxes().size(), 1u);
}

// Options not named in a case keep their defaults, so a case takes away just one piece. The first
// two share a log although their causes differ.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlPanelFailures,
    testing::Values(FailureCase{"no_menu_bar", PanelOptions{.withMenuBar = false},
                                joined({MENU_NOT_ATTACHED, TOOLBAR_BUILD}), false, true, 0},
                    FailureCase{"menu_fails_to_load", PanelOptions{.menuFailsToLoad = true},
                                joined({MENU_NOT_ATTACHED, TOOLBAR_BUILD}), false, true, 0},
                    FailureCase{"bitmap_refused", PanelOptions{.toolbarRefusesBitmap = true},
                                joined({MENU_BUILD, TOOLBAR_BUILD}), true, true, I_IMAGENONE},
                    FailureCase{"no_toolbar", PanelOptions{.withToolbar = false}, joined({MENU_BUILD, TOOLBAR_BUILD}),
                                true, false, 0}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The list's slots, terminator included: appended to past its storage, the
// list holds a subscription where the terminator belongs.
const std::vector<std::uint32_t> PANEL_LIST = {273, 1037, 1038, MESSAGE_LIST_END};

std::vector<std::uint32_t> panelListSlots(MessageList list)
{
    // Reads four slots whatever they contain, so the list must have at least that many. A null
    // list gives an empty result, which fails the comparison instead of crashing the test.
    return list != nullptr ? std::vector<std::uint32_t>(list, list + PANEL_LIST.size()) : std::vector<std::uint32_t>{};
}

// The record the reference host hands over, for an InitDll the test makes.
HostInfo hostInfoOf(TestMachine& machine)
{
    HostInfo info{};
    // The record carries window handles as 32-bit numbers, so the pointers are narrowed in two
    // steps.
    info.hostWindow = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(machine.window()));
    info.toolbarWindow = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(machine.toolbar()));
    info.writeMemory = hostWriteMemory;
    return info;
}

TEST(ControlPanel, ASecondInitDllLeavesTheListAsTheFirstLeftIt)
{
    PanelMachine panel;
    const LoadedPlugin& plugin = panel.machine().plugins().plugins().back();
    HostInfo info = hostInfoOf(panel.machine());
    // The ones are deliberately wrong start values: the zeros expected below can appear only if
    // InitDll writes both fields itself.
    PluginRegistration again{nullptr, 1, 1};
    plugin.initDll(&info, &again);

    // The same address as the first time shows that the list is kept by the plugin and not made
    // anew for each call.
    EXPECT_EQ(again.messages, plugin.registration.messages);
    EXPECT_EQ(panelListSlots(again.messages), PANEL_LIST);
    EXPECT_EQ(again.ioFirst, 0u);
    EXPECT_EQ(again.ioLast, 0u);
}

// quimbal.dll loaded but not initialised, so that the test makes the first
// InitDll itself, with records the reference host never leaves out.
TEST(ControlPanel, WithoutARecordInitDllDoesWhatItCanAndOnMessageNothing)
{
    TestMachine machine({});
    std::string error;
    // This only loads the DLL. PanelMachine is not used because its constructor would already make
    // the first InitDll call.
    ASSERT_TRUE(machine.plugins().load(binaryPath("quimbal.dll"), error)) << error;
    const LoadedPlugin& plugin = machine.plugins().plugins().at(0);
    HMENU menuBar = GetMenu(machine.window());
    const int menusBefore = GetMenuItemCount(menuBar);
    HostInfo info = hostInfoOf(machine);

    // With neither record there is no window to build on. The count after the next call shows a
    // single added menu, so this call must not have built one.
    plugin.initDll(nullptr, nullptr);
    plugin.initDll(&info, nullptr);  // the panel is built all the same
    ASSERT_EQ(GetMenuItemCount(menuBar), menusBefore + 1);
    // Positions start at 0, so the former count is the position of the appended item.
    HMENU popup = GetSubMenu(menuBar, menusBefore);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(toolbarButtons(machine.toolbar()).size(), 5u);

    PluginRegistration registration{nullptr, 1, 1};
    plugin.initDll(nullptr, &registration);  // registered, and nothing built twice
    EXPECT_EQ(panelListSlots(registration.messages), PANEL_LIST);
    EXPECT_EQ(registration.ioFirst, 0u);
    EXPECT_EQ(registration.ioLast, 0u);
    EXPECT_EQ(GetMenuItemCount(menuBar), menusBefore + 1);
    EXPECT_EQ(toolbarButtons(machine.toolbar()).size(), 5u);

    plugin.onMessage(nullptr);
    // Handed straight to the plugin without passing through the host window, so the display is the
    // only thing left to check.
    PluginMessage resume{WM_COMMAND, RESUME, 0};
    plugin.onMessage(&resume);
    EXPECT_TRUE(menuItemGrayed(popup, RESUME)) << "the window taken from the first record stays";
    EXPECT_TRUE(buttonEnabled(machine.toolbar(), PAUSE));
}

}  // namespace
