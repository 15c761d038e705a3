// Opens the debugger window on the demo machine, for the README's picture:
// the machine runs, prints its banner and is typed to; the debugger takes
// control with the demo's symbols, writes a trace, and a search finds the
// typed word. With a breakpoint on the routine that shows the NMI count and a
// watchpoint on the count's digits on the screen, an NMI from the panel stops
// the stepped run in the routine, and then where it writes the new digit.
// usage: debugger_window_preview.exe SECONDS SYMBOLS
//   SECONDS: how long the window stays; SYMBOLS: the demo's .dbg or .lbl.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "panel_ids.h"
#include "test_machine.h"
#include "win32/debugger_window/debugger_window.h"
#include "win32/host_machine.h"
#include "win32/workbench.h"

namespace {

using namespace std::chrono_literals;

void typeKeys(TestMachine& machine, const std::string& keys)
{
    for (char key : keys) {
        machine.send(WM_KEYDOWN, static_cast<WPARAM>(key), 0);
        machine.pump(50ms);
        machine.send(WM_KEYUP, static_cast<WPARAM>(key), 0);
        machine.pump(50ms);
    }
}

// Types into a field of the window and gives the command that takes it.
void enter(HWND window, int field, const wchar_t* text, int command)
{
    SetDlgItemTextW(window, field, text);
    SendMessageW(window, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

void addStopPoint(HWND window, int kind, const wchar_t* text)
{
    SendDlgItemMessageW(window, IDC_DEBUGGER_STOP_KIND, CB_SETCURSEL, static_cast<WPARAM>(kind), 0);
    enter(window, IDC_DEBUGGER_STOP_TEXT, text, IDC_DEBUGGER_STOP_ADD);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: debugger_window_preview.exe SECONDS SYMBOLS\n");
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    TestMachine machine{{"zorvel.dll", "quimbal.dll", "pellimor.dll"}};
    if (!machine.loadErrors().empty()) {
        std::fprintf(stderr, "preview: %s\n", machine.loadErrors().front().c_str());
        return 2;
    }
    HostMachine host{machine.mainWindow(), machine.plugins()};
    std::string error;
    LoadReport report;
    if (!host.loadProgram(binaryPath("demo.bin"), DEMO_PROGRAM_ADDRESS, std::nullopt, report, error)) {
        std::fprintf(stderr, "preview: %s\n", error.c_str());
        return 2;
    }
    host.begin();
    machine.mainWindow().show(SW_SHOWNOACTIVATE);
    host.start();
    if (!machine.pumpUntil([&machine] { return machine.memory().peek(SCREEN_ADDRESS) == '6'; }, 5000ms)) {
        std::fprintf(stderr, "preview: the demo program printed no banner\n");
        return 1;
    }
    typeKeys(machine, "HELLO");
    Workbench& workbench = host.workbench();
    if (!workbench.takeControl(error) || workbench.registers() == nullptr) {
        std::fprintf(stderr, "preview: the debugger cannot take control: %s\n", error.c_str());
        return 1;
    }
    if (!workbench.loadSymbols(argv[2], error)) {
        std::fprintf(stderr, "preview: %s\n", error.c_str());
        return 1;
    }
    showDebuggerWindow(GetModuleHandleW(nullptr), machine.window(), workbench);
    HWND window = debuggerWindowOf(machine.window());
    if (window == nullptr) {
        std::fprintf(stderr, "preview: no debugger window\n");
        return 1;
    }
    SendDlgItemMessageW(window, IDC_DEBUGGER_DISASSEMBLY_SOURCE, BM_CLICK, 0, 0);
    addStopPoint(window, 0, L"show_nmi_count");
    addStopPoint(window, 2, L"07C4:4 if VALUE!=$30");
    addStopPoint(window, 0, L"backspace after 3");
    setTraceFileChooser(window, [](HWND) { return std::optional<std::string>("C:\\trace.txt"); });
    SendMessageW(window, WM_COMMAND, IDC_DEBUGGER_TRACE, 0);
    SetDlgItemTextW(window, IDC_DEBUGGER_TOOLS_FROM, L"0400");
    SetDlgItemTextW(window, IDC_DEBUGGER_TOOLS_TO, L"07FF");
    enter(window, IDC_DEBUGGER_TOOLS_BYTES, L"\"HELLO\"", IDC_DEBUGGER_TOOLS_SEARCH);
    SetDlgItemTextW(window, IDC_DEBUGGER_ASSEMBLE_AT, L"0300");
    SetDlgItemTextW(window, IDC_DEBUGGER_ASSEMBLE_LINE, L"LDA #$20");
    enter(window, IDC_DEBUGGER_MEMORY_ADDRESS, L"0790", IDC_DEBUGGER_MEMORY_GO);

    // The NMI is held and entered between two steps of the run.
    for (int run = 0; run < 2; ++run) {
        SendMessageW(window, WM_COMMAND, IDC_DEBUGGER_RUN, 0);
        if (run == 0) {
            machine.send(WM_COMMAND, ID_CPU_NMI);
        }
        if (!machine.pumpUntil([&workbench] { return !workbench.running(); }, 5000ms)) {
            std::fprintf(stderr, "preview: the NMI reached no stop\n");
            return 1;
        }
    }
    machine.pump(std::chrono::seconds(seconds));
    DestroyWindow(window);
    return 0;
}
