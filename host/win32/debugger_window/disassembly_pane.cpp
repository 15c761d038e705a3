#include "win32/debugger_window/disassembly_pane.h"

#include <algorithm>

#include "machine/hex_text.h"
#include "win32/windows_text.h"

namespace {

constexpr std::size_t LINES_BEFORE_PC = 4;
// pc closer than this to the listing's end moves the listing, so that what
// follows pc stays in view.
constexpr std::size_t LINES_AFTER_PC = 3;

constexpr COLORREF PC_LINE_BACKGROUND = RGB(255, 244, 160);
constexpr COLORREF BREAKPOINT_TEXT = RGB(192, 0, 0);
constexpr wchar_t BREAKPOINT_MARK = L'*';
constexpr wchar_t PC_MARK = L'>';

// "*> F000  A9 12     LDA #$12": the breakpoint and pc marks, the address,
// the bytes and the instruction.
std::wstring lineText(const Disassembly& line, bool breakpoint, bool atPc)
{
    std::string bytes = line.bytesText();
    bytes.resize(8, ' ');
    std::wstring text;
    text += breakpoint ? BREAKPOINT_MARK : L' ';
    text += atPc ? PC_MARK : L' ';
    text += toWide(" " + hexText(line.address, 4) + "  " + bytes + "  " + line.text);
    return text;
}

}  // namespace

RECT DisassemblyPane::layout(HWND window, const PaneBuilder& builder, int left, int top)
{
    window_ = window;
    font_ = builder.fonts().fixed();
    // Marks, address, bytes and the longest instruction, "LDA a:$0012,X".
    const PaneBuilder::ListFrame list = builder.addListFrame(L"Disassembly", IDC_DEBUGGER_DISASSEMBLY,
                                                             IDC_DEBUGGER_DISASSEMBLY_SCROLL, left, top, 36, LINES);
    setScrollRange(control(IDC_DEBUGGER_DISASSEMBLY_SCROLL), lastScrollPosition(), 0);
    const int x = builder.addLabel(L"&List from", list.rowLeft, list.rowTop);
    builder.addField(IDC_DEBUGGER_DISASSEMBLY_ADDRESS, x, list.rowTop, builder.fieldWidth(), WS_GROUP);
    builder.addRowButton(L"Go", IDC_DEBUGGER_DISASSEMBLY_GO, x + builder.fieldWidth() + builder.metrics().gap,
                         list.rowTop);
    return list.frame;
}

void DisassemblyPane::followPc(std::uint16_t pc)
{
    listing_ = disassembleFrom(memory_, listingStart_, LINES);
    const auto line = std::ranges::find(listing_, pc, &Disassembly::address);
    const auto index = static_cast<std::size_t>(line - listing_.begin());
    if (line == listing_.end() || index + LINES_AFTER_PC >= LINES) {
        listingStart_ = listingStartBefore(memory_, pc, LINES_BEFORE_PC);
    }
    // The cursor goes with pc unless it was put elsewhere.
    if (!cursor_ || cursor_ == followedPc_) {
        cursor_ = pc;
    }
    followedPc_ = pc;
}

void DisassemblyPane::show()
{
    listing_ = disassembleFrom(memory_, listingStart_, LINES);
    std::vector<ListItem> items;
    items.reserve(listing_.size());
    for (const Disassembly& line : listing_) {
        const bool atPc = followedPc_ == line.address;
        items.push_back({lineText(line, model_.isBreakpoint(line.address), atPc), line.address});
    }
    fillList(control(IDC_DEBUGGER_DISASSEMBLY), items, cursor_);
    setScrollPosition(control(IDC_DEBUGGER_DISASSEMBLY_SCROLL), listingStart_);
}

void DisassemblyPane::takeSelectionAsCursor()
{
    cursor_ = selectedAddress(control(IDC_DEBUGGER_DISASSEMBLY));
}

void DisassemblyPane::scroll(int lines)
{
    std::uint16_t start = listingStart_;
    if (lines > 0) {
        for (int line = 0; line < lines; ++line) {
            const std::uint16_t next = disassemble(memory_, start).nextAddress();
            if (next < start) {
                break;  // the end of memory
            }
            start = next;
        }
    } else if (lines < 0 && start > 0) {
        const std::uint16_t earlier = listingStartBefore(memory_, start, static_cast<std::size_t>(-lines));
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

std::string DisassemblyPane::listFromTyped()
{
    std::string error;
    if (const std::optional<std::uint16_t> address = typedAddress(control(IDC_DEBUGGER_DISASSEMBLY_ADDRESS), error)) {
        listingStart_ = *address;
        cursor_ = *address;
        show();
    }
    return error;
}

void DisassemblyPane::draw(const DRAWITEMSTRUCT& item) const
{
    const std::wstring text = listLineText(item);
    const bool atPc = text.size() > 1 && text[1] == PC_MARK;
    const bool breakpoint = !text.empty() && text[0] == BREAKPOINT_MARK;
    drawListLine(item, text, font_,
                 {atPc ? PC_LINE_BACKGROUND : GetSysColor(COLOR_WINDOW),
                  breakpoint ? BREAKPOINT_TEXT : GetSysColor(COLOR_WINDOWTEXT)});
}
