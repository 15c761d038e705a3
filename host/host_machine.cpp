/*
 * Controls the emulated processor through messages to the main window, loads programs and plays a
 * timed script. begin has to come first: it installs handle as the window's host handler, and
 * handle keeps running_ in step with the start and stop notices. Reading registers or writing a
 * program goes through stopAndWait, whose flag tells handle not to queue a register display for
 * that stop. Script actions are posted to the same window as real keys and menu commands.
 */
#include "host_machine.h"

#include <commdlg.h>

#include <cstdio>
#include <cwchar>

#include "command_line.h"
#include "emulated_memory.h"
#include "host_resources.h"
#include "main_window.h"
#include "panel_ids.h"
#include "plugin_host.h"
#include "program_image.h"
#include "windows_text.h"

namespace {

constexpr UINT_PTR SCRIPT_TIMER = 2;
constexpr UINT SCRIPT_TIMER_MS = 5;
constexpr DWORD LONG_PATH_LENGTH = 32768;  // the longest path Windows knows

// Scan code 0x1E gives 0x001E0001 for a press and 0xC01E0001 for a release.
LPARAM keyMessageParameter(std::uint8_t virtualKey, bool pressed)
{
    // Repeat count 1, the scan code, and for a release the previous-state and
    // transition bits, as the keyboard would deliver them.
    const UINT scanCode = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    LPARAM parameter = 1 | (static_cast<LPARAM>(scanCode & 0xFF) << 16);
    if (!pressed) {
        parameter |= static_cast<LPARAM>(0xC0000000u);
    }
    return parameter;
}

// Carries the address both ways: the suggestion shown at first and the accepted value after OK.
// Cancel leaves it unchanged.
struct AddressDialogState {
    std::uint32_t address;
};

INT_PTR CALLBACK addressDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer; dialogs get messages such as WM_SETFONT
    // before that, so state must not be used outside the cases below without a check.
    auto* state = reinterpret_cast<AddressDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        state = reinterpret_cast<AddressDialogState*>(lParam);
        wchar_t text[16];
        std::swprintf(text, 16, L"0x%04X", static_cast<unsigned>(state->address));
        SetDlgItemTextW(dialog, IDC_LOAD_ADDRESS, text);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            wchar_t text[64] = {};
            GetDlgItemTextW(dialog, IDC_LOAD_ADDRESS, text, 64);
            const auto address = parseNumber(toUtf8(text), 0xFFFF);
            if (!address) {
                MessageBoxW(dialog, L"The address must be 0..0xFFFF, written as 0xF000, $F000 or 61440.",
                            L"Load program", MB_OK | MB_ICONWARNING);
                return TRUE;
            }
            state->address = *address;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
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

}  // namespace

std::string formatRegisters(const CpuRegisters& registers)
{
    char text[96];
    std::snprintf(text, sizeof text, "PC=%04X A=%02X X=%02X Y=%02X P=%02X SP=%04X",
                  static_cast<unsigned>(registers.pc), registers.a, registers.x, registers.y, registers.p,
                  static_cast<unsigned>(registers.sp));
    return text;
}

// From 1 MHz up the figure is rounded to three decimals and loses its trailing zeros: 1789773
// becomes 1.790, then 1.79 MHz. The decimal point stops the trimming, so 10.000 ends as 10 and not
// 1.
std::string formatClock(std::uint32_t clockHz)
{
    if (clockHz < 1'000'000) {
        return std::to_string(clockHz) + " Hz";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", clockHz / 1e6);
    std::string digits = text;
    while (digits.back() == '0') {
        digits.pop_back();
    }
    if (digits.back() == '.') {
        digits.pop_back();
    }
    return digits + " MHz";
}

// Stores references, so the window and the plug-in host must outlive this object; nothing is sent
// until begin.
HostMachine::HostMachine(MainWindow& window, PluginHost& plugins, std::uint32_t clockHz)
    : window_(window), plugins_(plugins), clockHz_(clockHz)
{
}

HostMachine::~HostMachine()
{
    if (window_.window() != nullptr) {
        KillTimer(window_.window(), SCRIPT_TIMER);
    }
    // The handler captured this object's pointer, so it must not stay installed after the object
    // is gone.
    window_.setHostHandler(nullptr);
}

void HostMachine::begin()
{
    window_.setHostHandler([this](UINT message, WPARAM wParam, LPARAM lParam) {
        return handle(message, wParam, lParam);
    });
    SendMessageW(window_.window(), CPUM_SET_SPEED, 0, static_cast<LPARAM>(clockHz_));
    showRegisters();
}

void HostMachine::start()
{
    SendMessageW(window_.window(), WM_COMMAND, MAKEWPARAM(ID_CPU_RESUME, 0), 0);
    // The command was sent, not posted, so a CPUM_STARTED raised during the call has already set
    // running_. If none came, the start is requested directly.
    if (!running_) {
        SendMessageW(window_.window(), CPUM_START, 0, 0);
    }
}

bool HostMachine::stopAndWait()
{
    // Our own stop announces itself; that announcement must not start
    // another read of the registers. The flag is restored rather than
    // cleared, since the processor's wait lets in messages, and with them
    // perhaps another stop of ours.
    const bool outerStop = ownStopInProgress_;
    ownStopInProgress_ = true;
    const bool stopped = plugins_.stopProcessor();
    ownStopInProgress_ = outerStop;
    return stopped;
}

// Stops the processor as a side effect and returns a copy, which later execution does not alter.
// The result is empty when the stop fails or slot is still 0 after the request.
std::optional<CpuRegisters> HostMachine::registers()
{
    if (!stopAndWait()) {
        return std::nullopt;
    }
    std::uint32_t slot = 0;
    SendMessageW(window_.window(), CPUM_GET_REGISTERS, 0, reinterpret_cast<LPARAM>(&slot));
    if (slot == 0) {
        return std::nullopt;
    }
    return *reinterpret_cast<const CpuRegisters*>(static_cast<std::uintptr_t>(slot));
}

// The order matters: an unreadable file returns before the processor is stopped, and memory is
// written after the stop succeeded, with the reset last. No start is sent here. lastLoadAddress_
// changes on success alone and is the next suggestion in the address dialog.
bool HostMachine::loadProgram(const std::string& path, std::uint32_t address, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    if (!readProgramImage(path, address, bytes, error)) {
        return false;
    }
    if (!stopAndWait()) {
        error = "the processor does not stop; program image '" + path + "' was not loaded";
        return false;
    }
    machineMemory().pokeBlock(address, bytes);
    SendMessageW(window_.window(), CPUM_RESET_NOW, 0, 0);
    lastLoadAddress_ = address;
    showRegisters();
    return true;
}

// Expects the timeline in ascending time order, since runDueActions stops at the first action not
// yet due. Setting the same timer id again replaces the running timer, so a second call starts
// over with the new script.
void HostMachine::runScript(std::vector<TimedAction> timeline, std::optional<std::uint32_t> endAfter)
{
    timeline_ = std::move(timeline);
    nextAction_ = 0;
    endAfter_ = endAfter;
    scriptStart_ = GetTickCount();
    SetTimer(window_.window(), SCRIPT_TIMER, SCRIPT_TIMER_MS, nullptr);
}

void HostMachine::runDueActions()
{
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it gives
    // 32 ms.
    const DWORD elapsed = GetTickCount() - scriptStart_;
    HWND window = window_.window();
    // Ticks can come late, so one pass posts everything due: with actions at 10, 12 and 40 ms, a
    // tick at 15 posts the first two.
    for (; nextAction_ < timeline_.size() && timeline_[nextAction_].atMilliseconds <= elapsed; ++nextAction_) {
        const TimedAction& action = timeline_[nextAction_];
        if (action.kind == TimedAction::Kind::Key) {
            PostMessageW(window, action.key.pressed ? WM_KEYDOWN : WM_KEYUP, action.key.virtualKey,
                         keyMessageParameter(action.key.virtualKey, action.key.pressed));
        } else {
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(action.command, 0), 0);
        }
    }
    // The end time wins over actions still waiting. WM_QUIT is delivered after messages already
    // posted, so this last pass's actions still reach the window. Without an end time the timer
    // stops after the last action and the program runs on.
    if (endAfter_ && elapsed >= *endAfter_) {
        KillTimer(window, SCRIPT_TIMER);
        PostQuitMessage(0);
    } else if (!endAfter_ && nextAction_ == timeline_.size()) {
        KillTimer(window, SCRIPT_TIMER);
    }
}

void HostMachine::showStatus(const std::wstring& text)
{
    window_.setStatusText(text.c_str());
}

// Returns at once while running, because registers would stop the processor; a
// WM_HOST_SHOW_REGISTERS arriving after a restart therefore leaves it running.
void HostMachine::showRegisters()
{
    if (running_) {
        return;
    }
    const std::optional<CpuRegisters> record = registers();
    showStatus(record ? L"Stopped   " + toWide(formatRegisters(*record)) : L"Stopped (no processor registers)");
}

void HostMachine::chooseAndLoadProgram()
{
    std::wstring path(LONG_PATH_LENGTH, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_.window();
    // The filter list must end in two nulls; the literal's own terminator is the second.
    dialog.lpstrFilter = L"Program images (*.bin)\0*.bin\0All files\0*.*\0";
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = LONG_PATH_LENGTH;
    dialog.lpstrTitle = L"Load program";
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&dialog)) {
        return;
    }
    AddressDialogState state{lastLoadAddress_};
    if (DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_LOAD_ADDRESS), window_.window(),
                        addressDialog, reinterpret_cast<LPARAM>(&state)) != IDOK) {
        return;
    }
    std::string error;
    // c_str makes the conversion end at the first null; path itself keeps its full buffer length.
    if (!loadProgram(toUtf8(path.c_str()), state.address, error)) {
        MessageBoxW(window_.window(), toWide(error).c_str(), L"Load program", MB_OK | MB_ICONWARNING);
    }
}

// Returns true for messages dealt with here and false for the rest, including the start and stop
// notices, which are noted in passing.
bool HostMachine::handle(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case CPUM_STARTED:
        running_ = true;
        showStatus(L"Running at " + toWide(formatClock(clockHz_)));
        return false;
    case CPUM_STOPPED:
        running_ = false;
        if (!ownStopInProgress_) {
            // Not from inside the processor's own call: read them once it returned.
            PostMessageW(window_.window(), WM_HOST_SHOW_REGISTERS, 0, 0);
        }
        return false;
    case WM_HOST_SHOW_REGISTERS:
        showRegisters();
        return true;
    case WM_TIMER:
        if (wParam == SCRIPT_TIMER) {
            runDueActions();
            return true;
        }
        return false;
    case WM_COMMAND:
        if (HIWORD(wParam) == 0 && LOWORD(wParam) == ID_FILE_LOAD_PROGRAM) {
            chooseAndLoadProgram();
            return true;
        }
        if (HIWORD(wParam) == 0 && LOWORD(wParam) == ID_FILE_EXIT) {
            PostQuitMessage(0);
            return true;
        }
        return false;
    default:
        return false;
    }
}
