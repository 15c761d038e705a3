/*
 * Passes the processor back and forth between its own thread and a stepping engine, as plug-in
 * messages and debugger commands ask. Messages enter through takeMessage, which claims those the
 * engine must handle and lets the rest through. A command that needs the processor held goes
 * through takeControl first, which ends a run in progress, and then changes the machine or starts
 * another run. The state shared by these paths is run_ together with the engine's own state;
 * Detached means that the processor's thread has charge. Counters raised around calls to the
 * processor tell takeMessage which messages the session caused itself.
 */
#include "debugger/debug_session.h"

#include "machine/emulated_memory.h"
#include "machine/hex_text.h"

namespace {

// The thread's first slice may not have run when a stop follows its start at
// once; the start is tried again this many times.
constexpr int POWER_ON_ROUNDS = 8;
// A reset leaves the stack pointer here; the record is all zero before.
constexpr std::uint32_t RESET_STACK = 0x1FF;

// Counts one more level of something for as long as it lives.
class Nesting {
public:
    // The pre-increment yields the caller's own counter, so depth_ refers to that and not to a
    // copy; the destructor then lowers it on early returns too.
    explicit Nesting(int& depth) : depth_(++depth) {}
    ~Nesting() { --depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    int& depth_;
};

// The three cases must match the request labels in takeMessage, which dereferences the result
// untested.
std::optional<Request> requestOf(std::uint32_t message)
{
    switch (message) {
    case CPUM_REQUEST_NMI:
        return Request::Nmi;
    case CPUM_REQUEST_IRQ:
        return Request::Irq;
    case CPUM_REQUEST_RESET:
        return Request::Reset;
    default:
        return std::nullopt;
    }
}

}  // namespace

// recorder_ is built from engine_'s stop points, so engine_ has to stay declared ahead of it in
// the class.
DebugSession::DebugSession(ProcessorPort& port, SessionPlatform& platform, EmulatedMemory& memory)
    : port_(port),
      platform_(platform),
      memory_(memory),
      engine_(port_, [this](std::uint16_t address) { return peek(address); }),
      recorder_(memory, engine_.stopPoints(), [this](std::uint16_t address) { return peek(address); }),
      sources_(platform.textFiles())
{
    engine_.setStepRecorder(&recorder_);
    engine_.nameTraceOperands(&symbols_);
}

DebugSession::~DebugSession()
{
    // trace_ and recorder_ are declared after engine_ and so destroyed before it; the engine must
    // let go of both pointers first.
    engine_.setTraceSink(nullptr);
    engine_.setStepRecorder(nullptr);
}

bool DebugSession::takeMessage(std::uint32_t message)
{
    switch (message) {
    case CPUM_STARTED:
    case CPUM_STOPPED:
        // The session's own announcement comes back through here. It has to reach the plug-ins but
        // must not touch threadRunning_, because the engine is running the program and not the
        // thread.
        if (announcing_ > 0) {
            return false;
        }
        if (poweringOn_) {
            return true;  // the power-on's own start and stop concern no one
        }
        threadRunning_ = message == CPUM_STARTED;
        if (threadRunning_) {
            threadHasRun_ = true;
            // The thread is about to change the registers, so a record fetched during the last
            // stop no longer counts.
            recordValid_ = false;
        }
        return false;
    case CPUM_REQUEST_NMI:
    case CPUM_REQUEST_IRQ:
    case CPUM_REQUEST_RESET:
        return latchRequest(*requestOf(message));
    case CPUM_START: {
        // With busy_ raised the message stems from the session's own call into the engine and
        // passes through. When detached with nothing to step for, the processor carries out the
        // start itself.
        if (busy_ > 0 || (engine_.state() == EngineState::Detached && !steppingNeeded())) {
            return false;
        }
        if (runHasAnEnd()) {
            // It is carried out as from a pause: the plug-in asked for a run.
            interruptRun("a CPUM_START from a plug-in took the processor");
        }
        std::string error;
        if (!resume(error)) {
            announce(CPUM_STOPPED);  // the panel showed a start that did not happen
        }
        return true;
    }
    case CPUM_STOP:
        if (busy_ > 0 || run_ == RunKind::None) {
            return false;
        }
        if (runHasAnEnd()) {
            interruptRun("a CPUM_STOP from a plug-in paused the processor");
        } else {
            // A free run has no goal or count to miss, so a stop is its normal end and leaves no
            // interruption text.
            finishRun(RunEnd::Paused);
        }
        return true;
    default:
        return false;
    }
}

bool DebugSession::latchRequest(Request request)
{
    // False sends the request on to the plug-ins; only when the engine has charge is it held
    // there.
    if (busy_ > 0 || engine_.state() == EngineState::Detached) {
        return false;
    }
    engine_.latchRequest(request);
    return true;
}

std::string DebugSession::noControlText() const
{
    if (!port_.handsOutRegisters()) {
        return "no processor plug-in hands out its registers";
    }
    return "the processor does not stop";
}

bool DebugSession::holdsControl()
{
    if (run_ != RunKind::None) {
        finishRun(RunEnd::Paused);
    }
    return engine_.state() != EngineState::Detached;
}

bool DebugSession::takeControl(std::string& error)
{
    // An engine already in control, or one whose stepped run was just ended, needs neither the
    // power-on nor a new attach.
    if (holdsControl()) {
        return true;
    }
    {
        // Both counters cover only this block, so the listeners called by notifyChanged below run
        // with them lowered again.
        const Nesting busy(busy_);
        const Nesting stopping(ownStops_);
        if (!engine_.pause()) {
            error = noControlText();
            return false;
        }
        if (!threadHasRun_) {
            powerOn();
        }
    }
    recorder_.attach();
    notifyChanged();
    return true;
}

void DebugSession::powerOn()
{
    // Below 1000 Hz no instruction runs, and the thread still takes its
    // requests: it takes the reset and nothing else.
    poweringOn_ = true;
    port_.setSpeed(0);
    bool reset = false;
    // Each round clears the record first, so a stack pointer of RESET_STACK afterwards can only
    // come from this round. A null record after the stop counts as no reset, and the next round
    // then breaks off.
    for (int round = 0; round < POWER_ON_ROUNDS && !reset; ++round) {
        CpuRegisters* record = port_.registers();
        if (record == nullptr) {
            break;
        }
        *record = CpuRegisters{};  // as at load: the reset shows in sp
        port_.requestReset();
        port_.start();
        platform_.pauseBriefly();  // the thread runs its first slice
        port_.stopAndWait();
        record = port_.registers();
        reset = record != nullptr && record->sp == RESET_STACK;
    }
    // The speed was zero for the rounds above; the engine's clock has to be back before the
    // program runs.
    port_.setSpeed(engine_.clock());
    if (!reset) {
        port_.resetNow();  // a thread that never ran a slice: reset all the same
    }
    poweringOn_ = false;
    // takeMessage swallowed the start and stop of the rounds above, so the flag is set by hand. It
    // keeps a later takeControl from powering on again.
    threadHasRun_ = true;
    restartCycleCount();
    engine_.stopAtBreakpointOnPc();  // the program's first instruction
}

void DebugSession::restartCycleCount()
{
    if (const CpuRegisters* record = engine_.registers(); record != nullptr) {
        // Writing pc back unchanged leaves the program where it is; the write is made for its
        // effect on the engine's cycle count.
        engine_.setRegister(RegisterName::Pc, record->pc);
    }
}

std::optional<CpuRegisters> DebugSession::currentRegisters()
{
    // A stepped run is not ended for this: the caller gets a copy of the registers between two
    // instructions.
    if (engine_.state() != EngineState::Detached) {
        return *engine_.registers();
    }
    if (!recordValid_) {
        const Nesting stopping(ownStops_);
        if (!port_.stopAndWait()) {
            return std::nullopt;
        }
        record_ = port_.registers();
        recordValid_ = record_ != nullptr;
        if (!recordValid_) {
            return std::nullopt;
        }
        notifyChanged();
    }
    return *record_;
}

bool DebugSession::stopForLoad(std::string& error)
{
    // Unlike takeControl, this leaves a detached engine detached and merely stops the thread.
    if (holdsControl()) {
        return true;
    }
    const Nesting stopping(ownStops_);
    if (!port_.stopAndWait()) {
        error = "the processor does not stop";
        return false;
    }
    return true;
}

LoadReport DebugSession::placeImage(std::string_view name, std::span<const ImageSegment> segments)
{
    // This must come before the loop adds the new segments to loaded_, or the image would be
    // reported as overwriting itself. With $1000-$10FF loaded, an image at $1080-$117F overwrites
    // $1080-$10FF.
    std::string overwritten = coveredRanges(segments, loaded_);
    for (const ImageSegment& segment : segments) {
        memory_.pokeBlock(segment.address, segment.bytes);
        loaded_.insertRange(segment.address, segment.bytes.size());
    }
    LoadReport report = describeLoad(name, segments, loaded_, [this](std::uint16_t address) { return peek(address); });
    report.overwritten = std::move(overwritten);
    leaveThePastBehind();
    notifyChanged();
    return report;
}

bool DebugSession::resetProcessor(std::string& error)
{
    if (engine_.state() == EngineState::Detached) {
        // As without a debugger: the thread is stopped, the reset is immediate.
        if (!stopForLoad(error)) {
            return false;
        }
        port_.resetNow();
        // The cached record predates the reset; the next currentRegisters asks the port again.
        recordValid_ = false;
        notifyChanged();
        return true;
    }
    if (!takeControl(error)) {
        return false;
    }
    port_.resetNow();
    leaveThePastBehind();
    restartCycleCount();
    engine_.stopAtBreakpointOnPc();
    notifyChanged();
    return true;
}

bool DebugSession::runAt(std::uint16_t address, std::string& error)
{
    // Read before takeControl, which sets threadHasRun_. A power-on made there has already reset
    // the processor, so a second reset is left out.
    const bool poweredOn = !threadHasRun_;
    if (!takeControl(error)) {
        return false;
    }
    if (!poweredOn) {
        port_.resetNow();
    }
    // This follows the reset because the reset loads pc from its vector.
    engine_.setRegister(RegisterName::Pc, address);
    leaveThePastBehind();
    notifyChanged();
    return true;
}

bool DebugSession::runSteps(std::uint32_t count, std::string& error)
{
    if (!takeControl(error)) {
        return false;
    }
    // The pair gives the progress text: 100 asked with 40 left reads as 60 of 100 steps. No step
    // is made here; runChunk makes them, and a count of zero ends as done at its first call.
    stepsAsked_ = count;
    stepsLeft_ = count;
    beginChange();
    beginRun(RunKind::Counted);
    return true;
}

void DebugSession::watchTraps(bool watched)
{
    engine_.stopAtTraps(watched);
    followRunMode();
    notifyChanged();
}

void DebugSession::addBreakpoint(std::uint16_t address)
{
    engine_.addBreakpoint(address);
    followRunMode();
    notifyChanged();
}

void DebugSession::removeAllBreakpoints()
{
    engine_.clearBreakpoints();
    followRunMode();
    notifyChanged();
}

void DebugSession::toggleBreakpoint(std::uint16_t address)
{
    if (isBreakpoint(address)) {
        engine_.removeBreakpoint(address);
    } else {
        engine_.addBreakpoint(address);
    }
    followRunMode();
    notifyChanged();
}

bool DebugSession::toggleBreakpointAtPc(std::string& error)
{
    // Only a run on the processor's own thread is refused; in a stepped run pc can be read between
    // instructions.
    if (engine_.state() == EngineState::Detached && threadRunning_) {
        error = "the processor runs: pause it to set a breakpoint at pc";
        return false;
    }
    const std::optional<CpuRegisters> record = currentRegisters();
    if (!record) {
        error = noControlText();
        return false;
    }
    toggleBreakpoint(static_cast<std::uint16_t>(record->pc));
    return true;
}

// A free run follows what it needs: by steps while breakpoints or a trace
// need them, on the processor's own thread otherwise.
void DebugSession::followRunMode()
{
    recorder_.followNeeds();
    // Goal and counted runs stay stepped even when no breakpoint or trace is left. The free run is
    // abandoned rather than finished, so no stop is reported or announced as the thread takes
    // over.
    if (run_ == RunKind::Free && !steppingNeeded()) {
        abandonRun();
        releaseToTheThread();
        const Nesting busy(busy_);
        engine_.start(platform_.tickCount());
    } else if (engine_.state() == EngineState::Detached && threadRunning_ && steppingNeeded()) {
        std::string error;
        // Since stepping is needed now, resume takes the processor from its thread and goes on
        // with a free stepped run.
        resume(error);
    }
}

void DebugSession::announce(std::uint32_t message)
{
    const Nesting announcing(announcing_);
    platform_.announce(message);
}

void DebugSession::notifyChanged()
{
    if (hostListener_) {
        hostListener_();
    }
    if (changeListener_) {
        changeListener_();
    }
}

bool DebugSession::running() const
{
    return run_ != RunKind::None || (engine_.state() == EngineState::Detached && threadRunning_);
}

const CpuRegisters* DebugSession::registers() const
{
    if (running()) {
        return nullptr;
    }
    if (engine_.state() == EngineState::Paused) {
        return engine_.registers();
    }
    // A stopped thread's registers show only after currentRegisters has fetched them; until then
    // the answer is null.
    return recordValid_ ? record_ : nullptr;
}

std::optional<std::uint8_t> DebugSession::peek(std::uint16_t address) const
{
    if (memory_.claimedByDevice(address)) {
        return std::nullopt;
    }
    return memory_.peek(address);
}

bool DebugSession::pause(std::string& error)
{
    return takeControl(error);
}

bool DebugSession::resume(std::string& error)
{
    if (engine_.state() == EngineState::Detached && !steppingNeeded()) {
        if (!threadRunning_) {
            port_.start();
        }
        return true;
    }
    if (run_ != RunKind::None) {
        abandonRun();  // starts over without a stop in between
    } else if (!takeControl(error)) {
        return false;
    }
    // Either preparation has to precede the start: the thread may run at once, and the changes of
    // a stepped run are measured from here.
    if (!steppingNeeded()) {
        releaseToTheThread();
    } else {
        beginChange();
    }
    StartMode mode = StartMode::Refused;
    {
        // The counter is lowered before beginRun announces the run and calls the listeners.
        const Nesting busy(busy_);
        mode = engine_.start(platform_.tickCount());
    }
    switch (mode) {
    case StartMode::Stepping:
        beginRun(RunKind::Free);
        return true;
    // run_ stays None here, as the thread makes this run and its own CPUM_STARTED sets
    // threadRunning_.
    case StartMode::Thread:
        notifyChanged();
        return true;
    case StartMode::Refused:
        break;
    }
    error = noControlText();
    return false;
}

bool DebugSession::step(std::string& error)
{
    if (!takeControl(error)) {
        return false;
    }
    beginChange();
    const bool stepped = engine_.step() != 0;
    // The step may have written a trace line that the file did not take, so this is checked even
    // when the step is reported as refused.
    endFailedTrace();
    if (stepped) {
        reportStop(recorder_.watchHit() ? RunEnd::Watch : RunEnd::StepsDone);
    }
    notifyChanged();
    if (!stepped) {
        error = "the processor refused the step: its own thread runs";
    }
    return stepped;
}

bool DebugSession::stepOver(std::string& error)
{
    if (!takeControl(error)) {
        return false;
    }
    beginChange();
    const StepOverMode mode = engine_.stepOver(platform_.tickCount());
    endFailedTrace();
    switch (mode) {
    case StepOverMode::Stepped:
        reportStop(recorder_.watchHit() ? RunEnd::Watch : RunEnd::StepsDone);
        notifyChanged();
        return true;
    // The called routine takes more than one step, so the rest is left to runChunk until the
    // engine reaches its goal.
    case StepOverMode::Running:
        beginRun(RunKind::Goal);
        return true;
    case StepOverMode::Refused:
        break;
    }
    notifyChanged();
    error = "the processor refused the step: its own thread runs";
    return false;
}

bool DebugSession::runTo(std::uint16_t address, std::string& error)
{
    if (!takeControl(error)) {
        return false;
    }
    beginChange();
    if (!engine_.runTo(address, platform_.tickCount())) {
        error = noControlText();
        return false;
    }
    beginRun(RunKind::Goal);
    return true;
}

bool DebugSession::setRegister(RegisterName name, std::uint32_t value, std::string& error)
{
    // Tested before takeControl, which would otherwise end a stepped run just to change a
    // register.
    if (running()) {
        error = "the processor runs: pause it to change its registers";
        return false;
    }
    if (!takeControl(error)) {
        return false;
    }
    engine_.setRegister(name, value);
    leaveThePastBehind();
    notifyChanged();
    return true;
}

bool DebugSession::poke(std::uint16_t address, std::uint8_t value, std::string& error)
{
    if (memory_.claimedByDevice(address)) {
        error = dollarHex(address, 4) + " belongs to a device: the debugger writes plain memory only";
        return false;
    }
    memory_.poke(address, value);
    // A write by hand is no recorded step, so stepping back must not cross it.
    leaveThePastBehind();
    notifyChanged();
    return true;
}

bool DebugSession::startTrace(const std::string& path, std::string& error)
{
    std::FILE* file = platform_.createTextFile(path);
    if (file == nullptr) {
        error = "cannot write the trace file '" + path + "'";
        return false;
    }
    trace_.adopt(file, path);
    engine_.setTraceSink(&trace_);
    // A trace needs every instruction stepped, so a program running on the thread moves to a
    // stepped run here.
    followRunMode();
    notifyChanged();
    return true;
}

void DebugSession::stopTrace()
{
    // The engine drops the sink before the file closes. Only then can followRunMode see that the
    // trace no longer calls for stepping and give a free run back to the thread.
    engine_.setTraceSink(nullptr);
    if (!trace_.close() && traceFailureListener_) {
        traceFailureListener_(trace_.failure());
    }
    followRunMode();
    notifyChanged();
}
