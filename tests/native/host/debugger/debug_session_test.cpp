// The debugger's session over a scripted processor and a platform of its
// own: the power-on that takes the processor's pending reset, breakpoint runs
// started by the panel's CPUM_START with the host announcing them, requests
// held while the session is in control, counted steps, what a start address
// resets, and counted and goal runs that something else takes the processor
// from.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <memory>
#include <string>
#include <vector>

#include "debugger/debug_session.h"
#include "fake_processor_port.h"
#include "machine/emulated_memory.h"

namespace {

using Log = std::vector<std::string>;

// Files the session reads and writes, in memory.
class FakeFiles final : public TextFileReader {
public:
    // Contents by path. FakePlatform also keeps its binary files here, so what the session writes
    // can be read back.
    std::map<std::string, std::string> files;

    std::optional<std::string> read(const std::string& path) override
    {
        // find, not operator[], which would create an empty file for a path that is merely asked
        // for.
        const auto found = files.find(path);
        // The two arms need a common type, and nullopt and a string have none, hence the explicit
        // optional.
        return found == files.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
};

// Time moves only when a test moves it; what the session asks of the
// platform is logged.
class FakePlatform final : public SessionPlatform {
public:
    std::uint32_t now = 1000;
    // Only a flag. No timer ever fires here, so the tests call runChunk themselves.
    bool timerRunning = false;
    // What the session itself announces, in order. Notifications from the processor's port arrive
    // by another way, through notifyHost.
    std::vector<std::uint32_t> announced;
    FakeFiles textFiles_;

    std::uint32_t tickCount() override { return now; }
    void startRunTimer() override { timerRunning = true; }
    void stopRunTimer() override { timerRunning = false; }
    void announce(std::uint32_t message) override { announced.push_back(message); }
    // Returns at once and leaves the time where it was.
    void pauseBriefly() override {}
    // Unlike the other file functions, this one opens a real path. The trace tests depend on it:
    // writing to /dev/full must meet the system's own error.
    std::FILE* createTextFile(const std::string& path) override { return std::fopen(path.c_str(), "w"); }
    TextFileReader& textFiles() override { return textFiles_; }
    std::optional<std::vector<std::uint8_t>> readBinaryFile(const std::string& path, std::size_t maximum,
                                                            std::string& error) override
    {
        const std::optional<std::string> text = textFiles_.read(path);
        // A missing file and one that is too long get the same error. A file of exactly the
        // maximum size is still read.
        if (!text || text->size() > maximum) {
            error = "cannot read '" + path + "'";
            return std::nullopt;
        }
        return std::vector<std::uint8_t>(text->begin(), text->end());
    }
    bool writeBinaryFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string&) override
    {
        textFiles_.files[path] = std::string(bytes.begin(), bytes.end());
        return true;
    }
};

// Connects a session to a fake processor, a fake platform and real emulated memory, and records
// what leaves it: run ends in `ends`, and notifications it does not take in `passedOn`. GoogleTest
// makes a new fixture for each test, so breakpoints, logs and control never carry over. Control is
// not taken here; each test does that itself, either with takeControl or through a call such as
// runAt.
class DebugSessionTest : public testing::Test {
protected:
    DebugSessionTest()
    {
        session.setRunEndListener([this](RunEnd why, std::uint16_t pc) { ends.push_back({why, pc}); });
        // The host window shows the session every notification first.
        port.notifyHost = [this](std::uint32_t message) {
            if (!session.takeMessage(message)) {
                passedOn.push_back(message);
            }
        };
    }

    // Chunks, a millisecond apart, until the run ends or a limit is reached.
    void runChunks(int limit = 100)
    {
        // The limit keeps a run that never ends from hanging the test. The loop gives no sign of
        // which of the two stopped it, so tests that care check runInProgress afterwards.
        for (int chunk = 0; chunk < limit && session.runInProgress(); ++chunk) {
            ++platform.now;
            session.runChunk();
        }
    }

    std::uint16_t pc() const { return static_cast<std::uint16_t>(port.record.pc); }
    // In the processor's memory and in the host's, where the session reads it.
    void place(std::uint16_t address, std::initializer_list<std::uint8_t> bytes)
    {
        // Both copies are needed. With the port's alone, the processor would execute a JSR that
        // the session, reading the host's memory, could not see.
        port.place(address, bytes);
        memory->pokeBlock(address, std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
    }
    // Compares whole entries, so "request reset" is not counted as a "reset".
    long countInLog(const std::string& entry) const { return std::count(port.log.begin(), port.log.end(), entry); }

    struct Ended {
        RunEnd why;
        std::uint16_t pc;
        // Lets whole vectors of run ends be compared at once, which also catches an end reported
        // twice.
        bool operator==(const Ended&) const = default;
    };

    FakeProcessorPort port;
    FakePlatform platform;
    std::unique_ptr<EmulatedMemory> memory = std::make_unique<EmulatedMemory>();
    // Has to come after the three members above: members are constructed in the order of their
    // declaration, and this one takes references to all of them, dereferencing `memory` on the
    // way.
    DebugSession session{port, platform, *memory};
    std::vector<Ended> ends;
    std::vector<std::uint32_t> passedOn;  // the processor's notifications that reach the plug-ins
};

TEST_F(DebugSessionTest, ThePowerOnLetsTheThreadTakeItsPendingResetAtAClockOfNothing)
{
    session.setClock(DEFAULT_CLOCK_HZ);
    // Drops whatever setting the clock may have logged, so that the speed entry found below is the
    // one from the power-on.
    port.log.clear();
    std::string error;
    ASSERT_TRUE(session.takeControl(error)) << error;
    // The position of the first equal entry. A missing entry gives the length of the log, so it
    // fails any comparison in which it should come first.
    const auto at = [this](const std::string& entry) {
        return std::find(port.log.begin(), port.log.end(), entry) - port.log.begin();
    };
    // Together these fix the order: clock to 0, reset requested, thread started, reset taken,
    // clock restored.
    EXPECT_LT(at("speed 0"), at("request reset"));
    EXPECT_LT(at("request reset"), at("start"));
    EXPECT_LT(at("start"), at("speed " + std::to_string(DEFAULT_CLOCK_HZ))) << "the clock comes back after";
    EXPECT_EQ(std::count(port.log.begin(), port.log.end(), "reset"), 1) << "taken once, by the thread";
    EXPECT_LT(at("reset"), at("speed " + std::to_string(DEFAULT_CLOCK_HZ))) << "not by the host's own reset after";
    EXPECT_EQ(pc(), FakeProcessorPort::RESET_START);
    EXPECT_EQ(session.cycleCount(), 0u);
    EXPECT_TRUE(platform.announced.empty()) << "the power-on's own start and stop concern no one";
    EXPECT_EQ(passedOn, (std::vector<std::uint32_t>{CPUM_STOPPED}))
        << "only the stop that took control: the power-on's start and stop reach no plug-in";
}

TEST_F(DebugSessionTest, APowerOnWhoseThreadNeverRanASliceResetsTheProcessorItself)
{
    // The thread starts but executes nothing, so the pending reset is never taken and the session
    // has to do it. The single "reset" must therefore be the last entry in the log.
    port.sliceNeverRuns = true;
    session.setClock(DEFAULT_CLOCK_HZ);
    port.log.clear();
    std::string error;
    ASSERT_TRUE(session.takeControl(error)) << error;
    EXPECT_EQ(countInLog("reset"), 1);
    EXPECT_EQ(port.log.back(), "reset") << "after the thread's rounds";
    EXPECT_EQ(pc(), FakeProcessorPort::RESET_START);
    EXPECT_EQ(port.record.sp, 0x1FFu);
    EXPECT_EQ(session.cycleCount(), 0u);
    // The log names the address of each step, which shows that execution begins at $E100 and that
    // nothing ran before it.
    ASSERT_TRUE(session.step(error)) << error;
    EXPECT_EQ(port.log.back(), "step E100") << "the first step runs at the reset vector";
}

// A reset puts pc on the program's first instruction without a stop the
// person saw: a breakpoint there stops the run before anything executes.
TEST_F(DebugSessionTest, ARunFromWhereAResetPutPcStopsAtABreakpointThere)
{
    // The lambdas below capture nothing, so they convert to this plain function pointer.
    struct Case {
        const char* name;
        bool (*reset)(DebugSession&, std::string&);
    };
    // The second case steps once before it resets, so that pc is brought back to the start by the
    // reset and has not merely stayed there.
    const Case cases[] = {
        {"the power-on", [](DebugSession& s, std::string& e) { return s.takeControl(e); }},
        {"a reset while paused",
         [](DebugSession& s, std::string& e) { return s.takeControl(e) && s.step(e) && s.resetProcessor(e); }},
    };
    // Set once for both cases, as they share the session, its control included.
    session.addBreakpoint(FakeProcessorPort::RESET_START);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Run ends pile up in the fixture, and the first case's would spoil the comparison in the
        // second.
        ends.clear();
        std::string error;
        ASSERT_TRUE(c.reset(session, error)) << error;
        ASSERT_EQ(pc(), FakeProcessorPort::RESET_START);
        EXPECT_TRUE(session.takeMessage(CPUM_START));
        runChunks();
        EXPECT_EQ(ends, (std::vector<Ended>{{RunEnd::Breakpoint, FakeProcessorPort::RESET_START}}));
        // No cycles have passed, so the instruction under the breakpoint was not executed.
        EXPECT_EQ(session.cycleCount(), 0u);
    }
}

TEST_F(DebugSessionTest, AStartAddressResetsTheProcessorFirstUnlessThePowerOnJustDid)
{
    // A small program that leaves two traces only a reset would remove: JSR pushes two bytes,
    // taking sp from $1FF to $1FD, and CLI clears the interrupt flag.
    port.place(0x2000, {0x20, 0x00, 0x30});  // JSR $3000
    port.place(0x3000, {0x58});              // CLI
    std::string error;
    // The session is not in control yet, so this call includes the power-on. Its reset is enough,
    // and the count below must stay at one.
    ASSERT_TRUE(session.runAt(0x2000, error)) << error;
    EXPECT_EQ(countInLog("reset"), 1) << "the power-on's, by the thread";
    ASSERT_TRUE(session.step(error)) << error;
    ASSERT_TRUE(session.step(error)) << error;
    ASSERT_EQ(port.record.sp, 0x1FDu);
    ASSERT_EQ(port.record.p & FLAG_I, 0);

    // From here on, any "reset" in the log belongs to the second runAt, which finds a processor
    // that has already run and must reset it before setting pc.
    port.log.clear();
    ASSERT_TRUE(session.runAt(0x2000, error)) << error;
    EXPECT_EQ(countInLog("reset"), 1);
    EXPECT_EQ(pc(), 0x2000);
    EXPECT_EQ(port.record.sp, 0x1FFu) << "the stack as a reset leaves it";
    EXPECT_NE(port.record.p & FLAG_I, 0);
    EXPECT_EQ(session.cycleCount(), 0u);
}

// The session's waits for the processor let in messages that other threads
// send; a start among them is the processor's to answer, not the session's.
TEST_F(DebugSessionTest, AStartThatArrivesWhileTheSessionWaitsPassesToTheProcessor)
{
    session.addBreakpoint(0x3000);  // without one, every start is the processor's anyway
    std::vector<bool> taken;
    bool delivering = false;
    // The port calls this while the session waits. The flag stops a delivery from starting another
    // one inside itself, should takeMessage wait in its turn.
    port.whileWaiting = [&] {
        if (!delivering) {
            delivering = true;
            taken.push_back(session.takeMessage(CPUM_START));
            delivering = false;
        }
    };
    std::string error;
    ASSERT_TRUE(session.takeControl(error)) << error;
    // The hook refers to locals of this test, while the port lives on until the fixture is
    // destroyed.
    port.whileWaiting = nullptr;
    // Without a single delivery, the count below would be zero for the wrong reason.
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(std::count(taken.begin(), taken.end(), true), 0);
    EXPECT_FALSE(session.runInProgress());
    EXPECT_TRUE(platform.announced.empty());
}

TEST_F(DebugSessionTest, ThePanelsStartRunsToABreakpointAndTheSessionAnnouncesTheRun)
{
    std::string error;
    ASSERT_TRUE(session.takeControl(error)) << error;
    session.addBreakpoint(FakeProcessorPort::RESET_START + 3);
    EXPECT_TRUE(session.takeMessage(CPUM_START)) << "taken: the processor's thread must not start";
    EXPECT_TRUE(session.runInProgress());
    EXPECT_TRUE(platform.timerRunning);
    // The processor's thread does not run during a run by steps and so cannot announce it. The
    // session does that in its place, once at each end.
    EXPECT_EQ(platform.announced, (std::vector<std::uint32_t>{CPUM_STARTED}));

    runChunks();
    EXPECT_FALSE(session.runInProgress());
    EXPECT_FALSE(platform.timerRunning);
    EXPECT_EQ(platform.announced, (std::vector<std::uint32_t>{CPUM_STARTED, CPUM_STOPPED}));
    EXPECT_EQ(ends, (std::vector<Ended>{{RunEnd::Breakpoint, FakeProcessorPort::RESET_START + 3}}));
    // Memory that no test has filled runs here as one-byte instructions of two cycles: three of
    // them move pc by 3 and cost 6 cycles.
    EXPECT_EQ(session.cycleCount(), 6u);
}

TEST_F(DebugSessionTest, RequestsAreHeldOnlyWhileTheSessionIsInControl)
{
    EXPECT_FALSE(session.takeMessage(CPUM_REQUEST_NMI)) << "detached: the processor takes it itself";
    std::string error;
    ASSERT_TRUE(session.takeControl(error)) << error;
    // One request is held at a time. The NMI replaces the IRQ, which is why the log below has no
    // entry for the IRQ.
    EXPECT_TRUE(session.takeMessage(CPUM_REQUEST_IRQ));
    EXPECT_TRUE(session.takeMessage(CPUM_REQUEST_NMI));
    port.log.clear();
    ASSERT_TRUE(session.step(error)) << error;
    EXPECT_EQ(port.log, (Log{"nmi", "step E000"})) << "the newest request, entered before the step";
}

TEST_F(DebugSessionTest, CountedStepsEndAtABreakpointBeforeTheirCount)
{
    std::string error;
    ASSERT_TRUE(session.takeControl(error)) << error;
    session.addBreakpoint(FakeProcessorPort::RESET_START + 5);
    // The count is far more than the five steps to the breakpoint, so only the breakpoint can end
    // this run.
    ASSERT_TRUE(session.runSteps(100000, error)) << error;
    runChunks();
    EXPECT_EQ(ends, (std::vector<Ended>{{RunEnd::Breakpoint, FakeProcessorPort::RESET_START + 5}}));
    EXPECT_EQ(session.cycleCount(), 10u);

    // The run starts on the breakpoint where the last one stopped and must get past it: three
    // steps lead from +5 to +8. After a reset, by contrast, a breakpoint under pc does stop the
    // run.
    ASSERT_TRUE(session.runSteps(3, error)) << error;
    runChunks();
    EXPECT_EQ(ends.back(), (Ended{RunEnd::StepsDone, FakeProcessorPort::RESET_START + 8}));
}

// What took the processor from a run that was to end at its count or goal,
// and what the processor does next.
struct InterruptionCase {
    const char* name;
    bool stepOver;  // a step over of a JSR into a loop; else 100000 counted steps
    // Gets the port as well as the session, because a refused step is brought about on the
    // processor's side, by making its thread run, and not by a message.
    void (*interrupt)(DebugSession&, FakeProcessorPort&);
    // The last part of the session's explanation; the test puts the description of the run in
    // front of it.
    const char* cause;
    std::uint16_t endPc;  // 0: the record is the thread's
    bool threadRunsAfter;
    // What the session announced through the platform. Where the run ends because the thread is
    // already running, there is no CPUM_STOPPED, since the processor has not stopped.
    std::vector<std::uint32_t> announced;
};

void PrintTo(const InterruptionCase& c, std::ostream* out)
{
    *out << c.name;
}

// Takes the plain fixture and adds the parameter through WithParamInterface, as TestWithParam
// would bring in a second testing::Test base.
class DebugSessionInterruption : public DebugSessionTest, public testing::WithParamInterface<InterruptionCase> {};

TEST_P(DebugSessionInterruption, EndsTheRunAndSaysWhatTookTheProcessor)
{
    const InterruptionCase& c = GetParam();
    // The subroutine jumps to itself and never returns, so neither the step over nor the counted
    // steps can finish before they are interrupted.
    place(FakeProcessorPort::RESET_START, {0x20, 0x00, 0x30});  // JSR $3000
    place(0x3000, {0x4C, 0x00, 0x30});                          // JMP $3000
    std::string error;
    ASSERT_TRUE(session.takeControl(error)) << error;
    ASSERT_TRUE(c.stepOver ? session.stepOver(error) : session.runSteps(100000, error)) << error;
    ++platform.now;
    // One chunk first, so that the interruption meets a run under way. For the counted steps that
    // chunk is 20000 steps, the number the explanation must give.
    ASSERT_EQ(session.runChunk(), c.stepOver ? DebugSession::ChunkResult::Wait : DebugSession::ChunkResult::Continue);

    c.interrupt(session, port);
    // A refused step comes to light only when a chunk tries to step, so the run needs another
    // chunk after the interruption.
    runChunks();
    EXPECT_FALSE(session.runInProgress());
    EXPECT_EQ(ends, (std::vector<Ended>{{RunEnd::Interrupted, c.endPc}}));
    // The step over aims at the instruction behind the three-byte JSR: $E100 + 3 = $E103.
    const std::string run = c.stepOver ? "the run to $E103 was interrupted"
                                       : "the counted steps were interrupted after 20000 of 100000 steps";
    EXPECT_EQ(session.interruption(), run + ": " + c.cause);
    EXPECT_EQ(port.threadRunning, c.threadRunsAfter);
    EXPECT_EQ(platform.announced, c.announced);
}

// Once the JSR is done, every JMP leads back here, so the final pc does not depend on how many
// steps were made.
constexpr std::uint16_t IN_THE_LOOP = 0x3000;
const std::vector<std::uint32_t> STARTED_AND_STOPPED{CPUM_STARTED, CPUM_STOPPED};

INSTANTIATE_TEST_SUITE_P(
    Cases, DebugSessionInterruption,
    testing::Values(
        // The start is carried out as from a pause: here the processor's
        // thread, as nothing needs steps.
        InterruptionCase{"StartDuringCountedSteps", false,
                         [](DebugSession& s, FakeProcessorPort&) { EXPECT_TRUE(s.takeMessage(CPUM_START)); },
                         "a CPUM_START from a plug-in took the processor", IN_THE_LOOP, true, STARTED_AND_STOPPED},
        InterruptionCase{"StopDuringCountedSteps", false,
                         [](DebugSession& s, FakeProcessorPort&) { EXPECT_TRUE(s.takeMessage(CPUM_STOP)); },
                         "a CPUM_STOP from a plug-in paused the processor", IN_THE_LOOP, false, STARTED_AND_STOPPED},
        // Its thread's own notifications tell the panel.
        InterruptionCase{"RefusedStepDuringCountedSteps", false,
                         [](DebugSession&, FakeProcessorPort& p) { p.threadRunning = true; },
                         "the processor refused a step, its own thread runs", 0, true, {CPUM_STARTED}},
        InterruptionCase{"StartDuringAStepOver", true,
                         [](DebugSession& s, FakeProcessorPort&) { EXPECT_TRUE(s.takeMessage(CPUM_START)); },
                         "a CPUM_START from a plug-in took the processor", IN_THE_LOOP, true, STARTED_AND_STOPPED},
        InterruptionCase{"RefusedStepDuringAStepOver", true,
                         [](DebugSession&, FakeProcessorPort& p) { p.threadRunning = true; },
                         "the processor refused a step, its own thread runs", 0, true, {CPUM_STARTED}}),
    [](const testing::TestParamInfo<InterruptionCase>& info) { return info.param.name; });

// Linux's /dev/full takes no byte. The run needs steps for nothing but the
// trace, so once the trace ends the processor's own thread takes it over.
TEST_F(DebugSessionTest, ATraceTheDiskCannotTakeEndsMidRunAndTheListenerHearsWhyOnce)
{
    std::vector<std::string> failures;
    // The listener refers to a local, while the session lives until the fixture is destroyed. The
    // trace is over before the test returns, so no failure is left to report after that.
    session.setTraceFailureListener([&failures](const std::string& failure) { failures.push_back(failure); });
    std::string error;
    ASSERT_TRUE(session.takeControl(error)) << error;
    // Starting succeeds even here, because the device can be opened and refuses only the bytes
    // written to it.
    ASSERT_TRUE(session.startTrace("/dev/full", error)) << error;
    ASSERT_TRUE(session.resume(error)) << error;
    ASSERT_TRUE(session.runInProgress()) << "by steps, for the trace";
    runChunks();
    const std::vector<std::string> expected{
        "cannot write the trace file '/dev/full' (No space left on device): the trace has ended"};
    // Comparing the whole list shows both the wording and that the listener was called just once,
    // however many chunks followed.
    EXPECT_EQ(failures, expected);
    EXPECT_FALSE(session.tracing());
    EXPECT_FALSE(session.runInProgress());
    EXPECT_TRUE(port.threadRunning) << "the run goes on, on the processor's own thread";
    // The reason stays available after the trace has ended, for a caller that was not listening.
    EXPECT_EQ(session.traceFailure(), expected.front());

    // Stopping a trace that has already ended must neither report again nor do harm.
    session.stopTrace();
    EXPECT_EQ(failures.size(), 1u) << "the failure is told once";
}

TEST_F(DebugSessionTest, ATraceWhoseLastLinesCannotBeWrittenFailsWhenStopped)
{
    std::vector<std::string> failures;
    session.setTraceFailureListener([&failures](const std::string& failure) { failures.push_back(failure); });
    std::string error;
    ASSERT_TRUE(session.startTrace("/dev/full", error)) << error;
    // One step gives too little text to fill the stream's buffer, so nothing reaches the device
    // yet. The error appears only when stopping writes out what is left.
    ASSERT_TRUE(session.step(error)) << error;
    EXPECT_TRUE(failures.empty()) << "the line waits in the buffer";
    EXPECT_TRUE(session.tracing());
    session.stopTrace();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures.front().find("'/dev/full' (No space left on device)"), std::string::npos) << failures.front();
    EXPECT_FALSE(session.tracing());
}

struct OverwriteCase {
    const char* name;
    std::vector<ImageSegment> earlier;
    std::vector<ImageSegment> later;
    // The overwritten addresses as inclusive ranges in ascending order, joined by commas.
    const char* overwritten;
};

void PrintTo(const OverwriteCase& c, std::ostream* out)
{
    *out << c.name;
}

class DebugSessionOverwrite : public DebugSessionTest, public testing::WithParamInterface<OverwriteCase> {};

TEST_P(DebugSessionOverwrite, SaysWhatALaterImageOverwroteOfEarlierOnes)
{
    const OverwriteCase& c = GetParam();
    // The first image has nothing before it to overwrite. The second call is judged against what
    // the session remembers of the first.
    EXPECT_EQ(session.placeImage("earlier.hex", c.earlier).overwritten, "");
    EXPECT_EQ(session.placeImage("later.hex", c.later).overwritten, c.overwritten);
    // An overlap is only reported and does not hold the image back. The check looks at the first
    // byte of the later image.
    EXPECT_EQ(memory->peek(c.later.front().address), c.later.front().bytes.front()) << "placed all the same";
}

const std::vector<std::uint8_t> SIXTEEN_BYTES(16, 0xEA);

// Sixteen bytes from $0800 end at $080F, so an image at $0810 touches nothing, while six bytes
// from $080C overlap only up to $080F. In the last case the later image covers $0801..$0804, but
// the earlier one had nothing at $0802 and $0803, so the report splits in two there. A single byte
// is still written as a range.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebugSessionOverwrite,
    testing::Values(OverwriteCase{"apart", {{0x0800, SIXTEEN_BYTES}}, {{0x0810, SIXTEEN_BYTES}}, ""},
                    OverwriteCase{"over_its_end", {{0x0800, SIXTEEN_BYTES}}, {{0x080C, {1, 2, 3, 4, 5, 6}}},
                                  "$080C..$080F"},
                    OverwriteCase{"two_ranges_of_two_segments",
                                  {{0x0800, {1, 2}}, {0x0804, {3}}, {0xFFFC, {0x00, 0x08}}},
                                  {{0x0801, {9, 9, 9, 9}}, {0xFFFD, {0x09}}},
                                  "$0801..$0801, $0804..$0804, $FFFD..$FFFD"}),
    [](const testing::TestParamInfo<OverwriteCase>& info) { return info.param.name; });


}  // namespace
