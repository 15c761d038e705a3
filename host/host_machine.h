// The reference host's own part of the machine: it follows the processor's
// running state through the notifications it passes on, shows it in the
// status bar (with the registers while stopped), loads programs, and runs the
// scripted keys and commands of a headless run.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugin_interface.h"
#include "machine_map.h"
#include "run_script.h"

class MainWindow;
class PluginHost;

constexpr UINT WM_HOST_SHOW_REGISTERS = WM_APP + 1;

class HostMachine {
public:
    HostMachine(MainWindow& window, PluginHost& plugins, std::uint32_t clockHz);
    HostMachine(const HostMachine&) = delete;
    HostMachine& operator=(const HostMachine&) = delete;
    ~HostMachine();

    // Takes over the main window's own handling; sets the clock and shows the
    // stopped state. Call once the plug-ins are initialised.
    void begin();

    bool processorRunning() const { return running_; }

    // As the panel's Resume/Start does; sends CPUM_START itself when no
    // plug-in started the processor on that command.
    void start();

    // CPUM_STOP, then CPUM_WAIT_STOPPED (again after a start let in by the
    // wait): true when afterwards the registers are the host's.
    bool stopAndWait();

    // Stops the processor and reads its register record; nullopt when no
    // plug-in hands one out.
    std::optional<CpuRegisters> registers();

    // Stops the processor, copies the image into memory and resets the
    // processor so that it starts from the program's vector. On a bad image,
    // or a processor that will not stop, nothing changes and `error` says why.
    bool loadProgram(const std::string& path, std::uint32_t address, std::string& error);

    // Performs the timeline's actions on the window at their times, counted
    // from now; then, when `endAfter` is given, ends the message loop.
    void runScript(std::vector<TimedAction> timeline, std::optional<std::uint32_t> endAfter);

private:
    bool handle(UINT message, WPARAM wParam, LPARAM lParam);
    void showStatus(const std::wstring& text);
    void showRegisters();
    void runDueActions();
    void chooseAndLoadProgram();

    MainWindow& window_;
    PluginHost& plugins_;
    std::uint32_t clockHz_;
    bool running_ = false;
    bool ownStopInProgress_ = false;
    std::vector<TimedAction> timeline_;
    std::size_t nextAction_ = 0;
    std::optional<std::uint32_t> endAfter_;
    DWORD scriptStart_ = 0;
    std::uint32_t lastLoadAddress_ = DEMO_PROGRAM_ADDRESS;
};

// "1.79 MHz", "17.9 MHz", "999 Hz".
std::string formatClock(std::uint32_t clockHz);

// Formats the register record for the status bar and --print-registers.
std::string formatRegisters(const CpuRegisters& registers);
