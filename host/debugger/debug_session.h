// The debugger's session with the processor: the stepping engine over a
// processor port, and the DebuggerModel that the debugger window and the
// scripted mode use.
//
// While the engine is in control (paused by the debugger, or in a stepped
// run) the request messages that the panel and the keyboard send to the host
// window are held in the engine rather than handed to the processor, and the
// panel's Resume and Pause start and end stepped runs while breakpoints or a
// trace need them; the session then announces CPUM_STARTED and CPUM_STOPPED
// itself, so that the panel follows. Otherwise every message reaches the
// processor as it would without a debugger.
//
// Stepped runs execute on the window thread, a chunk at a time: the host's
// message loop calls runChunk() between its messages and, while a modal loop
// (a menu, a dialog) runs instead, a timer of the platform's does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/debugger_model.h"
#include "debugger/processor_port.h"
#include "debugger/step_recorder.h"
#include "debugger/stop_report.h"
#include "debugger/stepping_engine.h"
#include "debugger/trace.h"
#include "machine/address_set.h"
#include "machine/image_formats.h"
#include "machine/load_report.h"

class EmulatedMemory;

// What the session needs of the platform beside the processor: time, the
// timer that keeps a stepped run going, the window the plug-ins listen on,
// and files.
class SessionPlatform {
public:
    virtual ~SessionPlatform() = default;
    // The millisecond tick count that paces stepped runs.
    virtual std::uint32_t tickCount() = 0;
    // A timer that calls runChunk() every few milliseconds, for as long as a
    // stepped run lasts; starting it again changes nothing.
    virtual void startRunTimer() = 0;
    virtual void stopRunTimer() = 0;
    // Sends CPUM_STARTED or CPUM_STOPPED to the host window, so that the
    // plug-ins (the panel) hear of a run they did not see the processor make.
    virtual void announce(std::uint32_t message) = 0;
    // Gives the processor's thread a moment to run its first slice.
    virtual void pauseBriefly() = 0;
    // Creates or truncates the file for writing; null when it cannot.
    virtual std::FILE* createTextFile(const std::string& path) = 0;
    // Symbol files and the sources they name.
    virtual TextFileReader& textFiles() = 0;
    // A whole file of at most `maximum` bytes, or nothing with `error`
    // saying why (a longer file is refused unread).
    virtual std::optional<std::vector<std::uint8_t>> readBinaryFile(const std::string& path, std::size_t maximum,
                                                                    std::string& error) = 0;
    // Creates or replaces the file with `bytes`; false with `error` saying why.
    virtual bool writeBinaryFile(const std::string& path, std::span<const std::uint8_t> bytes,
                                 std::string& error) = 0;
};


class DebugSession : public DebuggerModel {
public:
    // Instructions between two looks at the window's messages: a few
    // milliseconds' worth at the most.
    static constexpr std::uint32_t STEPS_PER_CHUNK = 20000;

    DebugSession(ProcessorPort& port, SessionPlatform& platform, EmulatedMemory& memory);
    ~DebugSession() override;
    DebugSession(const DebugSession&) = delete;
    DebugSession& operator=(const DebugSession&) = delete;

    // Sees every message to the host window before the plug-ins; true when
    // it took the message, which then reaches no plug-in.
    bool takeMessage(std::uint32_t message);

    // The clock of stepped runs and of the processor's own thread.
    void setClock(std::uint32_t clockHz) { engine_.setClock(clockHz); }
    std::uint32_t clock() const { return engine_.clock(); }

    // A stepped or counted run is in progress and wants runChunk() calls.
    bool runInProgress() const { return run_ != RunKind::None; }
    enum class ChunkResult : std::uint8_t {
        Continue,  // call again as soon as the window's messages are seen to
        Wait,      // the cycles owed so far are spent: nothing to do for a moment
        Idle,      // no run in progress
    };
    ChunkResult runChunk();

    // Stops the processor's thread (or ends a stepped run) and takes the
    // register record: the debugger is in control. The first time for a
    // processor whose thread never ran, the thread takes the reset it holds
    // pending from its start-up, so that it is not reset again later.
    bool takeControl(std::string& error);
    // The registers at this moment, with the processor's thread stopped
    // first; nothing when no plug-in hands out a record.
    std::optional<CpuRegisters> currentRegisters();
    // While the session itself stops the processor (its CPUM_STOPPED
    // announces no stop of anyone else's).
    bool stopInProgress() const { return ownStops_ > 0; }

    // Loading: stops the processor (ends a run), then places the image in
    // plain memory and says what it did, and what of earlier images it
    // overwrote.
    bool stopForLoad(std::string& error);
    LoadReport placeImage(std::string_view name, std::span<const ImageSegment> segments);
    // Resets the processor from its vector, while stopped; the cycle count
    // starts again.
    bool resetProcessor(std::string& error);
    // Reset, then pc = address.
    bool runAt(std::uint16_t address, std::string& error);
    // A counted run: `count` single steps, not paced, ending early at a
    // breakpoint.
    bool runSteps(std::uint32_t count, std::string& error);

    // Runs stop after a trap (an instruction that leaves pc where it was);
    // runs are stepped while traps are watched.
    void watchTraps(bool watched);

    void addBreakpoint(std::uint16_t address);
    void removeAllBreakpoints();
    bool toggleBreakpointAtPc(std::string& error);
    std::uint32_t breakpointCount() const { return engine_.breakpoints().size(); }

    // Ends a run in progress, at the end of the host's run.
    void endRun();
    // During an instruction of a stepped run (from a memory access it made):
    // the run stops once the instruction is done.
    void requestStop() { engine_.requestStop(); }
    // One line on the last counted or goal run that something else ended
    // (a plug-in's CPUM_START or CPUM_STOP, the processor's own thread):
    // which run, how far it got, and what took the processor. Empty while
    // none was.
    const std::string& interruption() const { return interruption_; }

    // Called on the window thread when a stepped run has ended, with pc.
    void setRunEndListener(std::function<void(RunEnd, std::uint16_t pc)> listener)
    {
        runEndListener_ = std::move(listener);
    }
    // Called on the window thread when the trace file did not take a line
    // (a full disk, say) or its last ones as it closed, with one line that
    // names the file and the reason; the trace has then ended. The session
    // notices after a step or a chunk of a run, and at stopTrace().
    void setTraceFailureListener(std::function<void(const std::string&)> listener)
    {
        traceFailureListener_ = std::move(listener);
    }
    // The last trace's failure, empty when every line reached its file.
    const std::string& traceFailure() const { return trace_.failure(); }
    // Called, like the window's change listener, after anything shown may
    // have changed; for the host's own status bar.
    void setHostListener(std::function<void()> listener) { hostListener_ = std::move(listener); }

    // DebuggerModel
    bool running() const override;
    const CpuRegisters* registers() const override;
    std::optional<std::uint64_t> cycleCount() const override { return engine_.cycleCount(); }
    std::optional<std::uint8_t> peek(std::uint16_t address) const override;
    bool isBreakpoint(std::uint16_t address) const override { return engine_.breakpoints().contains(address); }
    void toggleBreakpoint(std::uint16_t address) override;
    bool pause(std::string& error) override;
    bool resume(std::string& error) override;
    bool step(std::string& error) override;
    bool stepOver(std::string& error) override;
    bool runTo(std::uint16_t address, std::string& error) override;
    bool setRegister(RegisterName name, std::uint32_t value, std::string& error) override;
    bool poke(std::uint16_t address, std::uint8_t value, std::string& error) override;
    bool startTrace(const std::string& path, std::string& error) override;
    // Closes the file; when it did not take every line, the trace's failure
    // listener hears why.
    void stopTrace() override;
    bool tracing() const override { return trace_.isOpen(); }
    void setChangeListener(std::function<void()> listener) override { changeListener_ = std::move(listener); }
    const SymbolTable& symbols() const override { return symbols_; }
    std::optional<std::string> sourceLine(const SourceFile& file, std::uint32_t line) override;
    bool loadSymbols(const std::string& path, std::string& error) override;
    const std::vector<StopPointEntry>& stopPoints() const override { return engine_.stopPoints().entries(); }
    std::optional<std::uint32_t> addStopPoint(StopPointKind kind, const std::string& text, NumberStyle style,
                                              std::string& error) override;
    bool editStopPoint(std::uint32_t id, const std::string& text, NumberStyle style, std::string& error) override;
    void enableStopPoint(std::uint32_t id, bool enabled) override;
    void removeStopPoint(std::uint32_t id) override;
    const AddressSet& breakpointAddresses() const override { return engine_.breakpoints(); }
    bool stepOut(std::string& error) override;
    bool stepBack(std::uint32_t count, std::string& error) override;
    std::vector<HistoryEntry> history(std::size_t count) const override;
    std::string stopText() const override { return stopText_; }
    const MachineChanges& changes() const override { return changes_; }
    std::vector<StackRow> stack() const override;
    std::string traceState() const override;
    bool saveState(const std::string& path, std::string& error) override;
    bool loadState(const std::string& path, std::string& error) override;

    // The symbols of an image, from NAME.dbg or NAME.lbl beside it when
    // there: the files it read, or nothing; a malformed one is refused in
    // `error` and loads nothing.
    std::vector<std::string> loadSymbolsBeside(const std::string& imagePath, std::string& error);
    // How the last stepped run stopped, for the host's own stop line.
    const StopReport& lastStop() const { return lastStop_; }
    // While off, steps are not recorded and nothing can be stepped back.
    void keepHistory(bool keep) { recorder_.keepHistory(keep); }

private:
    enum class RunKind : std::uint8_t {
        None,
        Free,     // Resume: until a breakpoint or a pause
        Goal,     // step over, run to: until the goal
        Counted,  // --steps: a number of single steps
    };

    bool steppingNeeded() const { return engine_.steppingNeeded(); }
    // A run that ends at its count or goal, not whenever someone pauses it.
    bool runHasAnEnd() const { return run_ == RunKind::Counted || run_ == RunKind::Goal; }
    bool latchRequest(Request request);
    // Ends a stepped run; true when the engine then holds the record.
    bool holdsControl();
    void powerOn();
    void restartCycleCount();
    void beginRun(RunKind kind);
    void abandonRun();
    void finishRun(RunEnd why);
    std::string interruptedRunText() const;
    void interruptRun(std::string_view cause);
    void leaveRunToTheThread();
    ChunkResult runCountedChunk();
    ChunkResult runPacedChunk();
    void followRunMode();
    // Called after the engine has stepped: a file that stopped taking lines
    // ends the trace there, and a run that stepped only for it goes on without.
    void endFailedTrace()
    {
        if (trace_.isOpen() && !trace_.failure().empty()) {
            stopTrace();
        }
    }
    void announce(std::uint32_t message);
    void notifyChanged();
    std::string noControlText() const;
    // What the processor does from here is not seen step by step (its own
    // thread runs) or was done by hand: the history cannot go back across it.
    void leaveThePastBehind();
    // Before the processor's own thread may run: the memory logs nothing for
    // the debugger then.
    void releaseToTheThread();
    // Around a command that steps or runs: what it changed, once it stopped.
    void beginChange();
    void endChange();
    void reportStop(RunEnd why, std::uint32_t steps = 1);

    ProcessorPort& port_;
    SessionPlatform& platform_;
    EmulatedMemory& memory_;
    SteppingEngine engine_;
    TraceFile trace_;
    AddressSet loaded_;  // every address an image has set

    RunKind run_ = RunKind::None;
    std::uint32_t stepsAsked_ = 0;
    std::uint32_t stepsLeft_ = 0;
    std::optional<std::uint16_t> goal_;  // of a goal run
    std::string interruption_;

    // What the processor's own notifications tell.
    bool threadRunning_ = false;
    bool threadHasRun_ = false;
    // The record, valid while the thread is stopped after a wait of ours.
    CpuRegisters* record_ = nullptr;
    bool recordValid_ = false;

    // Re-entry: messages that arrive while the session talks to the
    // processor (its waits let sent messages in) pass to the plug-ins.
    int busy_ = 0;
    int ownStops_ = 0;
    int announcing_ = 0;
    bool poweringOn_ = false;

    StepRecorder recorder_;
    SymbolTable symbols_;
    SourceText sources_;
    MachineSnapshot before_;
    MachineSnapshot after_;
    MachineChanges changes_;
    StopReport lastStop_;
    std::string stopText_;

    std::function<void(RunEnd, std::uint16_t)> runEndListener_;
    std::function<void(const std::string&)> traceFailureListener_;
    std::function<void()> hostListener_;
    std::function<void()> changeListener_;
};
