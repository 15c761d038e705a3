// The disassembly: 20 lines around pc with a line for each label, names for
// the operands and, when chosen, the source line beside each instruction;
// pc's line and the breakpoints marked (one inside an instruction's operand
// too), and the chosen line that run to cursor and the breakpoint command act
// on.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "debugger/debugger_model.h"
#include "debugger/disassembler.h"
#include "debugger/listing_text.h"
#include "win32/debugger_window/pane_controls.h"
#include "win32/debugger_window/scrolling_pane.h"

constexpr int IDC_DEBUGGER_DISASSEMBLY = 1010;
constexpr int IDC_DEBUGGER_DISASSEMBLY_SCROLL = 1011;
constexpr int IDC_DEBUGGER_DISASSEMBLY_ADDRESS = 1012;
constexpr int IDC_DEBUGGER_DISASSEMBLY_GO = 1013;
constexpr int IDC_DEBUGGER_DISASSEMBLY_SOURCE = 1014;

class DisassemblyPane final : public ScrollingPane {
public:
    static constexpr std::size_t LINES = 20;
    // Marks, address, bytes, an instruction with a name, and its source line.
    static constexpr int COLUMNS = 75;

    DisassemblyPane(DebuggerModel& model, ByteReader memory) : model_(model), memory_(std::move(memory)) {}

    RECT layout(HWND window, const PaneBuilder& builder, int left, int top);

    // Moves the listing so that pc is in view, with what follows it.
    void followPc(std::uint16_t pc);
    bool follows(std::uint16_t pc) const { return followedPc_ == pc; }
    void show();
    // The line chosen for run to cursor and the breakpoint command.
    std::optional<std::uint16_t> cursor() const { return cursor_; }
    void takeSelectionAsCursor();
    // The source lines' box was clicked.
    void takeSourceChoice();
    // Lists from `address` with the cursor there.
    void listFrom(std::uint16_t address);
    // List from the address typed below the list; the status line's text.
    std::string listFromTyped();
    void draw(const DRAWITEMSTRUCT& item) const;

    // ScrollingPane
    int listId() const override { return IDC_DEBUGGER_DISASSEMBLY; }
    int scrollBarId() const override { return IDC_DEBUGGER_DISASSEMBLY_SCROLL; }
    int pageLines() const override { return static_cast<int>(LINES); }
    void scroll(int lines) override;
    void scrollTo(int position) override;
    int lastScrollPosition() const override { return 0xFFFF; }

private:
    // A line of the list: an instruction, or the label that stands before one.
    struct Row {
        bool label = false;
        Disassembly line;
        BreakpointMarks marks;
        bool atPc = false;
    };

    HWND control(int id) const { return GetDlgItem(window_, id); }
    // The rows from listingStart_ on, at most LINES of them.
    std::vector<Row> rowsFromStart() const;
    std::wstring rowText(const Row& row) const;

    DebuggerModel& model_;
    ByteReader memory_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    int cellWidth_ = 1;

    // Where the listing starts, the line chosen, and the pc it was last
    // moved for.
    std::uint16_t listingStart_ = 0;
    std::vector<Row> rows_;
    std::optional<std::uint16_t> cursor_;
    std::optional<std::uint16_t> followedPc_;
    bool sourceLines_ = false;
};
