/*
 * Creates the window's two fonts once, measures them on the screen's device context and derives
 * the pane sizes from the results. The accessors fall back to stock fonts where creation failed,
 * so measuring and layout go on with a usable font.
 */
#include "win32/debugger_window/window_fonts.h"

#include <algorithm>
#include <string>

WindowFonts::WindowFonts()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // On failure text_ stays null and text() supplies the stock font.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        text_ = CreateFontIndirectW(&metrics.lfMessageFont);
    }
    fixed_ = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, fixed());
    TEXTMETRICW fixedMetrics{};
    if (GetTextMetricsW(dc, &fixedMetrics)) {
        cell_.cy = fixedMetrics.tmHeight;
    }
    for (wchar_t character : {L'W', L'0', L'D', L'-'}) {
        const std::wstring line(64, character);
        SIZE size{};
        if (GetTextExtentPoint32W(dc, line.data(), 64, &size)) {
            // Rounds up, so that a line never outgrows its cells: 449 pixels over 64 characters
            // give 8, not 7. The widest of the four characters wins.
            cell_.cx = std::max<LONG>(cell_.cx, (size.cx + 63) / 64);
        }
    }
    SelectObject(dc, text());
    TEXTMETRICW textMetrics{};
    if (GetTextMetricsW(dc, &textMetrics)) {
        textHeight_ = textMetrics.tmHeight;
    }
    // The earlier font goes back before the release, leaving neither of ours selected in the
    // context.
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
}

WindowFonts::~WindowFonts()
{
    // The members hold created fonts only; the stock ones come from the accessors and are not
    // deleted here.
    for (HFONT font : {text_, fixed_}) {
        if (font != nullptr) {
            DeleteObject(font);
        }
    }
}

HFONT WindowFonts::text() const
{
    return text_ != nullptr ? text_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

HFONT WindowFonts::fixed() const
{
    return fixed_ != nullptr ? fixed_ : static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
}

int WindowFonts::textWidth(HFONT font, std::wstring_view text) const
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

PaneMetrics paneMetricsFor(const WindowFonts& fonts)
{
    PaneMetrics metrics;
    metrics.lineHeight = fonts.cell().cy;
    metrics.buttonHeight = fonts.textHeight() + 10;
    // The taller font decides, so that a field fits either one.
    metrics.editHeight = std::max<int>(fonts.textHeight(), fonts.cell().cy) + 8;
    metrics.scrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    return metrics;
}
