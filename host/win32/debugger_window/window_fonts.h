// The debugger window's fonts and the sizes its layout is built of: the
// system's message font for labels and buttons, a fixed one for the listings
// and the register values.
#pragma once

#include <windows.h>

#include <string_view>

class WindowFonts {
public:
    WindowFonts();
    ~WindowFonts();
    WindowFonts(const WindowFonts&) = delete;
    WindowFonts& operator=(const WindowFonts&) = delete;

    HFONT text() const;
    HFONT fixed() const;
    // One character of the fixed font, measured over whole lines of the
    // characters shown: a substituted font's average width may differ from
    // its advances.
    SIZE cell() const { return cell_; }
    int textHeight() const { return textHeight_; }
    int textWidth(HFONT font, std::wstring_view text) const;

private:
    HFONT text_ = nullptr;
    HFONT fixed_ = nullptr;
    SIZE cell_{1, 15};
    int textHeight_ = 15;
};

// Sizes, from the fonts, of what the layout is built of.
struct PaneMetrics {
    int margin = 8;
    int gap = 6;
    int buttonHeight = 0;
    int editHeight = 0;
    int lineHeight = 0;
    int scrollWidth = 0;
};

PaneMetrics paneMetricsFor(const WindowFonts& fonts);
