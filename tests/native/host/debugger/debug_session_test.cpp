// The debugger's session over a scripted processor and a platform of its
// own: the power-on that takes the processor's pending reset, breakpoint runs
// started by the panel's CPUM_START with the host announcing them, requests
// held while the session is in control, and counted steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "debugger/debug_session.h"
#include "fake_processor_port.h"
#include "machine/emulated_memory.h"

namespace {

using Log = std::vector<std::string>;

// Time moves only when a test moves it; what the session asks of the
// platform is logged.
class FakePlatform final : public SessionPlatform {
public:
    std::uint32_t now = 1000;
    bool timerRunning = false;
    std::vector<std::uint32_t> announced;

    std::uint32_t tickCount() override { return now; }
    void startRunTimer() override { timerRunning = true; }
    void stopRunTimer() override { timerRunning = false; }
    void announce(std::uint32_t message) override { announced.push_back(message); }
    void pauseBriefly() override {}
    std::FILE* createTextFile(const std::string& path) override { return std::fopen(path.c_str(), "w"); }
};

class DebugSessionTest : public testing::Test {
protected:
    DebugSessionTest()
    {
        session.setRunEndListener([this](RunEnd why, std::uint16_t pc) { ends.push_back({why, pc}); });
    }

    // Chunks, a millisecond apart, until the run ends or a limit is reached.
    void runChunks(int limit = 100)
    {
        for (int chunk = 0; chunk < limit && session.runInProgress(); ++chunk) {
            ++platform.now;
            session.runChunk();
        }
    }

    std::uint16_t pc() const { return static_cast<std::uint16_t>(port.record.pc); }

    struct Ended {
        RunEnd why;
        std::uint16_t pc;
        bool operator==(const Ended&) const = default;
    };

    FakeProcessorPort port;
    FakePlatform platform;
    std::unique_ptr<EmulatedMemory> memory = std::make_unique<EmulatedMemory>();
    DebugSession session{port, platform, *memory};
    std::vector<Ended> ends;
};

TEST_F(DebugSessionTest, ThePowerOnLetsTheThreadTakeItsPendingResetAtAClockOfNothing)
{
    session.setClock(DEFAULT_CLOCK_HZ);
    port.log.clear();
    std::string error;
    ASSERT_TRUE(session.takeControl(error)) << error;
    const auto at = [this](const std::string& entry) {
        return std::find(port.log.begin(), port.log.end(), entry) - port.log.begin();
    };
    EXPECT_LT(at("speed 0"), at("request reset"));
    EXPECT_LT(at("request reset"), at("start"));
    EXPECT_LT(at("start"), at("speed " + std::to_string(DEFAULT_CLOCK_HZ))) << "the clock comes back after";
    EXPECT_EQ(std::count(port.log.begin(), port.log.end(), "reset"), 1) << "taken once, by the thread";
    EXPECT_EQ(pc(), FakeProcessorPort::RESET_START);
    EXPECT_EQ(session.cycleCount(), 0u);
    EXPECT_TRUE(platform.announced.empty()) << "the power-on's own start and stop concern no one";
}

TEST_F(DebugSessionTest, ThePanelsStartRunsToABreakpointAndTheSessionAnnouncesTheRun)
{
    std::string error;
    ASSERT_TRUE(session.takeControl(error)) << error;
    session.addBreakpoint(FakeProcessorPort::RESET_START + 3);
    EXPECT_TRUE(session.takeMessage(CPUM_START)) << "taken: the processor's thread must not start";
    EXPECT_TRUE(session.runInProgress());
    EXPECT_TRUE(platform.timerRunning);
    EXPECT_EQ(platform.announced, (std::vector<std::uint32_t>{CPUM_STARTED}));

    runChunks();
    EXPECT_FALSE(session.runInProgress());
    EXPECT_FALSE(platform.timerRunning);
    EXPECT_EQ(platform.announced, (std::vector<std::uint32_t>{CPUM_STARTED, CPUM_STOPPED}));
    EXPECT_EQ(ends, (std::vector<Ended>{{RunEnd::Breakpoint, FakeProcessorPort::RESET_START + 3}}));
    EXPECT_EQ(session.cycleCount(), 6u);
}

TEST_F(DebugSessionTest, RequestsAreHeldOnlyWhileTheSessionIsInControl)
{
    EXPECT_FALSE(session.takeMessage(CPUM_REQUEST_NMI)) << "detached: the processor takes it itself";
    std::string error;
    ASSERT_TRUE(session.takeControl(error)) << error;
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
    ASSERT_TRUE(session.runSteps(100000, error)) << error;
    runChunks();
    EXPECT_EQ(ends, (std::vector<Ended>{{RunEnd::Breakpoint, FakeProcessorPort::RESET_START + 5}}));
    EXPECT_EQ(session.cycleCount(), 10u);

    ASSERT_TRUE(session.runSteps(3, error)) << error;
    runChunks();
    EXPECT_EQ(ends.back(), (Ended{RunEnd::StepsDone, FakeProcessorPort::RESET_START + 8}));
}

// Linux's /dev/full takes no byte. The run needs steps for nothing but the
// trace, so once the trace ends the processor's own thread takes it over.
TEST_F(DebugSessionTest, ATraceTheDiskCannotTakeEndsMidRunAndTheListenerHearsWhyOnce)
{
    std::vector<std::string> failures;
    session.setTraceFailureListener([&failures](const std::string& failure) { failures.push_back(failure); });
    std::string error;
    ASSERT_TRUE(session.takeControl(error)) << error;
    ASSERT_TRUE(session.startTrace("/dev/full", error)) << error;
    ASSERT_TRUE(session.resume(error)) << error;
    ASSERT_TRUE(session.runInProgress()) << "by steps, for the trace";
    runChunks();
    const std::vector<std::string> expected{
        "cannot write the trace file '/dev/full' (No space left on device): the trace has ended"};
    EXPECT_EQ(failures, expected);
    EXPECT_FALSE(session.tracing());
    EXPECT_FALSE(session.runInProgress());
    EXPECT_TRUE(port.threadRunning) << "the run goes on, on the processor's own thread";
    EXPECT_EQ(session.traceFailure(), expected.front());

    session.stopTrace();
    EXPECT_EQ(failures.size(), 1u) << "the failure is told once";
}

TEST_F(DebugSessionTest, ATraceWhoseLastLinesCannotBeWrittenFailsWhenStopped)
{
    std::vector<std::string> failures;
    session.setTraceFailureListener([&failures](const std::string& failure) { failures.push_back(failure); });
    std::string error;
    ASSERT_TRUE(session.startTrace("/dev/full", error)) << error;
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
    EXPECT_EQ(session.placeImage("earlier.hex", c.earlier).overwritten, "");
    EXPECT_EQ(session.placeImage("later.hex", c.later).overwritten, c.overwritten);
    EXPECT_EQ(memory->peek(c.later.front().address), c.later.front().bytes.front()) << "placed all the same";
}

const std::vector<std::uint8_t> SIXTEEN_BYTES(16, 0xEA);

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
