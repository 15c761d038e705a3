/*
 * Shows the emulated text screen as a grid of equal cells. The constructor measures the font and
 * derives the view's size, refresh copies the screen text out of machine memory and tells whether
 * it changed, and paint draws only that copy. New screen contents therefore appear only after a
 * refresh.
 */
#include "win32/screen_view.h"

#include "machine/emulated_memory.h"
#include "machine/screen_text.h"

namespace {

constexpr int BORDER = 8;
constexpr COLORREF BACKGROUND = RGB(16, 32, 16);
constexpr COLORREF FOREGROUND = RGB(120, 255, 120);

}  // namespace

ScreenView::ScreenView()
    : font_(CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New")),
      rows_(SCREEN_ROWS, std::string(SCREEN_COLUMNS, ' '))
{
    HDC dc = GetDC(nullptr);
    // Paint falls back to the same stock font, so the cells measured here fit the text drawn
    // there.
    HGDIOBJ previous = SelectObject(dc, font_ != nullptr ? font_ : GetStockObject(ANSI_FIXED_FONT));
    // Measured, not taken from the average width: the font mapper may hand
    // out a substitute whose advance differs from its average.
    TEXTMETRICW metrics{};
    SIZE row{};
    const std::wstring widest(SCREEN_COLUMNS, L'W');
    if (GetTextMetricsW(dc, &metrics) && GetTextExtentPoint32W(dc, widest.data(), SCREEN_COLUMNS, &row)) {
        // Rounded up so that a full row never outgrows its cells: at 40 columns, a row 321 pixels
        // wide gives (321 + 39) / 40 = 9. If measuring fails, cell_ keeps the value it had.
        cell_ = {(row.cx + SCREEN_COLUMNS - 1) / SCREEN_COLUMNS, metrics.tmHeight};
    }
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    size_ = {cell_.cx * SCREEN_COLUMNS + 2 * BORDER, cell_.cy * SCREEN_ROWS + 2 * BORDER};
}

ScreenView::~ScreenView()
{
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
}

bool ScreenView::refresh()
{
    std::vector<std::string> rows = screenRows(machineMemory());
    if (rows == rows_) {
        return false;
    }
    rows_ = std::move(rows);
    return true;
}

void ScreenView::paint(HDC dc, const RECT& area) const
{
    // Drawn off screen first, so that a redraw at 30 frames a second does
    // not flicker.
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    HDC buffer = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ previousBitmap = SelectObject(buffer, bitmap);

    HBRUSH background = CreateSolidBrush(BACKGROUND);
    const RECT whole{0, 0, width, height};
    FillRect(buffer, &whole, background);
    DeleteObject(background);

    HGDIOBJ previousFont = SelectObject(buffer, font_ != nullptr ? font_ : GetStockObject(ANSI_FIXED_FONT));
    SetBkColor(buffer, BACKGROUND);
    SetTextColor(buffer, FOREGROUND);
    // size_ includes both borders, so one is added back to reach the text: a width of 400 and a
    // view of 336 give 32 + 8 = 40. In an area smaller than the view this can go negative, and the
    // text is clipped on both sides.
    const int left = (width - size_.cx) / 2 + BORDER;
    const int top = (height - size_.cy) / 2 + BORDER;
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        // Cells are printable ASCII, which widens character by character.
        const std::wstring text(rows_[row].begin(), rows_[row].end());
        // The length is fixed, so each row must hold at least SCREEN_COLUMNS characters.
        TextOutW(buffer, left, top + row * cell_.cy, text.data(), SCREEN_COLUMNS);
    }
    SelectObject(buffer, previousFont);

    BitBlt(dc, area.left, area.top, width, height, buffer, 0, 0, SRCCOPY);
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back first.
    SelectObject(buffer, previousBitmap);
    DeleteObject(bitmap);
    DeleteDC(buffer);
}
