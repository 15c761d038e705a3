// The session's stepped runs: how they begin, go on a chunk at a time, and
// end, whether by reaching what they were run for or by something else
// taking the processor from them.
#include "debugger/debug_session.h"

#include "machine/hex_text.h"

void DebugSession::beginRun(RunKind kind)
{
    run_ = kind;
    goal_ = engine_.goal();
    platform_.startRunTimer();
    announce(CPUM_STARTED);
    notifyChanged();
}

void DebugSession::abandonRun()
{
    run_ = RunKind::None;
    stepsLeft_ = 0;
    platform_.stopRunTimer();
}

void DebugSession::finishRun(RunEnd why)
{
    abandonRun();
    if (engine_.state() == EngineState::Running) {
        engine_.pause();
    }
    reportStop(why, why == RunEnd::StepsDone ? stepsAsked_ : 0);
    announce(CPUM_STOPPED);
    if (runEndListener_ && engine_.registers() != nullptr) {
        runEndListener_(why, static_cast<std::uint16_t>(engine_.registers()->pc));
    }
    notifyChanged();
}

std::string DebugSession::interruptedRunText() const
{
    if (run_ == RunKind::Counted) {
        return "the counted steps were interrupted after " + std::to_string(stepsAsked_ - stepsLeft_) + " of " +
               std::to_string(stepsAsked_) + " steps";
    }
    return "the run to " + (goal_ ? dollarHex(*goal_, 4) : std::string("its goal")) + " was interrupted";
}

// A counted or goal run cannot reach its end once something else has the
// processor: it ends here, and says why, rather than start over as a free
// run that nothing ends.
void DebugSession::interruptRun(std::string_view cause)
{
    interruption_ = interruptedRunText() + ": " + std::string(cause);
    finishRun(RunEnd::Interrupted);
}

// The processor refused a step: its own thread runs, and its notifications
// told the panel.
void DebugSession::leaveRunToTheThread()
{
    releaseToTheThread();
    const bool freeRun = run_ == RunKind::Free;
    if (!freeRun) {
        interruption_ = interruptedRunText() + ": the processor refused a step, its own thread runs";
    }
    abandonRun();
    if (runEndListener_) {
        runEndListener_(freeRun ? RunEnd::Refused : RunEnd::Interrupted, 0);
    }
    notifyChanged();
}

void DebugSession::endRun()
{
    if (run_ != RunKind::None) {
        finishRun(RunEnd::Paused);
    }
}

DebugSession::ChunkResult DebugSession::runChunk()
{
    const ChunkResult result = run_ == RunKind::None      ? ChunkResult::Idle
                               : run_ == RunKind::Counted ? runCountedChunk()
                                                          : runPacedChunk();
    endFailedTrace();
    return result;
}

DebugSession::ChunkResult DebugSession::runCountedChunk()
{
    for (std::uint32_t index = 0; index < STEPS_PER_CHUNK && stepsLeft_ > 0; ++index) {
        if (engine_.step() == 0) {
            leaveRunToTheThread();
            return ChunkResult::Idle;
        }
        --stepsLeft_;
        if (engine_.stopRequested()) {
            finishRun(recorder_.watchHit() ? RunEnd::Watch : RunEnd::Requested);
            return ChunkResult::Idle;
        }
        if (engine_.trapsWatched() && engine_.lastStepTrapped()) {
            finishRun(RunEnd::Trap);
            return ChunkResult::Idle;
        }
        if (engine_.stopsAtBreakpoint(static_cast<std::uint16_t>(engine_.registers()->pc))) {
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

DebugSession::ChunkResult DebugSession::runPacedChunk()
{
    const RunResult result = engine_.run(platform_.tickCount(), STEPS_PER_CHUNK);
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
    case RunStop::Trap:
        finishRun(RunEnd::Trap);
        return ChunkResult::Idle;
    case RunStop::Returned:
        finishRun(RunEnd::Returned);
        return ChunkResult::Idle;
    case RunStop::Requested:
        finishRun(recorder_.watchHit() ? RunEnd::Watch : RunEnd::Requested);
        return ChunkResult::Idle;
    case RunStop::Refused:
    case RunStop::NotRunning:
        leaveRunToTheThread();
        return ChunkResult::Idle;
    }
    return ChunkResult::Idle;
}
