// The debugger's control of the processor, over a ProcessorPort. While
// breakpoints are set (or a trace is written) the processor's own thread does
// not run: the engine executes single steps at the clock's pace, stops exactly
// before an instruction at a breakpoint, and enters the interrupt requests it
// holds between steps, one latched word, as the thread would.
//
// Everything runs on one thread, the host's window thread: the window calls
// run() from its message loop, a chunk at a time, so that it stays alive.
#pragma once

#include <cstdint>
#include <optional>

#include "debugger/processor_port.h"
#include "debugger/register_text.h"
#include "debugger/stop_points.h"
#include "debugger/trace.h"
#include "machine/address_set.h"
#include "machine/memory_reader.h"

enum class Request : std::uint8_t { None, Irq, Nmi, Reset };

// Sees each instruction the engine steps, and each interrupt entry it makes
// between them: the history, the watchpoints and the record of stack frames
// hang off it.
class StepObserver {
public:
    virtual ~StepObserver() = default;
    // Before the instruction at registers.pc.
    virtual void beforeStep(const CpuRegisters& registers) = 0;
    // After it ran; true when the run is to stop after it.
    virtual bool afterStep(const CpuRegisters& before, std::optional<std::uint64_t> cyclesBefore,
                           const CpuRegisters& after, std::uint32_t cycles) = 0;
    // After an entry the engine made with the request it held.
    virtual void afterEntry(Request request, const CpuRegisters& before, std::optional<std::uint64_t> cyclesBefore,
                            const CpuRegisters& after) = 0;
};

enum class EngineState : std::uint8_t {
    Detached,  // the processor may run on its own thread; its record is not the engine's
    Paused,    // stopped; the record may be read and written
    Running,   // a stepped run: run() executes steps as the clock allows
};

enum class RunStop : std::uint8_t {
    BudgetSpent,  // still running: the cycles owed so far are spent; call again later
    StepLimit,    // still running: the chunk's steps are used up; call again soon
    Breakpoint,   // paused before the instruction at a breakpoint
    Reached,      // paused where run-to or step-over was to stop
    Trap,         // paused after an instruction that left pc where it was
    Returned,     // paused after the return that ended a step out
    Requested,    // paused after the instruction during which a stop was asked for
    Refused,      // the port refused a step (its thread runs); the engine is detached
    NotRunning,   // no stepped run was in progress
};

struct RunResult {
    RunStop stop;
    std::uint32_t steps;  // instructions this call executed
};

enum class StartMode : std::uint8_t {
    Stepping,  // a stepped run began: call run()
    Thread,    // nothing to watch: the processor's thread runs; the engine is detached
    Refused,   // the port gave no register record
};

enum class StepOverMode : std::uint8_t {
    Stepped,  // not at a JSR: one step was made
    Running,  // at a JSR: a stepped run until it has returned; call run()
    Refused,  // not paused, or the port refused the step
};

class SteppingEngine {
public:
    // Carried from one run() call to the next when a step limit ends a chunk;
    // a host that cannot keep up owes no more than this much time.
    static constexpr std::uint32_t MAXIMUM_CARRIED_MILLISECONDS = 100;

    // `memory` reads plain memory only (devices never): for the trace and to
    // see whether the instruction at pc is a JSR.
    SteppingEngine(ProcessorPort& port, ByteReader memory);

    EngineState state() const { return state_; }
    // The record while paused or running; null while detached.
    const CpuRegisters* registers() const { return registers_; }

    // Takes control: stops the processor's thread and waits for it, or ends
    // a stepped run. False, and still detached, when the port gives no record.
    bool pause();

    // While paused. Setting pc restarts the cycle count.
    bool setRegister(RegisterName name, std::uint32_t value);

    // Breakpoints and watchpoints with their conditions and counts; the
    // plain address calls below set and take away unconditional ones.
    StopPoints& stopPoints() { return stopPoints_; }
    const StopPoints& stopPoints() const { return stopPoints_; }
    void addBreakpoint(std::uint16_t address) { stopPoints_.addBreakpoint(address); }
    void removeBreakpoint(std::uint16_t address);
    void clearBreakpoints();
    // Every address where an enabled breakpoint stands.
    const AddressSet& breakpoints() const { return stopPoints_.breakpointAddresses(); }
    // Whether a run that arrives at pc stops there: a breakpoint whose
    // condition and count say so (a condition that reads a device stops it,
    // and breakpointFault() says why).
    bool stopsAtBreakpoint(std::uint16_t pc);
    const std::string& breakpointFault() const { return breakpointFault_; }

    // Breakpoints, watchpoints, a trace or watched traps: what only steps see.
    bool steppingNeeded() const
    {
        return !breakpoints().empty() || stopPoints_.hasWatches() || trace_ != nullptr || trapsWatched_;
    }

    // Null for none; while one is set, every step and entry passes it.
    void setStepObserver(StepObserver* observer) { observer_ = observer; }

    // pc got where it is by a reset, not by a stop the person saw: the next
    // run stops before the instruction there when it has a breakpoint,
    // instead of passing it as a run resumed from a breakpoint does. Any step
    // or run in between takes this back.
    void stopAtBreakpointOnPc() { stopAtPc_ = true; }
    // pc is where a run paused (a loaded state's): the next run passes a
    // breakpoint there, as a resumed run does.
    void passBreakpointOnPc() { stopAtPc_ = false; }

    // Also sets the processor's own clock, for runs on its thread.
    void setClock(std::uint32_t clockHz);
    std::uint32_t clock() const { return clockHz_; }

    // A request message the host holds back from the processor while the
    // engine is in control. The newest replaces one not yet entered; it is
    // entered before the next step (or at the next run() call), then cleared.
    void latchRequest(Request request) { latched_ = request; }

    // Where the goal run in progress stops (step over, run to); nothing
    // for other runs.
    std::optional<std::uint16_t> goal() const
    {
        return goalPc_ == NO_ADDRESS ? std::nullopt : std::optional<std::uint16_t>(static_cast<std::uint16_t>(goalPc_));
    }

    // Cycles of the instructions executed since the last start or since pc
    // was set; nothing while the processor's own thread ran in between.
    std::optional<std::uint64_t> cycleCount() const;
    // As a step back or a loaded state had it.
    void setCycleCount(std::optional<std::uint64_t> cycles);

    // Null for no trace. A trace needs every instruction to pass through
    // the engine, so with a sink set start() always makes a stepped run.
    void setTraceSink(TraceSink* sink) { trace_ = sink; }
    // Names for the trace lines' operands; null or empty: numbers only.
    void nameTraceOperands(const SymbolTable* symbols) { symbols_ = symbols; }

    // A trap: an instruction that leaves pc at its own address (a jump or a
    // taken branch to itself), where test programs end. With traps watched,
    // start() always makes a stepped run, which stops after the trap ran
    // once.
    void stopAtTraps(bool watched) { trapsWatched_ = watched; }
    bool trapsWatched() const { return trapsWatched_; }
    // The last instruction executed was a trap.
    bool lastStepTrapped() const { return lastStepTrapped_; }

    // Asked during an instruction (by what its memory accesses reached): the
    // stepped run stops once that instruction is done.
    void requestStop() { stopRequested_ = true; }
    // Whether that happened during the last instruction executed.
    bool stopRequested() const { return stopRequested_; }

    // While paused: one instruction. Its cycle count, or 0 when refused.
    std::uint32_t step();
    // While paused: at a JSR, a stepped run until the instruction after it is
    // reached with the stack back at its level; elsewhere one step.
    StepOverMode stepOver(std::uint32_t now);
    // While paused: a stepped run until pc reaches `address`.
    bool runTo(std::uint16_t address, std::uint32_t now);
    // While paused: a stepped run until the subroutine or interrupt handler
    // that pc is in returns: it stops after the RTS or RTI that takes the
    // stack above its level at the start.
    bool stepOut(std::uint32_t now);

    // Starts execution and restarts the cycle count: a stepped run while
    // breakpoints or a trace need one, the processor's thread otherwise.
    // From any state; a run in progress starts over.
    StartMode start(std::uint32_t now);

    // Continues a stepped run. `now` is the millisecond tick count; the call
    // owes the clock's cycles for the time since the previous call (or the
    // start), plus what a step limit left unspent, and executes steps until
    // they are spent, a breakpoint or the run's goal is reached, or
    // `stepLimit` steps have run. The first instruction of a run executes
    // even when it stands on a breakpoint.
    RunResult run(std::uint32_t now, std::uint32_t stepLimit);

private:
    static constexpr std::uint32_t NO_ADDRESS = 0x10000;
    static constexpr std::uint32_t ANY_STACK = 0xFFFFFFFF;

    void beginSteppedRun(std::uint32_t now, std::uint32_t goalPc, std::uint32_t goalSp);
    RunResult finish(RunStop stop, std::uint32_t steps);
    void detach();
    void enterLatchedRequest();
    std::uint32_t executeStep();
    std::uint32_t observedStep();
    void enterRequest(Request request);
    std::uint32_t tracedStep();
    std::uint16_t pc() const { return static_cast<std::uint16_t>(registers_->pc); }

    ProcessorPort& port_;
    ByteReader memory_;
    TraceSink* trace_ = nullptr;
    const SymbolTable* symbols_ = nullptr;
    CpuRegisters* registers_ = nullptr;
    EngineState state_ = EngineState::Detached;
    StopPoints stopPoints_;
    std::string breakpointFault_;
    StepObserver* observer_ = nullptr;
    Request latched_ = Request::None;

    std::uint32_t clockHz_ = DEFAULT_CLOCK_HZ;
    std::uint32_t referenceTick_ = 0;
    std::uint64_t owed_ = 0;

    std::uint64_t cycles_ = 0;
    bool cyclesCounted_ = false;

    // The run's goal, and the address whose breakpoint the run's first
    // instruction passes.
    std::uint32_t goalPc_ = NO_ADDRESS;
    std::uint32_t goalSp_ = ANY_STACK;
    // A step out: stop after the return that lifts sp above this.
    std::optional<std::uint32_t> returnAbove_;
    std::uint32_t passBreakpointAt_ = NO_ADDRESS;
    bool stopAtPc_ = false;

    bool trapsWatched_ = false;
    bool lastStepTrapped_ = false;
    bool stopRequested_ = false;
};
