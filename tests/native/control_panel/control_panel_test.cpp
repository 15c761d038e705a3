// The panel's state switch driven through a fake surface that records every
// effect in order, and that can answer like the host delivering the
// processor's announcement nested inside the panel's request.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "control_panel.h"

namespace {

using Effects = std::vector<std::string>;

// Each override appends one line of text to the same list, so a test can compare the order of
// effects across menu, toolbar, memory and host messages, not just whether each happened. Numbers
// are written in decimal: the write to 522 is at 0x020A.
class RecordingSurface final : public PanelSurface {
public:
    void enableMenuItem(std::uint16_t command, bool enabled) override
    {
        effects.push_back("menu " + std::to_string(command) + (enabled ? " enabled" : " grayed"));
    }
    void enableButton(std::uint16_t command, bool enabled) override
    {
        effects.push_back("button " + std::to_string(command) + (enabled ? " on" : " off"));
    }
    void sendToHost(std::uint32_t message) override
    {
        // The send is recorded before onSend runs, so whatever a nested answer causes is listed
        // after the message that provoked it.
        effects.push_back("send " + std::to_string(message));
        // Most tests leave onSend empty, and calling an empty std::function throws
        // std::bad_function_call.
        if (onSend) {
            onSend(message);
        }
    }
    void writeMemory(std::uint32_t address, std::uint8_t value) override
    {
        // std::to_string has no overload for a byte, so value is promoted to int and 0xFF reads as
        // "255".
        effects.push_back("write " + std::to_string(address) + "=" + std::to_string(value));
    }
    void showAbout() override { effects.push_back("about"); }

    Effects effects;
    std::function<void(std::uint32_t)> onSend;
};

// The two displays, in the order the menu and the toolbar are switched.
const Effects RUNNING_DISPLAY = {
    "menu 41003 grayed", "menu 41002 enabled", "menu 41004 enabled", "menu 41006 enabled", "menu 41005 enabled",
    "button 41003 off",  "button 41002 on",    "button 41004 on",    "button 41006 on",    "button 41005 on",
};
// The mirror image of the running display: Resume (41003) is the one command left enabled. The
// order of ids is the same in both lists, and the comparisons depend on it.
const Effects STOPPED_DISPLAY = {
    "menu 41003 enabled", "menu 41002 grayed", "menu 41004 grayed", "menu 41006 grayed", "menu 41005 grayed",
    "button 41003 on",    "button 41002 off",  "button 41004 off",  "button 41006 off",  "button 41005 off",
};

// The first list is taken by value, so the shared display constants stay as they are and can be
// reused by many cases.
Effects followedBy(Effects effects, const Effects& more)
{
    effects.insert(effects.end(), more.begin(), more.end());
    return effects;
}

// Gives a test a panel already in a known display with an empty record, so the effects it reads
// are those of its own messages alone.
class PanelFixture {
public:
    explicit PanelFixture(bool running)
    {
        // The stopped state is set first in both cases; the running state is then reached as in
        // real use, by handling the processor's announcement.
        panel.setStopped();
        if (running) {
            panel.handleMessage(CPUM_STARTED, 0);
        }
        // Without this the effects of the setup would precede those under test and every exact
        // comparison would fail.
        surface.effects.clear();
    }
    // Must be declared before panel: members are constructed in declaration order and destroyed in
    // reverse, and panel is built on this surface.
    RecordingSurface surface;
    ControlPanel panel{surface};
};

TEST(ControlPanel, BuildingLeavesOnlyResumeEnabledAmongTheButtons)
{
    RecordingSurface surface;
    ControlPanel panel(surface);
    panel.disableRunningOnlyButtons();
    panel.setStopped();
    // Exact equality also shows what must not happen during building: no menu item is touched and
    // Resume's button, 41003, is not switched.
    EXPECT_EQ(surface.effects,
              (Effects{"button 41002 off", "button 41004 off", "button 41006 off", "button 41005 off"}));
    EXPECT_FALSE(panel.cpuRunning());
}

// One message sent to a fresh panel. startRunning picks the display before it, expected lists the
// complete effects in order, and endRunning is what cpuRunning() must say afterwards.
struct MessageCase {
    const char* name;
    bool startRunning;
    std::uint32_t message;
    std::uint32_t wParam;
    Effects expected;
    bool endRunning;
};

// Commands act whatever the display shows: Resume while running switches and sends again.
// Announcements that match the display give an empty list. The table copies RUNNING_DISPLAY and
// STOPPED_DISPLAY during dynamic initialisation, so both must stay defined above it in this file.
const MessageCase MESSAGE_CASES[] = {
    {"resume_when_stopped", false, PLUGIN_WM_COMMAND, 41003, followedBy(RUNNING_DISPLAY, {"send 1035"}), true},
    {"resume_when_running", true, PLUGIN_WM_COMMAND, 41003, followedBy(RUNNING_DISPLAY, {"send 1035"}), true},
    {"pause_when_running", true, PLUGIN_WM_COMMAND, 41002, followedBy(STOPPED_DISPLAY, {"send 1036"}), false},
    {"pause_when_stopped", false, PLUGIN_WM_COMMAND, 41002, followedBy(STOPPED_DISPLAY, {"send 1036"}), false},
    {"nmi_when_stopped", false, PLUGIN_WM_COMMAND, 41005, {"write 522=255", "send 1024"}, false},
    {"nmi_when_running", true, PLUGIN_WM_COMMAND, 41005, {"write 522=255", "send 1024"}, true},
    {"irq_when_stopped", false, PLUGIN_WM_COMMAND, 41006, {"write 523=255", "send 1025"}, false},
    {"irq_when_running", true, PLUGIN_WM_COMMAND, 41006, {"write 523=255", "send 1025"}, true},
    {"reset_when_stopped", false, PLUGIN_WM_COMMAND, 41004, {"write 524=255", "send 1026"}, false},
    {"reset_when_running", true, PLUGIN_WM_COMMAND, 41004, {"write 524=255", "send 1026"}, true},
    {"about_when_stopped", false, PLUGIN_WM_COMMAND, 41016, {"about"}, false},
    {"about_when_running", true, PLUGIN_WM_COMMAND, 41016, {"about"}, true},
    // A notification code in the high word changes nothing.
    {"menu_notification_code", false, PLUGIN_WM_COMMAND, 0x0001'0000 | 41003,
     followedBy(RUNNING_DISPLAY, {"send 1035"}), true},
    {"button_notification_code", true, PLUGIN_WM_COMMAND, 0xFFFF'0000u | 41006, {"write 523=255", "send 1025"}, true},
    {"started_when_stopped", false, CPUM_STARTED, 0, RUNNING_DISPLAY, true},
    {"started_when_running", true, CPUM_STARTED, 0, {}, true},
    {"stopped_when_running", true, CPUM_STOPPED, 0, STOPPED_DISPLAY, false},
    {"stopped_when_stopped", false, CPUM_STOPPED, 0, {}, false},
    // The announcements carry no command: their wParam is not read as one.
    {"started_ignores_wparam", true, CPUM_STARTED, 41002, {}, true},
    {"unsubscribed_message", false, CPUM_REQUEST_NMI, 41003, {}, false},
    {"key_message", true, PLUGIN_WM_KEYDOWN, 41002, {}, true},
};

class ControlPanelMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(ControlPanelMessages, HaveTheirEffectsInOrder)
{
    const MessageCase& test = GetParam();
    // A new fixture for each case, so no case depends on the state another left behind.
    PanelFixture fixture(test.startRunning);
    fixture.panel.handleMessage(test.message, test.wParam);
    EXPECT_EQ(fixture.surface.effects, test.expected);
    EXPECT_EQ(fixture.panel.cpuRunning(), test.endRunning);
}

// The case's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Cases, ControlPanelMessages, testing::ValuesIn(MESSAGE_CASES),
                         [](const testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

TEST(ControlPanel, IdsOutsideTheCommandTableDoNothingInEitherDisplay)
{
    // The ids lie just beside the real ones: 41001 and 41007 around 41002 to 41006, 41015 and
    // 41017 around 41016. 0x0003'0000 has a high word but a low word of 0, so the high word must
    // not be mistaken for a command.
    const std::uint32_t ids[] = {0, 1, 41000, 41001, 41007, 41015, 41017, 0xFFFF, 0x0003'0000};
    for (bool running : {false, true}) {
        for (std::uint32_t id : ids) {
            PanelFixture fixture(running);
            fixture.panel.handleMessage(PLUGIN_WM_COMMAND, id);
            EXPECT_TRUE(fixture.surface.effects.empty()) << "id " << id << (running ? " running" : " stopped");
            EXPECT_EQ(fixture.panel.cpuRunning(), running);
        }
    }
}

// The host delivers the processor's answer inside the panel's own request;
// the display, switched first, already matches it.
TEST(ControlPanel, TheProcessorsNestedAnswerDoesNotSwitchTheDisplayAgain)
{
    PanelFixture fixture(false);
    // Set after the fixture is built, so it answers only the test's own requests. The call
    // re-enters handleMessage while the outer handleMessage is still sending, as a synchronous
    // host would.
    fixture.surface.onSend = [&](std::uint32_t message) {
        if (message == CPUM_START) {
            fixture.panel.handleMessage(CPUM_STARTED, 0);
        } else if (message == CPUM_STOP) {
            fixture.panel.handleMessage(CPUM_STOPPED, 0);
        }
    };

    fixture.panel.handleMessage(PLUGIN_WM_COMMAND, ID_CPU_RESUME);
    // A second switch would add another ten display lines after "send 1035"; sending before
    // switching would put the send first. Either breaks this comparison.
    EXPECT_EQ(fixture.surface.effects, followedBy(RUNNING_DISPLAY, {"send 1035"}));
    EXPECT_TRUE(fixture.panel.cpuRunning());

    // The second half starts from the running panel the first half left; only the record is
    // emptied.
    fixture.surface.effects.clear();
    fixture.panel.handleMessage(PLUGIN_WM_COMMAND, ID_CPU_PAUSE);
    EXPECT_EQ(fixture.surface.effects, followedBy(STOPPED_DISPLAY, {"send 1036"}));
    EXPECT_FALSE(fixture.panel.cpuRunning());
}

}  // namespace
