// The memory view and editor: 16 rows of bytes and characters, device
// addresses shown as -- and never read, what the last step or run changed
// highlighted, and a byte list written whole or not at all.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "debugger/debugger_model.h"
#include "debugger/memory_view.h"
#include "win32/debugger_window/pane_controls.h"
#include "win32/debugger_window/scrolling_pane.h"

constexpr int IDC_DEBUGGER_MEMORY = 1050;
constexpr int IDC_DEBUGGER_MEMORY_SCROLL = 1051;
constexpr int IDC_DEBUGGER_MEMORY_ADDRESS = 1052;
constexpr int IDC_DEBUGGER_MEMORY_GO = 1053;
constexpr int IDC_DEBUGGER_MEMORY_BYTES = 1054;
constexpr int IDC_DEBUGGER_MEMORY_WRITE = 1055;

class MemoryPane final : public ScrollingPane {
public:
    static constexpr std::size_t ROWS = 16;

    explicit MemoryPane(DebuggerModel& model) : model_(model) {}

    RECT layout(HWND window, const PaneBuilder& builder, int left, int top);

    void show();
    // Bytes are written only while the processor is paused.
    void allowEdits(bool paused);
    // The address field follows the row chosen in the list.
    void takeSelectedRow();
    // Shows the row of `address`, chosen, with the address in the field.
    void showAddress(std::uint16_t address);
    // Each returns the status line's text.
    std::string viewTyped();
    std::string writeTyped();
    void draw(const DRAWITEMSTRUCT& item) const;

    // ScrollingPane
    int listId() const override { return IDC_DEBUGGER_MEMORY; }
    int scrollBarId() const override { return IDC_DEBUGGER_MEMORY_SCROLL; }
    int pageLines() const override { return static_cast<int>(ROWS); }
    void scroll(int rows) override;
    void scrollTo(int row) override;
    int lastScrollPosition() const override;

private:
    HWND control(int id) const { return GetDlgItem(window_, id); }
    void showRowOf(std::uint16_t address);

    DebuggerModel& model_;
    ByteReader memory_{[this](std::uint16_t address) { return model_.peek(address); }};
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    int cellWidth_ = 1;

    std::uint32_t topRow_ = 0;
    std::optional<std::uint16_t> selectedRow_;
};
