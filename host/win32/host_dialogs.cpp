/*
 * Three modal dialogs share one template procedure. Each ask function hands runDialog a state
 * object with a fill and an accept function; the state's address travels through DialogBoxParamW
 * into DWLP_USER. The fill function writes the state into the controls at WM_INITDIALOG, and the
 * accept function reads them back on OK. The state is assigned only once the whole entry has
 * parsed, so a refused entry or a cancel leaves the caller's values as they were.
 */
#include "win32/host_dialogs.h"

#include <cwchar>

#include "win32/host_resources.h"
#include "win32/windows_text.h"

namespace {

constexpr const wchar_t* ADDRESS_FORMS = L"0xF000, $F000 or 61440";

void setAddressText(HWND dialog, int control, std::uint32_t address)
{
    // The prefix, at most eight hex digits and the terminator take 11 characters, so 16 hold any
    // 32-bit value. 0x200 is shown as 0x0200.
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%04X", static_cast<unsigned>(address));
    SetDlgItemTextW(dialog, control, text);
}

std::string controlText(HWND dialog, int control)
{
    // Longer text is cut to 63 characters and the terminator.
    wchar_t text[64] = {};
    GetDlgItemTextW(dialog, control, text, 64);
    return toUtf8(text);
}

void complain(HWND dialog, const std::wstring& text)
{
    MessageBoxW(dialog, text.c_str(), L"Not an address", MB_OK | MB_ICONWARNING);
}

// Complains itself when the text does not parse, so an accept function only has to return false to
// keep the dialog open.
std::optional<std::uint32_t> addressIn(HWND dialog, int control, const wchar_t* what)
{
    const std::optional<std::uint32_t> address = parseNumber(controlText(dialog, control), 0xFFFF);
    if (!address) {
        complain(dialog, std::wstring(what) + L" must be 0..0xFFFF, written as " + ADDRESS_FORMS + L".");
    }
    return address;
}

// The dialog's state travels in DWLP_USER; `accept` reads the fields when OK
// is pressed and returns false to keep the dialog open.
template <typename State, void (*Fill)(HWND, State&), bool (*Accept)(HWND, State&)>
INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null for messages that arrive before WM_INITDIALOG has stored the pointer, so only the OK
    // branch may dereference it.
    auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        Fill(dialog, *reinterpret_cast<State*>(lParam));
        // TRUE lets Windows give the focus to the first control.
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            if (Accept(dialog, *state)) {
                EndDialog(dialog, IDOK);
            }
            return TRUE;
        }
        // Esc and the close box arrive as IDCANCEL too.
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

template <typename State, void (*Fill)(HWND, State&), bool (*Accept)(HWND, State&)>
bool runDialog(HWND owner, int resource, State& state)
{
    // The call returns only after the dialog has closed, so a state on the caller's stack outlives
    // its use. A dialog that cannot be created returns 0 or -1 and counts as cancelled.
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource), owner,
                           dialogProcedure<State, Fill, Accept>, reinterpret_cast<LPARAM>(&state)) == IDOK;
}

void fillLoad(HWND dialog, LoadAddressChoice& choice)
{
    setAddressText(dialog, IDC_LOAD_ADDRESS, choice.address);
    if (choice.start) {
        setAddressText(dialog, IDC_LOAD_START, *choice.start);
    }
}

bool acceptLoad(HWND dialog, LoadAddressChoice& choice)
{
    const std::optional<std::uint32_t> address = addressIn(dialog, IDC_LOAD_ADDRESS, L"The load address");
    if (!address) {
        return false;
    }
    // An empty field is a valid answer and leaves start unset; any other text must parse, or the
    // dialog stays open with choice untouched.
    std::optional<std::uint32_t> start;
    if (!controlText(dialog, IDC_LOAD_START).empty()) {
        start = addressIn(dialog, IDC_LOAD_START, L"The start address");
        if (!start) {
            return false;
        }
    }
    choice = {*address, start};
    return true;
}

struct StartChoice {
    std::wstring message;
    std::uint32_t start;
};

void fillStart(HWND dialog, StartChoice& choice)
{
    SetDlgItemTextW(dialog, IDC_START_MESSAGE, choice.message.c_str());
    setAddressText(dialog, IDC_START_ADDRESS, choice.start);
}

bool acceptStart(HWND dialog, StartChoice& choice)
{
    const std::optional<std::uint32_t> start = addressIn(dialog, IDC_START_ADDRESS, L"The start address");
    if (start) {
        choice.start = *start;
    }
    return start.has_value();
}

void fillRange(HWND dialog, MemoryRange& range)
{
    setAddressText(dialog, IDC_SAVE_START, range.first);
    setAddressText(dialog, IDC_SAVE_AMOUNT, range.length);
    CheckRadioButton(dialog, IDC_SAVE_BY_LENGTH, IDC_SAVE_BY_END, IDC_SAVE_BY_LENGTH);
}

// The second field is read by the checked button: with first address 0x0200, the length 0x0100 and
// the last address 0x02FF name the same 256 bytes.
bool acceptRange(HWND dialog, MemoryRange& range)
{
    const RangeEnd end = IsDlgButtonChecked(dialog, IDC_SAVE_BY_END) == BST_CHECKED ? RangeEnd::LastAddress
                                                                                      : RangeEnd::Length;
    const std::optional<MemoryRange> chosen =
        memoryRangeOf(controlText(dialog, IDC_SAVE_START), controlText(dialog, IDC_SAVE_AMOUNT), end);
    if (!chosen) {
        complain(dialog, std::wstring(L"Give a first address and a length of at least one byte, or a last address "
                                      L"from the first on, within 0..0xFFFF, written as ") +
                             ADDRESS_FORMS + L".");
        return false;
    }
    range = *chosen;
    return true;
}

}  // namespace

bool askLoadAddress(HWND owner, LoadAddressChoice& choice)
{
    return runDialog<LoadAddressChoice, fillLoad, acceptLoad>(owner, IDD_LOAD_ADDRESS, choice);
}

bool askStartAddress(HWND owner, const std::string& message, std::uint32_t& start)
{
    // The dialog works on a copy, and start is written back only after OK.
    StartChoice choice{toWide(message), start};
    if (!runDialog<StartChoice, fillStart, acceptStart>(owner, IDD_START_ADDRESS, choice)) {
        return false;
    }
    start = choice.start;
    return true;
}

bool askMemoryRange(HWND owner, MemoryRange& range)
{
    return runDialog<MemoryRange, fillRange, acceptRange>(owner, IDD_SAVE_MEMORY, range);
}
