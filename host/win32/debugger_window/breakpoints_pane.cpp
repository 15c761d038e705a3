/*
 * Shows the model's stop points in a list with a row of controls to add, change, switch and delete
 * them. The model owns the entries; the pane keeps just the id of the chosen one and looks it up
 * anew for each command. Clicks and keys arrive through command(), enterPressed() and listKey(),
 * the edits go to the model, and show() then fills the list again. The text returned tells the
 * user what happened or what went wrong.
 */
#include "win32/debugger_window/breakpoints_pane.h"

#include <algorithm>
#include <array>

#include "win32/windows_text.h"

namespace {

struct KindChoice {
    StopPointKind kind;
    const wchar_t* text;
};

// The kind box's entries, in its order.
constexpr std::array<KindChoice, 4> KIND_CHOICES = {{
    {StopPointKind::Execute, L"Break at"},
    {StopPointKind::Read, L"Watch reads"},
    {StopPointKind::Write, L"Watch writes"},
    {StopPointKind::Access, L"Watch both"},
}};

// "on   watch write  0200:2 if VALUE==$2A    met 3"
std::wstring entryText(const StopPointEntry& entry)
{
    std::string state = entry.enabled ? "on" : "off";
    // Pads to fixed columns: "on" becomes five characters wide. The kind and the text below have a
    // least width, but keep two spaces after them when they are longer: "watch write" has 11
    // characters and fills 13, while a text of 30 takes 32.
    state.resize(5, ' ');
    std::string kind(stopPointKindName(entry.kind));
    kind.resize(std::max<std::size_t>(kind.size() + 2, 13), ' ');
    std::string text = entry.text;
    text.resize(std::max<std::size_t>(text.size() + 2, 24), ' ');
    return toWide(state + kind + text + "met " + std::to_string(entry.timesMet));
}

std::string described(const StopPointEntry& entry)
{
    return std::string(stopPointKindName(entry.kind)) + " " + entry.text;
}

std::vector<StopPointEntry>::const_iterator entryWith(const std::vector<StopPointEntry>& entries,
                                                      std::optional<std::uint32_t> id)
{
    // An empty `id` equals no entry's id, so with nothing chosen the result is the end of the
    // list.
    return std::ranges::find_if(entries, [id](const StopPointEntry& entry) { return id == entry.id; });
}

}  // namespace

// Creates the controls from top to bottom and returns the frame around them. The height of the
// frame is worked out beforehand from the same metrics, so a further row needs its share added
// there too.
RECT BreakpointsPane::layout(HWND window, const PaneBuilder& builder, int left, int top, int width)
{
    window_ = window;
    const WindowFonts& fonts = builder.fonts();
    const PaneMetrics& metrics = builder.metrics();
    const int captionHeight = fonts.textHeight() + 4;
    const RECT frame{left, top, left + width,
                     top + captionHeight + builder.textListHeight(ROWS) + 2 * (metrics.gap + metrics.editHeight) + 8};
    builder.addGroup(L"Breakpoints and watchpoints", frame);
    const int inner = left + 8;
    const int right = left + width - 8;
    const int listBottom = builder.addTextList(IDC_DEBUGGER_STOP_POINTS, inner, builder.groupTop(frame),
                                               right - inner, ROWS);

    int rowTop = listBottom + metrics.gap;
    int kindWidth = 0;
    for (const KindChoice& choice : KIND_CHOICES) {
        // Wide enough for the longest entry, with a scroll bar's width added for the arrow of the
        // box.
        kindWidth = std::max(kindWidth, builder.buttonWidth(choice.text) + metrics.scrollWidth);
    }
    // The height of 120 includes the list that drops down, not just the closed box.
    HWND kind = builder.addControl(L"COMBOBOX", nullptr, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP,
                                   IDC_DEBUGGER_STOP_KIND, {inner, rowTop, inner + kindWidth, rowTop + 120},
                                   fonts.text());
    for (const KindChoice& choice : KIND_CHOICES) {
        SendMessageW(kind, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.text));
    }
    SendMessageW(kind, CB_SETCURSEL, 0, 0);
    const int textLeft = inner + kindWidth + metrics.gap;
    HWND text = builder.addField(IDC_DEBUGGER_STOP_TEXT, textLeft, rowTop, right - textLeft, WS_GROUP);
    // Zero does not forbid typing: it raises the limit to the most an edit control can hold.
    SendMessageW(text, EM_LIMITTEXT, 0, 0);

    rowTop += metrics.editHeight + metrics.gap;
    int x = inner;
    for (const auto& [label, id] : {std::pair{L"A&dd", IDC_DEBUGGER_STOP_ADD}, {L"C&hange", IDC_DEBUGGER_STOP_CHANGE},
                                    {L"On/o&ff", IDC_DEBUGGER_STOP_ENABLE}, {L"D&elete", IDC_DEBUGGER_STOP_DELETE}}) {
        x = builder.addRowButton(label, id, x, rowTop) + metrics.gap / 2;
    }
    x += metrics.gap;
    builder.addLabel(L"F006 if A==$F0 after 3   0200:2 if VALUE!=0", x, rowTop, right - x);
    return frame;
}

// Fills the list from the model and restores the selection by id, as positions shift when entries
// come and go. A chosen entry that no longer exists is forgotten first.
void BreakpointsPane::show()
{
    const std::vector<StopPointEntry>& entries = model_.stopPoints();
    if (entryWith(entries, chosenId_) == entries.end()) {
        chosenId_.reset();
    }
    std::vector<ListItem> items;
    items.reserve(entries.size());
    for (const StopPointEntry& entry : entries) {
        items.push_back({entryText(entry), entry.id});
    }
    HWND list = control(IDC_DEBUGGER_STOP_POINTS);
    fillTextList(list, items);
    const auto chosen = entryWith(entries, chosenId_);
    // An index of -1 clears the selection. Setting it from here sends no LBN_SELCHANGE, so a text
    // being typed in the field is not overwritten.
    SendMessageW(list, LB_SETCURSEL, chosen == entries.end() ? -1 : chosen - entries.begin(), 0);
}

// No value means that the control is not one of this pane's; an empty text means that it is, with
// nothing to report.
std::optional<std::string> BreakpointsPane::command(int id, int notification)
{
    switch (id) {
    case IDC_DEBUGGER_STOP_POINTS:
        if (notification == LBN_SELCHANGE) {
            takeChosenEntry();
        } else if (notification == LBN_DBLCLK) {
            return turnOnOrOff();
        }
        return std::string();
    case IDC_DEBUGGER_STOP_ADD:
        return add();
    case IDC_DEBUGGER_STOP_CHANGE:
        return change();
    case IDC_DEBUGGER_STOP_ENABLE:
        return turnOnOrOff();
    case IDC_DEBUGGER_STOP_DELETE:
        return remove();
    case IDC_DEBUGGER_STOP_KIND:
    case IDC_DEBUGGER_STOP_TEXT:
        return std::string();
    default:
        return std::nullopt;
    }
}

std::optional<std::string> BreakpointsPane::enterPressed(int focusedId)
{
    return focusedId == IDC_DEBUGGER_STOP_TEXT ? std::optional<std::string>(add()) : std::nullopt;
}

std::optional<std::string> BreakpointsPane::listKey(HWND list, UINT key)
{
    if (list != control(IDC_DEBUGGER_STOP_POINTS) || key != VK_DELETE) {
        return std::nullopt;
    }
    return remove();
}

// The pointer leads into the model's own list, so it must not be used after a call that changes
// that list; callers copy what they need first.
const StopPointEntry* BreakpointsPane::chosenEntry() const
{
    const std::vector<StopPointEntry>& entries = model_.stopPoints();
    const auto found = entryWith(entries, chosenId_);
    return found == entries.end() ? nullptr : &*found;
}

// Copies the chosen entry into the kind box and the text field, so that it can be edited and sent
// back with Change or added as a new one.
void BreakpointsPane::takeChosenEntry()
{
    chosenId_ = selectedItemData(control(IDC_DEBUGGER_STOP_POINTS));
    const StopPointEntry* entry = chosenEntry();
    if (entry == nullptr) {
        return;
    }
    const auto kind = std::ranges::find(KIND_CHOICES, entry->kind, &KindChoice::kind);
    SendMessageW(control(IDC_DEBUGGER_STOP_KIND), CB_SETCURSEL, kind - KIND_CHOICES.begin(), 0);
    setWindowText(control(IDC_DEBUGGER_STOP_TEXT), entry->text);
}

StopPointKind BreakpointsPane::chosenKind() const
{
    const auto index = SendMessageW(control(IDC_DEBUGGER_STOP_KIND), CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 when nothing is selected; that, like any index outside the table,
    // counts as Execute.
    return index >= 0 && static_cast<std::size_t>(index) < KIND_CHOICES.size()
               ? KIND_CHOICES[static_cast<std::size_t>(index)].kind
               : StopPointKind::Execute;
}

std::string BreakpointsPane::add()
{
    const StopPointKind kind = chosenKind();
    const std::string text = windowText(control(IDC_DEBUGGER_STOP_TEXT));
    std::string error;
    const std::optional<std::uint32_t> id = model_.addStopPoint(kind, text, NumberStyle::BareHex, error);
    // On failure the choice and the typed text stay as they are, so the user can correct the text
    // and try again.
    if (!id) {
        return error;
    }
    chosenId_ = id;
    show();
    return "Added " + std::string(stopPointKindName(kind)) + " " + text;
}

std::string BreakpointsPane::change()
{
    const StopPointEntry* entry = chosenEntry();
    if (entry == nullptr) {
        return "Choose a breakpoint or watchpoint in the list to change";
    }
    if (chosenKind() != entry->kind) {
        return "A changed entry keeps its kind: add a new one for a " +
               std::string(stopPointKindName(chosenKind()));
    }
    // Copied before the edit, after which `entry` may no longer be valid; the entry is looked up
    // again below to report the text as the model now holds it.
    const std::uint32_t id = entry->id;
    const std::string text = windowText(control(IDC_DEBUGGER_STOP_TEXT));
    std::string error;
    if (!model_.editStopPoint(id, text, NumberStyle::BareHex, error)) {
        return error;
    }
    show();
    const StopPointEntry* changed = chosenEntry();
    return changed != nullptr ? "Changed to " + described(*changed) : "";
}

std::string BreakpointsPane::turnOnOrOff()
{
    const StopPointEntry* entry = chosenEntry();
    if (entry == nullptr) {
        return "Choose a breakpoint or watchpoint in the list to turn on or off";
    }
    const bool enable = !entry->enabled;
    // Described before the model is called, as the entry may not be where it was afterwards.
    const std::string what = described(*entry);
    model_.enableStopPoint(entry->id, enable);
    show();
    return (enable ? "On: " : "Off: ") + what;
}

std::string BreakpointsPane::remove()
{
    const StopPointEntry* entry = chosenEntry();
    if (entry == nullptr) {
        return "Choose a breakpoint or watchpoint in the list to delete";
    }
    // The text has to be taken while the entry still exists; after removeStopPoint() the pointer
    // must not be followed.
    const std::string what = described(*entry);
    model_.removeStopPoint(entry->id);
    chosenId_.reset();
    show();
    return "Deleted " + what;
}
