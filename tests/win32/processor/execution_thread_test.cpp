// The real zorvel.dll in the reference host's machine, running paced_loop: the
// message table end to end, the program paced and interrupted from the window
// thread, and many rounds of starts and stops watched by the witness device.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <utility>

#include "execution_test_support.h"

namespace {

using namespace std::chrono_literals;

// The largest clock that setSpeed's 32-bit argument can carry.
constexpr std::uint32_t HIGHEST_CLOCK = 0xFFFFFFFF;

// Gives each test its own machine with the program loaded and the processor not yet started.
// Members are built in the order written and destroyed in reverse, so cpu's reference to the
// machine stays valid and the witness goes last.
class ExecutionMachineTest : public testing::Test {
protected:
    Witness witness;  // before the machine: it outlives it
    // The order counts: the tests take module 0 and plug-in 0 to be the processor.
    TestMachine machine{{"zorvel.dll", WITNESS_FILE}};
    ProcessorControls cpu{machine};
    PacedLoopEntries entries{};

    void SetUp() override
    {
        ASSERT_TRUE(machine.loadErrors().empty()) << machine.loadErrors().front();
        ASSERT_TRUE(loadPacedLoop(machine.memory(), entries)) << "paced_loop.bin missing next to the test";
        // Counting starts here, so what the witness saw while the plug-ins were loading does not
        // enter a test's figures.
        witness.reset();
    }

    std::uint8_t peek(std::uint32_t address) { return machine.memory().peek(address); }
    // Waits for exactly this value. A counter that steps past it between two looks ends in a
    // timeout, so callers let one interrupt through at a time.
    bool pumpUntilByte(std::uint32_t address, std::uint8_t value, std::chrono::milliseconds timeout = 3000ms)
    {
        return machine.pumpUntil([&] { return peek(address) == value; }, timeout);
    }
    // The count is a total, not an increase; callers that want progress add to a fresh reading.
    bool pumpUntilIterations(std::uint32_t count, std::chrono::milliseconds timeout = 3000ms)
    {
        return machine.pumpUntil([&] { return readIterations(machine.memory()) >= count; }, timeout);
    }
    // Past the first start's reset: the loop runs, then the processor stops.
    void runUntilLooping()
    {
        // This start uses up the first reset, so RESET_COUNT stands at 1 afterwards and tests wait
        // for 2 to see the next one.
        cpu.start();
        ASSERT_TRUE(pumpUntilIterations(readIterations(machine.memory()) + 10));
        cpu.stopAndWait();
    }
    bool insideProcessorImage(std::uint32_t address)
    {
        // A module handle is the address the library is loaded at, and its PE headers there give
        // the size of the image. The whole record must fit inside, not just its first byte.
        const auto base = reinterpret_cast<std::uintptr_t>(machine.module(0));
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        return address >= base && address + sizeof(CpuRegisters) <= base + nt->OptionalHeader.SizeOfImage;
    }
    // Reads a word the processor pushed, given the address of its high byte, which is pushed
    // first. The low byte lies one below and wraps within page one: for 0x100 it is at 0x1FF.
    std::uint32_t stackWord(std::uint32_t highAddress)
    {
        return static_cast<std::uint32_t>(peek(highAddress)) << 8 | peek(0x100 | ((highAddress - 1) & 0xFF));
    }
};

TEST_F(ExecutionMachineTest, InitDllStartsNothingAndLeavesTheRecordAsLoaded)
{
    // If the message were not answered, the slot would still hold the sentinel and the image check
    // would judge that value instead.
    const std::uint32_t address = cpu.registersAnswer();
    ASSERT_TRUE(insideProcessorImage(address)) << std::hex << address;
    const CpuRegisters& registers = *reinterpret_cast<const CpuRegisters*>(static_cast<std::uintptr_t>(address));
    EXPECT_EQ(registers.pc, 0u);
    EXPECT_EQ(registers.p, 0);
    EXPECT_EQ(registers.sp, 0u);

    const std::int64_t before = performanceCounter();
    cpu.waitStopped();
    EXPECT_LT(secondsBetween(before, performanceCounter()), 0.05) << "returns at once before any start";
    // Time for an execution thread to show itself, had InitDll started one: it would read the
    // witness address or run the reset routine.
    machine.pump(100ms);
    EXPECT_EQ(witness.report().otherThreadReads.load(), 0u);
    EXPECT_EQ(peek(RESET_COUNT), 0);

    // IOFunc claims nothing and does nothing, not even look at its byte.
    auto ioFunc = reinterpret_cast<IOFuncEntry>(reinterpret_cast<void*>(GetProcAddress(machine.module(0), "IOFunc")));
    ASSERT_NE(ioFunc, nullptr);
    // With a null pointer any access to the byte would fault; both values of the last argument are
    // tried.
    ioFunc(0xD0F0, nullptr, 0);
    ioFunc(0xD0F0, nullptr, 1);
}

// InitDll again, and without its records: the list stays as the first call
// left it, and the window and callbacks of the first record stay in use.
TEST_F(ExecutionMachineTest, ARepeatedInitDllOrAMissingRecordKeepsTheListTheWindowAndTheCallbacks)
{
    const LoadedPlugin& processor = machine.plugins().plugins().at(0);
    const std::vector<std::uint32_t> expectedList = {1024, 1025, 1026, 1027, 1028, 1029, 1030,
                                                     1034, 1031, 1032, 1033, 1035, 1036, MESSAGE_LIST_END};
    // The same window and callbacks as the machine's own record, so a repeated call with a full
    // record has nothing different to offer.
    HostInfo info{};
    info.hostWindow = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(machine.window()));
    info.readMemory = hostReadMemory;
    info.writeMemory = hostWriteMemory;
    // The ones make the later checks for 0 meaningful: InitDll itself must have written the empty
    // range.
    PluginRegistration again{nullptr, 1, 1};
    processor.initDll(&info, &again);
    processor.initDll(nullptr, nullptr);
    PluginRegistration withoutInfo{nullptr, 1, 1};
    processor.initDll(nullptr, &withoutInfo);
    processor.onMessage(nullptr);

    for (const PluginRegistration& registration : {again, withoutInfo}) {
        // The same array, not an equal copy. Its content is then compared in order, with 1034
        // ahead of 1031, up to and including the end mark.
        EXPECT_EQ(registration.messages, processor.registration.messages);
        ASSERT_NE(registration.messages, nullptr);
        EXPECT_EQ(std::vector<std::uint32_t>(registration.messages, registration.messages + expectedList.size()),
                  expectedList);
        EXPECT_EQ(registration.ioFirst, 0u);
        EXPECT_EQ(registration.ioLast, 0u);
    }
    // Running the program shows that the memory callbacks still work, and the two notifications,
    // one for the start and one for the stop, show that the window does.
    cpu.start();
    EXPECT_TRUE(pumpUntilIterations(100));
    cpu.stopAndWait();
    EXPECT_EQ(witness.report().notificationCount.load(), 2u);
}

TEST_F(ExecutionMachineTest, TheFirstStartResetsFromTheVectorBeforeAnyInstruction)
{
    // The record is loaded with pc 0, so an instruction run ahead of the reset would be this one
    // and would leave 1 in 0xF0.
    machine.memory().pokeBlock(0x0000, std::vector<std::uint8_t>{0xE6, 0xF0});  // INC $F0 at pc = 0
    cpu.start();
    ASSERT_TRUE(pumpUntilIterations(100));
    cpu.stopAndWait();
    EXPECT_EQ(peek(0xF0), 0) << "an instruction ran at the load-time pc";
    EXPECT_EQ(peek(RESET_COUNT), 1);
    // The record is fetched after stopAndWait, since the slot answers 0 while the processor runs
    // and the reference would then be made from a null address.
    const CpuRegisters& registers = cpu.registers();
    EXPECT_EQ(registers.sp, 0x1FFu);
    EXPECT_EQ(registers.p & (FLAG_I | FLAG_D), 0) << "the reset routine's CLI and CLD ran";
}

TEST_F(ExecutionMachineTest, StartAndStopAnnounceNestedInsideTheSenderAfterTheStateChanged)
{
    const std::uint32_t address = cpu.registersAnswer();
    // The two readings bracket the send, so a notification stamped between them was delivered
    // while the sender was still inside it.
    const std::int64_t beforeStart = performanceCounter();
    cpu.start();
    const std::int64_t afterStart = performanceCounter();
    cpu.stop();
    // Stopping a stopped processor announces again, which is why three notifications are expected
    // from one start and two stops.
    cpu.stop();
    cpu.waitStopped();

    const WitnessReport& report = witness.report();
    ASSERT_EQ(report.notificationCount.load(), 3u);
    const WitnessNotification& started = report.notifications[0];
    EXPECT_EQ(started.message, CPUM_STARTED);
    // The window thread's own id: the notification arrives as a nested call on the sending thread.
    EXPECT_EQ(started.threadId, GetCurrentThreadId());
    EXPECT_GT(started.time, beforeStart);
    EXPECT_LT(started.time, afterStart) << "delivered before SendMessage returned";
    // The witness asks for the registers from within the notification. An answer of 0 means
    // running; the record's address means stopped.
    EXPECT_EQ(started.registersAnswer, 0u) << "already running when announced";
    for (std::uint32_t i : {1u, 2u}) {
        EXPECT_EQ(report.notifications[i].message, CPUM_STOPPED);
        EXPECT_EQ(report.notifications[i].registersAnswer, address) << "already stopped when announced";
    }
}

TEST_F(ExecutionMachineTest, RegisterAndStepSlotsAnswer0WhileRunningAndNothingWithoutASlot)
{
    runUntilLooping();
    cpu.start();
    ASSERT_TRUE(pumpUntilIterations(readIterations(machine.memory()) + 10));
    EXPECT_EQ(cpu.registersAnswer(), 0u);
    EXPECT_EQ(cpu.step(), 0u);
    // Without a slot there is nowhere to put an answer; the messages must pass without writing
    // through the null pointer.
    machine.send(CPUM_GET_REGISTERS, 0, 0);
    machine.send(CPUM_STEP, 0, 0);
    cpu.stopAndWait();
    EXPECT_EQ(witness.report().windowThreadReads.load(), 0u) << "no step ran while running";

    CpuRegisters& registers = cpu.registers();
    // Setting pc by hand makes the following instructions known, wherever the stop happened to
    // fall.
    registers.pc = entries.loop;
    // A step answers with the cycles its instruction took, here 4 for the absolute load and 2 for
    // CLC.
    EXPECT_EQ(cpu.step(), 4u) << "LDA $D0F0";
    EXPECT_EQ(cpu.step(), 2u) << "CLC";
    machine.send(CPUM_STEP, 0, 0);  // LDA zero page, without a slot
    // Three instructions of 3, 1 and 2 bytes, so the step without a slot was carried out all the
    // same.
    EXPECT_EQ(registers.pc, entries.loop + 6);
    machine.send(CPUM_GET_REGISTERS, 0, 0);
    EXPECT_EQ(witness.report().windowThreadReads.load(), 1u) << "only the step of LDA $D0F0 read it";
}

TEST_F(ExecutionMachineTest, ImmediateEntriesActOnlyWhileStoppedAndLeaveTheLatchAlone)
{
    runUntilLooping();
    cpu.start();
    const std::uint32_t running = readIterations(machine.memory());
    // Sent while running, these must be dropped, not kept for later: the counters are checked
    // after the loop has gone on.
    for (UINT message : {CPUM_IRQ_NOW, CPUM_NMI_NOW, CPUM_RESET_NOW}) {
        machine.send(message);
    }
    // 1000 iterations are 41000 cycles, ample for a handler to have moved its counter if one had
    // been entered.
    ASSERT_TRUE(pumpUntilIterations(running + 1000));
    cpu.stopAndWait();
    EXPECT_EQ(peek(IRQ_COUNT), 0);
    EXPECT_EQ(peek(NMI_COUNT), 0);
    EXPECT_EQ(peek(RESET_COUNT), 1);

    // Latched while stopped. The immediate entries below must not use it up, which shows when the
    // next start takes it.
    cpu.request(CPUM_REQUEST_NMI, NMI_SOURCE);
    CpuRegisters& registers = cpu.registers();
    registers.pc = entries.loop;
    registers.p = FLAG_UNUSED;
    registers.sp = 0x1FF;
    machine.send(CPUM_IRQ_NOW);
    EXPECT_EQ(registers.pc, entries.irq);
    // Three bytes were pushed: pc at 0x1FF and 0x1FE, the status at 0x1FD, which leaves sp at
    // 0x1FC.
    EXPECT_EQ(registers.sp, 0x1FCu);
    EXPECT_EQ(stackWord(0x1FF), entries.loop);
    EXPECT_EQ(peek(0x1FD), FLAG_UNUSED);
    machine.send(CPUM_IRQ_NOW);  // I is set now
    EXPECT_EQ(registers.sp, 0x1FCu);
    // An NMI is not masked by I. It nests on top of the IRQ and pushes the IRQ handler's address
    // from 0x1FC down.
    machine.send(CPUM_NMI_NOW);
    EXPECT_EQ(registers.pc, entries.nmi);
    EXPECT_EQ(stackWord(0x1FC), entries.irq);
    machine.send(CPUM_RESET_NOW);
    // The reset moves pc and sp but runs nothing, so RESET_COUNT changes only after the start
    // below.
    EXPECT_EQ(registers.pc, entries.reset);
    EXPECT_EQ(registers.sp, 0x1FFu);

    cpu.start();  // the latched NMI comes first, then the reset routine runs
    ASSERT_TRUE(pumpUntilByte(RESET_COUNT, 2));
    ASSERT_TRUE(pumpUntilByte(NMI_COUNT, 1));
    cpu.stopAndWait();
    EXPECT_EQ(peek(IRQ_COUNT), 0) << "the handlers entered by hand never ran";
    // Returning from the handler does not erase the stack, so the pushed address can still be
    // read. It is the reset routine's entry, where pc stood at the start.
    EXPECT_EQ(stackWord(0x1FF), entries.reset) << "the NMI was taken before the reset routine's first instruction";
}

TEST_F(ExecutionMachineTest, ARequestSentWhileStoppedIsTakenBeforeTheFirstInstructionOfTheNextStart)
{
    runUntilLooping();
    // INC $F0; JMP loop, where pc is set.
    const std::vector<std::uint8_t> code{0xE6, 0xF0, 0x4C, static_cast<std::uint8_t>(entries.loop),
                                         static_cast<std::uint8_t>(entries.loop >> 8)};
    // Five bytes at 0 to 4, clear of the program's counters, which begin at 0x10.
    machine.memory().pokeBlock(0x0000, code);
    CpuRegisters& registers = cpu.registers();
    registers.pc = 0x0000;
    // Noted before the start, because the NMI pushes the return address from here down.
    const std::uint32_t stackTop = registers.sp;
    cpu.request(CPUM_REQUEST_NMI, NMI_SOURCE, 0x5A);

    cpu.start();
    ASSERT_TRUE(pumpUntilByte(NMI_COUNT, 1));
    // Waiting for the handler's count and then for 0xF0 makes sure that both have run before the
    // stop.
    ASSERT_TRUE(pumpUntilByte(0xF0, 1));
    cpu.stopAndWait();
    EXPECT_EQ(stackWord(stackTop), 0x0000u) << "the NMI pushed the pc of the instruction that had not yet run";
    EXPECT_EQ(peek(LAST_NMI_SOURCE), 0x5A);
    EXPECT_EQ(peek(0xF0), 1) << "the instruction ran once, after the handler";
}

TEST_F(ExecutionMachineTest, BelowAThousandHzNoInstructionRunsButRequestsAreTaken)
{
    runUntilLooping();
    // 999 is the last clock under the limit and 0 the extreme; neither may run an instruction.
    for (std::uint32_t clockHz : {999u, 0u}) {
        SCOPED_TRACE(clockHz);
        CpuRegisters& registers = cpu.registers();
        // Each round begins again at the loop with an empty stack, which drops the handler entered
        // in the round before.
        registers.pc = entries.loop;
        registers.sp = 0x1FF;
        const std::uint32_t iterations = readIterations(machine.memory());
        cpu.setSpeed(clockHz);
        cpu.start();
        // An idle stretch before the request: if instructions ran at this clock, the iteration
        // count would have moved by the check below.
        machine.pump(150ms);
        cpu.request(CPUM_REQUEST_NMI, NMI_SOURCE);
        machine.pump(50ms);
        cpu.stopAndWait();
        EXPECT_EQ(readIterations(machine.memory()), iterations);
        // Entering an interrupt sets pc and pushes three bytes without running an instruction, so
        // it happens even at these clocks.
        EXPECT_EQ(cpu.registers().pc, entries.nmi) << "the NMI was entered";
        EXPECT_EQ(cpu.registers().sp, 0x1FCu);
        EXPECT_EQ(peek(NMI_COUNT), 0) << "and its handler never ran";
    }
    cpu.setSpeed(DEFAULT_CLOCK_HZ);
    cpu.start();
    // At a normal clock the handler entered in the last round runs at last. The count is 1, not 2,
    // because the first round's entry was dropped when pc was set again.
    EXPECT_TRUE(pumpUntilByte(NMI_COUNT, 1));
    cpu.stopAndWait();
}

TEST_F(ExecutionMachineTest, TheProgramRunsPacedAndHandlesInterruptsRequestedFromTheWindowThread)
{
    cpu.start();
    ASSERT_TRUE(pumpUntilIterations(100));
    // Lets the start pass before the first reading, so that it does not weigh on the measured
    // pace.
    machine.pump(200ms);
    const std::uint32_t firstIterations = readIterations(machine.memory());
    const std::int64_t first = performanceCounter();
    std::uint8_t irqs = 0;
    std::uint8_t nmis = 0;
    for (int i = 0; i < 10; ++i) {
        machine.pump(100ms);
        const bool irq = i % 2 == 0;
        // Even rounds send an IRQ and odd ones an NMI, five of each. The source bytes run from
        // 0xF0 to 0xF9, so one left over from an earlier round cannot pass for the new one.
        cpu.request(irq ? CPUM_REQUEST_IRQ : CPUM_REQUEST_NMI, irq ? IRQ_SOURCE : NMI_SOURCE,
                    static_cast<std::uint8_t>(0xF0 + i));
        // Just the branch taken advances its expected count, and the next request waits until this
        // one has been handled.
        ASSERT_TRUE(irq ? pumpUntilByte(IRQ_COUNT, ++irqs) : pumpUntilByte(NMI_COUNT, ++nmis)) << i;
        EXPECT_EQ(peek(irq ? LAST_IRQ_SOURCE : LAST_NMI_SOURCE), 0xF0 + i);
    }
    const std::uint32_t lastIterations = readIterations(machine.memory());
    const double seconds = secondsBetween(first, performanceCounter());

    // 41 cycles for each iteration: 1000 iterations in 0.1 s would be 410000 cycles per second.
    // Cycles spent in the handlers are not counted, so they lower the figure a little.
    const double cyclesPerSecond = (lastIterations - firstIterations) * double(CYCLES_PER_ITERATION) / seconds;
    std::printf("paced at %.0f cycles per second over %.2f s (clock %u)\n", cyclesPerSecond, seconds,
                DEFAULT_CLOCK_HZ);
    // The upper bound is tight and the lower one loose: running ahead would be a pacing error,
    // while a busy machine can slow the program.
    EXPECT_LT(cyclesPerSecond, DEFAULT_CLOCK_HZ * 1.02) << "never ahead of the clock";
    EXPECT_GT(cyclesPerSecond, DEFAULT_CLOCK_HZ * 0.5);

    cpu.request(CPUM_REQUEST_RESET, RESET_SOURCE);
    ASSERT_TRUE(pumpUntilByte(RESET_COUNT, 2));
    EXPECT_TRUE(pumpUntilIterations(lastIterations + 1000)) << "the loop goes on after the reset";
    cpu.stopAndWait();
}

TEST_F(ExecutionMachineTest, WaitStoppedReturnsWithin100MsOfAStopEvenAtTheHighestClock)
{
    runUntilLooping();
    // The first start's reset is already done, so the starts timed here are ordinary ones.
    for (std::uint32_t clockHz : {DEFAULT_CLOCK_HZ, HIGHEST_CLOCK}) {
        cpu.setSpeed(clockHz);
        double longestStop = 0;
        double longestStart = 0;
        for (int round = 0; round < 20; ++round) {
            const std::int64_t beforeStart = performanceCounter();
            cpu.start();
            longestStart = std::max(longestStart, secondsBetween(beforeStart, performanceCounter()));
            // Runs of 5 to 62 ms in steps of 3, so that the stops do not all fall at the same
            // point of the pacing.
            machine.pump(std::chrono::milliseconds(5 + round * 3));
            const std::int64_t beforeStop = performanceCounter();
            cpu.stopAndWait();
            longestStop = std::max(longestStop, secondsBetween(beforeStop, performanceCounter()));
        }
        std::printf("clock %u Hz: longest stop and wait %.3f ms, longest start %.3f ms\n", clockHz,
                    longestStop * 1000, longestStart * 1000);
        // The times are in seconds, so 0.1 is the 100 ms limit.
        EXPECT_LT(longestStop, 0.1) << clockHz;
    }
}

// The wait itself: the device holds the slice for tens of milliseconds
// after the stop. The wait ends only once the slice has, and after it the
// execution thread reads nothing more.
TEST_F(ExecutionMachineTest, WaitStoppedReturnsOnlyOnceTheHeldSliceHasEnded)
{
    constexpr std::uint32_t HOLD_MS = 40;
    runUntilLooping();
    cpu.start();
    ASSERT_TRUE(pumpUntilIterations(readIterations(machine.memory()) + 10));
    // The action begins at the execution thread's next read of the witness address, so the
    // processor must be running when it is armed.
    witness.arm({WitnessActionKind::HoldTheSlice, 0, HOLD_MS});
    ASSERT_TRUE(witness.spinUntilActionBegun(3000ms)) << "no read on the execution thread";
    // Sent while the device is still holding the thread, so the wait that follows has something to
    // wait for.
    cpu.stop();
    const std::int64_t beforeWait = performanceCounter();
    cpu.waitStopped();
    const std::int64_t afterWait = performanceCounter();

    const WitnessReport& report = witness.report();
    // Done must already be set when the wait returns; any earlier state means that it returned
    // during the hold.
    ASSERT_EQ(report.actionState.load(), WitnessActionState::Done) << "returned while the slice was held";
    EXPECT_LE(report.actionEnd.load(), afterWait);
    std::printf("the wait took %.1f ms of a %u ms hold\n", secondsBetween(beforeWait, afterWait) * 1000, HOLD_MS);
    // Taken right after the wait; a thread still running would raise it during the 50 ms that
    // follow.
    const std::uint32_t reads = report.otherThreadReads.load();
    machine.pump(50ms);
    EXPECT_EQ(report.otherThreadReads.load(), reads) << "the execution thread read after the wait";
}

// A device that sends to the host window from the execution thread (an
// interrupt request, a window text) waits for the window thread to handle
// it. Here it is inside that send when the window thread stops the processor
// and waits for the slice, in each of the messages that wait; the send gives
// up after SEND_LIMIT_MS, so a wait that does not let it in shows as a
// timeout rather than a hang.
constexpr std::uint32_t SEND_LIMIT_MS = 2000;

// One pairing: the message the device sends from the execution thread, and the message by which
// the window thread waits meanwhile. The name becomes the test's suffix.
struct SendDuringWaitCase {
    const char* name;
    UINT sentByDevice;
    UINT waitingMessage;
};

// GoogleTest finds this by the argument's type and prints the name in place of the struct's raw
// bytes.
void PrintTo(const SendDuringWaitCase& test, std::ostream* out)
{
    *out << test.name;
}

class ExecutionSendDuringWait : public ExecutionMachineTest, public testing::WithParamInterface<SendDuringWaitCase> {};

TEST_P(ExecutionSendDuringWait, TheWaitLetsTheSendInAndLeavesPostedMessagesQueued)
{
    const SendDuringWaitCase& test = GetParam();
    constexpr UINT POSTED = WM_APP + 1;
    runUntilLooping();
    cpu.start();
    ASSERT_TRUE(pumpUntilIterations(readIterations(machine.memory()) + 10));
    // Posted ahead of the wait, so a wait that ran an ordinary message loop would take it from the
    // queue, and the check at the end would miss it.
    PostMessageW(machine.window(), POSTED, 0, 0);
    witness.arm({WitnessActionKind::SendToHost, test.sentByDevice, SEND_LIMIT_MS});
    // No message is let in while spinning, so the device's send is still pending when the
    // processor is stopped.
    ASSERT_TRUE(witness.spinUntilActionBegun(3000ms)) << "no read on the execution thread";
    cpu.stop();
    // Passed with each of the messages, but checked just for the two that answer through it.
    std::uint32_t slot = 0;
    const std::int64_t beforeWait = performanceCounter();
    machine.send(test.waitingMessage, 0, reinterpret_cast<LPARAM>(&slot));
    const double waitMs = secondsBetween(beforeWait, performanceCounter()) * 1000;

    EXPECT_EQ(witness.report().sendAnswered.load(), 1u) << "the device's send timed out";
    // Half the send's limit: a wait that ended only because the send gave up would take about 2000
    // ms, well over the 1000 allowed.
    EXPECT_LT(waitMs, SEND_LIMIT_MS / 2.0);
    EXPECT_EQ(witness.report().actionState.load(), WitnessActionState::Done);
    MSG posted;
    // The filter admits this one message, so success means that it was still queued after the
    // wait.
    EXPECT_TRUE(PeekMessageW(&posted, machine.window(), POSTED, POSTED, PM_REMOVE)) << "the posted message was taken";
    // The text arriving shows that the send was really handled by the window, not merely released.
    if (test.sentByDevice == WM_SETTEXT) {
        wchar_t text[64] = {};
        GetWindowTextW(machine.window(), text, 64);
        EXPECT_STREQ(text, WITNESS_WINDOW_TEXT);
    }
    if (test.waitingMessage == CPUM_GET_REGISTERS) {
        EXPECT_TRUE(insideProcessorImage(slot)) << "answered as stopped";
    } else if (test.waitingMessage == CPUM_STEP) {
        // An instruction takes at least 2 cycles, while a processor taken to be running would
        // answer 0.
        EXPECT_GE(slot, 2u) << "stepped as stopped";
    }
}

// CPUM_WAIT_STOPPED is paired with both device messages, the other waiting messages with one each.
// The lambda names the tests after the cases, whose names keep to the letters and underscores
// GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExecutionSendDuringWait,
    testing::Values(SendDuringWaitCase{"irq_request_during_wait_stopped", CPUM_REQUEST_IRQ, CPUM_WAIT_STOPPED},
                    SendDuringWaitCase{"window_text_during_wait_stopped", WM_SETTEXT, CPUM_WAIT_STOPPED},
                    SendDuringWaitCase{"irq_request_during_get_registers", CPUM_REQUEST_IRQ, CPUM_GET_REGISTERS},
                    SendDuringWaitCase{"window_text_during_step", WM_SETTEXT, CPUM_STEP},
                    SendDuringWaitCase{"irq_request_during_irq_now", CPUM_REQUEST_IRQ, CPUM_IRQ_NOW},
                    SendDuringWaitCase{"window_text_during_nmi_now", WM_SETTEXT, CPUM_NMI_NOW},
                    SendDuringWaitCase{"irq_request_during_reset_now", CPUM_REQUEST_IRQ, CPUM_RESET_NOW}),
    [](const testing::TestParamInfo<SendDuringWaitCase>& info) { return info.param.name; });

// The stress test's rounds; EXECUTION_STRESS_ROUNDS in the environment
// raises them for a longer run (a smaller number or anything else is refused).
constexpr int STRESS_ROUNDS = 1200;

// Gives the number of rounds, or 0 after recording a failure, which the caller's ASSERT_GT turns
// into the end of the test.
int stressRounds()
{
    const char* text = std::getenv("EXECUTION_STRESS_ROUNDS");
    if (text == nullptr) {
        return STRESS_ROUNDS;
    }
    char* end = nullptr;
    const long rounds = std::strtol(text, &end, 10);
    // Refuses text without digits, text after the number such as "1500x", and values out of range.
    // strtol answers an overflow with the limit of long, which the range refuses too, so the cast
    // to int below cannot lose anything.
    if (end == text || *end != 0 || rounds < STRESS_ROUNDS || rounds > 100000000) {
        ADD_FAILURE() << "EXECUTION_STRESS_ROUNDS must be a whole number from " << STRESS_ROUNDS
                      << " to 100000000, not '" << text << "'";
        return 0;
    }
    return static_cast<int>(rounds);
}

// Many rounds of the host's controls with requests in between. The witness
// sees every iteration's read: which thread, in which phase, and whether two
// were inside at once; and it counts the threads made and ended.
TEST_F(ExecutionMachineTest, StressOfStartsStopsStepsAndRequestsNeverRunsTwoThreadsAtOnceAndNeverHangs)
{
    runUntilLooping();
    // The run up to the loop is over, so the reads and overlaps checked at the end belong to the
    // rounds.
    witness.reset();
    const int rounds = stressRounds();
    ASSERT_GT(rounds, 0);
    const WitnessReport& report = witness.report();
    // Readings from before the rounds, subtracted at the end so that the printed thread counts
    // cover the rounds alone.
    const std::uint32_t attachesBefore = report.threadAttaches.load();
    const std::uint32_t readingBefore = report.readingThreads.load();
    int starts = 0;
    // A fixed seed gives the same sequence of patterns and requests on each run; the thread timing
    // still varies.
    std::mt19937 random(20261222);
    double longestStart = 0;
    double longestStop = 0;
    // The handlers' counters are bytes that wrap: note whether they moved.
    std::uint8_t irqCount = peek(IRQ_COUNT);
    std::uint8_t nmiCount = peek(NMI_COUNT);
    bool irqHandled = false;
    bool nmiHandled = false;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        // Pattern 0 lets the program run for some reads, 1 stops and starts again at once, 3 stops
        // without waiting, and 2 does none of these.
        const std::uint32_t pattern = random() % 4;
        // Set before the start, so that the first read of the new run is already judged as one
        // made while running.
        witness.setPhase(WitnessPhase::Running);
        const std::int64_t beforeStart = performanceCounter();
        cpu.start();
        ++starts;
        longestStart = std::max(longestStart, secondsBetween(beforeStart, performanceCounter()));
        if (pattern == 0) {
            const std::uint32_t reads = witness.report().otherThreadReads.load();
            // Makes sure that the program really runs in these rounds; in the others the stop may
            // come before its first read.
            ASSERT_TRUE(machine.pumpUntil([&] { return witness.report().otherThreadReads.load() >= reads + 5; }, 3000ms));
        }
        // Two values of the five send nothing, so some rounds go without a request.
        switch (random() % 5) {
        case 0: cpu.request(CPUM_REQUEST_IRQ, IRQ_SOURCE); break;
        case 1: cpu.request(CPUM_REQUEST_NMI, NMI_SOURCE); break;
        case 2: cpu.request(CPUM_REQUEST_RESET, RESET_SOURCE); break;
        default: break;
        }
        if (pattern == 1) {
            // Stop and start again at once: the thread is still finishing.
            cpu.stop();
            cpu.start();
            ++starts;
        }
        // Still running in all four patterns, so both slots must answer 0 and no step may run on
        // the window thread.
        EXPECT_EQ(cpu.step(), 0u);
        EXPECT_EQ(cpu.registersAnswer(), 0u);
        // From here until the last slice has ended, a read on the execution thread is still
        // allowed.
        witness.setPhase(WitnessPhase::Stopping);
        const std::int64_t beforeStop = performanceCounter();
        cpu.stop();
        if (pattern != 3) {
            cpu.waitStopped();
            longestStop = std::max(longestStop, secondsBetween(beforeStop, performanceCounter()));
        }
        // Without the wait, the step waits for the last slice itself.
        EXPECT_GE(cpu.step(), 2u);
        // Set only after the step: in pattern 3 that is the first point at which the last slice
        // has surely ended, and a read on the execution thread from now on is an error.
        witness.setPhase(WitnessPhase::Stopped);
        // The program lies from 0xF000 up, so a lower pc would mean a record damaged by a race.
        EXPECT_GE(cpu.registers().pc, PACED_LOOP_BASE);
        // Compares the last round's count with the present one and keeps the present one. The
        // processor is stopped, so both peeks agree, and a wrap from 255 to 0 still counts as a
        // move.
        irqHandled |= std::exchange(irqCount, peek(IRQ_COUNT)) != peek(IRQ_COUNT);
        nmiHandled |= std::exchange(nmiCount, peek(NMI_COUNT)) != peek(NMI_COUNT);
        if (random() % 8 == 0) {
            constexpr UINT IMMEDIATE[] = {CPUM_IRQ_NOW, CPUM_NMI_NOW, CPUM_RESET_NOW};
            // About one round in eight leaves pc at a handler or the reset routine, and the next
            // start goes on from there.
            machine.send(IMMEDIATE[random() % 3]);
        }
    }
    // A thread that has left the slices still has to leave the library and
    // end; every one does so by itself soon after.
    const bool allEnded = machine.pumpUntil(
        [&] { return report.readingThreadsEnded.load() == report.readingThreads.load(); }, 3000ms);
    const std::uint32_t readingThreads = report.readingThreads.load() - readingBefore;
    std::printf("%d rounds, %d starts: %u threads attached, %u of them ran the program (%u reads), %u steps reading "
                "on the window thread, %u handovers; longest start %.3f ms, longest stop and wait %.3f ms\n",
                rounds, starts, report.threadAttaches.load() - attachesBefore, readingThreads,
                report.otherThreadReads.load(), report.windowThreadReads.load(), report.handoverCount.load(),
                longestStart * 1000, longestStop * 1000);
    EXPECT_TRUE(allEnded) << report.readingThreads.load() << " threads ran the program, "
                          << report.readingThreadsEnded.load() << " of them ended";
    EXPECT_EQ(report.overlaps.load(), 0u);
    EXPECT_EQ(report.otherThreadReadsWhileStopped.load(), 0u);
    EXPECT_EQ(report.windowThreadReadsWhileRunning.load(), 0u);
    // About a quarter of the rounds wait for five reads or more, which for 1200 rounds makes some
    // 1500. The bound is half of that, 750, to allow for an uneven draw.
    EXPECT_GT(report.otherThreadReads.load(), 5u * static_cast<std::uint32_t>(rounds) / 8);
    EXPECT_GT(report.windowThreadReads.load(), 0u);
    EXPECT_TRUE(irqHandled);
    EXPECT_TRUE(nmiHandled);
    // Covers the rounds that waited for the stop; pattern 3 adds no time to it.
    EXPECT_LT(longestStop, 0.1);
}

}  // namespace
