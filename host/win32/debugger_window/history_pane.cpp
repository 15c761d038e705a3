/*
 * Lists the latest entries of the model's history and turns the chosen line into a number of steps
 * to undo. show numbers the lines from 0 and keeps their count in shown_; stepsBackToChosen
 * subtracts the chosen number from that count, so its answer holds only while the list matches the
 * model's history.
 */
#include "win32/debugger_window/history_pane.h"

#include "win32/windows_text.h"

RECT HistoryPane::layout(HWND window, const PaneBuilder& builder, int left, int top, int width)
{
    window_ = window;
    const PaneMetrics& metrics = builder.metrics();
    const RECT frame{left, top, left + width,
                     top + builder.fonts().textHeight() + 4 + builder.textListHeight(ROWS) + metrics.gap +
                         metrics.editHeight + 8};
    builder.addGroup(L"History", frame);
    const int bottom = builder.addTextList(IDC_DEBUGGER_HISTORY, left + 8, builder.groupTop(frame), width - 16, ROWS);
    const int x = builder.addRowButton(L"Back to &here", IDC_DEBUGGER_HISTORY_BACK, left + 8, bottom + metrics.gap);
    builder.addLabel(L"steps back to before the chosen instruction", x + metrics.gap, bottom + metrics.gap,
                     left + width - 8 - x - metrics.gap);
    return frame;
}

void HistoryPane::show()
{
    const std::vector<HistoryEntry> entries = model_.history(SHOWN);
    std::vector<ListItem> items;
    items.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        items.push_back({toWide(formatHistoryLine(entries[index])), static_cast<std::uint32_t>(index)});
    }
    // The real count and not SHOWN, since the history may be shorter.
    shown_ = entries.size();
    fillTextList(control(IDC_DEBUGGER_HISTORY), items, true);
}

std::optional<std::uint32_t> HistoryPane::stepsBackToChosen(std::string& error) const
{
    const std::optional<std::uint32_t> index = selectedItemData(control(IDC_DEBUGGER_HISTORY));
    // Checked before the subtraction below, which would wrap round for an index above shown_.
    if (!index || *index >= shown_) {
        error = "Choose an instruction of the history to step back to";
        return std::nullopt;
    }
    // The newest line is one step back: of 200 lines, index 199 gives 1 and index 0 gives 200.
    return static_cast<std::uint32_t>(shown_ - *index);
}
