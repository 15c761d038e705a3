/*
 * Turns memory from a start address into a fixed number of rows, labels and instructions, and
 * paints them as list lines. followPc, scroll, scrollTo and listFrom choose the start; show then
 * rebuilds rows_ from it and fills the list, and draw looks up marks and colours by item number in
 * those same rows. followPc changes only the state, so a show must come after it, while the other
 * three call show themselves. layout has to run first, since the controls are found through
 * window_.
 */
#include "win32/debugger_window/disassembly_pane.h"

#include <algorithm>

#include "machine/hex_text.h"
#include "win32/windows_text.h"

namespace {

// Passed to listingStartBefore, which is given memory but no symbols and so cannot count label
// lines: with labels among these instructions, pc stands lower than the fifth row.
constexpr std::size_t LINES_BEFORE_PC = 4;
// pc closer than this to the listing's end moves the listing, so that what
// follows pc stays in view.
constexpr std::size_t LINES_AFTER_PC = 3;

// The bytes begin after the marks, a blank, the address and two blanks; the
// instruction after the bytes, and a source line after the instruction.
constexpr std::size_t BYTES_COLUMN = 9;
// Three bytes take 8 characters ("A9 12 34"), and two blanks bring the instruction to column 19.
constexpr std::size_t INSTRUCTION_COLUMN = BYTES_COLUMN + 10;
constexpr std::size_t SOURCE_COLUMN = INSTRUCTION_COLUMN + 20;

// A label line's item data: its instruction's address with this bit, so that
// choosing it chooses the instruction while each line keeps data of its own.
constexpr std::uint32_t LABEL_ROW = 0x10000;

constexpr COLORREF PC_LINE_BACKGROUND = RGB(255, 244, 160);
constexpr COLORREF BREAKPOINT_TEXT = RGB(192, 0, 0);
constexpr COLORREF LABEL_TEXT = RGB(0, 64, 160);
constexpr char BREAKPOINT_MARK = '*';
// A breakpoint on an operand byte: hit only when something jumps there.
constexpr char OPERAND_BREAKPOINT_MARK = '+';
constexpr char PC_MARK = '>';

// A breakpoint on the first byte wins when the operand holds one too: the row then shows '*' and
// not '+'.
char breakpointMark(const BreakpointMarks& marks)
{
    return marks.onFirstByte ? BREAKPOINT_MARK : marks.any() ? OPERAND_BREAKPOINT_MARK : ' ';
}

}  // namespace

RECT DisassemblyPane::layout(HWND window, const PaneBuilder& builder, int left, int top)
{
    // Set before the rest, because control() looks up the scroll bar through it.
    window_ = window;
    font_ = builder.fonts().fixed();
    cellWidth_ = builder.fonts().cell().cx;
    const PaneBuilder::ListFrame list = builder.addListFrame(
        L"Disassembly", IDC_DEBUGGER_DISASSEMBLY, IDC_DEBUGGER_DISASSEMBLY_SCROLL, left, top, COLUMNS, LINES);
    // The bar's position is the listing's start address itself, up to $FFFF, and not a line
    // number.
    setScrollRange(control(IDC_DEBUGGER_DISASSEMBLY_SCROLL), lastScrollPosition(), 0);
    const PaneMetrics& metrics = builder.metrics();
    int x = builder.addLabel(L"&List from", list.rowLeft, list.rowTop);
    builder.addField(IDC_DEBUGGER_DISASSEMBLY_ADDRESS, x, list.rowTop, builder.fieldWidth(), WS_GROUP);
    x = builder.addRowButton(L"Go", IDC_DEBUGGER_DISASSEMBLY_GO, x + builder.fieldWidth() + metrics.gap, list.rowTop);
    const wchar_t* source = L"Source li&nes";
    const int boxLeft = x + 3 * metrics.gap;
    builder.addControl(L"BUTTON", source, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, IDC_DEBUGGER_DISASSEMBLY_SOURCE,
                       {boxLeft, list.rowTop, boxLeft + builder.buttonWidth(source) + 8,
                        list.rowTop + metrics.editHeight},
                       builder.fonts().text());
    return list.frame;
}

// A labelled instruction takes two rows, so labels push instructions off the end: with two labels
// among the first 18 instructions, the 20 rows hold just those 18.
std::vector<DisassemblyPane::Row> DisassemblyPane::rowsFromStart() const
{
    const SymbolTable& symbols = model_.symbols();
    const AddressSet& breakpoints = model_.breakpointAddresses();
    std::vector<Row> rows;
    for (Disassembly& line : disassembleFrom(memory_, listingStart_, LINES)) {
        if (rows.size() == LINES) {
            break;
        }
        if (labelLine(line, symbols)) {
            rows.push_back({true, line, {}, false});
            // The label can take the last row. Its instruction is then not listed, and followPc,
            // which skips label rows, does not count it as in view.
            if (rows.size() == LINES) {
                break;
            }
        }
        // The marks and the pc test read the line, so they come before it is moved into the row.
        // Until the first followPc, followedPc_ is empty and equals no address.
        const BreakpointMarks marks = breakpointMarks(line, breakpoints);
        const bool atPc = followedPc_ == line.address;
        rows.push_back({false, std::move(line), marks, atPc});
    }
    return rows;
}

// "*> F000  A9 12     LDA table+2", with the source line after it when
// chosen; "   reset:" for a label.
std::wstring DisassemblyPane::rowText(const Row& row) const
{
    const SymbolTable& symbols = model_.symbols();
    if (row.label) {
        return toWide("   " + labelLine(row.line, symbols).value_or(""));
    }
    std::string bytes = row.line.bytesText();
    bytes.resize(INSTRUCTION_COLUMN - BYTES_COLUMN - 2, ' ');
    // The braces make a string of these two characters; parentheses would mean a count and a
    // character, giving 42 '>' for a breakpoint at pc.
    std::string text{breakpointMark(row.marks), row.atPc ? PC_MARK : ' '};
    text += " " + hexText(row.line.address, 4) + "  " + bytes + "  " + namedText(row.line, symbols);
    if (sourceLines_) {
        const std::optional<std::string> source = sourceLineBeside(
            symbols, [this](const SourceFile& file, std::uint32_t line) { return model_.sourceLine(file, line); },
            row.line.address);
        if (source) {
            // The source starts at column 39, or one blank after a longer line: a 12-character
            // instruction ends at 31 and is padded to 39, while one of 25 ends at 44 and its
            // source starts at 45.
            text.resize(std::max(text.size() + 1, SOURCE_COLUMN), ' ');
            text += "; " + *source;
        }
    }
    return toWide(text);
}

// The listing stays still while pc's row has at least three rows after it, so stepping moves the
// mark and not the text. Of rows 0 to 19, row 16 stays; at row 17, 17 + 3 reaches 20 and the
// listing restarts before pc.
void DisassemblyPane::followPc(std::uint16_t pc)
{
    // Saved before it is overwritten, as the cursor test at the end needs the old value.
    const std::optional<std::uint16_t> previousPc = followedPc_;
    followedPc_ = pc;
    const std::vector<Row> rows = rowsFromStart();
    const auto row =
        std::ranges::find_if(rows, [pc](const Row& each) { return !each.label && each.line.address == pc; });
    const auto index = static_cast<std::size_t>(row - rows.begin());
    if (row == rows.end() || index + LINES_AFTER_PC >= LINES) {
        listingStart_ = listingStartBefore(memory_, pc, LINES_BEFORE_PC);
    }
    // The cursor goes with pc unless it was put elsewhere.
    if (!cursor_ || cursor_ == previousPc) {
        cursor_ = pc;
    }
}

void DisassemblyPane::show()
{
    // draw indexes rows_ by item number, so the rows are replaced before the list is filled, and
    // the items go in in the same order.
    rows_ = rowsFromStart();
    std::vector<ListItem> items;
    items.reserve(rows_.size());
    for (const Row& row : rows_) {
        // An instruction at $F000 gets $F000, and its label $1F000.
        items.push_back({rowText(row), row.line.address | (row.label ? LABEL_ROW : 0)});
    }
    fillList(control(IDC_DEBUGGER_DISASSEMBLY), items, cursor_);
    setScrollPosition(control(IDC_DEBUGGER_DISASSEMBLY_SCROLL), listingStart_);
}

// When no address is selected the cursor becomes empty, and the next followPc then puts it on pc.
void DisassemblyPane::takeSelectionAsCursor()
{
    cursor_ = selectedAddress(control(IDC_DEBUGGER_DISASSEMBLY));
}

// Reads the box's state instead of flipping the flag, so that the two cannot drift apart.
void DisassemblyPane::takeSourceChoice()
{
    sourceLines_ = SendMessageW(control(IDC_DEBUGGER_DISASSEMBLY_SOURCE), BM_GETCHECK, 0, 0) == BST_CHECKED;
    show();
}

// Moves by instructions, not by rows, so label lines are not counted. Going forward needs each
// instruction decoded in turn, since its length decides where the next one starts.
void DisassemblyPane::scroll(int lines)
{
    std::uint16_t start = listingStart_;
    if (lines > 0) {
        for (int line = 0; line < lines; ++line) {
            const std::uint16_t next = disassemble(memory_, start).nextAddress();
            // The next address wraps in 16 bits: a one-byte instruction at $FFFF gives $0000,
            // which is below start, so the start stays.
            if (next < start) {
                break;  // the end of memory
            }
            start = next;
        }
    } else if (lines < 0 && start > 0) {
        const std::uint16_t earlier = listingStartBefore(memory_, start, static_cast<std::size_t>(-lines));
        // An answer that is not below start would not move the listing back, so the listing goes
        // to address 0 instead.
        start = earlier < start ? earlier : 0;
    }
    listingStart_ = start;
    show();
}

void DisassemblyPane::scrollTo(int position)
{
    listingStart_ = static_cast<std::uint16_t>(position);
    show();
}

void DisassemblyPane::listFrom(std::uint16_t address)
{
    listingStart_ = address;
    cursor_ = address;
    show();
}

// When the address is refused, the listing and the cursor stay as they were and the reason is
// returned.
std::string DisassemblyPane::listFromTyped()
{
    std::string error;
    if (const std::optional<std::uint16_t> address =
            typedAddress(control(IDC_DEBUGGER_DISASSEMBLY_ADDRESS), model_.symbols(), error)) {
        listFrom(*address);
    }
    return error;
}

void DisassemblyPane::draw(const DRAWITEMSTRUCT& item) const
{
    const std::wstring text = listLineText(item);
    // Windows can ask for item -1 when a list is empty; as an unsigned number it lies beyond
    // rows_, so the line is drawn plain and nothing is indexed.
    if (item.itemID >= rows_.size()) {
        drawListLine(item, text, font_, {GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT)});
        return;
    }
    const Row& row = rows_[item.itemID];
    const COLORREF textColour = row.label             ? LABEL_TEXT
                                : row.marks.onFirstByte ? BREAKPOINT_TEXT
                                                        : GetSysColor(COLOR_WINDOWTEXT);
    drawListLine(item, text, font_, {row.atPc ? PC_LINE_BACKGROUND : GetSysColor(COLOR_WINDOW), textColour});
    // Only a breakpoint confined to the operand needs the second pass, and a selected row keeps
    // the colours drawListLine gave it.
    if (!row.marks.onlyInOperand() || (item.itemState & ODS_SELECTED) != 0) {
        return;
    }
    // The operand bytes that hold a breakpoint, in the breakpoint's colour.
    HGDIOBJ previous = SelectObject(item.hDC, font_);
    SetTextColor(item.hDC, BREAKPOINT_TEXT);
    for (std::uint8_t index = 0; index < row.marks.count; ++index) {
        // The 16-bit difference stays right across the end of memory: $0000 - $FFFF gives 1.
        // Offset 1 lies at column 12, offset 2 at column 15.
        const auto offset = static_cast<std::uint16_t>(row.marks.addresses[index] - row.line.address);
        const std::size_t column = BYTES_COLUMN + 3 * std::size_t{offset};
        if (column + 2 <= text.size()) {
            ExtTextOutW(item.hDC, item.rcItem.left + 2 + static_cast<int>(column) * cellWidth_, item.rcItem.top,
                        ETO_CLIPPED, &item.rcItem, text.c_str() + column, 2, nullptr);
        }
    }
    // The device context belongs to the list box, so it goes back with the font it came with.
    SelectObject(item.hDC, previous);
}
