// Draws the machine's 40 x 25 text screen in a fixed-width font.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class ScreenView {
public:
    ScreenView();
    ~ScreenView();
    ScreenView(const ScreenView&) = delete;
    ScreenView& operator=(const ScreenView&) = delete;

    // Size of the drawn screen, border included, in pixels.
    SIZE size() const { return size_; }

    // Takes a fresh copy of screen memory; true when it differs from the last.
    bool refresh();

    void paint(HDC dc, const RECT& area) const;

private:
    HFONT font_ = nullptr;
    SIZE cell_{8, 16};
    SIZE size_{};
    std::vector<std::string> rows_;
};
