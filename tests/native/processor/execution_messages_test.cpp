// The processor's thirteen messages and the start / stop protocol, over the
// fake core and a platform whose threads are only counted (or run by hand).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <vector>

#include "execution_fakes.h"
#include "execution_messages.h"

namespace {

using enum CoreEvent;
using Messages = ProcessorMessages<FakeCore, FakePlatform>;

// Answers are checked through platform.slotWrites, so this number only has to be nonzero: an
// lParam of 0 means that the sender gave no slot.
constexpr std::uint32_t SLOT = 0x5000;

// The frame as InitDll leaves it: stopped, never started, reset pending.
class ProcessorMessagesTest : public testing::Test {
protected:
    // Declared before platform, whose initializer uses it, because members are built in
    // declaration order.
    ExecutionState state;
    FakePlatform platform{state};
    FakeCoreScript core;

    void SetUp() override
    {
        // The messages take the core as a type, not an object, so its functions find this test's
        // script through a static pointer. TearDown clears it again, or it would point at a
        // destroyed fixture.
        FakeCore::script = &core;
        // Many cases later expect this same value, which proves that the message under test
        // neither took nor replaced the latched request.
        state.pendingRequest.store(PENDING_RESET);
        platform.tick = 7000;
    }
    void TearDown() override { FakeCore::script = nullptr; }

    // Handles the message at once on the calling thread, so its effects can be checked on the next
    // line.
    void send(std::uint32_t message, std::uint32_t lParam = 0)
    {
        Messages::handle(state, platform, PluginMessage{message, 0, lParam});
    }
    // Leaves running at 1 with no thread behind it, since the fake only counts creations. The
    // start's own announcement is dropped so that later checks see only what came after it.
    void startRunning()
    {
        send(CPUM_START);
        platform.notifications.clear();
    }
};

struct RequestCase {
    std::uint32_t message;
    std::uint32_t pending;
};

TEST_F(ProcessorMessagesTest, RequestMessagesLatchTheirRequestRunningOrNotAndOverwriteAnUntakenOne)
{
    constexpr RequestCase CASES[] = {
        {CPUM_REQUEST_NMI, PENDING_NMI}, {CPUM_REQUEST_IRQ, PENDING_IRQ}, {CPUM_REQUEST_RESET, PENDING_RESET}};
    // The running flag is set directly instead of through a start, so no notification or thread
    // mixes into the case.
    for (std::uint32_t running : {0u, 1u}) {
        state.running.store(running);
        for (const RequestCase& c : CASES) {
            SCOPED_TRACE(c.message);
            // Emptied first, so that the expected value can only come from the message just sent;
            // the previous pass left a request behind.
            state.pendingRequest.store(PENDING_NONE);
            send(c.message);
            EXPECT_EQ(state.pendingRequest.load(), c.pending);
            // Picks a request that differs from the case's own: an NMI is followed by an IRQ, the
            // other two by an NMI. The latch holds one value, not a queue.
            send(c.message == CPUM_REQUEST_NMI ? CPUM_REQUEST_IRQ : CPUM_REQUEST_NMI);
            EXPECT_NE(state.pendingRequest.load(), c.pending) << "a later request overwrites";
        }
    }
    // Latching alone must not enter anything in the core; the entry is left to the end of a slice.
    EXPECT_TRUE(core.events.empty());
}

TEST_F(ProcessorMessagesTest, SetSpeedSetsClockAndTruncatedCyclesPerMsRunningOrNot)
{
    struct Case {
        std::uint32_t clockHz;
        std::uint32_t cyclesPerMs;
    };
    // Cycles per millisecond are clockHz / 1000 in integers: 1234567 gives 1234, and 999 gives 0,
    // a clock at which no instruction runs. The largest 32-bit clock gives 4294967.
    constexpr Case CASES[] = {{1234567, 1234}, {999, 0}, {0, 0}, {1000, 1}, {4294967295u, 4294967}};
    for (std::uint32_t running : {0u, 1u}) {
        state.running.store(running);
        for (const Case& c : CASES) {
            send(CPUM_SET_SPEED, c.clockHz);
            EXPECT_EQ(state.clockHz.load(), c.clockHz);
            EXPECT_EQ(state.cyclesPerMs.load(), c.cyclesPerMs);
        }
    }
}

TEST_F(ProcessorMessagesTest, GetRegistersAnswersTheAddressWhileStoppedAnd0WhileRunning)
{
    send(CPUM_GET_REGISTERS, SLOT);
    startRunning();
    send(CPUM_GET_REGISTERS, SLOT);
    // One entry per request in order: the address from before the start, then 0 as the refusal
    // while running.
    EXPECT_EQ(platform.slotWrites, (std::vector<SlotWrite>{{SLOT, FakeCore::REGISTERS_ADDRESS}, {SLOT, 0}}));
}

TEST_F(ProcessorMessagesTest, StepWhileStoppedRunsOneInstructionAndAnswersItsCyclesWithoutTakingTheRequest)
{
    // Scripted cycle counts, used up one per instruction, so the two answers can be told apart and
    // matched to their steps.
    core.cycles = {7, 3};
    send(CPUM_STEP, SLOT);
    send(CPUM_STEP, SLOT);
    EXPECT_EQ(platform.slotWrites, (std::vector<SlotWrite>{{SLOT, 7}, {SLOT, 3}}));
    EXPECT_EQ(core.events, (std::vector<CoreEvent>{Instruction, Instruction}));
    // A step goes around the slice and its request handling, so the reset stays latched for the
    // first slice after a start.
    EXPECT_EQ(state.pendingRequest.load(), PENDING_RESET);
}

TEST_F(ProcessorMessagesTest, StepWhileRunningAnswers0AndRunsNothing)
{
    startRunning();
    send(CPUM_STEP, SLOT);
    EXPECT_EQ(platform.slotWrites, (std::vector<SlotWrite>{{SLOT, 0}}));
    EXPECT_TRUE(core.events.empty());
}

// Four messages carry no slot, but only the step sent while stopped reaches the core, hence
// exactly one instruction and no write.
TEST_F(ProcessorMessagesTest, WithoutASlotNothingIsWrittenAndAStepStillRuns)
{
    send(CPUM_GET_REGISTERS, 0);
    send(CPUM_STEP, 0);
    startRunning();
    send(CPUM_GET_REGISTERS, 0);
    send(CPUM_STEP, 0);
    EXPECT_TRUE(platform.slotWrites.empty());
    EXPECT_EQ(core.events, (std::vector<CoreEvent>{Instruction}));
}

TEST_F(ProcessorMessagesTest, ImmediateEntriesRunWhileStoppedLeaveTheLatchAloneAndAreIgnoredWhileRunning)
{
    send(CPUM_IRQ_NOW);
    send(CPUM_NMI_NOW);
    send(CPUM_RESET_NOW);
    EXPECT_EQ(core.events, (std::vector<CoreEvent>{Irq, Nmi, Reset}));
    // The immediate reset enters the core directly and does not use up the latched one, so a later
    // start still begins with a reset.
    EXPECT_EQ(state.pendingRequest.load(), PENDING_RESET);

    startRunning();
    send(CPUM_IRQ_NOW);
    send(CPUM_NMI_NOW);
    send(CPUM_RESET_NOW);
    // Still the three entries from before the start; the three sent while running added none.
    EXPECT_EQ(core.events.size(), 3u);
}

TEST_F(ProcessorMessagesTest, StartSetsTheReferenceAndRunningCreatesOneThreadAndThenAnnounces)
{
    send(CPUM_START);
    // The slice budget is the time since this tick, so a start has to set it, or the first slice
    // would also be paid for the time spent stopped.
    EXPECT_EQ(state.referenceTick.load(), 7000u);
    EXPECT_EQ(state.running.load(), 1u);
    EXPECT_EQ(platform.threadsCreated, 1);
    EXPECT_EQ(platform.notifications, (std::vector<Notification>{{CPUM_STARTED, 1}}));
    EXPECT_EQ(state.pendingRequest.load(), PENDING_RESET) << "a start leaves the latch alone";
    EXPECT_EQ(state.threadState.load(), THREAD_NEVER_STARTED) << "only the thread writes its state";
    EXPECT_TRUE(core.events.empty());
}

// The fake never runs the thread it counts, so the right taken by the first start is never given
// up, just as with a real thread that is slow to begin or to finish.
TEST_F(ProcessorMessagesTest, StartWhileAThreadOwnsTheRightCreatesNoSecondOne)
{
    send(CPUM_START);
    send(CPUM_STOP);
    // The second start must move the reference even though it makes no thread. Left at 7000, the
    // surviving thread would get a budget for the 2000 ms in between.
    platform.tick = 9000;
    send(CPUM_START);  // the first thread has not begun, or is finishing
    EXPECT_EQ(platform.threadsCreated, 1);
    EXPECT_EQ(state.running.load(), 1u);
    EXPECT_EQ(state.referenceTick.load(), 9000u);
    EXPECT_EQ(platform.notifications,
              (std::vector<Notification>{{CPUM_STARTED, 1}, {CPUM_STOPPED, 0}, {CPUM_STARTED, 1}}));
}

TEST_F(ProcessorMessagesTest, AFailedThreadCreationStillAnnouncesAndTheNextStartTriesAgain)
{
    platform.threadCreationSucceeds = false;
    send(CPUM_START);
    EXPECT_EQ(state.running.load(), 1u);
    // The right must be handed back when creation fails; otherwise the next start would rely on a
    // thread that does not exist.
    EXPECT_EQ(state.threadActive.load(), 0u);
    send(CPUM_STEP, SLOT);
    // Must return although running is 1 and no thread will ever report an end; this call is
    // direct, so a wait here would hang the case.
    send(CPUM_WAIT_STOPPED);
    EXPECT_EQ(platform.slotWrites, (std::vector<SlotWrite>{{SLOT, 0}})) << "still refused as running";

    send(CPUM_STOP);
    platform.threadCreationSucceeds = true;
    send(CPUM_START);
    // The count covers attempts, so the failed creation and the successful one make 2.
    EXPECT_EQ(platform.threadsCreated, 2);
    EXPECT_EQ(platform.notifications,
              (std::vector<Notification>{{CPUM_STARTED, 1}, {CPUM_STOPPED, 0}, {CPUM_STARTED, 1}}));
}

TEST_F(ProcessorMessagesTest, StopClearsRunningAndAnnouncesEvenWhenStopped)
{
    send(CPUM_STOP);
    EXPECT_EQ(platform.notifications, (std::vector<Notification>{{CPUM_STOPPED, 0}}));
    // Also clears the notifications, so the single stop expected below belongs to the second stop.
    startRunning();
    send(CPUM_STOP);
    EXPECT_EQ(state.running.load(), 0u);
    EXPECT_EQ(platform.notifications, (std::vector<Notification>{{CPUM_STOPPED, 0}}));
}

// The wait runs on a helper thread so that a wait that never ends fails the
// case instead of hanging the suite; ending the thread's state lets it go.
TEST_F(ProcessorMessagesTest, WaitStoppedReturnsAtOnceWhenNoThreadRunsAndWhileRunningAndChangesNothing)
{
    struct Case {
        const char* name;
        std::uint32_t threadState;
        std::uint32_t running;
    };
    // The first two rows have no slice to wait for. In the third the thread goes on until someone
    // sends a stop, and a sender blocked in the wait could not do that.
    constexpr Case CASES[] = {
        {"before any start", THREAD_NEVER_STARTED, 0},
        {"after the thread ended", THREAD_ENDED, 0},
        {"while running, where waiting would never end", THREAD_RUNNING, 1},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        state.threadState.store(c.threadState);
        state.running.store(c.running);
        // The launch policy is explicit because a deferred task would not start until asked for
        // its result, and wait_for would then never report ready.
        auto wait = std::async(std::launch::async, [this] { send(CPUM_WAIT_STOPPED); });
        const bool returned = wait.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        EXPECT_TRUE(returned) << "the wait did not return within 2 s";
        if (!returned) {
            // Both values are changed so that the stuck wait finds its end condition. The future's
            // destructor would otherwise block here, and the checks below are skipped because the
            // state is no longer the case's own.
            state.running.store(0);
            state.threadState.store(THREAD_ENDED);
            wait.wait();
            continue;
        }
        EXPECT_EQ(state.threadState.load(), c.threadState);
        EXPECT_EQ(state.running.load(), c.running);
    }
    EXPECT_EQ(state.pendingRequest.load(), PENDING_RESET);
    EXPECT_TRUE(platform.notifications.empty());
    EXPECT_TRUE(platform.slotWrites.empty());
    EXPECT_EQ(platform.threadsCreated, 0);
    EXPECT_TRUE(core.events.empty());
}

// A device on the execution thread may be sending to the host window while
// the window thread waits for the last slice; every round of every wait must
// let that message in, and the wait ends only once the slice has.
TEST_F(ProcessorMessagesTest, EveryWaitLetsSentMessagesInUntilTheLastSliceEnds)
{
    constexpr int ROUNDS_UNTIL_THE_SLICE_ENDS = 3;
    // Besides the explicit wait, these are the messages that use the registers, so each must wait
    // out the last slice by itself.
    for (std::uint32_t message : {CPUM_WAIT_STOPPED, CPUM_GET_REGISTERS, CPUM_STEP, CPUM_IRQ_NOW, CPUM_NMI_NOW,
                                  CPUM_RESET_NOW}) {
        SCOPED_TRACE(message);
        // Stopped, yet the thread still reports running: the moment after a stop when its last
        // slice is not finished.
        state.running.store(0);
        state.threadState.store(THREAD_RUNNING);
        platform.waitRounds = 0;
        bool sliceEndedBeforeTheMessageWasHandled = false;
        // Called from inside the handler's wait, on the helper thread. It plays the execution
        // thread and ends the slice in round three; until then no core event may appear.
        platform.duringWait = [&] {
            EXPECT_TRUE(core.events.empty()) << "the registers were touched while the slice ran";
            if (platform.waitRounds == ROUNDS_UNTIL_THE_SLICE_ENDS) {
                state.threadState.store(THREAD_ENDED);
                sliceEndedBeforeTheMessageWasHandled = true;
            }
        };
        auto handled = std::async(std::launch::async, [&] { send(message, SLOT); });
        if (handled.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
            ADD_FAILURE() << "the wait let no sent message in and did not return within 2 s";
            // Lets the helper finish before the locals it captured by reference go out of scope.
            state.threadState.store(THREAD_ENDED);
            handled.wait();
        }
        EXPECT_TRUE(sliceEndedBeforeTheMessageWasHandled);
        // Exactly three: the wait checks the thread's state after each round and adds no extra
        // one.
        EXPECT_EQ(platform.waitRounds, ROUNDS_UNTIL_THE_SLICE_ENDS);
        // The next message's first round expects an empty list, and this one may have left an
        // entry or an instruction.
        core.events.clear();
    }
}

TEST_F(ProcessorMessagesTest, NumbersOutsideTheRangeAndTheReservedOneDoNothing)
{
    // CPUM_STARTED and CPUM_STOPPED are the numbers announced to the host; received here, they
    // must not act as a start or a stop.
    for (std::uint32_t message : {0u, 273u, 1023u, CPUM_RESERVED_1029, CPUM_STARTED, CPUM_STOPPED, 0xFFFFFFFFu}) {
        send(message, SLOT);
    }
    EXPECT_TRUE(platform.notifications.empty());
    EXPECT_TRUE(platform.slotWrites.empty());
    EXPECT_TRUE(core.events.empty());
    EXPECT_EQ(platform.threadsCreated, 0);
    EXPECT_EQ(state.running.load(), 0u);
    EXPECT_EQ(state.pendingRequest.load(), PENDING_RESET);
}

// The thread's loop, run by hand on this thread: a tick count that moves one
// millisecond per reading, and a core that stops execution at an instruction.
class ExecutionThreadTest : public ProcessorMessagesTest {
protected:
    std::vector<std::uint32_t> threadStateSeen;

    // Instructions count from 1, so the given number is the last one to run. The stop is sent from
    // within it, as if the window thread had stepped in during a slice.
    void stopAtInstruction(std::size_t last)
    {
        core.duringInstruction = [this, last](std::size_t instruction) {
            threadStateSeen.push_back(state.threadState.load());
            if (instruction == last) {
                send(CPUM_STOP);
            }
        };
    }
    // Blocks until the loop sees running at 0, so a stop has to be arranged first with
    // stopAtInstruction.
    void runThread() { runExecutionThread<FakeCore>(state, platform); }
};

TEST_F(ExecutionThreadTest, RunsSlicesWhileRunningThenEndsAndGivesUpTheRight)
{
    send(CPUM_SET_SPEED, 4000);  // two 2-cycle instructions per millisecond
    send(CPUM_START);
    // With a standing tick count each slice would have a budget of 0, and the fifth instruction,
    // which sends the stop, would never come.
    platform.tickStep = 1;
    stopAtInstruction(5);
    runThread();

    // The reset latched by SetUp comes before any instruction. Five instructions take 10 cycles,
    // three milliseconds' worth at 4 cycles each, so they do not fit into one; the stop then keeps
    // a sixth from running.
    EXPECT_EQ(core.events, (std::vector<CoreEvent>{Reset, Instruction, Instruction, Instruction, Instruction,
                                                   Instruction}));
    // One entry per instruction, each seen from inside the loop.
    EXPECT_EQ(threadStateSeen, std::vector<std::uint32_t>(5, THREAD_RUNNING));
    EXPECT_EQ(state.threadState.load(), THREAD_ENDED);
    EXPECT_EQ(state.threadActive.load(), 0u);

    send(CPUM_START);
    EXPECT_EQ(platform.threadsCreated, 2) << "the right was given up, so a new thread is made";
}

}  // namespace
