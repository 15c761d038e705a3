/*
 * Runs the emulated processor for a debugger, either on its own thread while the engine is
 * Detached or in steps driven by a window timer. Window messages enter through intercept, which
 * keeps track of the thread and takes the starts, stops and requests that concern stepping.
 * Commands that need a halted processor first call takeControl, which ends a run in progress and
 * pauses the engine. A stepped run then goes through beginRun, repeated runChunk calls and
 * finishRun. The counters busy_ and announcing_ mark messages that arise inside the workbench's
 * own calls, so that intercept lets them pass.
 */
#include "workbench.h"

#include <cstdio>

#include "debugger/hex_text.h"
#include "emulated_memory.h"
#include "main_window.h"
#include "plugin_host.h"
#include "windows_text.h"

namespace {

// The thread's first slice may not have run when a stop follows its start at
// once; the start is tried again this many times.
constexpr int POWER_ON_ROUNDS = 8;
// A reset leaves the stack pointer here; the record is all zero before.
constexpr std::uint32_t RESET_STACK = 0x1FF;

// Counts one more level of something for as long as it lives.
class Nesting {
public:
    // Pre-increment yields the counter itself, so the reference binds to the caller's variable. A
    // count rather than a flag lets scopes nest: 0, 1, 2, then back to 1 and 0, on early returns
    // as well.
    explicit Nesting(int& depth) : depth_(++depth) {}
    ~Nesting() { --depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    int& depth_;
};

std::optional<Request> requestOf(UINT message)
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

Workbench::Workbench(MainWindow& window, PluginHost& plugins, EmulatedMemory& memory)
    : window_(window),
      plugins_(plugins),
      memory_(memory),
      port_(plugins),
      engine_(port_, [this](std::uint16_t address) { return peek(address); })
{
}

Workbench::~Workbench()
{
    if (window() != nullptr) {
        KillTimer(window(), RUN_TIMER);
    }
    engine_.setTraceSink(nullptr);
}

HWND Workbench::window() const
{
    return window_.window();
}

bool Workbench::intercept(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case CPUM_STARTED:
    case CPUM_STOPPED:
        // These come from announce and describe a stepped run; they pass on, but must not change
        // what is known of the thread.
        if (announcing_ > 0) {
            return false;
        }
        if (poweringOn_) {
            return true;  // the power-on's own start and stop concern no one
        }
        threadRunning_ = message == CPUM_STARTED;
        if (threadRunning_) {
            threadHasRun_ = true;
            recordValid_ = false;
        }
        return false;
    case CPUM_REQUEST_NMI:
    case CPUM_REQUEST_IRQ:
    case CPUM_REQUEST_RESET:
        // The dereference holds because requestOf maps the same three messages as these labels; a
        // new label needs a mapping there.
        return latchRequest(*requestOf(message));
    case CPUM_START: {
        // The start passes on while the workbench is itself busy with the engine, or when the
        // thread can run freely with no breakpoint or trace to watch.
        if (busy_ > 0 || (engine_.state() == EngineState::Detached && !steppingNeeded())) {
            return false;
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
        finishRun(RunEnd::Paused);
        return true;
    case WM_TIMER:
        if (wParam != RUN_TIMER) {
            return false;
        }
        runChunk();
        return true;
    default:
        return false;
    }
}

bool Workbench::latchRequest(Request request)
{
    if (busy_ > 0 || engine_.state() == EngineState::Detached) {
        return false;
    }
    engine_.latchRequest(request);
    return true;
}

void Workbench::setClock(std::uint32_t clockHz)
{
    engine_.setClock(clockHz);
}

std::string Workbench::noControlText() const
{
    if (!plugins_.isSubscribed(CPUM_GET_REGISTERS)) {
        return "no processor plug-in hands out its registers";
    }
    return "the processor does not stop";
}

// More than a query: a run in progress is ended as Paused, with its announcement and listener
// calls, before the engine's state is looked at.
bool Workbench::holdsControl()
{
    if (run_ != RunKind::None) {
        finishRun(RunEnd::Paused);
    }
    return engine_.state() != EngineState::Detached;
}

bool Workbench::takeControl(std::string& error)
{
    if (holdsControl()) {
        return true;
    }
    {
        // Both counts end with this block, before notifyChanged calls the listeners, so a start
        // that a listener asks for is not taken as part of this pause.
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
    notifyChanged();
    return true;
}

void Workbench::powerOn()
{
    // Below 1000 Hz no instruction runs, and the thread still takes its
    // requests: it takes the reset and nothing else.
    poweringOn_ = true;
    port_.setSpeed(0);
    bool reset = false;
    // Each round clears the record, asks for a reset and lets the thread run for about a
    // millisecond. An sp of 0x1FF then shows that the reset was taken, since the cleared record
    // has 0 there. After 8 rounds without it, or with no record at all, resetNow is used instead.
    for (int round = 0; round < POWER_ON_ROUNDS && !reset; ++round) {
        CpuRegisters* record = port_.registers();
        if (record == nullptr) {
            break;
        }
        *record = CpuRegisters{};  // as at load: the reset shows in sp
        port_.requestReset();
        port_.start();
        Sleep(1);  // the host may wait; the thread then runs its first slice
        port_.stopAndWait();
        record = port_.registers();
        reset = record != nullptr && record->sp == RESET_STACK;
    }
    port_.setSpeed(engine_.clock());
    if (!reset) {
        port_.resetNow();  // a thread that never ran a slice: reset all the same
    }
    poweringOn_ = false;
    // Set by hand, because intercept returns before setting it while poweringOn_ is true.
    threadHasRun_ = true;
    restartCycleCount();
    engine_.stopAtBreakpointOnPc();  // the program's first instruction
}

void Workbench::restartCycleCount()
{
    if (const CpuRegisters* record = engine_.registers(); record != nullptr) {
        engine_.setRegister(RegisterName::Pc, record->pc);
    }
}

std::optional<CpuRegisters> Workbench::currentRegisters()
{
    if (engine_.state() != EngineState::Detached) {
        return *engine_.registers();
    }
    // A record stays valid until the thread starts again or resetProcessor drops it, so repeated
    // calls do not stop the processor again. It is marked valid before notifyChanged, so a
    // listener that asks here gets it at once.
    if (!recordValid_) {
        const Nesting stopping(ownStops_);
        if (!plugins_.stopProcessor()) {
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

bool Workbench::stopForLoad(std::string& error)
{
    if (holdsControl()) {
        return true;
    }
    const Nesting stopping(ownStops_);
    if (!plugins_.stopProcessor()) {
        error = "the processor does not stop";
        return false;
    }
    return true;
}

LoadReport Workbench::placeImage(std::string_view name, std::span<const ImageSegment> segments)
{
    // The ranges are added to those already in loaded_. The report comes after the bytes are in
    // memory, as it reads them back through peek.
    for (const ImageSegment& segment : segments) {
        memory_.pokeBlock(segment.address, segment.bytes);
        loaded_.insertRange(segment.address, segment.bytes.size());
    }
    LoadReport report = describeLoad(name, segments, loaded_, [this](std::uint16_t address) { return peek(address); });
    notifyChanged();
    return report;
}

bool Workbench::resetProcessor(std::string& error)
{
    if (engine_.state() == EngineState::Detached) {
        // As without a debugger: the thread is stopped, the reset is immediate.
        if (!stopForLoad(error)) {
            return false;
        }
        port_.resetNow();
        recordValid_ = false;
        notifyChanged();
        return true;
    }
    if (!takeControl(error)) {
        return false;
    }
    port_.resetNow();
    restartCycleCount();
    engine_.stopAtBreakpointOnPc();
    notifyChanged();
    return true;
}

bool Workbench::runAt(std::uint16_t address, std::string& error)
{
    // Read before takeControl, whose power-on sets threadHasRun_: true means that this call brings
    // its own reset, so a second one is skipped. No run is started here; only pc is set.
    const bool poweredOn = !threadHasRun_;
    if (!takeControl(error)) {
        return false;
    }
    if (!poweredOn) {
        port_.resetNow();
    }
    engine_.setRegister(RegisterName::Pc, address);
    notifyChanged();
    return true;
}

bool Workbench::runSteps(std::uint32_t count, std::string& error)
{
    if (!takeControl(error)) {
        return false;
    }
    // Set after takeControl, since ending an earlier run zeroes it. A count of 0 still begins a
    // run, which its first chunk ends as StepsDone.
    stepsLeft_ = count;
    beginRun(RunKind::Counted);
    return true;
}

void Workbench::addBreakpoint(std::uint16_t address)
{
    engine_.addBreakpoint(address);
    followRunMode();
    notifyChanged();
}

void Workbench::removeAllBreakpoints()
{
    engine_.clearBreakpoints();
    followRunMode();
    notifyChanged();
}

void Workbench::toggleBreakpoint(std::uint16_t address)
{
    if (isBreakpoint(address)) {
        engine_.removeBreakpoint(address);
    } else {
        engine_.addBreakpoint(address);
    }
    followRunMode();
    notifyChanged();
}

bool Workbench::toggleBreakpointAtPc(std::string& error)
{
    // Only a free thread is refused, for reading its pc would stop it; during a stepped run the
    // engine's record is at hand and the run goes on.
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
void Workbench::followRunMode()
{
    // Nothing needs steps any more: the run moves to the thread through abandonRun, not finishRun,
    // so no stop is announced. Counted and Goal runs stay stepped.
    if (run_ == RunKind::Free && !steppingNeeded()) {
        abandonRun();
        const Nesting busy(busy_);
        engine_.start(GetTickCount());
    } else if (engine_.state() == EngineState::Detached && threadRunning_ && steppingNeeded()) {
        // The other way round: resume takes control from the thread and begins a stepped Free run
        // in its place.
        std::string error;
        resume(error);
    }
}

void Workbench::beginRun(RunKind kind)
{
    run_ = kind;
    SetTimer(window(), RUN_TIMER, RUN_TIMER_MS, nullptr);
    announce(CPUM_STARTED);
    notifyChanged();
}

void Workbench::abandonRun()
{
    run_ = RunKind::None;
    stepsLeft_ = 0;
    KillTimer(window(), RUN_TIMER);
}

void Workbench::finishRun(RunEnd why)
{
    // The run is cleared first, so a command given in reply to the announcement or by a listener
    // finds no run to end a second time.
    abandonRun();
    if (engine_.state() == EngineState::Running) {
        engine_.pause();
    }
    announce(CPUM_STOPPED);
    if (runEndListener_ && engine_.registers() != nullptr) {
        runEndListener_(why, static_cast<std::uint16_t>(engine_.registers()->pc));
    }
    notifyChanged();
}

void Workbench::endRun()
{
    if (run_ != RunKind::None) {
        finishRun(RunEnd::Paused);
    }
}

// Idle means that no run is left to work on, Wait that the time budget is spent for now, and
// Continue that more steps can follow at once.
Workbench::ChunkResult Workbench::runChunk()
{
    switch (run_) {
    case RunKind::None:
        return ChunkResult::Idle;
    case RunKind::Counted:
        return runCountedChunk();
    case RunKind::Free:
    case RunKind::Goal:
        return runPacedChunk();
    }
    return ChunkResult::Idle;
}

Workbench::ChunkResult Workbench::runCountedChunk()
{
    // The breakpoint test follows the step, so one at the starting pc does not hold the run. With
    // 3 steps asked and a breakpoint reached by the third, the run ends as Breakpoint, not
    // StepsDone.
    for (std::uint32_t index = 0; index < STEPS_PER_CHUNK && stepsLeft_ > 0; ++index) {
        if (engine_.step() == 0) {
            abandonRun();
            notifyChanged();
            return ChunkResult::Idle;
        }
        --stepsLeft_;
        if (engine_.breakpoints().contains(static_cast<std::uint16_t>(engine_.registers()->pc))) {
            finishRun(RunEnd::Breakpoint);
            return ChunkResult::Idle;
        }
    }
    if (stepsLeft_ == 0) {
        finishRun(RunEnd::StepsDone);
        return ChunkResult::Idle;
    }
    return ChunkResult::Continue;
}

Workbench::ChunkResult Workbench::runPacedChunk()
{
    // The tick count paces the run, while the step limit bounds the work of one chunk so that the
    // window can handle messages in between.
    const RunResult result = engine_.run(GetTickCount(), STEPS_PER_CHUNK);
    switch (result.stop) {
    case RunStop::BudgetSpent:
        return ChunkResult::Wait;
    case RunStop::StepLimit:
        return ChunkResult::Continue;
    case RunStop::Breakpoint:
        finishRun(RunEnd::Breakpoint);
        return ChunkResult::Idle;
    case RunStop::Reached:
        finishRun(RunEnd::Reached);
        return ChunkResult::Idle;
    case RunStop::Refused:
    case RunStop::NotRunning:
        // The processor's own thread took over: its notifications told the panel.
        abandonRun();
        if (runEndListener_) {
            runEndListener_(RunEnd::Refused, 0);
        }
        notifyChanged();
        return ChunkResult::Idle;
    }
    return ChunkResult::Idle;
}

void Workbench::announce(UINT message)
{
    // SendMessageW comes back through intercept before it returns; the count tells it that the
    // message is not the thread's own.
    const Nesting announcing(announcing_);
    SendMessageW(window(), message, 0, 0);
}

void Workbench::notifyChanged()
{
    if (hostListener_) {
        hostListener_();
    }
    if (changeListener_) {
        changeListener_();
    }
}

bool Workbench::running() const
{
    return run_ != RunKind::None || (engine_.state() == EngineState::Detached && threadRunning_);
}

const CpuRegisters* Workbench::registers() const
{
    // Unlike currentRegisters, this does not stop the processor: it gives null during a run, and
    // also when no valid record has been read.
    if (running()) {
        return nullptr;
    }
    if (engine_.state() == EngineState::Paused) {
        return engine_.registers();
    }
    return recordValid_ ? record_ : nullptr;
}

std::optional<std::uint8_t> Workbench::peek(std::uint16_t address) const
{
    if (memory_.claimedByDevice(address)) {
        return std::nullopt;
    }
    return memory_.peek(address);
}

bool Workbench::pause(std::string& error)
{
    return takeControl(error);
}

bool Workbench::resume(std::string& error)
{
    // With nothing to step for, the thread runs by itself and the engine stays Detached; a thread
    // already running counts as success.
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
    StartMode mode = StartMode::Refused;
    {
        const Nesting busy(busy_);
        mode = engine_.start(GetTickCount());
    }
    switch (mode) {
    case StartMode::Stepping:
        beginRun(RunKind::Free);
        return true;
    case StartMode::Thread:
        notifyChanged();
        return true;
    case StartMode::Refused:
        break;
    }
    error = noControlText();
    return false;
}

bool Workbench::step(std::string& error)
{
    if (!takeControl(error)) {
        return false;
    }
    const bool stepped = engine_.step() != 0;
    notifyChanged();
    if (!stepped) {
        error = "the processor refused the step: its own thread runs";
    }
    return stepped;
}

bool Workbench::stepOver(std::string& error)
{
    if (!takeControl(error)) {
        return false;
    }
    // A step that completes at once needs only a notification; one still Running becomes a Goal
    // run, which ends as Reached or at a breakpoint on the way.
    switch (engine_.stepOver(GetTickCount())) {
    case StepOverMode::Stepped:
        notifyChanged();
        return true;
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

bool Workbench::runTo(std::uint16_t address, std::string& error)
{
    if (!takeControl(error)) {
        return false;
    }
    if (!engine_.runTo(address, GetTickCount())) {
        error = noControlText();
        return false;
    }
    beginRun(RunKind::Goal);
    return true;
}

bool Workbench::setRegister(RegisterName name, std::uint32_t value, std::string& error)
{
    // Tested before takeControl, which would end a stepped run instead of refusing the change.
    if (running()) {
        error = "the processor runs: pause it to change its registers";
        return false;
    }
    if (!takeControl(error)) {
        return false;
    }
    engine_.setRegister(name, value);
    notifyChanged();
    return true;
}

bool Workbench::poke(std::uint16_t address, std::uint8_t value, std::string& error)
{
    if (memory_.claimedByDevice(address)) {
        error = dollarHex(address, 4) + " belongs to a device: the debugger writes plain memory only";
        return false;
    }
    memory_.poke(address, value);
    notifyChanged();
    return true;
}

bool Workbench::startTrace(const std::string& path, std::string& error)
{
    // Opened first, so that a failure leaves the present trace and run as they were. Once the sink
    // is set, followRunMode turns a free thread run into a stepped one, which a trace needs.
    std::FILE* file = _wfopen(toWide(path).c_str(), L"w");
    if (file == nullptr) {
        error = "cannot write the trace file '" + path + "'";
        return false;
    }
    trace_.adopt(file);
    engine_.setTraceSink(&trace_);
    followRunMode();
    notifyChanged();
    return true;
}

void Workbench::stopTrace()
{
    // The engine drops the sink before the file is closed, so no step writes to a closed file;
    // followRunMode may then hand a Free run back to the thread.
    engine_.setTraceSink(nullptr);
    trace_.close();
    followRunMode();
    notifyChanged();
}
