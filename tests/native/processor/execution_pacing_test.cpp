// Pacing of the execution thread: the budget arithmetic, the instruction loop
// of a slice and the request taken at its end, with a hand-set tick count.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "execution_fakes.h"
#include "execution_pacing.h"
#include "processor_core_binding.h"
#include "recording_memory.h"

namespace {

using enum CoreEvent;

// Both cyclesPerMs and clockHz are inputs because the state holds them separately: a slice may
// read one from before a speed change and the other from after it. The last two rows of the table
// cover such mixed pairs.
struct BudgetCase {
    const char* name;
    std::uint32_t now;
    std::uint32_t reference;
    std::uint32_t cyclesPerMs;
    std::uint32_t clockHz;
    std::uint32_t budget;
    std::uint32_t nextReference;
};

// Elapsed time is now - reference in 32 bits, so 5 - 0xFFFFFFF0 is 21. A difference of 0x80000000
// or more counts as before the reference: budget 0, reference kept. Otherwise the budget is
// elapsed * cyclesPerMs, also in 32 bits: 1001 * 4294967 wraps to 4294671. The next reference is
// now plus the whole seconds in the budget: 6265000 / 1790000 gives 3, hence 4503. In the last row
// 68719472 / 1000 would move it far ahead, but 16 ms hold no whole second, so it stays at now.
constexpr BudgetCase BUDGET_CASES[] = {
    {"SixteenMsAtTheDefaultClock", 1016, 1000, 1790, 1790000, 16 * 1790, 1016},
    {"NoTimePassed", 500, 500, 1790, 1790000, 0, 500},
    {"TickCountWrappedPast2To32", 5, 0xFFFFFFF0, 1790, 1790000, 21 * 1790, 5},
    {"JustUnderOneSecondHasNoWholeSecond", 1999, 1000, 1790, 1790000, 999 * 1790, 1999},
    {"OneSecondShortensTheNextSliceByOneMs", 2000, 1000, 1790, 1790000, 1790000, 2001},
    {"ThreeAndAHalfSecondsShortenItByThree", 4500, 1000, 1790, 1790000, 3500 * 1790, 4503},
    {"ClockNotAMultipleOf1000RunsTruncated", 1010, 1000, 1234, 1234567, 12340, 1010},
    {"ClockBelow1000HzRunsNothing", 1100, 1000, 0, 999, 0, 1100},
    {"ClockOf0RunsNothingAndDividesNothing", 1100, 1000, 0, 0, 0, 1100},
    {"HighestClockOneMs", 1001, 1000, 4294967, 4294967295u, 4294967, 1001},
    {"HighestClockProductWrapsIn32Bits", 2001, 1000, 4294967, 4294967295u, 4294671, 2001},
    {"TickBeforeReferenceRunsNothingAndKeepsIt", 1000, 1003, 1790, 1790000, 0, 1003},
    {"TickBeforeReferenceAcrossTheWrap", 0xFFFFFFFE, 2, 1790, 1790000, 0, 2},
    {"HalfTheTickRangeIsBefore", 0x80000000u + 7, 7, 1, 1000, 0, 7},
    {"JustUnderHalfTheRangeIsAfter", 0x7FFFFFFFu + 7, 7, 1, 1000, 0x7FFFFFFF, 0x7FFFFFFFu + 7 + 2147483},
    {"StaleCyclesPerMsWithNewClockOf0", 1016, 1000, 1790, 0, 16 * 1790, 1016},
    {"NewCyclesPerMsWithStaleLowClockKeepsReferenceNear", 1016, 1000, 4294967, 1000, 16 * 4294967, 1016},
};

class SliceBudgetTest : public testing::TestWithParam<BudgetCase> {};

TEST_P(SliceBudgetTest, GivesBudgetAndNextReference)
{
    const BudgetCase& c = GetParam();
    const SliceBudget slice = computeSliceBudget(c.now, c.reference, c.cyclesPerMs, c.clockHz);
    EXPECT_EQ(slice.budget, c.budget);
    EXPECT_EQ(slice.referenceTick, c.nextReference);
}

// The row's name becomes part of the test's name, so names have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SliceBudgetTest, testing::ValuesIn(BUDGET_CASES),
                         [](const testing::TestParamInfo<BudgetCase>& info) { return info.param.name; });

// A slice over the fake core: the frame's state as InitDll leaves it, minus
// the pending reset, at a clock of 1000 cycles per millisecond.
class SliceTest : public testing::Test {
protected:
    ExecutionState state;
    FakeCoreScript core;

    void SetUp() override
    {
        FakeCore::script = &core;
        setClock(1000000);
        // With running at 0 the instruction loop ends before its first instruction, and only
        // requests would be taken.
        state.running.store(1);
        // The ticks passed to slice() are read against this value: slice(105) is 5 ms, or 5000
        // cycles at the clock above.
        state.referenceTick.store(100);
    }
    void TearDown() override { FakeCore::script = nullptr; }

    // Sets both fields as the speed message does, so that they agree; a clock below 1000 gives 0
    // cycles per millisecond.
    void setClock(std::uint32_t clockHz)
    {
        state.clockHz.store(clockHz);
        state.cyclesPerMs.store(clockHz / 1000);
    }
    void slice(std::uint32_t now) { runSlice<FakeCore>(state, now); }
    // Runs on over all slices of a test and is not reset by clearing the events.
    std::size_t instructionsRun() const { return core.instructionsRun; }
};

TEST_F(SliceTest, FirstSliceResetsBeforeAnyInstructionEvenWithBudget0)
{
    // Budgets of 0 and 5000 cycles have the same outcome, because a request pending at the start
    // ends the loop before its first instruction.
    for (std::uint32_t elapsed : {0u, 5u}) {
        SCOPED_TRACE(elapsed);
        core.events.clear();
        state.referenceTick.store(100);
        state.pendingRequest.store(PENDING_RESET);
        slice(100 + elapsed);
        EXPECT_EQ(core.events, (std::vector<CoreEvent>{Reset}));
        EXPECT_EQ(state.pendingRequest.load(), PENDING_NONE);
    }
    // One millisecond is 1000 cycles, and with no script the fake's instructions take 2 cycles
    // each, hence 500.
    slice(state.referenceTick.load() + 1);
    EXPECT_EQ(instructionsRun(), 500u) << "the next slice runs its 1000 cycles";
}

struct LoopCase {
    const char* name;
    std::uint32_t budget;
    std::vector<std::uint32_t> cycles;
    std::size_t instructions;
};

class SliceLoopTest : public SliceTest, public testing::WithParamInterface<LoopCase> {};

TEST_P(SliceLoopTest, RunsUntilTheCyclesReachTheBudget)
{
    const LoopCase& c = GetParam();
    // One millisecond passes between the reference at 100 and the slice at 101, so this clock
    // makes the budget equal to the case's number: 5 gives 5000 Hz and 5 cycles.
    setClock(c.budget * 1000);
    core.cycles = c.cycles;
    slice(101);
    EXPECT_EQ(instructionsRun(), c.instructions);
    // The first slice moved the reference to 101, so this one has a budget of 0. Anything run here
    // would come from cycles carried over.
    slice(101);
    EXPECT_EQ(instructionsRun(), c.instructions) << "neither rest nor overshoot carries into the next slice";
}

// The loop goes on while the cycles spent are below the budget. For 7, three instructions give 6
// and a fourth is needed; for 6 they meet it exactly. An instruction is never cut short, so 7
// cycles may be spent on a budget of 5.
INSTANTIATE_TEST_SUITE_P(Cases, SliceLoopTest,
                         testing::Values(LoopCase{"Budget5TwoCycleInstructionsRunThree", 5, {2, 2, 2, 2}, 3},
                                         LoopCase{"Budget6IsMetExactlyByThree", 6, {2, 2, 2, 2}, 3},
                                         LoopCase{"Budget7NeedsAFourth", 7, {2, 2, 2, 2}, 4},
                                         LoopCase{"OneOvershootingInstruction", 5, {7, 7}, 1},
                                         LoopCase{"Budget1RunsOne", 1, {2}, 1}),
                         [](const testing::TestParamInfo<LoopCase>& info) { return info.param.name; });

TEST_F(SliceTest, ALatchedRequestEndsTheLoopBeforeTheNextInstructionAndDropsTheRest)
{
    // Latches the NMI in the middle of the third instruction, which still completes; the loop
    // looks at the latch between instructions.
    core.duringInstruction = [&](std::size_t instruction) {
        if (instruction == 3) {
            state.pendingRequest.store(PENDING_NMI);
        }
    };
    slice(110);  // 10000 cycles
    EXPECT_EQ(core.events, (std::vector<CoreEvent>{Instruction, Instruction, Instruction, Nmi}));
    // The reference moved to 110 although only 6 of the 10000 cycles were used, so the other 9994
    // are not made up.
    slice(110);
    EXPECT_EQ(instructionsRun(), 3u) << "the unspent budget is gone";
}

TEST_F(SliceTest, IrqThenNmiBeforeTheSliceLeavesOnlyTheNmi)
{
    state.pendingRequest.store(PENDING_IRQ);
    state.pendingRequest.store(PENDING_NMI);
    slice(105);
    EXPECT_EQ(core.events, (std::vector<CoreEvent>{Nmi}));
}

TEST_F(SliceTest, ARequestArrivingWhileOneIsEnteredIsKeptForTheNextSlice)
{
    // The NMI arrives while the core is entering the IRQ. The latch must therefore be emptied
    // before the entry; emptying it afterwards would wipe out the NMI. The check for Irq keeps the
    // NMI's own entry from latching another.
    core.duringEntry = [&](CoreEvent entry) {
        if (entry == Irq) {
            state.pendingRequest.store(PENDING_NMI);
        }
    };
    state.pendingRequest.store(PENDING_IRQ);
    slice(105);
    EXPECT_EQ(state.pendingRequest.load(), PENDING_NMI);
    slice(106);
    EXPECT_EQ(core.events, (std::vector<CoreEvent>{Irq, Nmi})) << "taken before any instruction";
}

TEST_F(SliceTest, AZeroBudgetSliceStillTakesTheRequest)
{
    state.pendingRequest.store(PENDING_IRQ);
    slice(100);
    EXPECT_EQ(core.events, (std::vector<CoreEvent>{Irq}));
}

TEST_F(SliceTest, BelowAThousandHzNothingRunsButRequestsAreTaken)
{
    for (std::uint32_t clockHz : {999u, 0u}) {
        SCOPED_TRACE(clockHz);
        core.events.clear();
        setClock(clockHz);
        // The previous round left the reference at 9100, which would put the tick 5100 before it.
        state.referenceTick.store(100);
        // Five seconds pass with cyclesPerMs at 0, so the budget is 0 and no event is recorded;
        // the NMI latched next is taken all the same.
        slice(5100);
        state.pendingRequest.store(PENDING_NMI);
        slice(9100);
        EXPECT_EQ(core.events, (std::vector<CoreEvent>{Nmi}));
    }
}

TEST_F(SliceTest, AStopEndsTheLoopAtTheNextInstructionAndTheRequestIsStillTaken)
{
    core.duringInstruction = [&](std::size_t instruction) {
        if (instruction == 2) {
            state.running.store(0);
        }
    };
    slice(1100);  // a million cycles
    EXPECT_EQ(instructionsRun(), 2u);

    // Running is still 0 here, so the loop runs nothing, but the end of the slice takes the IRQ.
    state.pendingRequest.store(PENDING_IRQ);
    slice(1200);
    EXPECT_EQ(core.events, (std::vector<CoreEvent>{Instruction, Instruction, Irq}));
}

TEST_F(SliceTest, WholeSecondsOfBudgetShortenTheNextSliceThatRuns)
{
    setClock(1790000);
    core.cycles = {3000 * 1790};  // one instruction spends the three seconds
    // 3000 ms give 5370000 cycles, exactly three seconds at this clock, so the reference goes 3 ms
    // past the tick, to 3103.
    slice(3100);
    EXPECT_EQ(state.referenceTick.load(), 3103u);

    slice(3101);  // before the reference
    EXPECT_EQ(state.referenceTick.load(), 3103u);
    // Now level with the reference: 0 ms have passed, so still nothing runs.
    slice(3103);
    EXPECT_EQ(instructionsRun(), 1u);

    // Back to the fake's two-cycle instructions; 2 ms give 3580 cycles, or 1790 of them after the
    // single long one.
    core.cycles.clear();
    slice(3105);
    EXPECT_EQ(instructionsRun(), 1u + 2 * 1790 / 2) << "two milliseconds' worth of two-cycle instructions";
    EXPECT_EQ(state.referenceTick.load(), 3105u);
}

// The real processor core behind the slice, with its slice runner, as the
// plug-in binds it (processor_core_binding.h).
static_assert(HasSliceRunner<ProcessorCore>);

class SliceOverProcessorTest : public ProcessorTest {
protected:
    ExecutionState state;

    void SetUp() override
    {
        // The base fixture sets up the memory and registers of the real core and has to run before
        // a slice uses them.
        ProcessorTest::SetUp();
        state.running.store(1);
        state.referenceTick.store(0);
    }
    // A slice one millisecond after the reference with the given budget.
    void sliceWithBudget(std::uint32_t budget)
    {
        // One elapsed millisecond times this value is the budget itself, so a test can name its
        // cycles directly.
        state.cyclesPerMs.store(budget);
        state.clockHz.store(budget * 1000);
        runSlice<ProcessorCore>(state, state.referenceTick.load() + 1);
    }
};

TEST_F(SliceOverProcessorTest, Budget5WithNopsRunsThreeInstructions)
{
    // Each NOP takes 2 cycles: 2, 4 and then 6, which reaches the budget of 5, so two of the five
    // stay unrun.
    place(0x0200, {0xEA, 0xEA, 0xEA, 0xEA, 0xEA});
    sliceWithBudget(5);
    EXPECT_EQ(cpuRegisters.pc, 0x0203u);
}

TEST_F(SliceOverProcessorTest, AnIrqTakenWhileIIsSetIsLostAndALaterCliDoesNotBringItBack)
{
    // An IRQ entry would load the program counter with 0x9000, far from the 0x0200 expected below.
    place(0xFFFE, {0x00, 0x90});
    place(0x0200, {0x58, 0xEA, 0xEA, 0xEA});  // CLI, NOP, NOP, NOP
    cpuRegisters.p |= FLAG_I;
    state.pendingRequest.store(PENDING_IRQ);
    memory.log.clear();

    sliceWithBudget(100);
    EXPECT_EQ(state.pendingRequest.load(), PENDING_NONE);
    EXPECT_EQ(cpuRegisters.pc, 0x0200u) << "no instruction ran and no entry happened";
    EXPECT_TRUE(accesses().empty());

    sliceWithBudget(8);
    EXPECT_EQ(cpuRegisters.pc, 0x0204u);
    EXPECT_EQ(cpuRegisters.p & FLAG_I, 0);
    EXPECT_EQ(cpuRegisters.sp, 0x1FFu) << "nothing was pushed";
    // An entry would push the program counter and status, so a log of nothing but reads rules it
    // out.
    for (const MemoryAccess& access : accesses()) {
        EXPECT_EQ(access.kind, AccessKind::read) << access;
    }
}

TEST_F(SliceOverProcessorTest, ThePendingResetOfAFreshFrameComesFromTheVectorBeforeAnyInstruction)
{
    // The vector is stored low byte first, giving 0x3000.
    place(0xFFFC, {0x00, 0x30});
    place(0x0200, {0xE6, 0x10});  // INC $10, were it run
    state.pendingRequest.store(PENDING_RESET);
    sliceWithBudget(0);
    EXPECT_EQ(cpuRegisters.pc, 0x3000u);
    // One INC would have made this 1.
    EXPECT_EQ(memory.bytes[0x10], 0);
}

}  // namespace
