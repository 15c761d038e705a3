// The session of checks of a processor plug-in, as a child process of the
// checker runs it: the plug-in loaded and initialised over the checker's
// memory, then stage by stage its first start, its controls while stopped
// and while running, every opcode stepped against this project's own core,
// its notifications, its request latch, its threads, its wait, its pace, and
// last the process ending and the library unloaded while it runs. Each stage
// leaves the processor stopped.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "checker/check_verdict.h"
#include "checker/instruction_cases.h"
#include "checker/instruction_comparison.h"
#include "plugin_interface.h"
#include "win32/checker/checker_windows.h"
#include "win32/checker/child_report.h"
#include "win32/checker/processor_memory.h"
#include "win32/checker/session_stages.h"

// The checker's program, placed by every stage that runs the processor: a
// loop of 7 cycles that reads LOOP_READ once an iteration, and behind every
// vector a routine that notes the registers it finds in page zero
// (A, X, Y, then sp after a PHP) and goes back to the loop.
struct CheckerProgram {
    static constexpr std::uint32_t LOOP = 0x0300;
    static constexpr std::uint32_t LOOP_READ = 0x0380;
    static constexpr std::uint32_t CYCLES_PER_ITERATION = 7;
    static constexpr std::uint32_t NOTE_REGISTERS = 0x0400;
    static constexpr std::uint32_t NOTED = 0x00F0;  // A, X, Y, sp's low byte after the PHP
};

// What reached the host window, and in which call of the checker's.
struct HostNotification {
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::uint32_t lParam = 0;
    bool onWindowThread = true;
    std::uint32_t delivery = 0;  // the OnMessage call it came in; 0 outside any
    std::optional<std::uint32_t> registersInside;  // CPUM_GET_REGISTERS asked from inside it
};

class ProcessorSession {
public:
    ProcessorSession(const PluginCheckOptions& options, const ChildReport& report, CheckerWindows& windows);

    void run();
    // Another child's session: starts the processor and ends the process
    // while it runs, on the window thread or on the execution thread.
    void runExiting(bool onExecutionThread);

    struct NotifiedCall;

private:
    void prepareMemory();
    StageOutcome runStage(std::string_view stage);

    // The stages (processor_session*.cpp).
    StageOutcome setup();
    StageOutcome waitBeforeStart();
    StageOutcome firstStart();
    StageOutcome stoppedControls();
    StageOutcome instructions();
    StageOutcome entries();
    StageOutcome notifications();
    StageOutcome refusals();
    StageOutcome latch();
    StageOutcome threads();
    StageOutcome wait();
    StageOutcome pacing();
    StageOutcome exitWhileRunning();
    StageOutcome unloadWhileRunning();

    // Talking to the plug-in as a host does.
    std::uint32_t deliver(std::uint32_t message, std::uint32_t lParam = 0, std::uint32_t wParam = 0);
    // The same, named first in the report: a crash or hang from here on is
    // this call's ("OnMessage(1036 (CPUM_STOP), 0, 0) while running").
    std::uint32_t deliverNamed(std::uint32_t message, const std::string& when, std::uint32_t lParam = 0);
    // The slot's content after `message`, which starts out holding `sentinel`.
    std::uint32_t askSlot(std::uint32_t message, std::uint32_t sentinel);
    bool takes(std::uint32_t message) const;
    // The messages of `needed` the plug-in does not take, named; empty when it takes all.
    std::string missing(std::initializer_list<std::uint32_t> needed) const;
    void stopAndWait(const std::string& when);
    // Starts the processor and handles the window's messages until the loop
    // has run `iterations` more times; false when it did not within 2 s.
    bool startAndAwait(std::uint32_t iterations, const std::string& when);
    bool awaitIterations(std::uint32_t iterations);
    void pump(std::chrono::milliseconds duration) const { windows_.pump(duration); }
    void onHostMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // `message` delivered, then the window's messages handled a while.
    NotifiedCall callAndCollect(std::uint32_t message, const std::string& when);

    // The register record, once registers-record found it usable.
    bool recordUsable() const { return record_ != nullptr; }
    CpuRegisters readRecord() const;
    void writeRecord(const CpuRegisters& registers);

    // Arms `action` for the execution thread's next access and waits until it
    // is inside; false when no thread came within 2 s.
    bool armAndAwait(ThreadAction action, std::uint32_t milliseconds, UINT message);
    // The cycles per wall millisecond of each of `count` stretches of `stretch`.
    std::vector<double> paceSamples(int count, std::chrono::milliseconds stretch);
    // start-no-catch-up's verdict.
    CheckVerdict checkRestartPace();
    // What is wrong below 1000 Hz: each clock run, a request made, and what the processor did.
    std::vector<std::string> checkSlowClocks(std::vector<std::string>& evidence);

    // request-latch's problems, its evidence added to `evidence`.
    std::vector<std::string> checkLatchedRequests(std::vector<std::string>& evidence);

    // Why the cases that `messages` run cannot be run; empty when they can.
    std::string whyCasesCannotRun(std::initializer_list<std::uint32_t> messages) const;
    // Every case of `plan` on the core and on the plug-in.
    void compareCases(const std::vector<CaseBatch>& plan, InstructionComparison& comparison);
    StepResult runOnPlugin(const InstructionCase& made, std::uint32_t message);

    void placeProgram();
    // Stopped, at the loop, with `p`: through the record where it is usable,
    // by CPUM_RESET_NOW (which reaches the loop with P 0x24) otherwise.
    void readyAtLoop(std::uint8_t p);

    const PluginCheckOptions& options_;
    const ChildReport& report_;
    CheckerWindows& windows_;
    SessionStages stages_;
    ProcessorMemory memory_;

    HMODULE module_ = nullptr;
    const void* initDll_ = nullptr;
    const void* onMessage_ = nullptr;
    HostInfo info_{};
    std::vector<std::uint32_t> subscriptions_;
    std::uint32_t firstRecordAddress_ = 0;  // what CPUM_GET_REGISTERS gave right after InitDll
    CpuRegisters* record_ = nullptr;

    std::uint32_t deliveries_ = 0;
    std::uint32_t currentDelivery_ = 0;
    bool askInsideNotifications_ = false;
    std::vector<HostNotification> notifications_;
    // How the wait before any start went: empty when it was right.
    std::optional<std::string> waitBeforeStart_;
    std::string waitBeforeStartSeen_;
};
