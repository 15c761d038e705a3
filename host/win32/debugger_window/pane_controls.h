// What the debugger window's panes are built of: controls placed in the
// window with its fonts, list boxes of one line per address with their own
// scroll bars, and the texts of fields.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "debugger/symbols.h"
#include "win32/debugger_window/window_fonts.h"

// What the last step or run changed, as the registers and the memory view
// show it.
constexpr COLORREF CHANGED_TEXT = RGB(204, 0, 0);
constexpr COLORREF CHANGED_BACKGROUND = RGB(255, 222, 222);

// Creates the window's child controls. Each add* that places something on a
// row returns the x just right of it.
class PaneBuilder {
public:
    PaneBuilder(HWND window, HINSTANCE instance, const WindowFonts& fonts, const PaneMetrics& metrics)
        : window_(window), instance_(instance), fonts_(fonts), metrics_(metrics)
    {
    }

    const WindowFonts& fonts() const { return fonts_; }
    const PaneMetrics& metrics() const { return metrics_; }

    HWND addControl(const wchar_t* className, const wchar_t* text, DWORD style, int id, RECT place, HFONT font,
                    DWORD extendedStyle = 0) const;
    // A group box around a fixed-font list of `rows` lines of `columns`
    // characters with its own scroll bar, and room for one row of fields
    // below the list.
    struct ListFrame {
        RECT frame;
        int rowLeft;
        int rowTop;
        int rowRight;
    };
    ListFrame addListFrame(const wchar_t* caption, int listId, int scrollId, int left, int top, int columns,
                           std::size_t rows) const;
    // A plain list of fixed-font lines, `width` wide and `rows` high, that
    // scrolls itself both ways; its bottom.
    int addTextList(int id, int x, int y, int width, std::size_t rows) const;
    int textListHeight(std::size_t rows) const;
    // A group box around a pane's controls, made before them so that it
    // stays behind them.
    void addGroup(const wchar_t* caption, RECT frame) const;
    // Where a group's controls begin below its caption.
    int groupTop(const RECT& frame) const { return frame.top + fonts_.textHeight() + 4; }
    // The width of a list that shows `columns` characters of the fixed font.
    int listWidth(int columns) const;
    // A label centred on the edit fields of its row; `width` 0 fits the text.
    int addLabel(const wchar_t* text, int x, int y, int width = 0) const;
    int addRowButton(const wchar_t* text, int id, int x, int y) const;
    HWND addField(int id, int x, int y, int width, DWORD group) const;

    int fieldWidth() const { return 6 * fonts_.cell().cx + 10; }
    int shownTextWidth(const wchar_t* text) const;
    int buttonWidth(const wchar_t* text) const;

private:
    HWND window_;
    HINSTANCE instance_;
    const WindowFonts& fonts_;
    const PaneMetrics& metrics_;
};

std::string windowText(HWND window);
void setWindowText(HWND window, const std::string& text);
// The address typed into `field`: hexadecimal, a name of `symbols` or
// name+N; nothing, with `error` saying why, for a text that is not one.
std::optional<std::uint16_t> typedAddress(HWND field, const SymbolTable& symbols, std::string& error);

struct ListItem {
    std::wstring text;
    std::uint32_t data;  // the line's address, or what else the list keeps per line
};

// Refills a list box in one redraw, selecting the first item whose data is
// `selected`.
void fillList(HWND list, const std::vector<ListItem>& items, std::optional<std::uint32_t> selected);
// Refills a plain list, keeping the line that was at its top there (or, with
// `showLast`, the last line in view), and wide enough to scroll to the end of
// its longest line.
void fillTextList(HWND list, const std::vector<ListItem>& items, bool showLast = false);
// The item data of the chosen line of a list, as fillList stores it.
std::optional<std::uint32_t> selectedItemData(HWND list);
// The chosen line's address: the low 16 bits of its data.
std::optional<std::uint16_t> selectedAddress(HWND list);

// Lines to scroll for a key in a list that shows exactly one page: the
// arrows scroll only past its first or last line, the page keys always.
std::optional<int> keyScrollLines(UINT key, int caret, int pageLines);
// Lines to scroll for a scroll bar's line and page requests.
std::optional<int> scrollBarLines(WORD request, int pageLines);

void setScrollPosition(HWND scrollBar, int position);
void setScrollRange(HWND scrollBar, int last, UINT page);
int scrollTrackPosition(HWND scrollBar);

// Draws one line of an owner-drawn list in the fixed font: selected lines in
// the system's highlight, others in the colours given.
struct LineColours {
    COLORREF background;
    COLORREF text;
};
void drawListLine(const DRAWITEMSTRUCT& item, const std::wstring& text, HFONT font, LineColours colours);
// The text of the list line being drawn.
std::wstring listLineText(const DRAWITEMSTRUCT& item);
