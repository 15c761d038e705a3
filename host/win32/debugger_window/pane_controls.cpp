/*
 * Creates the panes' child controls and moves text, item data and scroll positions between them
 * and the rest of the debugger window. PaneBuilder works out sizes from the fonts and metrics and
 * passes each control through addControl, handing back coordinates from which the caller places
 * the next one. The free functions keep no state of their own: they send messages to the handle
 * they are given, converting between the controls' UTF-16 and the UTF-8 used elsewhere.
 */
#include "win32/debugger_window/pane_controls.h"

#include <algorithm>

#include "debugger/address_text.h"
#include "win32/windows_text.h"

namespace {

// CreateWindowExW takes a child's id in its menu parameter. Widening to INT_PTR first gives the
// int the size of a pointer, and keeps -1 as -1.
HMENU controlId(int id)
{
    return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
}

}  // namespace

// `place` holds edges in client coordinates of the window, while CreateWindowExW wants a width and
// height. The child is destroyed with its parent, but the font is only borrowed and has to outlive
// the control.
HWND PaneBuilder::addControl(const wchar_t* className, const wchar_t* text, DWORD style, int id, RECT place,
                             HFONT font, DWORD extendedStyle) const
{
    HWND child = CreateWindowExW(extendedStyle, className, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                                 place.right - place.left, place.bottom - place.top, window_, controlId(id), instance_,
                                 nullptr);
    // Without this message a control draws in the system font, and the widths measured with fonts_
    // would not fit it.
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

int PaneBuilder::addLabel(const wchar_t* text, int x, int y, int width) const
{
    if (width == 0) {
        width = shownTextWidth(text) + 6;
    }
    // With an edit height of 22 and a text height of 16, the label starts 3 pixels below `y`.
    const int top = y + (metrics_.editHeight - fonts_.textHeight()) / 2;
    addControl(L"STATIC", text, SS_LEFT, -1, {x, top, x + width, top + fonts_.textHeight()}, fonts_.text());
    return x + width;
}

// Every & is removed, so a caption with a doubled one, which shows a single &, measures slightly
// too narrow.
int PaneBuilder::shownTextWidth(const wchar_t* text) const
{
    std::wstring shown(text);
    std::erase(shown, L'&');  // mnemonic marks are not drawn
    return fonts_.textWidth(fonts_.text(), shown);
}

// This is 8 less than addRowButton uses. A caption 30 pixels wide gives 46 here and a button of
// 54, which callers placing buttons from the right have to add.
int PaneBuilder::buttonWidth(const wchar_t* text) const
{
    return shownTextWidth(text) + 16;
}

PaneBuilder::ListFrame PaneBuilder::addListFrame(const wchar_t* caption, int listId, int scrollId, int left, int top,
                                                 int columns, std::size_t rows) const
{
    // The 4 here and in the height leaves room for the client edge, so that whole columns and
    // lines fit inside.
    const int listWidth = columns * fonts_.cell().cx + 4;
    const int listHeight = static_cast<int>(rows) * metrics_.lineHeight + 4;
    const int innerLeft = left + 8;
    const int listTop = top + fonts_.textHeight() + 4;
    const int right = innerLeft + listWidth + metrics_.scrollWidth + 8;
    const int rowTop = listTop + listHeight + metrics_.gap;
    const RECT frame{left, top, right, rowTop + metrics_.editHeight + 8};

    addControl(L"BUTTON", caption, BS_GROUPBOX, -1, frame, fonts_.text());
    // LBS_HASSTRINGS makes the owner-drawn list keep its strings, without which listLineText could
    // not read them back. LBS_NOINTEGRALHEIGHT stops the list from shrinking to whole lines, so it
    // stays as high as the scroll bar beside it.
    addControl(L"LISTBOX", nullptr,
               LBS_NOTIFY | LBS_WANTKEYBOARDINPUT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT |
                   WS_TABSTOP | WS_GROUP,
               listId, {innerLeft, listTop, innerLeft + listWidth, listTop + listHeight}, fonts_.fixed(),
               WS_EX_CLIENTEDGE);
    addControl(L"SCROLLBAR", nullptr, SBS_VERT, scrollId,
               {innerLeft + listWidth, listTop, right - 8, listTop + listHeight}, fonts_.text());
    return {frame, innerLeft, rowTop, right - 8};
}

int PaneBuilder::listWidth(int columns) const
{
    return columns * fonts_.cell().cx + 4;
}

// The scrollWidth leaves room for the horizontal scroll bar, so that `rows` lines stay visible
// above it. Callers use this to size a frame before addTextList places the list.
int PaneBuilder::textListHeight(std::size_t rows) const
{
    return static_cast<int>(rows) * metrics_.lineHeight + metrics_.scrollWidth + 4;
}

void PaneBuilder::addGroup(const wchar_t* caption, RECT frame) const
{
    addControl(L"BUTTON", caption, BS_GROUPBOX, -1, frame, fonts_.text());
}

int PaneBuilder::addTextList(int id, int x, int y, int width, std::size_t rows) const
{
    const int bottom = y + textListHeight(rows);
    addControl(L"LISTBOX", nullptr,
               LBS_NOTIFY | LBS_WANTKEYBOARDINPUT | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP |
                   WS_GROUP,
               id, {x, y, x + width, bottom}, fonts_.fixed(), WS_EX_CLIENTEDGE);
    return bottom;
}

HWND PaneBuilder::addField(int id, int x, int y, int width, DWORD group) const
{
    HWND field = addControl(L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP | group, id,
                            {x, y, x + width, y + metrics_.editHeight}, fonts_.fixed(), WS_EX_CLIENTEDGE);
    // Ten characters is only the default for short fields; a caller that needs more sends
    // EM_LIMITTEXT again to the returned handle.
    SendMessageW(field, EM_LIMITTEXT, 10, 0);
    return field;
}

int PaneBuilder::addRowButton(const wchar_t* text, int id, int x, int y) const
{
    const int width = buttonWidth(text) + 8;
    addControl(L"BUTTON", text, BS_PUSHBUTTON | WS_TABSTOP, id, {x, y, x + width, y + metrics_.editHeight},
               fonts_.text());
    return x + width;
}

std::string windowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    // The length excludes the terminating null that GetWindowTextW writes, so the buffer is one
    // longer and is cut back afterwards.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return toUtf8(text);
}

void setWindowText(HWND window, const std::string& text)
{
    SetWindowTextW(window, toWide(text).c_str());
}

void fillList(HWND list, const std::vector<ListItem>& items, std::optional<std::uint32_t> selected)
{
    // Redrawing is off while the list is refilled, to avoid flicker, and the list has to be
    // invalidated afterwards to show the new lines.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const ListItem& item : items) {
        const auto index = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
        SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index), item.data);
        if (selected == item.data) {
            SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
            // Clearing `selected` makes the first match win when several items carry the same
            // data. If none matches, nothing is selected, because the reset above dropped the old
            // selection.
            selected.reset();
        }
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// For example, 12345 is a valid number but exceeds FFFF, so the message names the allowed range,
// while an unknown name keeps the parser's own explanation. `error` is emptied on success.
std::optional<std::uint16_t> typedAddress(HWND field, const SymbolTable& symbols, std::string& error)
{
    const std::string text = windowText(field);
    const ParsedAddress parsed = parseAddress(text, NumberStyle::BareHex, &symbols);
    if (!parsed.ok()) {
        // A number too large says what the field takes; a name, why it is none.
        const bool number = parseStyledNumber(text, NumberStyle::BareHex, UINT32_MAX).has_value();
        error = number ? "'" + text + "' is not an address; give 0000..FFFF" : parsed.error;
        return std::nullopt;
    }
    error.clear();
    return parsed.address;
}

void fillTextList(HWND list, const std::vector<ListItem>& items, bool showLast)
{
    // The top line has to be read before the reset, which scrolls the list back to its start.
    const auto top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    HDC dc = GetDC(list);
    // A fresh device context has the system font selected, so the list's own font is needed to
    // measure its lines correctly. The previous one is put back before the context is released.
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
    LONG widest = 0;
    for (const ListItem& item : items) {
        const auto index = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
        SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index), item.data);
        SIZE size{};
        GetTextExtentPoint32W(dc, item.text.c_str(), static_cast<int>(item.text.size()), &size);
        widest = std::max(widest, size.cx);
    }
    SelectObject(dc, previous);
    ReleaseDC(list, dc);
    // A list box does not work out its horizontal range from its strings; without this, long lines
    // could not be scrolled into view.
    SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + 8), 0);
    const auto count = static_cast<LRESULT>(items.size());
    // For an empty list count - 1 would be -1, so it is held at 0.
    SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(showLast ? std::max<LRESULT>(count - 1, 0) : top), 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

std::optional<std::uint32_t> selectedItemData(HWND list)
{
    const auto index = SendMessageW(list, LB_GETCURSEL, 0, 0);
    // With no line chosen the index is LB_ERR, which must not be passed on as an item number.
    if (index == LB_ERR) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

std::optional<std::uint16_t> selectedAddress(HWND list)
{
    const std::optional<std::uint32_t> data = selectedItemData(list);
    return data ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*data)) : std::nullopt;
}

// `caret` is a row of the visible page, counted from 0. With 16 lines, Down at caret 15 scrolls by
// 1, but at 14 gives nothing, as the next row is already in view.
std::optional<int> keyScrollLines(UINT key, int caret, int pageLines)
{
    switch (key) {
    case VK_UP:
        return caret == 0 ? std::optional<int>(-1) : std::nullopt;
    case VK_DOWN:
        return caret == pageLines - 1 ? std::optional<int>(1) : std::nullopt;
    case VK_PRIOR:
        return -pageLines;
    case VK_NEXT:
        return pageLines;
    default:
        return std::nullopt;
    }
}

std::optional<int> scrollBarLines(WORD request, int pageLines)
{
    switch (request) {
    case SB_LINEUP:
        return -1;
    case SB_LINEDOWN:
        return 1;
    case SB_PAGEUP:
        return -pageLines;
    case SB_PAGEDOWN:
        return pageLines;
    // Dragging the thumb lands here, since it names a position and not a number of lines;
    // scrollTrackPosition reads that position.
    default:
        return std::nullopt;
    }
}

void setScrollPosition(HWND scrollBar, int position)
{
    // SIF_POS alone leaves the range and page set by setScrollRange as they are.
    SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, position, 0};
    SetScrollInfo(scrollBar, SB_CTL, &info, TRUE);
}

// Windows stops the thumb at last - page + 1, so that the final page ends at `last`: with 99 and a
// page of 10 the highest position is 90.
void setScrollRange(HWND scrollBar, int last, UINT page)
{
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, last, page, 0, 0};
    SetScrollInfo(scrollBar, SB_CTL, &info, TRUE);
}

int scrollTrackPosition(HWND scrollBar)
{
    // The scroll message itself carries only 16 bits of the thumb's position; this query returns
    // all 32.
    SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    GetScrollInfo(scrollBar, SB_CTL, &info);
    return info.nTrackPos;
}

std::wstring listLineText(const DRAWITEMSTRUCT& item)
{
    // An empty list that gets the focus is drawn with an itemID of -1, for which the length is
    // LB_ERR. Holding it at 0 gives an empty text and a buffer of valid size.
    const auto length = std::max<LRESULT>(SendMessageW(item.hwndItem, LB_GETTEXTLEN, item.itemID, 0), 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void drawListLine(const DRAWITEMSTRUCT& item, const std::wstring& text, HFONT font, LineColours colours)
{
    if ((item.itemState & ODS_SELECTED) != 0) {
        colours = {GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT)};
    }
    HGDIOBJ previous = SelectObject(item.hDC, font);
    SetBkColor(item.hDC, colours.background);
    SetTextColor(item.hDC, colours.text);
    // ETO_OPAQUE fills the whole line rectangle with the background, covering what was drawn there
    // before, and ETO_CLIPPED keeps long text inside it.
    ExtTextOutW(item.hDC, item.rcItem.left + 2, item.rcItem.top, ETO_OPAQUE | ETO_CLIPPED, &item.rcItem, text.c_str(),
                static_cast<UINT>(text.size()), nullptr);
    SelectObject(item.hDC, previous);
    // The focus rectangle comes last because the opaque text would paint over it.
    if ((item.itemState & ODS_FOCUS) != 0) {
        DrawFocusRect(item.hDC, &item.rcItem);
    }
}
