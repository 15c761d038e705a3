/*
 * Runs the processor one instruction at a time for the debugger, or hands it to its own thread
 * when no stepping is needed. pause() takes the processor over and obtains the registers that the
 * rest works on; detach() gives them up. Step over, run to, step out and a stepped start set a
 * goal through beginSteppedRun, and the caller then calls run() repeatedly with the current time
 * until it reports a stop. Each instruction passes through executeStep, which counts cycles and
 * tells the observer, if there is one.
 */
#include "debugger/stepping_engine.h"

#include <algorithm>
#include <utility>

#include "debugger/listing_text.h"
#include "debugger/opcode_table.h"

namespace {

constexpr std::uint8_t OPCODE_RTS = 0x60;
constexpr std::uint8_t OPCODE_RTI = 0x40;

// An opcode that could not be read compares unequal to both, so it is no return.
bool isReturn(std::optional<std::uint8_t> opcode)
{
    return opcode == OPCODE_RTS || opcode == OPCODE_RTI;
}

}  // namespace
#include "debugger/run_pacing.h"

SteppingEngine::SteppingEngine(ProcessorPort& port, ByteReader memory) : port_(port), memory_(std::move(memory)) {}

bool SteppingEngine::pause()
{
    // The thread must have stopped before its registers are taken. In the other states they are
    // held already.
    if (state_ == EngineState::Detached) {
        port_.stopAndWait();
        registers_ = port_.registers();
        if (registers_ == nullptr) {
            return false;
        }
    }
    state_ = EngineState::Paused;
    owed_ = 0;
    return true;
}

bool SteppingEngine::setRegister(RegisterName name, std::uint32_t value)
{
    if (state_ != EngineState::Paused) {
        return false;
    }
    switch (name) {
    case RegisterName::Pc:
        registers_->pc = value & 0xFFFF;
        // The count starts over from the new pc.
        cycles_ = 0;
        cyclesCounted_ = true;
        stopAtPc_ = false;  // where the person put it
        break;
    case RegisterName::A:
        registers_->a = static_cast<std::uint8_t>(value);
        break;
    case RegisterName::X:
        registers_->x = static_cast<std::uint8_t>(value);
        break;
    case RegisterName::Y:
        registers_->y = static_cast<std::uint8_t>(value);
        break;
    case RegisterName::P:
        registers_->p = static_cast<std::uint8_t>(value);
        break;
    case RegisterName::Sp:
        // Only the offset in the page is taken: 0x34 becomes 0x134.
        registers_->sp = 0x100 | (value & 0xFF);
        break;
    }
    return true;
}

void SteppingEngine::setClock(std::uint32_t clockHz)
{
    clockHz_ = clockHz;
    port_.setSpeed(clockHz);
}

std::optional<std::uint64_t> SteppingEngine::cycleCount() const
{
    return cyclesCounted_ ? std::optional<std::uint64_t>(cycles_) : std::nullopt;
}

void SteppingEngine::setCycleCount(std::optional<std::uint64_t> cycles)
{
    cyclesCounted_ = cycles.has_value();
    cycles_ = cycles.value_or(0);
}

void SteppingEngine::removeBreakpoint(std::uint16_t address)
{
    for (std::uint32_t id : stopPoints_.breakpointsAt(address)) {
        stopPoints_.remove(id);
    }
}

void SteppingEngine::clearBreakpoints()
{
    // The ids are collected first, so that nothing is removed from the entries while they are
    // being looped over.
    std::vector<std::uint32_t> ids;
    for (const StopPointEntry& entry : stopPoints_.entries()) {
        if (entry.kind == StopPointKind::Execute) {
            ids.push_back(entry.id);
        }
    }
    for (std::uint32_t id : ids) {
        stopPoints_.remove(id);
    }
}

bool SteppingEngine::stopsAtBreakpoint(std::uint16_t pc)
{
    // This runs before every instruction of a stepped run, so the address test comes first and
    // conditions are evaluated only where a breakpoint lies.
    if (!stopPoints_.breakpointAddresses().contains(pc)) {
        return false;
    }
    breakpointFault_.clear();
    return stopPoints_.breakpointStops(pc, *registers_, memory_, breakpointFault_);
}

void SteppingEngine::enterLatchedRequest()
{
    // Taken out before it is entered, so that one request is entered once.
    const Request request = std::exchange(latched_, Request::None);
    if (request == Request::None) {
        return;
    }
    const CpuRegisters before = *registers_;
    if (observer_ != nullptr) {
        observer_->beforeStep(before);
    }
    enterRequest(request);
    if (observer_ != nullptr) {
        observer_->afterEntry(request, before, cycleCount(), *registers_);
    }
}

void SteppingEngine::enterRequest(Request request)
{
    switch (request) {
    case Request::None:
        return;
    case Request::Irq:
        port_.irqNow();  // lost while I is set, as on the processor's thread
        break;
    case Request::Nmi:
        port_.nmiNow();
        break;
    case Request::Reset:
        port_.resetNow();
        break;
    }
    passBreakpointAt_ = NO_ADDRESS;  // pc has moved: what it reaches now counts
}

std::uint32_t SteppingEngine::tracedStep()
{
    // Registers and disassembly are taken before the step, because the instruction may change both
    // the registers and its own bytes. The line waits until afterwards, as it needs the cycles,
    // and a refused step writes none.
    const CpuRegisters before = *registers_;
    Disassembly instruction = disassemble(memory_, pc());
    if (symbols_ != nullptr && !symbols_->empty()) {
        instruction.text = namedText(instruction, *symbols_);
    }
    const std::uint32_t cycles = port_.step();
    if (cycles != 0) {
        trace_->writeLine(formatTraceLine(instruction, before, cycles));
    }
    return cycles;
}

std::uint32_t SteppingEngine::executeStep()
{
    if (observer_ != nullptr) {
        return observedStep();
    }
    const std::uint32_t address = registers_->pc;
    const std::uint32_t cycles = trace_ == nullptr ? port_.step() : tracedStep();
    cycles_ += cycles;
    // An instruction that leaves pc where it was, such as a jump to itself, counts as a trap; a
    // refused step does not.
    lastStepTrapped_ = cycles != 0 && registers_->pc == address;
    return cycles;
}

std::uint32_t SteppingEngine::observedStep()
{
    const CpuRegisters before = *registers_;
    const std::optional<std::uint64_t> cyclesBefore = cycleCount();
    observer_->beforeStep(before);
    const std::uint32_t cycles = trace_ == nullptr ? port_.step() : tracedStep();
    if (cycles == 0) {
        return 0;  // refused: nothing ran
    }
    cycles_ += cycles;
    lastStepTrapped_ = registers_->pc == before.pc;
    if (observer_->afterStep(before, cyclesBefore, *registers_, cycles)) {
        // Only noted here; run() looks at it once the instruction is accounted for.
        stopRequested_ = true;
    }
    return cycles;
}

std::uint32_t SteppingEngine::step()
{
    if (state_ != EngineState::Paused) {
        return 0;
    }
    // With an interrupt held, the step enters it and then runs the first instruction of its
    // handler.
    enterLatchedRequest();
    stopAtPc_ = false;
    stopRequested_ = false;
    const std::uint32_t cycles = executeStep();
    if (cycles == 0) {
        detach();
    }
    return cycles;
}

StepOverMode SteppingEngine::stepOver(std::uint32_t now)
{
    if (state_ != EngineState::Paused) {
        return StepOverMode::Refused;
    }
    enterLatchedRequest();
    // Looked at after the held request, since pc may now be in a handler. For a JSR at $F0A0 with
    // sp 0x1FD, the goal is $F0A3 with sp 0x1FD again. A recursive call that comes back to $F0A3
    // deeper in the stack has a lower sp and does not end the run.
    if (memory_(pc()) == OPCODE_JSR) {
        beginSteppedRun(now, static_cast<std::uint16_t>(pc() + 3), registers_->sp);
        return StepOverMode::Running;
    }
    return step() != 0 ? StepOverMode::Stepped : StepOverMode::Refused;
}

bool SteppingEngine::runTo(std::uint16_t address, std::uint32_t now)
{
    if (state_ != EngineState::Paused) {
        return false;
    }
    beginSteppedRun(now, address, ANY_STACK);
    return true;
}

bool SteppingEngine::stepOut(std::uint32_t now)
{
    if (state_ != EngineState::Paused) {
        return false;
    }
    beginSteppedRun(now, NO_ADDRESS, ANY_STACK);
    // run() ends after an RTS or RTI that leaves sp above this value. Started at 0x1FB, a nested
    // call goes to 0x1F9 and returns to 0x1FB, which is not above; the routine's own RTS reaches
    // 0x1FD and stops.
    returnAbove_ = registers_->sp;
    return true;
}

StartMode SteppingEngine::start(std::uint32_t now)
{
    // Pausing first stops the thread if it runs, and gives the registers that both ways of
    // starting need.
    if (!pause()) {
        return StartMode::Refused;
    }
    cycles_ = 0;
    if (steppingNeeded()) {
        cyclesCounted_ = true;
        beginSteppedRun(now, NO_ADDRESS, ANY_STACK);
        return StartMode::Stepping;
    }
    // The thread would take a held request before its first instruction.
    enterLatchedRequest();
    // Nothing here counts the cycles the thread runs, so cycleCount() gives nothing from now on.
    cyclesCounted_ = false;
    port_.start();
    detach();
    return StartMode::Thread;
}

void SteppingEngine::beginSteppedRun(std::uint32_t now, std::uint32_t goalPc, std::uint32_t goalSp)
{
    state_ = EngineState::Running;
    referenceTick_ = now;  // time spent paused is not caught up
    owed_ = 0;
    goalPc_ = goalPc;
    goalSp_ = goalSp;
    // Normally the instruction at pc runs before anything can stop there, so a run can leave the
    // breakpoint it stopped on. The goal is passed over as well: a run to the current pc ends when
    // pc comes back to it. With stopAtPc_ set, a breakpoint right here counts at once; the flag
    // serves one run.
    passBreakpointAt_ = std::exchange(stopAtPc_, false) ? NO_ADDRESS : pc();
}

RunResult SteppingEngine::finish(RunStop stop, std::uint32_t steps)
{
    state_ = EngineState::Paused;
    owed_ = 0;
    goalPc_ = NO_ADDRESS;
    returnAbove_.reset();
    return {stop, steps};
}

void SteppingEngine::detach()
{
    state_ = EngineState::Detached;
    // From here until the next successful pause() there are no registers to read.
    registers_ = nullptr;
    owed_ = 0;
    goalPc_ = NO_ADDRESS;
    returnAbove_.reset();
}

RunResult SteppingEngine::run(std::uint32_t now, std::uint32_t stepLimit)
{
    if (state_ != EngineState::Running) {
        return {RunStop::NotRunning, 0};
    }
    const PacedBudget budget = pacedBudget(now, referenceTick_, clockHz_);
    referenceTick_ = budget.referenceTick;
    // Limits what is left from earlier calls, before the new budget is added. At 1000000 Hz that
    // is 1000 cycles for each millisecond allowed; below 1000 Hz the division gives 0 and nothing
    // is carried.
    const std::uint64_t carriedLimit = std::uint64_t{clockHz_ / 1000} * MAXIMUM_CARRIED_MILLISECONDS;
    owed_ = std::min(owed_, carriedLimit) + budget.budget;

    std::uint32_t steps = 0;
    for (;;) {
        // Asked before each instruction, so a request latched during the run is entered at the
        // next boundary. The entry adds neither to `steps` nor to the cycles.
        if (latched_ != Request::None) {
            enterLatchedRequest();
        }
        const std::uint16_t address = pc();
        if (address != passBreakpointAt_) {
            // Goal and breakpoint are tested before the budget, so a run that has arrived says so
            // even with no cycles left.
            if (address == goalPc_ && (goalSp_ == ANY_STACK || registers_->sp == goalSp_)) {
                return finish(RunStop::Reached, steps);
            }
            if (stopsAtBreakpoint(address)) {
                return finish(RunStop::Breakpoint, steps);
            }
            // Met once: its condition and count are not asked again before
            // the instruction runs, however the chunks fall.
            passBreakpointAt_ = address;
        }
        // The state stays Running here and at the step limit, so the next call carries on with the
        // same goal. Unspent cycles remain owed after a step limit.
        if (owed_ == 0) {
            return {RunStop::BudgetSpent, steps};
        }
        if (steps == stepLimit) {
            return {RunStop::StepLimit, steps};
        }
        // Cleared so that a loop coming back to this address meets its breakpoint again.
        passBreakpointAt_ = NO_ADDRESS;
        stopRequested_ = false;
        // Must be read before the step, which moves pc and may change memory. The sp test alone
        // would not do, as a PLA raises sp too.
        const bool returning = returnAbove_ && isReturn(memory_(address));
        const std::uint32_t cycles = executeStep();
        if (cycles == 0) {
            detach();
            return {RunStop::Refused, steps};
        }
        ++steps;
        // A stop the observer asked for is reported ahead of a return or a trap by the same
        // instruction.
        if (stopRequested_) {
            return finish(RunStop::Requested, steps);
        }
        if (returning && registers_->sp > *returnAbove_) {
            return finish(RunStop::Returned, steps);
        }
        if (trapsWatched_ && lastStepTrapped_) {
            return finish(RunStop::Trap, steps);
        }
        // The last instruction may overshoot; like the thread, the overshoot
        // is not carried.
        owed_ = cycles >= owed_ ? 0 : owed_ - cycles;
    }
}
