// The reference host's own part of the machine: it follows the processor's
// running state through the notifications it passes on, shows it in the
// status bar (with the registers while stopped), loads programs and saves
// memory, answers the File, Debug and Help menus through its workbench, and
// runs the scripted keys and commands of a headless run.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/run_outcome.h"
#include "machine/load_report.h"
#include "machine/machine_map.h"
#include "machine/memory_range.h"
#include "machine/run_script.h"
#include "plugin_interface.h"
#include "win32/program_output.h"
#include "win32/command_ids.h"
#include "win32/message_loop.h"
#include "win32/workbench.h"

class MainWindow;
class PluginHost;

// Asks a person for a file to open or to write (`saving`): its path, or empty
// when they cancel. The host asks with the common dialogs unless given
// another chooser.
struct FileRequest {
    const wchar_t* title;
    const wchar_t* filter;  // pairs of a description and patterns, as the common dialogs take them
    const wchar_t* proposal;
    bool saving;
};
using FileChooser = std::function<std::string(HWND owner, const FileRequest& request)>;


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
    // unless the image set no reset vector; with a `start` (or a start
    // record in the image) the reset is followed by pc = start. On a bad image, or a processor that will not
    // stop, nothing changes and `error` says why.
    bool loadProgram(const std::string& path, std::optional<std::uint32_t> address,
                     std::optional<std::uint32_t> start, LoadReport& report, std::string& error);

    // Writes the range of plain memory (devices unread) as a raw image.
    bool saveMemory(const std::string& path, const MemoryRange& range, std::string& error);

    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    // What the workbench does with a chosen file; false, with `error`
    // saying why, when it refuses.
    using FileAction = bool (DebuggerModel::*)(const std::string& path, std::string& error);

    // Performs the timeline's actions on the window at their times, counted
    // from now; when `endAfter` is given, the message loop ends then.
    void runScript(std::vector<TimedAction> timeline, std::optional<std::uint32_t> endAfter);

    // Ends the message loop when a stepped run stops at a breakpoint,
    // completes its counted steps, or is interrupted before its count or
    // goal: a headless run's end.
    void endAtRunStop() { endAtRunStop_ = true; }
    // A breakpoint, counted steps or watched traps were set: a run that
    // ends by its time has not met them.
    void expectStopCondition() { stopConditionSet_ = true; }
    // How the run ended, as far as it has.
    const RunOutcome& outcome() const { return outcome_; }
    // After the message loop: a run with a stop condition that ended by its
    // time has reached its time limit.
    void noteRunOver();
    // Ends the message loop when the program writes its exit code to the
    // host's port; without this, the processor stops and the window stays.
    void endAtProgramExit() { endAtProgramExit_ = true; }
    // Where the bytes the program prints go besides the window.
    void sendProgramOutputTo(std::ostream* out) { output_.sendTo(out); }
    // Before the host's own lines: ends a line the program left open.
    void endProgramLine(std::ostream& out) const
    {
        if (output_.lineOpen()) {
            out << "\n";
        }
    }
    // Whether the host's port has its addresses (a plug-in may have claimed
    // them first).
    bool hostPortClaimed() const { return hostPortClaimed_; }

    // For runMessageLoop: what ends it besides WM_QUIT.
    const LoopEnd& loopEnd() const { return loopEnd_; }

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
    void programExited(std::uint8_t code);
    void updateMenu(HMENU popup);
    void chooseAndLoadProgram();
    void chooseAndSaveMemory();
    // A file for Load symbols, Save state, Load state or Trace to file,
    // handed to the workbench; a refusal says why in a box.
    void chooseFileAndGive(const FileRequest& request, FileAction action);
    void showAbout();
    void warn(const wchar_t* caption, const std::string& text);
    void traceFailed(const std::string& failure);
    void showTraceFailure();

    MainWindow& window_;
    FileChooser chooseFile_;
    Workbench workbench_;
    ProgramOutput output_;
    bool hostPortClaimed_ = false;
    bool endAtProgramExit_ = false;
    bool stopConditionSet_ = false;
    RunOutcome outcome_;
    bool running_ = false;
    bool registerDisplayPosted_ = false;
    std::wstring stopNote_ = L"Stopped";
    std::ostream* failureStream_ = nullptr;
    std::string unshownTraceFailure_;
    bool endAtRunStop_ = false;
    std::vector<TimedAction> timeline_;
    std::size_t nextAction_ = 0;
    DWORD scriptStart_ = 0;
    std::optional<std::uint32_t> timeLimit_;  // the run's own time, from the script's start
    LoopEnd loopEnd_;
    std::uint32_t lastLoadAddress_ = DEMO_PROGRAM_ADDRESS;
    MemoryRange lastSaved_{SCREEN_ADDRESS, SCREEN_COLUMNS * SCREEN_ROWS};
};
