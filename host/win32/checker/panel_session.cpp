/*
 * Drives a control panel plug-in on a host window and judges what its menu and toolbar show and
 * what it sends and writes. The build stage loads the plug-in, watches its toolbar messages, finds
 * its popup menu and connects the host window's messages to onHostMessage; the other stages depend
 * on that. They deliver a notification or a command through observe, which reads the display
 * before and after and collects what the panel sent and wrote meanwhile. The rule functions then
 * turn these readings into verdicts, so the code here gathers evidence and leaves nearly all
 * judging to them.
 */
#include "win32/checker/panel_session.h"

#include <commctrl.h>

#include <array>
#include <memory>

#include "checker/message_names.h"
#include "checker/panel_rules.h"
#include "win32/checker/role_session.h"
#include "win32/windows_text.h"

namespace {

// The host's own button, before the panel's, and the standard images the
// toolbar holds before the panel adds its strip.
constexpr UINT HOST_BUTTON = 40001;
constexpr WPARAM STANDARD_IMAGES = 15;
// The high word of a WM_COMMAND wParam as an accelerator sends it.
constexpr std::uint32_t NOTIFICATION_CODE = 1;
// Ids no panel command has; the last one carries a notification code.
constexpr std::array<std::uint32_t, 6> FOREIGN_COMMANDS = {0, 1, HOST_BUTTON, 41001, 41007, 0x10001};
// onHostMessage copies these bytes by index, so the order here is also the order in every recorded
// SentToHost.
constexpr std::array<std::uint32_t, 3> SOURCE_BYTES = {NMI_SOURCE, IRQ_SOURCE, RESET_SOURCE};
constexpr std::array<std::uint32_t, 3> INTERRUPT_COMMANDS = {ID_CPU_NMI, ID_CPU_IRQ, ID_CPU_RESET};

struct ToolbarMessage {
    UINT message;
    ToolbarCall call;
};
// Both the wide and the narrow form of the add-buttons message map to the same call, so a panel
// may be built with either character set.
constexpr std::array<ToolbarMessage, 7> TOOLBAR_MESSAGES{{
    {TB_ADDBITMAP, ToolbarCall::AddBitmap},
    {TB_ADDBUTTONSW, ToolbarCall::AddButtons},
    {TB_ADDBUTTONSA, ToolbarCall::AddButtons},
    {TB_AUTOSIZE, ToolbarCall::AutoSize},
    {TB_ENABLEBUTTON, ToolbarCall::EnableButton},
    {TB_BUTTONSTRUCTSIZE, ToolbarCall::ButtonStructSize},
    {TB_SETBITMAPSIZE, ToolbarCall::SetBitmapSize},
}};

// Any message that is not in the table becomes Other, which watchToolbar hands on without
// recording.
ToolbarCall toolbarCallOf(UINT message)
{
    for (const ToolbarMessage& known : TOOLBAR_MESSAGES) {
        if (known.message == message) {
            return known.call;
        }
    }
    return ToolbarCall::Other;
}

// Text beyond 255 characters is cut, and a position without text gives an empty string.
std::string menuText(HMENU menu, UINT position)
{
    wchar_t text[256] = {};
    GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
    return toUtf8(text);
}

// A null popup gives an empty list, and an item Windows cannot describe is left out rather than
// added blank.
std::vector<MenuItemReading> readPopup(HMENU popup)
{
    std::vector<MenuItemReading> items;
    const int count = popup == nullptr ? 0 : GetMenuItemCount(popup);
    for (int position = 0; position < count; ++position) {
        // Buffer and structure are made anew for each item: GetMenuItemInfoW overwrites cch with
        // the length it found, so a reused structure would cut the next text short.
        wchar_t text[256] = {};
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
        item.dwTypeData = text;
        item.cch = 256;
        if (GetMenuItemInfoW(popup, static_cast<UINT>(position), TRUE, &item)) {
            items.push_back({item.wID, (item.fType & MFT_SEPARATOR) != 0, item.hSubMenu != nullptr, toUtf8(text),
                             (item.fState & (MFS_GRAYED | MFS_DISABLED)) == 0});
        }
    }
    return items;
}

// Both verdicts' evidence; the first failure, or else the first skip, decides.
CheckVerdict bothOf(const CheckVerdict& first, const CheckVerdict& second)
{
    std::vector<std::string> evidence = first.evidence;
    evidence.insert(evidence.end(), second.evidence.begin(), second.evidence.end());
    // The kind is the outer loop, so a failure in the second verdict beats a skip in the first.
    // With first a Skip and second a Fail, the result is Fail with the second's text and the
    // evidence of both.
    for (VerdictKind kind : {VerdictKind::Fail, VerdictKind::Skip}) {
        for (const CheckVerdict* verdict : {&first, &second}) {
            if (verdict->kind == kind) {
                return {kind, verdict->text, evidence};
            }
        }
    }
    return CheckVerdict::pass(evidence);
}

// Keeps what the stages share: the popup found by build, the toolbar messages and image additions
// seen during InitDll, and the list that messages to the host are recorded in. The base class
// names a stage, and runStage maps the name to a member function.
class PanelSession final : public RoleSession {
public:
    PanelSession(const PluginCheckOptions& options, const ChildReport& report, CheckerWindows& windows)
        : RoleSession("panel", options, report, windows)
    {
    }

private:
    using Stage = StageOutcome (PanelSession::*)();
    struct StageFunction {
        std::string_view name;
        Stage run;
    };

    // A name that is not in the table counts as finished, with no verdict given.
    StageOutcome runStage(std::string_view stage) override
    {
        static constexpr std::array<StageFunction, 8> STAGES{{
            {"build", &PanelSession::build},
            {"started", &PanelSession::started},
            {"stopped", &PanelSession::stopped},
            {"resume", &PanelSession::resume},
            {"pause", &PanelSession::pause},
            {"interrupts", &PanelSession::interrupts},
            {"command-id", &PanelSession::commandId},
            {"about", &PanelSession::about},
        }};
        for (const StageFunction& function : STAGES) {
            if (function.name == stage) {
                return (this->*function.run)();
            }
        }
        return StageOutcome::finished();
    }

    StageOutcome build();
    StageOutcome started() { return notification(CPUM_STARTED, true, "panel-started"); }
    StageOutcome stopped() { return notification(CPUM_STOPPED, false, "panel-stopped"); }
    StageOutcome resume() { return switchingCommand(ID_CPU_RESUME, true, CPUM_START, "panel-resume"); }
    StageOutcome pause() { return switchingCommand(ID_CPU_PAUSE, false, CPUM_STOP, "panel-pause"); }
    StageOutcome interrupts();
    StageOutcome commandId();
    StageOutcome about();

    StageOutcome notification(std::uint32_t message, bool running, std::string_view check);
    StageOutcome switchingCommand(std::uint32_t command, bool running, std::uint32_t sends, std::string_view check);

    void prepareHostBars() const;
    std::vector<std::string> menuTitles() const;
    std::vector<ButtonReading> readButtons() const;
    StripResource readStrip(std::uint32_t resource) const;
    DisplayReading readDisplay() const;
    std::string displayNow() const;
    // Brings the display to Running or Stopped with the processor's notification; whether it shows it then.
    bool bringDisplay(bool running);

    CommandOutcome observe(const std::string& what, std::uint32_t command, std::uint32_t message,
                           std::uint32_t wParam);
    CommandOutcome command(std::uint32_t id, std::uint32_t wParam, const std::string& note = "");
    // A message the panel sent to hostWindow: noted, handed on as a host
    // does, and answered as a processor answers a start or a stop.
    void onHostMessage(UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK watchToolbar(HWND toolbar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR session);

    // Set by build and owned by the host's menu bar. While it is null, readDisplay leaves every
    // menu state empty.
    HMENU popup_ = nullptr;
    // True only while loadAndInit runs, so the checker's own toolbar queries and additions are not
    // taken for the panel's.
    bool watching_ = false;
    // Above 0 while the toolbar is handling a recorded message.
    int toolbarDepth_ = 0;
    std::vector<ToolbarCall> toolbarCalls_;
    std::vector<BitmapAddition> additions_;
    // Points at the outcome that observe is filling, and is null at other times; messages sent
    // then are still handed on and answered, but not recorded.
    std::vector<SentToHost>* recording_ = nullptr;
};

// Runs before build takes its first readings. With images and a button already in place, the
// panel's own images do not start at index 0 and its buttons do not come first, so a panel that
// assumes an empty toolbar shows up.
void PanelSession::prepareHostBars() const
{
    TBADDBITMAP standard{HINST_COMMCTRL, IDB_STD_SMALL_COLOR};
    SendMessageW(windows_.toolbar(), TB_ADDBITMAP, STANDARD_IMAGES, reinterpret_cast<LPARAM>(&standard));
    TBBUTTON button{};
    button.iBitmap = STD_FILENEW;
    button.idCommand = HOST_BUTTON;
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = BTNS_BUTTON;
    SendMessageW(windows_.toolbar(), TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
}

// Without a menu bar the item count is -1, so the loop does not run and the list is empty.
std::vector<std::string> PanelSession::menuTitles() const
{
    HMENU bar = GetMenu(windows_.host());
    std::vector<std::string> titles;
    for (int position = 0; position < GetMenuItemCount(bar); ++position) {
        titles.push_back(menuText(bar, static_cast<UINT>(position)));
    }
    return titles;
}

// Reads the buttons back from the toolbar itself, in order, instead of relying on what the panel
// sent. An index that TB_GETBUTTON refuses is left out.
std::vector<ButtonReading> PanelSession::readButtons() const
{
    std::vector<ButtonReading> buttons;
    const auto count = static_cast<int>(SendMessageW(windows_.toolbar(), TB_BUTTONCOUNT, 0, 0));
    for (int index = 0; index < count; ++index) {
        TBBUTTON button{};
        if (SendMessageW(windows_.toolbar(), TB_GETBUTTON, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(&button))) {
            buttons.push_back({static_cast<std::uint32_t>(button.idCommand), button.iBitmap, button.fsState,
                               button.fsStyle, button.dwData, button.iString});
        }
    }
    return buttons;
}

// Takes the strip's size and colour depth straight from the resource, without creating a bitmap. A
// bitmap resource has no file header, so its data begins with the BITMAPINFOHEADER.
StripResource PanelSession::readStrip(std::uint32_t resource) const
{
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(resource), MAKEINTRESOURCEW(2));  // RT_BITMAP
    // The size is tested before the header is read, so a truncated resource gives an empty result
    // instead of a read past its end.
    if (found == nullptr || SizeofResource(module_, found) < sizeof(BITMAPINFOHEADER)) {
        return {};
    }
    const auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module_, found)));
    if (header == nullptr) {
        return {};
    }
    return {true, header->biWidth, header->biHeight, header->biBitCount};
}

// Reads each command's state from the menu and from the toolbar separately. An empty optional
// means that the item or button does not exist, which is different from one that exists and is
// disabled.
DisplayReading PanelSession::readDisplay() const
{
    DisplayReading display;
    for (const PanelMenuEntry& entry : PANEL_MENU) {
        // Entries without a command id have no state that could be looked up.
        if (entry.command == 0) {
            continue;
        }
        CommandState state{entry.command, std::nullopt, std::nullopt};
        // GetMenuState answers -1 for a command the menu does not have; a missing popup uses the
        // same value, so one test covers both.
        const UINT menuState = popup_ == nullptr ? static_cast<UINT>(-1)
                                                 : GetMenuState(popup_, entry.command, MF_BYCOMMAND);
        if (menuState != static_cast<UINT>(-1)) {
            state.menuEnabled = (menuState & (MF_GRAYED | MF_DISABLED)) == 0;
        }
        // The index is asked for first because it is negative when no button has the command; such
        // a button keeps an empty state instead of passing for enabled or disabled.
        if (SendMessageW(windows_.toolbar(), TB_COMMANDTOINDEX, entry.command, 0) >= 0) {
            state.buttonEnabled = SendMessageW(windows_.toolbar(), TB_ISBUTTONENABLED, entry.command, 0) != 0;
        }
        display.push_back(state);
    }
    return display;
}

// Names the display for the evidence texts. A panel that matches neither set of states, for
// instance with only some of its buttons switched, is reported as neither kind.
std::string PanelSession::displayNow() const
{
    const DisplayReading display = readDisplay();
    if (displayDifferences(display, false).empty()) {
        return "the Stopped display";
    }
    return displayDifferences(display, true).empty() ? "the Running display" : "a display of neither kind";
}

bool PanelSession::bringDisplay(bool running)
{
    const std::uint32_t notification = running ? CPUM_STARTED : CPUM_STOPPED;
    // Nothing is delivered when the display is already right, or when the panel does not take the
    // notification. In the second case the reading below simply returns false.
    if (!displayDifferences(readDisplay(), running).empty() && takes(notification)) {
        announceCall("OnMessage(" + describeMessage(notification) + ", 0, 0)");
        deliver(notification, 0, 0);
    }
    return displayDifferences(readDisplay(), running).empty();
}

// The subclass procedure that build installs, with the session passed as its reference data. It
// records a message before the toolbar handles it, and completes an image addition afterwards,
// since the index of the first new image is known only from the result.
LRESULT CALLBACK PanelSession::watchToolbar(HWND toolbar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR session)
{
    auto& self = *reinterpret_cast<PanelSession*>(session);
    const ToolbarCall call = toolbarCallOf(message);
    // Only the panel's own messages: the toolbar sends itself some while it handles them.
    if (!self.watching_ || call == ToolbarCall::Other || self.toolbarDepth_ > 0) {
        return DefSubclassProc(toolbar, message, wParam, lParam);
    }
    // Messages the toolbar sends itself inside DefSubclassProc find the depth at 1 and take the
    // early return above, so each call of the panel is listed once.
    ++self.toolbarDepth_;
    self.toolbarCalls_.push_back(call);
    const auto* bitmap = reinterpret_cast<const TBADDBITMAP*>(lParam);
    BitmapAddition addition;
    if (call == ToolbarCall::AddBitmap && bitmap != nullptr) {
        // wParam holds the number of images. nID is a resource id only when hInst names a module;
        // with a null hInst it is a bitmap handle, so the module flags have to be consulted before
        // the number is used as a resource.
        addition = {static_cast<std::uint32_t>(wParam), bitmap->hInst == self.module_,
                    bitmap->hInst == HINST_COMMCTRL, static_cast<std::uint32_t>(bitmap->nID), -1};
    }
    const LRESULT result = DefSubclassProc(toolbar, message, wParam, lParam);
    --self.toolbarDepth_;
    if (call == ToolbarCall::AddBitmap) {
        // The toolbar answers -1 when it could not add the images, and that value is kept as the
        // first index.
        addition.first = static_cast<std::int32_t>(result);
        self.additions_.push_back(addition);
    }
    return result;
}

// Runs in a fixed order: host items, readings before, InitDll under watch, readings after,
// verdicts. Taking the earlier readings after loading would make the panel's items look like the
// host's.
StageOutcome PanelSession::build()
{
    prepareHostBars();
    const std::vector<std::string> titlesBefore = menuTitles();
    const std::vector<ButtonReading> buttonsBefore = readButtons();
    SetWindowSubclass(windows_.toolbar(), watchToolbar, 1, reinterpret_cast<DWORD_PTR>(this));
    watching_ = true;
    const std::string why = loadAndInit();
    watching_ = false;
    // A non-empty text is the reason that loading or InitDll failed. The checks of this stage are
    // then skipped with that reason, and the stage is reported as not run.
    if (!why.empty()) {
        skipChecksOf("build", why);
        return StageOutcome::notRun(why);
    }
    // From here on, a message the panel sends to the host window reaches onHostMessage, which the
    // command stages need to see it answered.
    windows_.hostRecord().setForward(
        [this](UINT message, WPARAM wParam, LPARAM lParam) { onHostMessage(message, wParam, lParam); });

    MenuBarReading menu{titlesBefore, menuTitles(), false, {}};
    HMENU bar = GetMenu(windows_.host());
    const int items = GetMenuItemCount(bar);
    for (int position = 0; position < items; ++position) {
        // The loop does not stop at a match, so if several popups carry the title, the last one is
        // taken.
        if (menuText(bar, static_cast<UINT>(position)) == PANEL_MENU_TITLE && GetSubMenu(bar, position) != nullptr) {
            popup_ = GetSubMenu(bar, position);
        }
    }
    menu.lastIsPopup = items > 0 && GetSubMenu(bar, items - 1) != nullptr;
    // When no popup has the expected title, the items of the last menu are read instead, so they
    // can still be judged. popup_ itself stays null in that case.
    menu.popupItems = readPopup(popup_ != nullptr ? popup_ : menu.lastIsPopup ? GetSubMenu(bar, items - 1) : nullptr);

    const std::vector<ButtonReading> buttonsAfter = readButtons();
    std::vector<ButtonReading> panelButtons;
    if (buttonsAfter.size() > buttonsBefore.size()) {
        // Buttons beyond the earlier count are taken as the panel's: with 1 before and 9 after,
        // these are the 8 from index 1 on.
        panelButtons.assign(buttonsAfter.begin() + static_cast<std::ptrdiff_t>(buttonsBefore.size()),
                            buttonsAfter.end());
    }
    // The strip to inspect is the one the panel really added, provided there was exactly one
    // addition and it came from its own module. Otherwise the expected resource id is looked up,
    // so the image check still has something to read.
    const std::uint32_t resource =
        additions_.size() == 1 && additions_.front().fromOwnModule ? additions_.front().resource : IDB_CPU_TOOLBAR;
    // One reading serves both start checks below, the flag choosing between the menu's states and
    // the buttons'.
    const DisplayReading display = readDisplay();

    judge("panel-registration", checkPanelRegistration(subscriptions_, registration_.ioFirst, registration_.ioLast));
    judge("panel-menu", checkPanelMenu(menu));
    judge("panel-menu-at-start", checkDisplayAtStart(display, true));
    judge("panel-buttons", checkPanelButtons(buttonsBefore, buttonsAfter));
    judge("panel-images", checkPanelImages(additions_, readStrip(resource), panelButtons));
    judge("panel-toolbar-setup", checkToolbarSetup(toolbarCalls_));
    judge("panel-buttons-at-start", checkDisplayAtStart(display, false));
    return StageOutcome::finished();
}

// Records first, then hands the message on, then answers it. For a resume command, the panel sends
// CPUM_START; it is recorded with the display as it was at that moment, delivered back if the
// panel takes it, and only then followed by CPUM_STARTED. Recording later would show a display
// that the answer had already switched.
void PanelSession::onHostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (recording_ != nullptr) {
        std::array<std::uint8_t, 3> sources{};
        // The bytes are copied at the moment of sending, which shows whether the panel wrote the
        // interrupt source before or after it sent its message.
        for (std::size_t i = 0; i < SOURCE_BYTES.size(); ++i) {
            sources[i] = memory_.peek(SOURCE_BYTES[i]);
        }
        recording_->push_back({message, static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam),
                               readDisplay(), sources});
    }
    if (takes(message)) {
        deliver(message, static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam));
    }
    if (message == CPUM_START && takes(CPUM_STARTED)) {
        deliver(CPUM_STARTED, 0, 0);
    } else if (message == CPUM_STOP && takes(CPUM_STOPPED)) {
        deliver(CPUM_STOPPED, 0, 0);
    }
}

// Delivers one message and gathers everything that happens until OnMessage returns. Clearing the
// source bytes first means that a value other than 0 found in them later was written after this
// point and is no leftover of an earlier command.
CommandOutcome PanelSession::observe(const std::string& what, std::uint32_t command, std::uint32_t message,
                                     std::uint32_t wParam)
{
    for (std::uint32_t address : SOURCE_BYTES) {
        memory_.poke(address, 0);
    }
    CommandOutcome outcome;
    outcome.command = command;
    outcome.what = what;
    outcome.before = readDisplay();
    // Taken after the bytes are cleared and directly before delivery, so only accesses from the
    // delivery on are counted.
    const AccessCounts base = memory_.counts();
    recording_ = &outcome.sent;
    announceCall("OnMessage(" + describeMessage(message) + ", " + std::to_string(wParam) + ", 0)");
    deliver(message, wParam, 0);
    recording_ = nullptr;
    outcome.after = readDisplay();
    outcome.writeCount = memory_.counts().writes - base.writes;
    // The log holds reads as well; only entries for writes are kept as evidence.
    for (std::string& access : memory_.accessesSince(base)) {
        if (access.starts_with("writeMemory")) {
            outcome.writes.push_back(std::move(access));
        }
    }
    return outcome;
}

// id is the command the outcome is filed under, while wParam is what is really delivered. They
// differ when commandId adds a notification code in the high word.
CommandOutcome PanelSession::command(std::uint32_t id, std::uint32_t wParam, const std::string& note)
{
    return observe("WM_COMMAND " + describeCommand(id) + note + " in " + displayNow(), id, PLUGIN_WM_COMMAND,
                   wParam);
}

// Delivers the notification twice, so that a repeated one is judged as well as the first. The 0
// given to the rule stands where switchingCommand names the message the panel has to send.
StageOutcome PanelSession::notification(std::uint32_t message, bool running, std::string_view check)
{
    if (!takes(message)) {
        // skipChecksOf goes by the stage's name, so the message is turned back into it.
        skipChecksOf(message == CPUM_STARTED ? "started" : "stopped",
                     "the panel does not take " + describeMessage(message) + " (see panel-registration)");
        return StageOutcome::finished();
    }
    // A return to Stopped can be seen only from Running, so the panel is brought there first; if
    // it cannot be, the check is skipped rather than passed on an unchanged display.
    if (!running && !bringDisplay(true)) {
        judge(check, CheckVerdict::skip("the panel does not show the Running display, so its return to Stopped "
                                        "cannot be seen (see panel-started)"));
        return StageOutcome::finished();
    }
    std::vector<CommandOutcome> outcomes;
    outcomes.push_back(observe(describeMessage(message) + " in " + displayNow(), 0, message, 0));
    outcomes.push_back(observe(describeMessage(message) + " again, in " + displayNow(), 0, message, 0));
    judge(check, checkDisplaySwitch(outcomes, running, 0));
    return StageOutcome::finished();
}

// Starts from whatever display the previous stage left and names it in the evidence. The second
// delivery meets the display the first one produced, since onHostMessage has answered by then if
// the panel sent its message synchronously.
StageOutcome PanelSession::switchingCommand(std::uint32_t id, bool running, std::uint32_t sends,
                                            std::string_view check)
{
    std::vector<CommandOutcome> outcomes;
    outcomes.push_back(command(id, id));
    outcomes.push_back(command(id, id, " again"));
    judge(check, checkDisplaySwitch(outcomes, running, sends));
    return StageOutcome::finished();
}

// Sends the three interrupt commands in the Stopped display and again in Running, giving six
// outcomes. If Running cannot be reached, the three from the first round are judged alone.
StageOutcome PanelSession::interrupts()
{
    std::vector<CommandOutcome> outcomes;
    bringDisplay(false);
    for (bool running : {false, true}) {
        if (running && !bringDisplay(true)) {
            break;
        }
        for (std::uint32_t id : INTERRUPT_COMMANDS) {
            outcomes.push_back(command(id, id));
        }
    }
    // Leaves the panel in Stopped, where it can be brought there, for the stages that follow.
    bringDisplay(false);
    judge("panel-interrupts", checkInterruptCommands(outcomes));
    return StageOutcome::finished();
}

// Checks that the panel goes by the low word of wParam alone. The same command is sent plain and
// with 1 in the high word, which is its id plus 0x10000, and both must have the same outcome; then
// ids that are not the panel's are sent, which it must ignore.
StageOutcome PanelSession::commandId()
{
    const CommandOutcome plain = command(ID_CPU_NMI, ID_CPU_NMI);
    const CommandOutcome coded =
        command(ID_CPU_NMI, NOTIFICATION_CODE << 16 | ID_CPU_NMI, " with the notification code 1 in wParam's high word");
    std::vector<CommandOutcome> foreign;
    for (std::uint32_t wParam : FOREIGN_COMMANDS) {
        foreign.push_back(observe("WM_COMMAND " + std::to_string(wParam) + ", not a command of the panel, in " +
                                      displayNow(),
                                  0, PLUGIN_WM_COMMAND, wParam));
    }
    judge("panel-command-id", bothOf(checkSameOutcome(plain, coded), checkIgnoredCommands(foreign)));
    return StageOutcome::finished();
}

StageOutcome PanelSession::about()
{
    // The list of closed boxes keeps growing through the session, so its length before the command
    // separates the boxes this command opened from earlier ones.
    const std::size_t boxesBefore = windows_.closedBoxes().size();
    const CommandOutcome outcome = command(ID_ABOUT, ID_ABOUT);
    std::vector<AboutBox> boxes;
    for (std::size_t i = boxesBefore; i < windows_.closedBoxes().size(); ++i) {
        const ClosedBox& box = windows_.closedBoxes()[i];
        boxes.push_back({box.owner == windows_.host(), box.caption, box.text,
                         std::vector<std::uint32_t>(box.buttons.begin(), box.buttons.end()), box.icon});
    }
    judge("panel-about", checkAboutBox(boxes, outcome));
    return StageOutcome::finished();
}

}  // namespace

void runPanelSession(const PluginCheckOptions& options, const ChildReport& report, CheckerWindows& windows)
{
    // On the heap: the session holds the 64 KB of emulated memory.
    std::make_unique<PanelSession>(options, report, windows)->run();
}
