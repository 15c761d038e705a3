// Opens the debugger window on the demo machine, for the README's picture:
// the machine runs, prints its banner, is typed to, and the debugger takes
// control of it.
// usage: debugger_window_preview.exe [SECONDS]   (how long the window stays)
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_machine.h"
#include "win32/debugger_window/debugger_window.h"
#include "win32/host_machine.h"
#include "win32/workbench.h"

namespace {

void typeKeys(TestMachine& machine, const std::string& keys)
{
    for (char key : keys) {
        machine.send(WM_KEYDOWN, static_cast<WPARAM>(key), 0);
        machine.pump(std::chrono::milliseconds(50));
        machine.send(WM_KEYUP, static_cast<WPARAM>(key), 0);
        machine.pump(std::chrono::milliseconds(50));
    }
}

// Puts the listing's cursor `linesAfter` lines below pc's line.
void chooseLine(HWND window, std::uint32_t pc, int linesAfter)
{
    HWND listing = GetDlgItem(window, IDC_DEBUGGER_DISASSEMBLY);
    int pcLine = 0;
    while (pcLine < SendMessageW(listing, LB_GETCOUNT, 0, 0) &&
           static_cast<std::uint32_t>(SendMessageW(listing, LB_GETITEMDATA, pcLine, 0)) != pc) {
        ++pcLine;
    }
    SendMessageW(listing, LB_SETCURSEL, static_cast<WPARAM>(pcLine + linesAfter), 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_DEBUGGER_DISASSEMBLY, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(listing));
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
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
    if (!machine.pumpUntil([&machine] { return machine.memory().peek(SCREEN_ADDRESS) == '6'; },
                           std::chrono::milliseconds(5000))) {
        std::fprintf(stderr, "preview: the demo program printed no banner\n");
        return 1;
    }
    typeKeys(machine, "HELLO");
    Workbench& workbench = host.workbench();
    if (!workbench.takeControl(error) || workbench.registers() == nullptr) {
        std::fprintf(stderr, "preview: the debugger cannot take control: %s\n", error.c_str());
        return 1;
    }
    const CpuRegisters* registers = workbench.registers();
    showDebuggerWindow(GetModuleHandleW(nullptr), machine.window(), workbench);
    HWND window = debuggerWindowOf(machine.window());
    if (window == nullptr) {
        std::fprintf(stderr, "preview: no debugger window\n");
        return 1;
    }
    chooseLine(window, registers->pc, 3);
    SendMessageW(window, WM_COMMAND, IDC_DEBUGGER_TOGGLE_BREAKPOINT, 0);
    chooseLine(window, registers->pc, 2);
    SetDlgItemTextW(window, IDC_DEBUGGER_MEMORY_ADDRESS, L"0400");
    SendMessageW(window, WM_COMMAND, IDC_DEBUGGER_MEMORY_GO, 0);
    SetDlgItemTextW(window, IDC_DEBUGGER_MEMORY_BYTES, L"48 49");
    machine.pump(std::chrono::seconds(seconds));
    DestroyWindow(window);
    return 0;
}
