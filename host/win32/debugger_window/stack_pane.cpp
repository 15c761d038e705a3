/*
 * Lists the model's stack rows and tells which return address the selected row stands for. show
 * packs each address into its row's item data and chosenReturnAddress unpacks it, so the two must
 * agree on the encoding; layout has to run before either.
 */
#include "win32/debugger_window/stack_pane.h"

#include "win32/windows_text.h"

namespace {

// A row's item data: its return address with this bit, or nothing for a
// byte that no frame holds.
constexpr std::uint32_t RETURNS = 0x10000;

}  // namespace

RECT StackPane::layout(HWND window, const PaneBuilder& builder, int left, int top, int width)
{
    window_ = window;
    const RECT frame{left, top, left + width,
                     top + builder.fonts().textHeight() + 4 + builder.textListHeight(ROWS) + 8};
    builder.addGroup(L"Stack", frame);
    builder.addTextList(IDC_DEBUGGER_STACK, left + 8, builder.groupTop(frame), width - 16, ROWS);
    return frame;
}

void StackPane::show()
{
    std::vector<ListItem> items;
    for (const StackRow& row : model_.stack()) {
        // The extra bit keeps a return to $0000 (0x10000) apart from a row without one (0).
        items.push_back({toWide(formatStackRow(row, &model_.symbols())),
                         row.returnAddress ? *row.returnAddress | RETURNS : 0});
    }
    fillTextList(control(IDC_DEBUGGER_STACK), items);
}

std::optional<std::uint16_t> StackPane::chosenReturnAddress() const
{
    const std::optional<std::uint32_t> data = selectedItemData(control(IDC_DEBUGGER_STACK));
    if (!data || (*data & RETURNS) == 0) {
        return std::nullopt;
    }
    // The cast drops the marker bit: 0x1C003 becomes 0xC003.
    return static_cast<std::uint16_t>(*data);
}
