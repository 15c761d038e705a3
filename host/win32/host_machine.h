// The reference host's own part of the machine: it follows the processor's
// running state through the notifications it passes on, shows it in the
// status bar (with the registers while stopped), loads programs and saves
// memory, answers the File, Debug and Help menus through its workbench, and
// runs the scripted keys and commands of a headless run.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "machine/load_report.h"
#include "machine/machine_map.h"
#include "machine/memory_range.h"
#include "machine/run_script.h"
#include "plugin_interface.h"
#include "win32/workbench.h"

class MainWindow;
class PluginHost;

constexpr UINT WM_HOST_SHOW_REGISTERS = WM_APP + 1;
constexpr UINT WM_HOST_SHOW_TRACE_FAILURE = WM_APP + 2;

class HostMachine {
public:
    HostMachine(MainWindow& window, PluginHost& plugins);
    HostMachine(const HostMachine&) = delete;
    HostMachine& operator=(const HostMachine&) = delete;
    ~HostMachine();

    // Takes over the main window's own handling; sets the clock, adds the
    // Help menu after the plug-ins' and shows the stopped state. Call once
    // the plug-ins are initialised.
    void begin(std::uint32_t clockHz = DEFAULT_CLOCK_HZ);

    bool processorRunning() const { return running_; }

    Workbench& workbench() { return workbench_; }

    // As the panel's Resume/Start does; sends CPUM_START itself when no
    // plug-in started the processor on that command.
    void start();

    // The processor's registers, read with it stopped (a stepped run's
    // between two steps); nullopt when no plug-in hands out a record.
    std::optional<CpuRegisters> registers();

    // Reads the image (raw at `address`, or in a format that carries its
    // own), stops the processor, places the image in memory and says in
    // `report` what it did. Then it resets the processor from the vectors,
    // unless the image set no reset vector; with a `start` the reset is
    // followed by pc = start. On a bad image, or a processor that will not
    // stop, nothing changes and `error` says why.
    bool loadProgram(const std::string& path, std::optional<std::uint32_t> address,
                     std::optional<std::uint32_t> start, LoadReport& report, std::string& error);

    // Writes the range of plain memory (devices unread) as a raw image.
    bool saveMemory(const std::string& path, const MemoryRange& range, std::string& error);

    // Performs the timeline's actions on the window at their times, counted
    // from now; then, when `endAfter` is given, ends the message loop.
    void runScript(std::vector<TimedAction> timeline, std::optional<std::uint32_t> endAfter);

    // Ends the message loop when a stepped run stops at a breakpoint or
    // completes its counted steps: a headless run's end.
    void endAtRunStop() { endAtRunStop_ = true; }

    // A trace whose file stops taking lines ends, and a message box says
    // why; in a headless run, one line on `err` says it instead.
    void reportFailuresOn(std::ostream& err) { failureStream_ = &err; }
    // Closes the trace, if one is written, as the run ends; a failure to
    // write its last lines is reported as one during the run is.
    void endTrace();

private:
    bool handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool handleCommand(UINT command);
    void showStatus(const std::wstring& text);
    void showRegisters();
    void requestRegisterDisplay();
    void runDueActions();
    void runEnded(RunEnd why, std::uint16_t pc);
    void updateMenu(HMENU popup);
    void chooseAndLoadProgram();
    void chooseAndSaveMemory();
    void chooseTraceFile();
    void showAbout();
    void warn(const wchar_t* caption, const std::string& text);
    void traceFailed(const std::string& failure);
    void showTraceFailure();

    MainWindow& window_;
    Workbench workbench_;
    bool running_ = false;
    bool registerDisplayPosted_ = false;
    std::wstring stopNote_ = L"Stopped";
    std::ostream* failureStream_ = nullptr;
    std::string unshownTraceFailure_;
    bool endAtRunStop_ = false;
    std::vector<TimedAction> timeline_;
    std::size_t nextAction_ = 0;
    std::optional<std::uint32_t> endAfter_;
    DWORD scriptStart_ = 0;
    std::uint32_t lastLoadAddress_ = DEMO_PROGRAM_ADDRESS;
    MemoryRange lastSaved_{SCREEN_ADDRESS, SCREEN_COLUMNS * SCREEN_ROWS};
};
