// The stepping engine over a scripted processor: breakpoints, step over, run
// to an address, the cycle count, held interrupt requests, pacing and the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "debugger/run_pacing.h"
#include "debugger/stepping_engine.h"
#include "fake_processor_port.h"

namespace {

using Log = std::vector<std::string>;
// An arbitrary tick that the tests count from. It is well above zero, so a test can also pass a
// tick before the start.
constexpr std::uint32_t T0 = 5000;
// Large enough that the step limit does not end a run. One millisecond at 1790000 Hz owes 1790
// cycles, which is 895 NOPs.
constexpr std::uint32_t MANY_STEPS = 100000;

// Cases of the tables below print as their names.
template <typename Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class SteppingEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A new engine is detached. Pausing it stops the thread and fetches the register record,
        // which the commands in the tests need.
        ASSERT_TRUE(engine.pause());
        // pause() leaves "stop" and "registers" in the log. Cleared here, the log of a test begins
        // with that test's own first command.
        port.log.clear();
    }

    // One millisecond of the default clock is far more than any of these
    // programs needs before it stops.
    RunResult runOneMillisecond() { return engine.run(T0 + 1, MANY_STEPS); }

    // The record holds pc in a wider type; the cast lets it be compared with 16-bit addresses.
    std::uint16_t pc() const { return static_cast<std::uint16_t>(port.record.pc); }

    long countInLog(const std::string& entry) const { return std::count(port.log.begin(), port.log.end(), entry); }

    FakeProcessorPort port;
    // Built on the port, so it has to be declared after it.
    SteppingEngine engine{port, port.reader()};
};

// The breakpoint is checked before an instruction is executed: three NOPs run, and the one at
// $F003 has not.
TEST_F(SteppingEngineTest, StopsExactlyBeforeTheInstructionAtABreakpoint)
{
    engine.addBreakpoint(0xF003);
    ASSERT_EQ(engine.start(T0), StartMode::Stepping);
    const RunResult result = runOneMillisecond();
    EXPECT_EQ(result.stop, RunStop::Breakpoint);
    EXPECT_EQ(result.steps, 3u);
    EXPECT_EQ(pc(), 0xF003);
    EXPECT_EQ(engine.state(), EngineState::Paused);
    EXPECT_EQ(port.log, (Log{"step F000", "step F001", "step F002"})) << "no start: the thread stays stopped";
}

TEST_F(SteppingEngineTest, ARunThatStartsOnABreakpointExecutesThatInstructionFirst)
{
    port.place(0xF000, {0x4C, 0x00, 0xF0});  // JMP $F000
    engine.addBreakpoint(0xF000);
    ASSERT_EQ(engine.start(T0), StartMode::Stepping);
    // The first call comes within the same millisecond: nothing is owed, and
    // the instruction under the breakpoint is still to be passed.
    EXPECT_EQ(engine.run(T0, MANY_STEPS).stop, RunStop::BudgetSpent);
    const RunResult result = runOneMillisecond();
    EXPECT_EQ(result.stop, RunStop::Breakpoint);
    // The JMP leads back to its own address. The first pass was allowed because the run began
    // there, and the arrival after it counts, so one step is taken and not none or endless ones.
    EXPECT_EQ(result.steps, 1u);
    ASSERT_EQ(engine.start(T0 + 1), StartMode::Stepping);
    EXPECT_EQ(engine.run(T0 + 2, MANY_STEPS).steps, 1u) << "starting again from the breakpoint passes it again";
}

// A reset puts pc on the program's first instruction without a stop the
// person saw: a breakpoint there counts, as anywhere else the run arrives.
TEST_F(SteppingEngineTest, ARunFromWhereAResetPutPcStopsAtABreakpointThere)
{
    port.place(0xF000, {0x4C, 0x00, 0xF0});  // JMP $F000
    engine.addBreakpoint(0xF000);
    struct Case {
        const char* name;
        // Called between the reset and the start. Lambdas without captures fit this plain function
        // pointer.
        void (*between)(SteppingEngine&);
        RunStop stop;
        std::uint32_t steps;
    };
    // Straight after a reset the run stops before it executes anything. Once pc is set or a step
    // is taken, the usual rule for a run that begins on a breakpoint is back, and the JMP runs
    // once first. A single step does not count in the run's own steps.
    const Case cases[] = {
        {"straight after the reset", [](SteppingEngine&) {}, RunStop::Breakpoint, 0},
        {"pc set by the person", [](SteppingEngine& e) { e.setRegister(RegisterName::Pc, 0xF000); }, RunStop::Breakpoint,
         1},
        {"a step in between", [](SteppingEngine& e) { e.step(); }, RunStop::Breakpoint, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case ends paused at $F000, so the next one can begin from there.
        // stopAtBreakpointOnPc() stands in for what the reset does to the engine.
        ASSERT_TRUE(engine.pause());
        engine.stopAtBreakpointOnPc();
        c.between(engine);
        ASSERT_EQ(engine.start(T0), StartMode::Stepping);
        const RunResult result = runOneMillisecond();
        EXPECT_EQ(result.stop, c.stop);
        EXPECT_EQ(result.steps, c.steps);
        EXPECT_EQ(pc(), 0xF000);
    }
}

// The tick is the same in the three calls, so the second and third run on the cycles that the
// first was owed and did not spend. The step limit of 2 gives 2, 2 and then 1 step, with the
// breakpoint coming before the limit.
TEST_F(SteppingEngineTest, ChunksOfARunResumeWhereTheLastOneStopped)
{
    engine.addBreakpoint(0xF005);
    ASSERT_EQ(engine.start(T0), StartMode::Stepping);
    // Reaching the step limit is no stop for the program: the state stays Running and the next
    // call simply goes on.
    EXPECT_EQ(engine.run(T0 + 1, 2).stop, RunStop::StepLimit);
    EXPECT_EQ(engine.state(), EngineState::Running);
    EXPECT_EQ(engine.run(T0 + 1, 2).stop, RunStop::StepLimit);
    const RunResult last = engine.run(T0 + 1, 2);
    EXPECT_EQ(last.stop, RunStop::Breakpoint);
    EXPECT_EQ(last.steps, 1u);
    EXPECT_EQ(port.log, (Log{"step F000", "step F001", "step F002", "step F003", "step F004"}));
}

TEST_F(SteppingEngineTest, StartWithoutBreakpointsHandsTheProcessorToItsThread)
{
    port.log.clear();
    EXPECT_EQ(engine.start(T0), StartMode::Thread);
    EXPECT_EQ(engine.state(), EngineState::Detached);
    // The thread uses the record from here on, so the engine gives up its pointer, and run() and
    // step() do nothing.
    EXPECT_EQ(engine.registers(), nullptr);
    EXPECT_EQ(engine.run(T0 + 1, MANY_STEPS).stop, RunStop::NotRunning);
    EXPECT_EQ(engine.step(), 0u);
    EXPECT_EQ(port.log, (Log{"start"}));

    engine.addBreakpoint(0xF100);
    EXPECT_EQ(engine.start(T0 + 1), StartMode::Stepping) << "a breakpoint set while the thread runs";
    // Setting the breakpoint does not take the processor back; start() does. It stops the thread
    // first and then fetches the record again, so that the two do not use it at the same time.
    EXPECT_EQ(port.log, (Log{"start", "stop", "registers"}));
}

// A piece of a program for a place in memory. What the pieces do not cover keeps the NOPs that the
// fake's memory starts with.
struct ProgramBytes {
    std::uint16_t address;
    std::vector<std::uint8_t> bytes;
};

// The expected steps list each executed instruction, which shows the path taken and not only where
// it ended.
struct StepOverCase {
    const char* name;
    std::vector<ProgramBytes> program;
    std::optional<std::uint16_t> breakpoint;
    StepOverMode mode;
    RunStop stop;  // of the run, when one began
    std::uint16_t pcAfter;
    Log steps;
};

class SteppingEngineStepOver : public SteppingEngineTest, public testing::WithParamInterface<StepOverCase> {};

TEST_P(SteppingEngineStepOver, RunsAJsrUntilItHasReturned)
{
    const StepOverCase& c = GetParam();
    for (const ProgramBytes& part : c.program) {
        std::copy(part.bytes.begin(), part.bytes.end(), port.memory.begin() + part.address);
    }
    if (c.breakpoint) {
        engine.addBreakpoint(*c.breakpoint);
    }
    ASSERT_EQ(engine.stepOver(T0), c.mode);
    // Anything but a JSR is done by stepOver() itself in a single step, and then there is no run
    // to continue.
    if (c.mode == StepOverMode::Running) {
        EXPECT_EQ(runOneMillisecond().stop, c.stop);
    }
    EXPECT_EQ(engine.state(), EngineState::Paused);
    EXPECT_EQ(pc(), c.pcAfter);
    EXPECT_EQ(port.log, c.steps);
}

// The end needs both the address after the JSR and the stack pointer from before it. In
// ReturnAddressReachedDeeper SP starts at $01FF and two JSRs bring it to $01FB, so the first
// arrival at $F003 does not count. The RTS at $F004 and the one at $F013 bring it back to $01FF,
// and the second arrival ends the run. A breakpoint inside the subroutine ends it earlier, and one
// on the JSR itself is passed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SteppingEngineStepOver,
    testing::Values(
        StepOverCase{"Subroutine",
                     {{0xF000, {0x20, 0x10, 0xF0}}, {0xF011, {0x60}}},  // JSR $F010 / NOP, RTS
                     std::nullopt,
                     StepOverMode::Running,
                     RunStop::Reached,
                     0xF003,
                     {"step F000", "step F010", "step F011"}},
        // The subroutine calls into the code after the JSR: reached there one
        // level deeper, the run goes on until the stack is back.
        StepOverCase{"ReturnAddressReachedDeeper",
                     {{0xF000, {0x20, 0x10, 0xF0, 0xEA, 0x60}}, {0xF010, {0x20, 0x03, 0xF0, 0x60}}},
                     std::nullopt,
                     StepOverMode::Running,
                     RunStop::Reached,
                     0xF003,
                     {"step F000", "step F010", "step F003", "step F004", "step F013"}},
        StepOverCase{"BreakpointInTheSubroutine",
                     {{0xF000, {0x20, 0x10, 0xF0}}, {0xF011, {0x60}}},
                     0xF011,
                     StepOverMode::Running,
                     RunStop::Breakpoint,
                     0xF011,
                     {"step F000", "step F010"}},
        StepOverCase{"JsrOnABreakpoint",
                     {{0xF000, {0x20, 0x10, 0xF0}}, {0xF011, {0x60}}},
                     0xF000,
                     StepOverMode::Running,
                     RunStop::Reached,
                     0xF003,
                     {"step F000", "step F010", "step F011"}},
        StepOverCase{"NotAJsr", {}, std::nullopt, StepOverMode::Stepped, RunStop::NotRunning, 0xF001, {"step F000"}}),
    [](const testing::TestParamInfo<StepOverCase>& info) { return info.param.name; });

// `steps` tells a stop on the first arrival from one a round later, which pc alone cannot show.
struct RunToCase {
    const char* name;
    std::uint16_t target;
    std::optional<std::uint16_t> breakpoint;
    RunStop stop;
    std::uint16_t pcAfter;
    std::uint32_t steps;
};

class SteppingEngineRunTo : public SteppingEngineTest, public testing::WithParamInterface<RunToCase> {};

TEST_P(SteppingEngineRunTo, StopsAtTheTargetOrABreakpointBeforeIt)
{
    const RunToCase& c = GetParam();
    // The loop is seven instructions long and comes back to $F000, so a target behind the current
    // pc can be reached too.
    port.place(0xF006, {0x4C, 0x00, 0xF0});  // six NOPs, then JMP $F000
    if (c.breakpoint) {
        engine.addBreakpoint(*c.breakpoint);
    }
    ASSERT_TRUE(engine.runTo(c.target, T0));
    const RunResult result = runOneMillisecond();
    EXPECT_EQ(result.stop, c.stop);
    EXPECT_EQ(pc(), c.pcAfter);
    EXPECT_EQ(result.steps, c.steps);
}

// A target equal to pc is not met at once: six NOPs and the JMP run first, seven steps in all. A
// breakpoint at $F002 comes before the target at $F005 and wins after two steps.
INSTANTIATE_TEST_SUITE_P(Cases, SteppingEngineRunTo,
                         testing::Values(RunToCase{"Forward", 0xF004, std::nullopt, RunStop::Reached, 0xF004, 4},
                                         RunToCase{"BreakpointOnTheWay", 0xF005, 0xF002, RunStop::Breakpoint, 0xF002, 2},
                                         // From the target itself: once round the loop.
                                         RunToCase{"WhereItStands", 0xF000, std::nullopt, RunStop::Reached, 0xF000, 7}),
                         [](const testing::TestParamInfo<RunToCase>& info) { return info.param.name; });

TEST_F(SteppingEngineTest, CommandsThatNeedAPausedProcessorAreRefusedWhileRunning)
{
    // Not reached here. It makes start() choose stepping, so that the engine is Running rather
    // than Detached.
    engine.addBreakpoint(0xF100);
    ASSERT_EQ(engine.start(T0), StartMode::Stepping);
    EXPECT_EQ(engine.step(), 0u);
    EXPECT_EQ(engine.stepOver(T0), StepOverMode::Refused);
    EXPECT_FALSE(engine.runTo(0xF010, T0));
    EXPECT_FALSE(engine.setRegister(RegisterName::A, 0x12));
    // The refused commands must not have reached the processor, not even in part.
    EXPECT_EQ(port.log, Log{});
    ASSERT_TRUE(engine.pause());
    EXPECT_EQ(engine.state(), EngineState::Paused);
    EXPECT_TRUE(engine.setRegister(RegisterName::A, 0x12));
    EXPECT_EQ(port.record.a, 0x12);
}

// The count starts anew at each start and whenever pc is set, and it is unknown for as long as the
// thread has run the processor unseen.
TEST_F(SteppingEngineTest, CountsCyclesSinceTheStartOrSinceThePcWasSet)
{
    EXPECT_EQ(engine.cycleCount(), std::nullopt) << "the processor may have run on its own before";
    port.cyclesAt[0xF001] = 5;
    ASSERT_TRUE(engine.setRegister(RegisterName::Pc, 0xF000));
    EXPECT_EQ(engine.cycleCount(), 0u);
    engine.step();
    engine.step();
    // A NOP at $F000 takes 2 cycles, and $F001 has been given 5.
    EXPECT_EQ(engine.cycleCount(), 7u);

    engine.addBreakpoint(0xF005);
    ASSERT_EQ(engine.start(T0), StartMode::Stepping);
    EXPECT_EQ(engine.cycleCount(), 0u);
    runOneMillisecond();
    EXPECT_EQ(engine.cycleCount(), 6u) << "F002, F003 and F004";

    // Bit 16 is dropped, so $1F001 becomes $F001.
    ASSERT_TRUE(engine.setRegister(RegisterName::Pc, 0x1F001));
    EXPECT_EQ(port.record.pc, 0xF001u) << "pc is set modulo 65536";
    EXPECT_EQ(engine.cycleCount(), 0u);

    // With no breakpoint left, start() hands over to the thread, and from then on there is no
    // count to give.
    engine.clearBreakpoints();
    ASSERT_EQ(engine.start(T0), StartMode::Thread);
    EXPECT_EQ(engine.cycleCount(), std::nullopt) << "the thread's instructions are not seen";
}

// One request is held at a time: the NMI takes the place of the IRQ, which is lost and not queued
// behind it.
TEST_F(SteppingEngineTest, TheNewestHeldRequestIsEnteredOnceBeforeTheNextStep)
{
    engine.latchRequest(Request::Irq);
    engine.latchRequest(Request::Nmi);
    // The 2 are the cycles of the NOP at $E000; entering the handler adds nothing to them.
    EXPECT_EQ(engine.step(), 2u);
    EXPECT_EQ(port.log, (Log{"nmi", "step E000"})) << "entered before the step, and nothing held after it";
    engine.step();
    EXPECT_EQ(port.log, (Log{"nmi", "step E000", "step E001"}));
}

TEST_F(SteppingEngineTest, AnIrqEnteredWhileIIsSetIsLost)
{
    port.record.p |= FLAG_I;
    port.place(0xF001, {0x58});  // CLI
    engine.latchRequest(Request::Irq);
    engine.step();
    engine.step();
    engine.step();
    EXPECT_EQ(port.log, (Log{"irq ignored", "step F000", "step F001", "step F002"}));
}

TEST_F(SteppingEngineTest, RequestsHeldDuringARunAreEnteredBetweenStepsAndNotAgain)
{
    // Two instructions into the handler, so the log shows that the NMI is not entered again
    // between them.
    engine.addBreakpoint(0xE002);
    ASSERT_EQ(engine.start(T0), StartMode::Stepping);
    EXPECT_EQ(engine.run(T0 + 1, 2).stop, RunStop::StepLimit);
    engine.latchRequest(Request::Irq);  // as the keyboard would, between two chunks
    engine.latchRequest(Request::Nmi);
    const RunResult result = runOneMillisecond();
    EXPECT_EQ(result.stop, RunStop::Breakpoint);
    EXPECT_EQ(port.log, (Log{"step F000", "step F001", "nmi", "step E000", "step E001"}));
    // Two steps have run, so $F002 is pushed: its high byte at $01FF and its low byte at $01FE.
    EXPECT_EQ(port.memory[0x1FE], 0x02) << "the NMI pushed the address of the next instruction";
}

TEST_F(SteppingEngineTest, ARequestIntoAHandlerWithABreakpointStopsBeforeTheHandler)
{
    engine.addBreakpoint(FakeProcessorPort::NMI_HANDLER);
    // The run begins on this breakpoint and may pass it once. That allowance is for $F000 and must
    // not carry over to the handler, which the request enters before the first step.
    engine.addBreakpoint(0xF000);
    ASSERT_EQ(engine.start(T0), StartMode::Stepping);
    engine.latchRequest(Request::Nmi);
    const RunResult result = runOneMillisecond();
    EXPECT_EQ(result.stop, RunStop::Breakpoint);
    EXPECT_EQ(result.steps, 0u);
    EXPECT_EQ(pc(), FakeProcessorPort::NMI_HANDLER);
}

// Resumed from the breakpoint at the handler, the run may pass that
// breakpoint once; a request that enters the handler again is a new arrival.
TEST_F(SteppingEngineTest, ARequestIntoTheHandlerARunResumesFromStopsThereAgain)
{
    engine.addBreakpoint(FakeProcessorPort::NMI_HANDLER);
    ASSERT_TRUE(engine.setRegister(RegisterName::Pc, FakeProcessorPort::NMI_HANDLER));
    engine.latchRequest(Request::Nmi);
    ASSERT_EQ(engine.start(T0), StartMode::Stepping);
    const RunResult result = runOneMillisecond();
    EXPECT_EQ(result.stop, RunStop::Breakpoint);
    EXPECT_EQ(result.steps, 0u);
    EXPECT_EQ(pc(), FakeProcessorPort::NMI_HANDLER);
    // The handler's first instruction has not run, or a "step" entry would follow.
    EXPECT_EQ(port.log, (Log{"nmi"}));
}

TEST_F(SteppingEngineTest, ARequestIsTakenEvenWhileNoCyclesAreOwed)
{
    // Below 1000 Hz no instruction runs, yet the thread still takes requests.
    engine.setClock(999);
    engine.addBreakpoint(0xF100);
    ASSERT_EQ(engine.start(T0), StartMode::Stepping);
    engine.latchRequest(Request::Reset);
    const RunResult result = engine.run(T0 + 50, MANY_STEPS);
    // 999 Hz gives 999 / 1000 = 0 whole cycles a millisecond, so 50 milliseconds still owe
    // nothing. The reset is carried out all the same, because requests are looked at before the
    // budget.
    EXPECT_EQ(result.stop, RunStop::BudgetSpent);
    EXPECT_EQ(result.steps, 0u);
    EXPECT_EQ(port.log, (Log{"speed 999", "reset"}));
}

TEST_F(SteppingEngineTest, HandingOverToTheThreadEntersAHeldRequestFirst)
{
    engine.latchRequest(Request::Nmi);
    ASSERT_EQ(engine.start(T0), StartMode::Thread);
    // The order matters: once the thread has started, the engine no longer has the registers, and
    // the request could not be entered.
    EXPECT_EQ(port.log, (Log{"nmi", "start"}));
}

// A call of pacedBudget() and what it must return: the cycles owed and the reference tick for the
// next call.
struct BudgetCase {
    const char* name;
    std::uint32_t now;
    std::uint32_t referenceTick;
    std::uint32_t clockHz;
    std::uint32_t cycles;
    std::uint32_t nextReference;
};

class PacedBudgetCases : public testing::TestWithParam<BudgetCase> {};

TEST_P(PacedBudgetCases, OwesElapsedMillisecondsTimesTheClock)
{
    const BudgetCase& c = GetParam();
    const PacedBudget budget = pacedBudget(c.now, c.referenceTick, c.clockHz);
    EXPECT_EQ(budget.budget, c.cycles);
    EXPECT_EQ(budget.referenceTick, c.nextReference);
}

// The clock is cut to whole cycles a millisecond first: 1234567 Hz gives 1234, and 16 ms at 1790
// give 28640. The difference of ticks is taken modulo 2^32, so from $FFFFFFF0 to $10 is 32 ms.
// After a whole second the reference becomes 2001, one past the current tick. A tick one before
// the reference therefore owes 0 and leaves the reference alone, where a plain unsigned difference
// would be a huge time.
INSTANTIATE_TEST_SUITE_P(
    Cases, PacedBudgetCases,
    testing::Values(BudgetCase{"DefaultClock", 1016, 1000, 1790000, 28640, 1016},
                    BudgetCase{"TruncatedRate", 1001, 1000, 1234567, 1234, 1001},
                    BudgetCase{"WholeSecondMovesTheReference", 2000, 1000, 1790000, 1790000, 2001},
                    BudgetCase{"BelowOneKilohertz", 2000, 1000, 999, 0, 2000},
                    BudgetCase{"ClockZero", 2000, 1000, 0, 0, 2000},
                    BudgetCase{"TickCountWraps", 0x10, 0xFFFFFFF0, 1790000, 32 * 1790, 0x10},
                    BudgetCase{"TickBeforeTheReference", 1000, 1001, 1790000, 0, 1001},
                    BudgetCase{"MaximumClock", 1001, 1000, 4294967295u, 4294967, 1001}),
    [](const testing::TestParamInfo<BudgetCase>& info) { return info.param.name; });

// 10 cycles a millisecond, NOPs of 2 cycles.
class SteppingEnginePacing : public SteppingEngineTest {
protected:
    void SetUp() override
    {
        // The base has to run first, since it pauses the engine and clears the log.
        SteppingEngineTest::SetUp();
        engine.setClock(10000);
        engine.addBreakpoint(0x0100);  // never reached: only so that the run is stepped
    }
};

TEST_F(SteppingEnginePacing, RunsTheCyclesOwedForTheTimeThatPassed)
{
    ASSERT_EQ(engine.start(T0), StartMode::Stepping);
    // 5 ms at 10 cycles are 50 cycles, or 25 NOPs. The same tick again owes nothing, and one
    // millisecond more owes 10 cycles, or 5 NOPs.
    EXPECT_EQ(engine.run(T0 + 5, MANY_STEPS).steps, 25u);
    EXPECT_EQ(engine.run(T0 + 5, MANY_STEPS).steps, 0u);
    const RunResult next = engine.run(T0 + 6, MANY_STEPS);
    EXPECT_EQ(next.stop, RunStop::BudgetSpent);
    EXPECT_EQ(next.steps, 5u);
}

// 50 cycles are owed once. Two calls of 10 NOPs spend 20 each, and the 10 that remain allow 5
// more. That is below the limit of 10, so the last call ends on its budget.
TEST_F(SteppingEnginePacing, ChunksCarryWhatTheirStepLimitLeftUnspent)
{
    ASSERT_EQ(engine.start(T0), StartMode::Stepping);
    EXPECT_EQ(engine.run(T0 + 5, 10).stop, RunStop::StepLimit);
    EXPECT_EQ(engine.run(T0 + 5, 10).stop, RunStop::StepLimit);
    const RunResult last = engine.run(T0 + 5, 10);
    EXPECT_EQ(last.stop, RunStop::BudgetSpent);
    EXPECT_EQ(last.steps, 5u);
}

// Three JMPs use 9 of the 10 cycles, so a fourth starts and ends at 12. The next millisecond has
// its full 10 again and runs four. With the 2 extra cycles taken off, it would have 8 and run
// three.
TEST_F(SteppingEnginePacing, TheOvershootOfTheLastInstructionIsNotCarried)
{
    port.place(0xF000, {0x4C, 0x00, 0xF0});  // JMP $F000, 3 cycles
    ASSERT_EQ(engine.start(T0), StartMode::Stepping);
    EXPECT_EQ(engine.run(T0 + 1, MANY_STEPS).steps, 4u);
    EXPECT_EQ(engine.run(T0 + 2, MANY_STEPS).steps, 4u);
}

TEST_F(SteppingEnginePacing, ATickCountBeforeTheReferenceOwesNothing)
{
    ASSERT_EQ(engine.start(T0), StartMode::Stepping);
    EXPECT_EQ(engine.run(T0 - 5, MANY_STEPS).steps, 0u);
    // One millisecond since T0 gives 5 NOPs. Had the early tick become the reference, 6 ms would
    // be owed and 30 NOPs would run.
    EXPECT_EQ(engine.run(T0 + 1, MANY_STEPS).steps, 5u) << "the reference stayed where it was";
}

TEST_F(SteppingEnginePacing, TheTickCountWrapsHarmlessly)
{
    ASSERT_EQ(engine.start(0xFFFFFFFE), StartMode::Stepping);
    // From $FFFFFFFE to 3 are five ticks across the wrap, so 50 cycles and 25 NOPs.
    EXPECT_EQ(engine.run(3, MANY_STEPS).steps, 25u);
}

TEST_F(SteppingEnginePacing, TimeNotSpentByAHostThatCannotKeepUpIsCapped)
{
    ASSERT_EQ(engine.start(T0), StartMode::Stepping);
    // Ten seconds owed, one step taken: 99998 cycles are carried, but only
    // the cap of 100 ms (1000 cycles) survives into the next call.
    EXPECT_EQ(engine.run(T0 + 10000, 1).steps, 1u);
    // The tick has not moved, so these 1000 cycles come from the carried rest alone, at 2 cycles a
    // NOP.
    EXPECT_EQ(engine.run(T0 + 10000, MANY_STEPS).steps, 500u);
}

TEST_F(SteppingEngineTest, AResumedRunDoesNotCatchUpTimeSpentPaused)
{
    engine.setClock(10000);
    engine.addBreakpoint(0xF002);
    ASSERT_EQ(engine.start(T0), StartMode::Stepping);
    // Two NOPs use 4 of the 10 cycles, which leaves 6 unspent when the breakpoint ends the run.
    ASSERT_EQ(engine.run(T0 + 1, MANY_STEPS).stop, RunStop::Breakpoint);
    engine.removeBreakpoint(0xF002);
    engine.addBreakpoint(0x0100);
    ASSERT_EQ(engine.start(T0 + 1000), StartMode::Stepping);
    // One millisecond since the second start, 5 NOPs. Neither the pause of almost a second nor the
    // 6 cycles left from the first run are added, which would give more.
    EXPECT_EQ(engine.run(T0 + 1001, MANY_STEPS).steps, 5u);
}

class RecordingTrace final : public TraceSink {
public:
    // The text is copied, because a view does not keep the characters it points to alive.
    void writeLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

TEST_F(SteppingEngineTest, ATraceWritesEveryExecutedInstructionWithTheRegistersBeforeIt)
{
    RecordingTrace trace;
    engine.setTraceSink(&trace);
    port.place(0xF000, {0x20, 0x10, 0xF0});  // JSR $F010
    port.record.a = 0x5A;
    ASSERT_EQ(engine.start(T0), StartMode::Stepping) << "a trace needs every step, breakpoints or not";
    // The limit of 2 ends this call. The single step after the pause goes through the same trace,
    // which makes the third line.
    EXPECT_EQ(engine.run(T0 + 1, 2).steps, 2u);
    engine.pause();
    engine.step();
    // Each line shows the state before its instruction: SP is still $01FF on the JSR's line and
    // $01FD on the next. The last number is the cycles of that instruction alone and no running
    // total.
    EXPECT_EQ(trace.lines, (std::vector<std::string>{
                               "F000  20 10 F0  JSR $F010       A=5A X=00 Y=00 P=20 SP=01FF  6",
                               "F010  EA        NOP             A=5A X=00 Y=00 P=20 SP=01FD  2",
                               "F011  EA        NOP             A=5A X=00 Y=00 P=20 SP=01FD  2",
                           }));
}

TEST(TraceLine, HasTheAddressBytesDisassemblyRegistersAndCycles)
{
    // The length of 2 decides how many bytes are printed. The third is left blank, so the columns
    // after it stay in line with those of a 3-byte instruction.
    const Disassembly lda{0xF000, 2, Disassembly::Kind::Instruction, {0xA9, 0x12, 0}, "LDA #$12"};
    const CpuRegisters before{0xF000, 0x00, 0x00, 0x00, 0x24, 0x1FF};
    EXPECT_EQ(formatTraceLine(lda, before, 2), "F000  A9 12     LDA #$12        A=00 X=00 Y=00 P=24 SP=01FF  2");
    const Disassembly sta{0x0200, 3, Disassembly::Kind::Instruction, {0x9D, 0x34, 0x00}, "STA a:$0034,X"};
    const CpuRegisters other{0x0200, 0x01, 0x02, 0xFF, 0xA5, 0x1F0};
    EXPECT_EQ(formatTraceLine(sta, other, 5), "0200  9D 34 00  STA a:$0034,X   A=FF X=01 Y=02 P=A5 SP=01F0  5");
}

TEST_F(SteppingEngineTest, APortThatGivesNoRecordLeavesTheEngineDetached)
{
    // A second engine, because the one of the fixture already got its record in SetUp().
    SteppingEngine detached{port, port.reader()};
    port.withholdRecord = true;
    EXPECT_FALSE(detached.pause());
    EXPECT_EQ(detached.state(), EngineState::Detached);
    EXPECT_EQ(detached.start(T0), StartMode::Refused);
    EXPECT_EQ(detached.step(), 0u);
    // pause() and start() each stop the thread and ask for the record once. step() does not try,
    // since a detached engine has nothing to step.
    EXPECT_EQ(port.log, (Log{"stop", "registers", "stop", "registers"}));
}

// A refused step ends the run with a stop of its own, so a caller can tell it from a spent budget,
// where calling run() again would help.
TEST_F(SteppingEngineTest, AStepTheProcessorRefusesEndsTheRunAndDetaches)
{
    engine.addBreakpoint(0xF100);
    ASSERT_EQ(engine.start(T0), StartMode::Stepping);
    port.threadRunning = true;  // started behind the engine's back
    const RunResult result = runOneMillisecond();
    EXPECT_EQ(result.stop, RunStop::Refused);
    EXPECT_EQ(result.steps, 0u);
    EXPECT_EQ(engine.state(), EngineState::Detached);
    EXPECT_EQ(engine.registers(), nullptr);
}

// A refused step ran nothing: the engine lets go of the record, which the
// running thread now owns, and the trace shows no instruction.
TEST_F(SteppingEngineTest, ARefusedStepDetachesAndLeavesNoTraceLine)
{
    struct Case {
        const char* name;
        bool (*refusedStep)(SteppingEngine&);
    };
    // The two paths show the refusal differently: a single step returns 0 cycles, while a run
    // returns RunStop::Refused.
    const Case cases[] = {
        {"a single step", [](SteppingEngine& e) { return e.step() == 0; }},
        {"a step of a run",
         [](SteppingEngine& e) {
             e.addBreakpoint(0xF100);
             return e.start(T0) == StartMode::Stepping && e.run(T0 + 1, MANY_STEPS).stop == RunStop::Refused;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left the engine detached and the thread running. Both are undone here,
        // so that pause() gets the record again.
        port.threadRunning = false;
        ASSERT_TRUE(engine.pause());
        RecordingTrace trace;
        engine.setTraceSink(&trace);
        port.threadRunning = true;  // started behind the engine's back
        EXPECT_TRUE(c.refusedStep(engine));
        EXPECT_EQ(engine.state(), EngineState::Detached);
        EXPECT_EQ(engine.registers(), nullptr);
        EXPECT_EQ(trace.lines, std::vector<std::string>{});
        // The trace lives for one round of the loop. It is taken out before it goes, so that the
        // engine does not keep a pointer to it into the next round.
        engine.setTraceSink(nullptr);
    }
}

TEST_F(SteppingEngineTest, RegistersAreWrittenAsTheRecordHoldsThem)
{
    // Sp is written as a full address in the stack page and not cut to its low byte.
    ASSERT_TRUE(engine.setRegister(RegisterName::Sp, 0x1C0));
    EXPECT_EQ(port.record.sp, 0x1C0u);
    ASSERT_TRUE(engine.setRegister(RegisterName::P, 0xC3));
    ASSERT_TRUE(engine.setRegister(RegisterName::X, 0x01));
    ASSERT_TRUE(engine.setRegister(RegisterName::Y, 0x02));
    EXPECT_EQ(port.record.p, 0xC3);
    EXPECT_EQ(port.record.x, 0x01);
    EXPECT_EQ(port.record.y, 0x02);
}

// Test programs end in a trap: the run stops once it ran, and counts it once.
TEST_F(SteppingEngineTest, WatchedTrapsEndARunAfterTheTrapRanOnce)
{
    port.place(0xF002, {0x4C, 0x02, 0xF0});  // JMP $F002
    engine.stopAtTraps(true);
    ASSERT_EQ(engine.start(T0), StartMode::Stepping) << "a trap is seen only by steps";
    const RunResult result = runOneMillisecond();
    EXPECT_EQ(result.stop, RunStop::Trap);
    // Two NOPs and the JMP, once.
    EXPECT_EQ(result.steps, 3u);
    EXPECT_EQ(pc(), 0xF002);
    EXPECT_EQ(engine.cycleCount(), 2u + 2u + 3u);

    ASSERT_EQ(engine.start(T0 + 1), StartMode::Stepping);
    EXPECT_EQ(engine.run(T0 + 2, MANY_STEPS).stop, RunStop::Trap) << "from the trap, it runs once more";
    // start() set the count back to zero, so these are the 3 cycles of the one JMP that ran again.
    EXPECT_EQ(engine.cycleCount(), 3u);

    engine.stopAtTraps(false);
    // The NOP covers the old JMP's opcode, and the new JMP to itself stands one byte further on.
    port.place(0xF002, {0xEA});
    port.place(0xF003, {0x4C, 0x03, 0xF0});  // JMP $F003, unwatched
    engine.addBreakpoint(0xF100);
    ASSERT_EQ(engine.start(T0 + 2), StartMode::Stepping);
    // 50 instructions of at most 3 cycles fit easily into the 1790 of a millisecond, so it is the
    // step limit that ends this run and not the budget.
    EXPECT_EQ(engine.run(T0 + 3, 50).stop, RunStop::StepLimit) << "an unwatched trap runs on";
}

TEST_F(SteppingEngineTest, AStopAskedForDuringAnInstructionEndsTheRunAfterIt)
{
    engine.addBreakpoint(0xF100);
    ASSERT_EQ(engine.start(T0), StartMode::Stepping);
    port.cyclesAt[0xF003] = 7;
    // The fake calls this while the step is going on, with pc still on the instruction being
    // executed. The request therefore arrives in the middle of $F003, and the engine acts on it
    // once that instruction is complete.
    port.onStep = [this] {
        if (port.record.pc == 0xF003) {
            engine.requestStop();  // as a memory access of F003 would
        }
    };
    const RunResult result = runOneMillisecond();
    EXPECT_EQ(result.stop, RunStop::Requested);
    EXPECT_EQ(pc(), 0xF004) << "after the instruction that asked";
    // Three NOPs of 2 cycles and the 7 of $F003, 13 in all: the instruction that asked for the
    // stop is counted in full.
    EXPECT_EQ(engine.cycleCount(), 2u * 3 + 7);
    // The request stays readable after the run has ended, so the caller can still see why it
    // stopped. The next step clears it.
    EXPECT_TRUE(engine.stopRequested());
    port.onStep = nullptr;
    EXPECT_EQ(engine.step(), 2u);
    EXPECT_FALSE(engine.stopRequested()) << "a new step starts without";
}

}  // namespace
