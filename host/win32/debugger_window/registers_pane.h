// The registers and the flags N V - B D I Z C, edit fields and check boxes
// while the processor is paused, those the last step or run changed
// highlighted, with the cycle count and the running state.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>

#include "debugger/machine_changes.h"
#include "debugger/register_text.h"
#include "plugin_interface.h"
#include "win32/debugger_window/pane_controls.h"

// One edit field per register, in the order of RegisterName.
constexpr int IDC_DEBUGGER_REGISTER_FIRST = 1020;
// One check box per bit of P, bit 7 (N) first; bit 5 only shows.
constexpr int IDC_DEBUGGER_FLAG_FIRST = 1030;
constexpr int IDC_DEBUGGER_CYCLES = 1040;
constexpr int IDC_DEBUGGER_STATE = 1041;

constexpr int registerControl(RegisterName name)
{
    return IDC_DEBUGGER_REGISTER_FIRST + static_cast<int>(name);
}

constexpr int flagControl(int bit)
{
    return IDC_DEBUGGER_FLAG_FIRST + (7 - bit);
}

class RegistersPane {
public:
    static constexpr std::array<RegisterName, 6> ORDER = {RegisterName::Pc, RegisterName::A,  RegisterName::X,
                                                          RegisterName::Y,  RegisterName::Sp, RegisterName::P};

    RECT layout(HWND window, const PaneBuilder& builder, int left, int top, int width);

    void show(const CpuRegisters& registers);
    void showChanges(const RegisterChanges& changes);
    // Whether the control shows a value the last step or run changed.
    bool showsChange(int id) const;
    void showCycles(std::optional<std::uint64_t> cycles);
    // "Running", "Paused", "No registers".
    void showState(const wchar_t* state);
    // Registers and flags can be edited only while paused with a record.
    void allowEdits(bool editable);

    std::optional<RegisterName> registerOfControl(int id) const;
    // The bit of P whose check box `id` is.
    std::optional<int> flagOfControl(int id) const;
    // What is typed in the register's field, as that register takes it.
    ParsedRegister typed(RegisterName name) const;

private:
    HWND control(int id) const { return GetDlgItem(window_, id); }

    HWND window_ = nullptr;
    RegisterChanges changes_;
};
