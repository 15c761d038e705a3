/*
 * Shows a window of memory as rows of bytes and characters, and writes typed bytes back through
 * the model. topRow_ decides what is listed: scrollTo and showRowOf set it within range and then
 * call show, which fills the list with each row's address as its item data. draw reads that
 * address back to find which bytes changed. The address field serves both viewing and writing, so
 * choosing a row also sets where the next write goes.
 */
#include "win32/debugger_window/memory_pane.h"

#include <algorithm>

#include "machine/hex_text.h"
#include "win32/windows_text.h"

namespace {

// With this row on top, the last row of memory is at the bottom, so the addresses show computes do
// not pass $FFFF.
constexpr std::uint32_t LAST_TOP_ROW = 0x10000 / MEMORY_ROW_BYTES - MemoryPane::ROWS;

// Where formatMemoryRow puts a row's bytes: each in hexadecimal after the
// address and a blank, then each as a character after two blanks.
constexpr std::size_t HEX_COLUMN = 6;
// The last byte's two digits are followed by two blanks, one of them already in its three columns;
// hence the single 1 added here.
constexpr std::size_t CHARACTER_COLUMN = HEX_COLUMN + 3 * MEMORY_ROW_BYTES + 1;

}  // namespace

RECT MemoryPane::layout(HWND window, const PaneBuilder& builder, int left, int top)
{
    window_ = window;
    font_ = builder.fonts().fixed();
    cellWidth_ = builder.fonts().cell().cx;
    const PaneMetrics& metrics = builder.metrics();
    // Must agree with formatMemoryRow and the columns above: it equals CHARACTER_COLUMN +
    // MEMORY_ROW_BYTES, the end of the last character.
    const int rowChars = 4 + 1 + 3 * static_cast<int>(MEMORY_ROW_BYTES) + 2 + static_cast<int>(MEMORY_ROW_BYTES);
    const PaneBuilder::ListFrame list = builder.addListFrame(L"Memory", IDC_DEBUGGER_MEMORY, IDC_DEBUGGER_MEMORY_SCROLL,
                                                             left, top, rowChars + 2, ROWS);
    // A Windows scroll bar stops at its maximum less the page plus one, so this maximum lets the
    // thumb reach exactly LAST_TOP_ROW.
    setScrollRange(control(IDC_DEBUGGER_MEMORY_SCROLL), static_cast<int>(LAST_TOP_ROW + ROWS - 1), ROWS);
    int x = builder.addLabel(L"&Address", list.rowLeft, list.rowTop);
    builder.addField(IDC_DEBUGGER_MEMORY_ADDRESS, x, list.rowTop, builder.fieldWidth(), WS_GROUP);
    x = builder.addRowButton(L"View", IDC_DEBUGGER_MEMORY_GO, x + builder.fieldWidth() + metrics.gap, list.rowTop);
    x = builder.addLabel(L"B&ytes", x + 3 * metrics.gap, list.rowTop);
    // The button is placed from the right edge, and the bytes field takes what is left between its
    // label and the button.
    const int writeLeft = list.rowRight - builder.buttonWidth(L"&Write") - 8;
    builder.addField(IDC_DEBUGGER_MEMORY_BYTES, x, list.rowTop, writeLeft - metrics.gap - x, WS_GROUP);
    // A limit of 0 lifts the edit control's default length limit, so that a long list of bytes can
    // be pasted.
    SendMessageW(control(IDC_DEBUGGER_MEMORY_BYTES), EM_LIMITTEXT, 0, 0);
    builder.addRowButton(L"&Write", IDC_DEBUGGER_MEMORY_WRITE, writeLeft, list.rowTop);
    return list.frame;
}

int MemoryPane::lastScrollPosition() const
{
    return static_cast<int>(LAST_TOP_ROW);
}

void MemoryPane::show()
{
    std::vector<ListItem> items;
    items.reserve(ROWS);
    for (std::uint32_t row = topRow_; row < topRow_ + ROWS; ++row) {
        const auto address = static_cast<std::uint16_t>(row * MEMORY_ROW_BYTES);
        items.push_back({toWide(formatMemoryRow(memory_, address)), address});
    }
    fillList(control(IDC_DEBUGGER_MEMORY), items, selectedRow_);
    setScrollPosition(control(IDC_DEBUGGER_MEMORY_SCROLL), static_cast<int>(topRow_));
}

// The address field and View are left alone, so memory can still be looked at while the processor
// runs.
void MemoryPane::allowEdits(bool paused)
{
    EnableWindow(control(IDC_DEBUGGER_MEMORY_BYTES), paused);
    EnableWindow(control(IDC_DEBUGGER_MEMORY_WRITE), paused);
}

// The address goes into the field that writeTyped reads, so a Write after choosing a row starts at
// that row. With nothing selected, the field and the earlier choice stay.
void MemoryPane::takeSelectedRow()
{
    if (const std::optional<std::uint16_t> row = selectedAddress(control(IDC_DEBUGGER_MEMORY))) {
        selectedRow_ = row;
        setWindowText(control(IDC_DEBUGGER_MEMORY_ADDRESS), hexText(*row, 4));
    }
}

void MemoryPane::scroll(int rows)
{
    scrollTo(static_cast<int>(topRow_) + rows);
}

void MemoryPane::scrollTo(int row)
{
    // Clamped as a signed number before the cast: from row 2, scroll(-5) asks for -3 and gets 0,
    // where an unsigned value would become huge.
    topRow_ = static_cast<std::uint32_t>(std::clamp(row, 0, lastScrollPosition()));
    show();
}

// Replaces what the address field holds, while viewTyped goes straight to showRowOf and leaves the
// typed text as it is.
void MemoryPane::showAddress(std::uint16_t address)
{
    setWindowText(control(IDC_DEBUGGER_MEMORY_ADDRESS), hexText(address, 4));
    showRowOf(address);
}

void MemoryPane::showRowOf(std::uint16_t address)
{
    const std::uint32_t row = address / MEMORY_ROW_BYTES;
    // Only the top row is capped, not the selected one: for $FFFF the listing stops at
    // LAST_TOP_ROW and the selection falls on the bottom row.
    topRow_ = std::min(row, LAST_TOP_ROW);
    selectedRow_ = static_cast<std::uint16_t>(row * MEMORY_ROW_BYTES);
    show();
}

std::string MemoryPane::viewTyped()
{
    std::string error;
    if (const std::optional<std::uint16_t> address =
            typedAddress(control(IDC_DEBUGGER_MEMORY_ADDRESS), model_.symbols(), error)) {
        showRowOf(*address);
    }
    return error;
}

// All or nothing: a list that reaches a device, or past the end of memory,
// writes no byte at all.
std::string MemoryPane::writeTyped()
{
    std::string error;
    const std::optional<std::uint16_t> address =
        typedAddress(control(IDC_DEBUGGER_MEMORY_ADDRESS), model_.symbols(), error);
    if (!address) {
        return error;
    }
    const ParsedBytes parsed = parseByteList(windowText(control(IDC_DEBUGGER_MEMORY_BYTES)));
    if (!parsed.ok()) {
        return parsed.error;
    }
    // Two bytes at $FFFE add up to $10000 and still fit; three do not. Past this test, the 16-bit
    // targets below cannot wrap to the start of memory.
    if (*address + parsed.bytes.size() > 0x10000) {
        return byteCountText(parsed.bytes.size()) + " at " + dollarHex(*address, 4) + " run past $FFFF: nothing written";
    }
    // A pass of its own before the first poke, so that a device address late in the list is found
    // while memory is still untouched.
    for (std::size_t offset = 0; offset < parsed.bytes.size(); ++offset) {
        const auto target = static_cast<std::uint16_t>(*address + offset);
        if (!model_.peek(target)) {
            return dollarHex(target, 4) + " belongs to a device: nothing written";
        }
    }
    std::size_t written = 0;
    for (; written < parsed.bytes.size(); ++written) {
        if (!model_.poke(static_cast<std::uint16_t>(*address + written), parsed.bytes[written], error)) {
            break;
        }
    }
    // Selects the whole field, so that the next bytes typed replace these.
    SendMessageW(control(IDC_DEBUGGER_MEMORY_BYTES), EM_SETSEL, 0, -1);
    show();
    return written == parsed.bytes.size() ? "Wrote " + byteCountText(written) + " at " + dollarHex(*address, 4)
                                          : error;
}

void MemoryPane::draw(const DRAWITEMSTRUCT& item) const
{
    const std::wstring text = listLineText(item);
    drawListLine(item, text, font_, {GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT)});
    const AddressSet& changed = model_.changes().memory;
    if (changed.empty()) {
        return;
    }
    // The bytes the last step or run changed, in both of their columns.
    const auto rowAddress = static_cast<std::uint16_t>(SendMessageW(item.hwndItem, LB_GETITEMDATA, item.itemID, 0));
    HGDIOBJ previous = SelectObject(item.hDC, font_);
    SetTextColor(item.hDC, CHANGED_TEXT);
    SetBkColor(item.hDC, CHANGED_BACKGROUND);
    // Repaints part of the line over itself: ETO_OPAQUE fills the cell with the changed
    // background, and the 2 pixels and cell width put it on the characters beneath. A cell beyond
    // the text is skipped, as reading it would run past the string.
    const auto drawCell = [&](std::size_t column, std::size_t length) {
        if (column + length > text.size()) {
            return;
        }
        const int left = item.rcItem.left + 2 + static_cast<int>(column) * cellWidth_;
        const RECT cell{left, item.rcItem.top, left + static_cast<int>(length) * cellWidth_, item.rcItem.bottom};
        ExtTextOutW(item.hDC, left, item.rcItem.top, ETO_OPAQUE | ETO_CLIPPED, &cell, text.c_str() + column,
                    static_cast<UINT>(length), nullptr);
    };
    // Goes through the row's bytes and not the changed set, which may be large after a run. The
    // byte at offset 3 has its digits at column 15 and its character at CHARACTER_COLUMN + 3.
    for (std::size_t offset = 0; offset < MEMORY_ROW_BYTES; ++offset) {
        if (changed.contains(static_cast<std::uint16_t>(rowAddress + offset))) {
            drawCell(HEX_COLUMN + 3 * offset, 2);
            drawCell(CHARACTER_COLUMN + offset, 1);
        }
    }
    SelectObject(item.hDC, previous);
}
