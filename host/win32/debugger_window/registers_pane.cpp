/*
 * Shows the processor's registers and flags as edit fields and check boxes, and maps control ids
 * back to them. layout has to come first: it keeps the window in which the later calls find their
 * controls by id. show fills in the values, while showChanges keeps a set of change marks that
 * showsChange answers from. Both flag loops and flagOfControl rely on bit 7 having the lowest flag
 * id.
 */
#include "win32/debugger_window/registers_pane.h"

#include <algorithm>
#include <string>

#include "machine/hex_text.h"
#include "win32/windows_text.h"

namespace {

// Bit 5 of P has no flag behind it on a 6502, so allowEdits keeps its box disabled even while the
// others can be edited.
constexpr int UNUSED_FLAG_BIT = 5;
// An em dash, shown from layout on and again whenever showCycles is given no count.
constexpr wchar_t UNKNOWN_CYCLES[] = L"\u2014";

std::string registerValueText(const CpuRegisters& registers, RegisterName name)
{
    const bool wide = name == RegisterName::Pc || name == RegisterName::Sp;
    return hexText(registerValue(registers, name), wide ? 4 : 2);
}

}  // namespace

// Two rows across the pane: the registers' fields, then the flags, the
// cycle count and the running state.
RECT RegistersPane::layout(HWND window, const PaneBuilder& builder, int left, int top, int width)
{
    window_ = window;
    const WindowFonts& fonts = builder.fonts();
    const PaneMetrics& metrics = builder.metrics();
    const int rowHeight = metrics.editHeight + 4;
    // With text 15 high and edit fields 23 high, a row is 27 and the frame 15 + 6 + 54 + 6 = 81.
    const RECT frame{left, top, left + width, top + fonts.textHeight() + 6 + 2 * rowHeight + 6};
    builder.addGroup(L"Registers", frame);
    const int inner = left + 10;
    const int right = left + width - 10;
    int y = builder.groupTop(frame) + 2;
    int x = inner;
    // WS_GROUP goes on the first field alone, so that the fields form one group for dialog
    // keyboard handling; the flags open the next.
    DWORD group = WS_GROUP;
    for (RegisterName name : ORDER) {
        x = builder.addLabel(toWide(registerLabel(name)).c_str(), x, y);
        builder.addField(registerControl(name), x, y, builder.fieldWidth(), group);
        x += builder.fieldWidth() + 2 * metrics.gap;
        group = 0;
    }

    y += rowHeight;
    // With all bits set each place yields its letter instead of the '.' of a clear bit.
    const std::string letters = formatFlags(0xFF);
    const int flagWidth = GetSystemMetrics(SM_CXMENUCHECK) + builder.shownTextWidth(L"W") + 10;
    const int boxHeight = std::max(fonts.textHeight(), GetSystemMetrics(SM_CYMENUCHECK)) + 4;
    const int boxTop = y + (metrics.editHeight - boxHeight) / 2;
    group = WS_GROUP | WS_TABSTOP;
    x = inner;
    for (int place = 0; place < 8; ++place) {
        const std::wstring letter(1, static_cast<wchar_t>(letters[static_cast<std::size_t>(place)]));
        // BS_CHECKBOX does not toggle by itself on a click: the mark changes when show sends
        // BM_SETCHECK. Place 0 is bit 7, with id 1030.
        builder.addControl(L"BUTTON", letter.c_str(), BS_CHECKBOX | group, flagControl(7 - place),
                           {x, boxTop, x + flagWidth, boxTop + boxHeight}, fonts.text());
        x += flagWidth;
        group = 0;
    }

    x = builder.addLabel(L"Cycles", x + 2 * metrics.gap, y);
    // Room for 14 characters of the fixed font; the state text takes what is left up to the right
    // edge.
    const int cyclesRight = x + 14 * fonts.cell().cx;
    builder.addControl(L"STATIC", UNKNOWN_CYCLES, SS_LEFTNOWORDWRAP | SS_NOPREFIX, IDC_DEBUGGER_CYCLES,
                       {x, y + (metrics.editHeight - fonts.cell().cy) / 2, cyclesRight,
                        y + (metrics.editHeight + fonts.cell().cy) / 2},
                       fonts.fixed());
    x = builder.addLabel(L"State", cyclesRight + metrics.gap, y);
    builder.addControl(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX, IDC_DEBUGGER_STATE,
                       {x, y + (metrics.editHeight - fonts.textHeight()) / 2, right,
                        y + (metrics.editHeight + fonts.textHeight()) / 2},
                       fonts.text());
    return frame;
}

void RegistersPane::show(const CpuRegisters& registers)
{
    for (RegisterName name : ORDER) {
        setWindowText(control(registerControl(name)), registerValueText(registers, name));
    }
    const std::string flags = formatFlags(registers.p);
    for (int bit = 0; bit < 8; ++bit) {
        // The text runs from bit 7 down, so bit 0 is read at index 7.
        const bool set = flags[static_cast<std::size_t>(7 - bit)] != '.';
        SendMessageW(control(flagControl(bit)), BM_SETCHECK, set ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void RegistersPane::showChanges(const RegisterChanges& changes)
{
    // Equal marks need no repaint, which spares the controls flicker when this is called
    // repeatedly.
    if (changes.registers == changes_.registers && changes.flags == changes_.flags) {
        return;
    }
    // Stored before the controls are invalidated, so that a repaint asking showsChange gets the
    // new marks.
    changes_ = changes;
    for (RegisterName name : ORDER) {
        InvalidateRect(control(registerControl(name)), nullptr, TRUE);
    }
    for (int bit = 0; bit < 8; ++bit) {
        InvalidateRect(control(flagControl(bit)), nullptr, TRUE);
    }
}

bool RegistersPane::showsChange(int id) const
{
    if (const std::optional<RegisterName> name = registerOfControl(id)) {
        return changes_.changed(*name);
    }
    const std::optional<int> bit = flagOfControl(id);
    // The shift binds before the &: with flags 0x82, bit 7 gives 1 and bit 6 gives 0. An id that
    // is neither a register's nor a flag's gives false.
    return bit && (changes_.flags >> *bit & 1) != 0;
}

void RegistersPane::showCycles(std::optional<std::uint64_t> cycles)
{
    // The temporary string lives until the call has returned, long enough for the control to take
    // its text.
    SetWindowTextW(control(IDC_DEBUGGER_CYCLES), cycles ? std::to_wstring(*cycles).c_str() : UNKNOWN_CYCLES);
}

void RegistersPane::showState(const wchar_t* state)
{
    SetWindowTextW(control(IDC_DEBUGGER_STATE), state);
}

void RegistersPane::allowEdits(bool editable)
{
    for (RegisterName name : ORDER) {
        EnableWindow(control(registerControl(name)), editable);
    }
    for (int bit = 0; bit < 8; ++bit) {
        EnableWindow(control(flagControl(bit)), editable && bit != UNUSED_FLAG_BIT);
    }
}

std::optional<RegisterName> RegistersPane::registerOfControl(int id) const
{
    for (RegisterName name : ORDER) {
        if (registerControl(name) == id) {
            return name;
        }
    }
    return std::nullopt;
}

std::optional<int> RegistersPane::flagOfControl(int id) const
{
    // Ids fall as bits rise, so bit 7 is the lower bound (1030) and bit 0 the upper (1037). Id
    // 1036 gives 7 - 6 = bit 1.
    if (id >= flagControl(7) && id <= flagControl(0)) {
        return 7 - (id - IDC_DEBUGGER_FLAG_FIRST);
    }
    return std::nullopt;
}

ParsedRegister RegistersPane::typed(RegisterName name) const
{
    return parseRegister(name, windowText(control(registerControl(name))));
}
