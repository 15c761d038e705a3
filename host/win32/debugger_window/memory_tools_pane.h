// Tools over plain memory: fill a range with bytes, search it for bytes
// (with wildcards), compare it with another place, and assemble a line at an
// address, the next address following. Writes go through the model's poke,
// all or nothing; a device's addresses are never read or written. The
// matches and differences are listed, and choosing one shows it in the
// memory view.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "debugger/debugger_model.h"
#include "debugger/memory_tools.h"
#include "machine/memory_range.h"
#include "win32/debugger_window/pane_controls.h"

constexpr int IDC_DEBUGGER_TOOLS_FROM = 1090;
constexpr int IDC_DEBUGGER_TOOLS_TO = 1091;
constexpr int IDC_DEBUGGER_TOOLS_BYTES = 1092;
constexpr int IDC_DEBUGGER_TOOLS_FILL = 1093;
constexpr int IDC_DEBUGGER_TOOLS_SEARCH = 1094;
constexpr int IDC_DEBUGGER_TOOLS_OTHER = 1095;
constexpr int IDC_DEBUGGER_TOOLS_COMPARE = 1096;
constexpr int IDC_DEBUGGER_TOOLS_RESULTS = 1097;
constexpr int IDC_DEBUGGER_ASSEMBLE_AT = 1098;
constexpr int IDC_DEBUGGER_ASSEMBLE_LINE = 1099;
constexpr int IDC_DEBUGGER_ASSEMBLE = 1100;

class MemoryToolsPane {
public:
    static constexpr std::size_t ROWS = 4;

    explicit MemoryToolsPane(DebuggerModel& model) : model_(model) {}

    RECT layout(HWND window, const PaneBuilder& builder, int left, int top, int width);
    // Fill and assemble write only while the processor is paused.
    void allowEdits(bool paused);

    // The pane's part of the window's commands: the status line's text, or
    // nothing for a control that is not the pane's.
    std::optional<std::string> command(int id);
    // Return in a field does what the field is for.
    std::optional<std::string> enterPressed(int focusedId);
    // The address of the chosen match or difference, to be shown.
    std::optional<std::uint16_t> chosenResult() const;

private:
    HWND control(int id) const { return GetDlgItem(window_, id); }
    std::optional<MemoryRange> typedRange(std::string& error) const;
    struct RangeAndBytes {
        MemoryRange range;
        BytePattern bytes;
    };
    std::optional<RangeAndBytes> typedRangeAndBytes(std::string& error) const;
    std::string fill();
    std::string search();
    std::string compare();
    std::string assemble();

    DebuggerModel& model_;
    ByteReader memory_{[this](std::uint16_t address) { return model_.peek(address); }};
    ByteWriter writer_{[this](std::uint16_t address, std::uint8_t value, std::string& error) {
        return model_.poke(address, value, error);
    }};
    HWND window_ = nullptr;
};
