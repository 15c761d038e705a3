/*
 * Judges a panel plug-in on readings taken beforehand: its registration, menu, buttons, images,
 * toolbar calls, and what each command sent, wrote and displayed. The checks share no changing
 * state, so they can run in any order. A check typically turns its readings into evidence lines,
 * collects a sentence for each broken rule, and passes when there are none; a failure names the
 * first few. Where one reading must hold before the next can be interpreted, the check returns
 * early instead of collecting. What the commands should look like, running or stopped, comes from
 * one rule that the display checks share.
 */
#include "checker/panel_rules.h"

#include <algorithm>
#include <cstdlib>

#include "checker/message_names.h"
#include "plugin_interface.h"

namespace {

// Toolbar bits as the common controls define them.
constexpr std::uint8_t BUTTON_STATE_ENABLED = 0x04;  // TBSTATE_ENABLED
constexpr std::uint8_t BUTTON_STYLE_AUTOSIZE = 0x10;  // TBSTYLE_AUTOSIZE
constexpr std::uint32_t OK_BUTTON = 1;               // IDOK

// Ties an interrupt command to the source byte it has to set and the request it has to send after
// that. checkInterruptCommands looks the rule up by command.
struct InterruptRule {
    std::uint32_t command;
    std::size_t source;  // index into the three source bytes
    std::uint32_t address;
    std::string_view sourceName;
    std::uint32_t request;
};

// The second column must follow the order of sourcesThen, which describeOutcome prints as NMI,
// IRQ, RESET. A row with the wrong index would judge a command on another interrupt's byte.
constexpr std::array<InterruptRule, 3> INTERRUPT_RULES{{
    {ID_CPU_NMI, 0, NMI_SOURCE, "NMI_SOURCE", CPUM_REQUEST_NMI},
    {ID_CPU_IRQ, 1, IRQ_SOURCE, "IRQ_SOURCE", CPUM_REQUEST_IRQ},
    {ID_CPU_RESET, 2, RESET_SOURCE, "RESET_SOURCE", CPUM_REQUEST_RESET},
}};

// The separator depends on whether any text has been gathered yet, not on the position: {"a", "b"}
// gives "a, b", while an empty first part gets no separator after it. An empty list gives an empty
// string, which is why callers put in their own word for it.
std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : std::string(separator)) + part;
    }
    return text;
}

// The first few problems, with how many more there are.
std::string firstProblems(const std::vector<std::string>& problems)
{
    constexpr std::size_t SHOWN = 3;
    // The smaller of the two counts keeps the end iterator inside the vector when there are fewer
    // than three problems. With five, three are spelled out and the text ends in "; and 2 more".
    std::vector<std::string> shown(problems.begin(), problems.begin() + std::min(problems.size(), SHOWN));
    std::string text = joined(shown, "; ");
    if (problems.size() > SHOWN) {
        text += "; and " + std::to_string(problems.size() - SHOWN) + " more";
    }
    return text;
}

std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

std::string displayName(bool running)
{
    return running ? "Running" : "Stopped";
}

// A separator is settled first, so its command and text are not printed. A popup is shown by its
// text alone, without a command number.
std::string describeItem(const MenuItemReading& item)
{
    if (item.separator) {
        return "separator";
    }
    return (item.popup ? std::string("popup ") : describeCommand(item.command) + " ") + quoted(item.text) +
           (item.enabled ? "" : " grayed");
}

std::string describeEntry(const PanelMenuEntry& entry)
{
    return entry.command == 0 ? std::string("a separator") : describeCommand(entry.command) + " " + quoted(entry.text);
}

std::vector<std::string> popupProblems(const std::vector<MenuItemReading>& items)
{
    // Entries are compared by position, so a different count ends the comparison here: one missing
    // entry would make all the later ones look wrong. Equal sizes also keep the index into
    // PANEL_MENU below in range.
    if (items.size() != PANEL_MENU.size()) {
        return {"the popup holds " + std::to_string(items.size()) + " entries, where it holds " +
                std::to_string(PANEL_MENU.size()) + " (six commands and two separators)"};
    }
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PanelMenuEntry& entry = PANEL_MENU[i];
        const MenuItemReading& item = items[i];
        // Command 0 in PANEL_MENU marks a separator, for which nothing else is compared. For a
        // command both the number and the exact text must agree. Whether the item is enabled is
        // left out, since the display checks judge that.
        const bool matches = entry.command == 0 ? item.separator
                                                : !item.separator && !item.popup && item.command == entry.command &&
                                                      item.text == entry.text;
        if (!matches) {
            problems.push_back("entry " + std::to_string(i + 1) + " is " + describeItem(item) + ", where it is " +
                               describeEntry(entry));
        }
    }
    return problems;
}

std::string describeMessageSent(const SentToHost& sent)
{
    return describeMessage(sent.message) + " (" + std::to_string(sent.wParam) + ", " + std::to_string(sent.lParam) +
           ")";
}

std::string describeSent(const std::vector<SentToHost>& sent)
{
    std::vector<std::string> names;
    for (const SentToHost& message : sent) {
        names.push_back(describeMessageSent(message));
    }
    return names.empty() ? "nothing" : joined(names, ", ");
}

// The size is tested first, so front() is not reached on an empty list. A second message, even the
// same one again, makes this false, and so does a nonzero wParam or lParam.
bool sentExactly(const std::vector<SentToHost>& sent, std::uint32_t message)
{
    return sent.size() == 1 && sent.front().message == message && sent.front().wParam == 0 &&
           sent.front().lParam == 0;
}

// Commands are compared in order, and displays of different lengths are unequal. The enabled
// states are optional, so a button that has disappeared differs from one that is grayed.
bool sameDisplay(const DisplayReading& a, const DisplayReading& b)
{
    return std::ranges::equal(a, b, [](const CommandState& x, const CommandState& y) {
        return x.command == y.command && x.menuEnabled == y.menuEnabled && x.buttonEnabled == y.buttonEnabled;
    });
}

// The count and the list of writes are separate fields, so the number is given even when the list
// is empty: "2 memory writes" without brackets.
std::string wroteText(const CommandOutcome& outcome)
{
    return std::to_string(outcome.writeCount) + " memory write" + (outcome.writeCount == 1 ? "" : "s") +
           (outcome.writes.empty() ? "" : " (" + joined(outcome.writes, ", ") + ")");
}

// The evidence covers all the outcomes, on a pass too, while the failure text is cut down by
// firstProblems. A maintainer reading a failure can therefore find the problems behind "and 2
// more" in the evidence.
CheckVerdict verdictOf(const std::vector<std::string>& problems, const std::vector<CommandOutcome>& outcomes)
{
    std::vector<std::string> evidence;
    for (const CommandOutcome& outcome : outcomes) {
        // The lines belong to a temporary vector that lives until this loop ends, so they can be
        // moved out of it.
        for (std::string& line : describeOutcome(outcome)) {
            evidence.push_back(std::move(line));
        }
    }
    return problems.empty() ? CheckVerdict::pass(evidence) : CheckVerdict::fail(firstProblems(problems), evidence);
}

}  // namespace

std::string describeCommand(std::uint32_t command)
{
    const auto entry = std::ranges::find(PANEL_MENU, command, &PanelMenuEntry::command);
    const std::string number = std::to_string(command);
    // PANEL_MENU holds separators under command 0, so a search for 0 finds one of them. The extra
    // test keeps a separator's name out of the text and leaves the bare "0".
    return entry == PANEL_MENU.end() || command == 0 ? number : std::string(entry->name) + " (" + number + ")";
}

// The messages are judged before the I/O range, so a panel wrong in both is failed for its
// MessageList, with the range still visible in the evidence. Order in the list does not matter,
// and further messages are accepted.
CheckVerdict checkPanelRegistration(const std::vector<std::uint32_t>& subscriptions, std::uint32_t ioFirst,
                                    std::uint32_t ioLast)
{
    std::vector<std::string> listed;
    for (std::uint32_t message : subscriptions) {
        listed.push_back(describeMessage(message));
    }
    const std::vector<std::string> evidence = {"the MessageList: " + (listed.empty() ? "empty" : joined(listed, ", ")),
                                               "the I/O range: " + hexWord(ioFirst) + ".." + hexWord(ioLast)};
    std::vector<std::string> missing;
    // All three are looked up before the verdict, so one failure names each one that is missing.
    for (std::uint32_t message : {PLUGIN_WM_COMMAND, CPUM_STARTED, CPUM_STOPPED}) {
        if (std::ranges::find(subscriptions, message) == subscriptions.end()) {
            missing.push_back(describeMessage(message));
        }
    }
    if (!missing.empty()) {
        return CheckVerdict::fail("the MessageList lacks " + joined(missing, " and ") +
                                      ", where a panel takes WM_COMMAND for its commands and CPUM_STARTED and "
                                      "CPUM_STOPPED to follow the processor",
                                  evidence);
    }
    if (ioFirst != 0 || ioLast != 0) {
        return CheckVerdict::fail("the panel claims the I/O range " + hexWord(ioFirst) + ".." + hexWord(ioLast) +
                                      ", where it claims none (0..0)",
                                  evidence);
    }
    return CheckVerdict::pass(evidence);
}

// The one rule for both displays. Stopped, ID_CPU_RESUME and ID_ABOUT are enabled; running,
// everything but ID_CPU_RESUME is. A command without a case of its own follows `running`, so a new
// command that should be enabled while stopped needs a case here.
bool enabledWhen(std::uint32_t command, bool running)
{
    if (command == ID_ABOUT) {
        return true;
    }
    return command == ID_CPU_RESUME ? !running : running;
}

// Compares the menu bar before and after InitDll, then the popup's entries. The three tests on the
// bar form a chain, because each needs the one before it to have held.
CheckVerdict checkPanelMenu(const MenuBarReading& menu)
{
    std::vector<std::string> evidence = {"the menu bar: " + joined(menu.titlesAfter, ", ")};
    for (const MenuItemReading& item : menu.popupItems) {
        evidence.push_back("  " + describeItem(item));
    }
    std::vector<std::string> problems;
    const std::size_t before = menu.titlesBefore.size();
    // This must come first: with exactly one item more, the comparison below cannot run past the
    // end of titlesAfter, and back() has an item to return.
    if (menu.titlesAfter.size() != before + 1) {
        // The difference is taken in signed numbers so that lost items read properly: 5 titles
        // before and 4 after give "-1 more", where an unsigned subtraction would wrap to a huge
        // number.
        problems.push_back("InitDll left the menu bar with " + std::to_string(menu.titlesAfter.size()) +
                           " items, the host's " + std::to_string(before) + " and " +
                           std::to_string(static_cast<int>(menu.titlesAfter.size()) - static_cast<int>(before)) +
                           " more, where it appends one popup, \"&CPU\"");
    } else if (!std::equal(menu.titlesBefore.begin(), menu.titlesBefore.end(), menu.titlesAfter.begin())) {
        problems.push_back("the host's items are now " + joined(menu.titlesAfter, ", ") + ", where InitDll keeps " +
                           joined(menu.titlesBefore, ", ") + " and appends after them");
    } else if (menu.titlesAfter.back() != PANEL_MENU_TITLE || !menu.lastIsPopup) {
        problems.push_back("the item appended is " + std::string(menu.lastIsPopup ? "a popup" : "no popup") +
                           " titled " + quoted(menu.titlesAfter.back()) + ", where it is a popup titled \"&CPU\"");
    }
    // The entries are judged even when the title or the host's items were wrong, so one run
    // reports both kinds of problem. Without a popup in last place there are no entries to judge.
    if (menu.lastIsPopup) {
        for (std::string& problem : popupProblems(menu.popupItems)) {
            problems.push_back(std::move(problem));
        }
    }
    return problems.empty() ? CheckVerdict::pass(evidence) : CheckVerdict::fail(firstProblems(problems), evidence);
}

// Lists where the display departs from enabledWhen, with menu and toolbar judged separately for
// each command. A state that has no value is passed over, so a display with no readings gives an
// empty list, the same as a correct one. Callers for whom that matters ask showsAnything first.
std::vector<std::string> displayDifferences(const DisplayReading& display, bool running)
{
    std::vector<std::string> differences;
    for (const CommandState& state : display) {
        const bool expected = enabledWhen(state.command, running);
        for (const auto& [seen, where] : {std::pair{state.menuEnabled, "in the menu"},
                                          std::pair{state.buttonEnabled, "on the toolbar"}}) {
            // `seen` is an optional, so the first test asks whether there is a reading and the
            // second what it says. While stopped, an ID_CPU_NMI that is enabled in the menu is
            // listed as "enabled in the menu", and its grayed button is not listed.
            if (seen && *seen != expected) {
                differences.push_back(describeCommand(state.command) + (*seen ? " enabled " : " grayed ") + where);
            }
        }
    }
    return differences;
}

// States without a value are left out, so "none" means that no item or button was read, not that
// they are all grayed.
std::string describeDisplay(const DisplayReading& display)
{
    std::vector<std::string> menu;
    std::vector<std::string> buttons;
    for (const CommandState& state : display) {
        const std::string name = describeCommand(state.command);
        if (state.menuEnabled) {
            menu.push_back(name + (*state.menuEnabled ? " on" : " off"));
        }
        if (state.buttonEnabled) {
            buttons.push_back(name + (*state.buttonEnabled ? " on" : " off"));
        }
    }
    return "menu: " + (menu.empty() ? "none" : joined(menu, ", ")) +
           "; buttons: " + (buttons.empty() ? "none" : joined(buttons, ", "));
}

bool showsAnything(const DisplayReading& display)
{
    return std::ranges::any_of(display, [](const CommandState& state) {
        return state.menuEnabled.has_value() || state.buttonEnabled.has_value();
    });
}

// Judges one half of the display, the menu or the toolbar, against the stopped state, so that a
// fault in one half does not fail the check of the other.
CheckVerdict checkDisplayAtStart(const DisplayReading& display, bool menu)
{
    DisplayReading part;
    // Each state is taken by value because the half that is not judged is blanked in it; the
    // caller's reading stays whole for the check of the other half.
    for (CommandState state : display) {
        (menu ? state.buttonEnabled : state.menuEnabled) = std::nullopt;
        part.push_back(state);
    }
    // An empty half would show no differences and pass below. Skipping it leaves the missing popup
    // or buttons to the check that the text names.
    if (!showsAnything(part)) {
        return CheckVerdict::skip(menu ? "the panel has no \"&CPU\" popup with its commands (see panel-menu)"
                                       : "the panel added none of its buttons (see panel-buttons)");
    }
    const std::vector<std::string> differences = displayDifferences(part, false);
    const std::vector<std::string> evidence = {"after InitDll: " + describeDisplay(part)};
    if (differences.empty()) {
        return CheckVerdict::pass(evidence);
    }
    return CheckVerdict::fail("after InitDll " + firstProblems(differences) +
                                  ", where only ID_CPU_RESUME" + (menu ? " and ID_ABOUT are" : " is") +
                                  " enabled until the processor starts",
                              evidence);
}

// Expects the host's buttons unchanged in front and the panel's own after them. The panel's
// buttons are then judged field by field, except for the image, which checkPanelImages compares
// with what TB_ADDBITMAP returned.
CheckVerdict checkPanelButtons(const std::vector<ButtonReading>& before, const std::vector<ButtonReading>& after)
{
    std::vector<std::string> evidence;
    for (const ButtonReading& button : after) {
        evidence.push_back("button " + describeCommand(button.command) + ", image " + std::to_string(button.image) +
                           ", state " + hexByte(button.state) + ", style " + hexByte(button.style));
    }
    // The size is tested first because std::equal takes no end for the second range and would read
    // past a shorter `after`. The host's buttons are compared by command alone. Returning here
    // also guarantees that the index before.size() + i below is valid.
    if (after.size() != before.size() + PANEL_BUTTONS.size() ||
        !std::equal(before.begin(), before.end(), after.begin(),
                    [](const ButtonReading& a, const ButtonReading& b) { return a.command == b.command; })) {
        return CheckVerdict::fail("the toolbar holds " + std::to_string(after.size()) + " buttons after InitDll, "
                                  "where it holds the host's " + std::to_string(before.size()) +
                                  " and then the panel's five",
                                  evidence);
    }
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < PANEL_BUTTONS.size(); ++i) {
        const ButtonReading& button = after[before.size() + i];
        const std::string which = "button " + std::to_string(i + 1);
        if (button.command != PANEL_BUTTONS[i]) {
            problems.push_back(which + " is " + describeCommand(button.command) + ", where it is " +
                               describeCommand(PANEL_BUTTONS[i]));
        }
        if (button.style != BUTTON_STYLE_AUTOSIZE) {
            problems.push_back(which + " has style " + hexByte(button.style) + ", where it is TBSTYLE_AUTOSIZE (0x10)");
        }
        // The enabled bit may be set or clear here, since checkDisplayAtStart judges which it
        // should be. A state of 0x04 or 0x00 is accepted; 0x06 has another bit and is a problem.
        if ((button.state & ~BUTTON_STATE_ENABLED) != 0) {
            problems.push_back(which + " has state " + hexByte(button.state) +
                               ", where TBSTATE_ENABLED is its only state bit");
        }
        if (button.data != 0 || button.text != 0) {
            problems.push_back(which + " carries data or a text, where both fields are 0");
        }
    }
    return problems.empty() ? CheckVerdict::pass(evidence) : CheckVerdict::fail(firstProblems(problems), evidence);
}

// Follows the images from the TB_ADDBITMAP call through the bitmap resource to the buttons. Each
// stage returns on failure, because the image numbers at the end mean something only if the right
// strip was added once and the toolbar took it.
CheckVerdict checkPanelImages(const std::vector<BitmapAddition>& additions, const StripResource& strip,
                              const std::vector<ButtonReading>& panelButtons)
{
    std::vector<std::string> evidence;
    for (const BitmapAddition& addition : additions) {
        evidence.push_back("TB_ADDBITMAP(" + std::to_string(addition.images) + ", " +
                           (addition.fromCommonControls ? "HINST_COMMCTRL"
                            : addition.fromOwnModule    ? "its own module"
                                                        : "another module") +
                           ", resource " + std::to_string(addition.resource) + ") returned " +
                           std::to_string(addition.first));
    }
    // A Windows bitmap may store its height as a negative number to say that its rows run from the
    // top down, so the sign is dropped here and in the test below.
    evidence.push_back(strip.found ? "bitmap resource 102: " + std::to_string(strip.width) + " x " +
                                         std::to_string(std::abs(strip.height)) + ", " +
                                         std::to_string(strip.bitsPerPixel) + " bits per pixel"
                                   : "no bitmap resource 102 in the library");
    const std::string where = ", where InitDll adds the five images of its own bitmap IDB_CPU_TOOLBAR (102) once";
    // No call at all fails here as well, which is what makes front() valid afterwards.
    if (additions.size() != 1) {
        return CheckVerdict::fail("InitDll sent TB_ADDBITMAP " + std::to_string(additions.size()) + " times" + where,
                                  evidence);
    }
    const BitmapAddition& addition = additions.front();
    if (addition.fromCommonControls || !addition.fromOwnModule || addition.resource != IDB_CPU_TOOLBAR ||
        addition.images != PANEL_IMAGE_COUNT) {
        return CheckVerdict::fail("InitDll added " + std::to_string(addition.images) + " images of " +
                                      (addition.fromCommonControls ? "the common controls' own bitmaps"
                                       : addition.fromOwnModule    ? "its bitmap " + std::to_string(addition.resource)
                                                                   : "another module's bitmap") +
                                      where,
                                  evidence);
    }
    if (!strip.found || strip.width != static_cast<std::int32_t>(PANEL_STRIP_WIDTH) ||
        std::abs(strip.height) != static_cast<std::int32_t>(PANEL_STRIP_HEIGHT) ||
        strip.bitsPerPixel != PANEL_STRIP_BITS_PER_PIXEL) {
        return CheckVerdict::fail(std::string(strip.found ? "its bitmap IDB_CPU_TOOLBAR is not" : "the library holds no "
                                                                                                  "bitmap resource 102,") +
                                      " a strip of 80 x 15 pixels at 4 bits per pixel (five images of 16 x 15)",
                                  evidence);
    }
    // TB_ADDBITMAP answers -1 when it fails. Going on would number the expected images from -1 and
    // blame the buttons for it.
    if (addition.first < 0) {
        return CheckVerdict::fail("TB_ADDBITMAP returned -1: the toolbar did not take the strip", evidence);
    }
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < panelButtons.size(); ++i) {
        // The toolbar numbers a new strip's images after those it already has, so the expected
        // numbers start at the returned index and not at 0: if it returned 15, the first button
        // shows 15 and the fifth 19.
        const std::int32_t expected = addition.first + static_cast<std::int32_t>(i);
        if (panelButtons[i].image != expected) {
            problems.push_back("button " + std::to_string(i + 1) + " shows image " +
                               std::to_string(panelButtons[i].image) + ", where it shows image " +
                               std::to_string(expected) + " (the first TB_ADDBITMAP returned, " +
                               std::to_string(addition.first) + ", plus " + std::to_string(i) + ")");
        }
    }
    return problems.empty() ? CheckVerdict::pass(evidence) : CheckVerdict::fail(firstProblems(problems), evidence);
}

// Gives a line for the display before, one for each message with the source bytes and the display
// at its arrival, and one for the writes and the display afterwards. Two messages sent therefore
// make four lines.
std::vector<std::string> describeOutcome(const CommandOutcome& outcome)
{
    std::vector<std::string> lines = {outcome.what + ": " + describeDisplay(outcome.before)};
    for (const SentToHost& sent : outcome.sent) {
        lines.push_back("  sent " + describeMessageSent(sent) + " with NMI_SOURCE " + hexByte(sent.sourcesThen[0]) +
                        ", IRQ_SOURCE " + hexByte(sent.sourcesThen[1]) + ", RESET_SOURCE " +
                        hexByte(sent.sourcesThen[2]) + "; the display then: " + describeDisplay(sent.displayThen));
    }
    lines.push_back("  " + wroteText(outcome) + "; afterwards " + describeDisplay(outcome.after));
    return lines;
}

// `running` is the display the commands must lead to, and `expected` the one message they must
// send, with 0 meaning that they send nothing. The display is judged twice, at the message's
// arrival and at the end.
CheckVerdict checkDisplaySwitch(const std::vector<CommandOutcome>& outcomes, bool running, std::uint32_t expected)
{
    const std::string display = "the " + displayName(running) + " display";
    std::vector<std::string> problems;
    for (const CommandOutcome& outcome : outcomes) {
        if (expected == 0 && !outcome.sent.empty()) {
            problems.push_back(outcome.what + " sent " + describeSent(outcome.sent) + ", where it sends nothing");
        }
        if (expected != 0 && !sentExactly(outcome.sent, expected)) {
            problems.push_back(outcome.what + " sent " + describeSent(outcome.sent) + ", where it sends " +
                               describeMessage(expected) + " (0, 0) once");
        }
        // The order of the steps shows in the display recorded when the message arrived: a panel
        // that sends first and switches afterwards is right at the end but wrong here. The first
        // message is used even if it is not the expected one, so the display is still judged then.
        if (expected != 0 && !outcome.sent.empty()) {
            const std::vector<std::string> then = displayDifferences(outcome.sent.front().displayThen, running);
            if (!then.empty()) {
                problems.push_back("when " + describeMessage(outcome.sent.front().message) +
                                   " reached hostWindow the panel showed " + firstProblems(then) + ", where " +
                                   display + " is shown before it is sent");
            }
        }
        const std::vector<std::string> after = displayDifferences(outcome.after, running);
        if (!after.empty()) {
            problems.push_back("after " + outcome.what + ": " + firstProblems(after) + ", where " + display +
                               " shows " + (running ? "all but ID_CPU_RESUME" : "only ID_CPU_RESUME and ID_ABOUT"));
        }
        if (outcome.writeCount != 0) {
            problems.push_back(outcome.what + " made " + wroteText(outcome) + ", where it writes no memory");
        }
    }
    return verdictOf(problems, outcomes);
}

// Checks that each interrupt command sets its source byte before it sends its request, writes
// nothing else and leaves the display alone. The order is proved by the byte's value when the
// message reached hostWindow.
CheckVerdict checkInterruptCommands(const std::vector<CommandOutcome>& outcomes)
{
    std::vector<std::string> problems;
    for (const CommandOutcome& outcome : outcomes) {
        const auto rule = std::ranges::find(INTERRUPT_RULES, outcome.command, &InterruptRule::command);
        // A command that has no rule is not judged, though verdictOf still puts its outcome in the
        // evidence.
        if (rule == INTERRUPT_RULES.end()) {
            continue;
        }
        const std::string source = std::string(rule->sourceName) + " (" + hexWord(rule->address) + ")";
        const std::string where = ", where it writes 0xFF to " + source + " through writeMemory and then sends " +
                                  describeMessage(rule->request) + " (0, 0)";
        // The byte is looked at only when the one right message was sent: front() needs a message,
        // and the byte recorded with a different one would say nothing about this request.
        if (!sentExactly(outcome.sent, rule->request)) {
            problems.push_back(outcome.what + " sent " + describeSent(outcome.sent) + where);
        } else if (outcome.sent.front().sourcesThen[rule->source] != SOURCE_USER) {
            problems.push_back("when " + describeMessage(rule->request) + " reached hostWindow " + source + " held " +
                               hexByte(outcome.sent.front().sourcesThen[rule->source]) + " (" + outcome.what + ")" +
                               where);
        }
        // The byte recorded at arrival does not tell how many writes there were, so the count is
        // judged on its own. It catches a second write, even one made after the message.
        if (outcome.writeCount != 1) {
            problems.push_back(outcome.what + " made " + wroteText(outcome) + where);
        }
        if (!sameDisplay(outcome.before, outcome.after)) {
            problems.push_back(outcome.what + " changed the display to " + describeDisplay(outcome.after) +
                               ", where an interrupt command leaves it as it was");
        }
    }
    return verdictOf(problems, outcomes);
}

// Compares two outcomes with each other instead of with a fixed rule, so a command that is wrong
// in the same way both times passes here and is left to the checks of the command itself.
CheckVerdict checkSameOutcome(const CommandOutcome& plain, const CommandOutcome& coded)
{
    // Keeps the message numbers in the order sent, so the same messages in another order count as
    // different. The wParam and lParam are not part of the comparison.
    const auto messages = [](const CommandOutcome& outcome) {
        std::vector<std::uint32_t> numbers;
        for (const SentToHost& sent : outcome.sent) {
            numbers.push_back(sent.message);
        }
        return numbers;
    };
    std::vector<std::string> problems;
    // The displays afterwards are compared by how they depart from the running display: the same
    // departures in both, or none in either, count as equal.
    if (messages(plain) != messages(coded) || plain.writeCount != coded.writeCount ||
        displayDifferences(plain.after, true) != displayDifferences(coded.after, true)) {
        problems.push_back(coded.what + " sent " + describeSent(coded.sent) + " and made " + wroteText(coded) +
                           ", where it does what " + plain.what + " did: sent " + describeSent(plain.sent) +
                           " and made " + wroteText(plain));
    }
    return verdictOf(problems, {plain, coded});
}

// An ignored command must leave no trace in any of the three places looked at: messages to the
// host, memory writes, and the display, which is compared with its own state before the command.
// The display may therefore be the running or the stopped one.
CheckVerdict checkIgnoredCommands(const std::vector<CommandOutcome>& outcomes)
{
    std::vector<std::string> problems;
    for (const CommandOutcome& outcome : outcomes) {
        if (!outcome.sent.empty() || outcome.writeCount != 0 || !sameDisplay(outcome.before, outcome.after)) {
            problems.push_back(outcome.what + " sent " + describeSent(outcome.sent) + ", made " +
                               wroteText(outcome) + (sameDisplay(outcome.before, outcome.after) ? "" : " and changed the display") +
                               ", where it does nothing");
        }
    }
    return verdictOf(problems, outcomes);
}

// Judges the message boxes that were closed while the command ran, and then the command's other
// effects, which should be none. Both parts are judged each time, so a missing box does not hide a
// stray message or write.
CheckVerdict checkAboutBox(const std::vector<AboutBox>& boxes, const CommandOutcome& outcome)
{
    std::vector<std::string> problems;
    std::vector<std::string> evidence = describeOutcome(outcome);
    for (const AboutBox& box : boxes) {
        std::vector<std::string> buttons;
        for (std::uint32_t button : box.buttons) {
            buttons.push_back(std::to_string(button));
        }
        evidence.push_back(std::string("closed a message box ") + (box.ownedByHost ? "owned by hostWindow" : "not owned by hostWindow") +
                           ", caption " + quoted(box.caption) + ", buttons " + joined(buttons, ", ") +
                           (box.icon ? ", an icon" : ", no icon") + ", text " + quoted(box.text));
    }
    // The details are judged only when there is exactly one box; with several there is no telling
    // which was meant as the About box, and with none front() would have nothing to return.
    if (boxes.size() != 1) {
        problems.push_back(outcome.what + " showed " + std::to_string(boxes.size()) +
                           " message boxes, where it shows one, the About box");
    } else {
        const AboutBox& box = boxes.front();
        if (!box.ownedByHost) {
            problems.push_back("the About box is not owned by hostWindow, where hostWindow owns it");
        }
        if (box.caption != "About") {
            problems.push_back("the About box is captioned " + quoted(box.caption) + ", where it is \"About\"");
        }
        // The whole list is compared, so a lone button with another number fails just as an
        // additional button does.
        if (box.buttons != std::vector<std::uint32_t>{OK_BUTTON} || box.icon) {
            problems.push_back(std::string("the About box has ") + std::to_string(box.buttons.size()) + " button(s)" +
                               (box.icon ? " and an icon" : "") + ", where MB_OK gives it one OK button and no icon");
        }
        // Both lines must have text, and the line feed must be the only break. "Name\nWhat it
        // does" is accepted. "Name\n" is not: the break is at 4, and 4 + 1 reaches the size of 5.
        // "Name\r\nWhat it does" fails on its carriage return.
        const std::size_t lineBreak = box.text.find('\n');
        if (lineBreak == std::string::npos || lineBreak == 0 || lineBreak + 1 >= box.text.size() ||
            box.text.find_first_of("\r\n", lineBreak + 1) != std::string::npos ||
            box.text.find('\r') != std::string::npos) {
            problems.push_back("the About box's text is " + quoted(box.text) +
                               ", where it is two lines split by one line feed: the plug-in's name and what it does");
        }
    }
    if (!outcome.sent.empty() || outcome.writeCount != 0 || !sameDisplay(outcome.before, outcome.after)) {
        problems.push_back(outcome.what + " sent " + describeSent(outcome.sent) + " and made " + wroteText(outcome) +
                           ", where the About box is all it does");
    }
    return problems.empty() ? CheckVerdict::pass(evidence) : CheckVerdict::fail(firstProblems(problems), evidence);
}

// Judges the order of the calls that toolbarWindow got. The two unwanted calls are looked for
// first, so they fail the check even when no buttons were added and it would otherwise be skipped.
CheckVerdict checkToolbarSetup(const std::vector<ToolbarCall>& calls)
{
    std::vector<std::string> names;
    for (ToolbarCall call : calls) {
        names.push_back(std::string(toolbarCallName(call)));
    }
    const std::vector<std::string> evidence = {"toolbarWindow got " + (names.empty() ? "nothing" : joined(names, ", "))};
    for (ToolbarCall forbidden : {ToolbarCall::ButtonStructSize, ToolbarCall::SetBitmapSize}) {
        if (std::ranges::find(calls, forbidden) != calls.end()) {
            return CheckVerdict::fail("InitDll sent " + std::string(toolbarCallName(forbidden)) +
                                          " to toolbarWindow, where the host's toolbar knows the size of a TBBUTTON "
                                          "and draws 16 x 15 images already",
                                      evidence);
        }
    }
    // Searching from the back finds the last TB_ADDBUTTONS, since the toolbar has to be sized
    // after all the buttons are in.
    const auto lastAdd = std::ranges::find(calls.rbegin(), calls.rend(), ToolbarCall::AddButtons);
    if (lastAdd == calls.rend()) {
        return CheckVerdict::skip("InitDll added no buttons (see panel-buttons)", evidence);
    }
    // The range from the back up to lastAdd holds just the calls made after that last addition,
    // and getting lastAdd back means TB_AUTOSIZE is not among them. The calls AddButtons,
    // AutoSize, AddButtons thus fail, because the sizing came before the second addition.
    if (std::find(calls.rbegin(), lastAdd, ToolbarCall::AutoSize) == lastAdd) {
        return CheckVerdict::fail("InitDll sent no TB_AUTOSIZE after TB_ADDBUTTONS, where it sizes the toolbar "
                                  "once its buttons are in",
                                  evidence);
    }
    return CheckVerdict::pass(evidence);
}
