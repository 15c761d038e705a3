// The session's tools over the real processor core, stepped through the
// host's memory as the debugger steps a processor plug-in: watchpoints by
// kind and range (data reads, not an instruction's own bytes; a device's
// accesses seen as they pass), conditions and counts, step out of a
// subroutine and of an interrupt handler, step back against a fresh run,
// and machine states saved and continued.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "cpu_core.h"
#include "debugger/debug_session.h"
#include "machine/emulated_memory.h"
#include "machine/hex_text.h"

namespace {

// The core as a processor plug-in would be, without its thread: the session
// never starts one in these tests.
class CorePort final : public ProcessorPort {
public:
    // With no thread to wait for, the processor counts as stopped at once, and the session may
    // read the registers and step straight away.
    bool stopAndWait() override { return true; }
    CpuRegisters* registers() override { return &cpuRegisters; }
    std::uint32_t step() override { return executeInstruction(); }
    // A reset asked for through requestReset() is held until here. The exchange clears the flag as
    // it reads it, so one request gives one reset and a second start() leaves the processor where
    // it is.
    void start() override
    {
        if (std::exchange(resetPending_, false)) {
            resetProcessor();
        }
    }
    void irqNow() override { enterIrq(); }
    void nmiNow() override { enterNmi(); }
    void resetNow() override { resetProcessor(); }
    void requestReset() override { resetPending_ = true; }
    void setSpeed(std::uint32_t) override {}
    bool handsOutRegisters() const override { return true; }

private:
    bool resetPending_ = false;
};

// Files live in a map under their exact path, so a test can plant a file, damage it or look at
// what was written without touching the disk.
class MemoryFiles final : public TextFileReader {
public:
    std::map<std::string, std::string> files;
    std::optional<std::string> read(const std::string& path) override
    {
        // An absent path gives nullopt, which keeps it apart from a file that exists and is empty.
        const auto found = files.find(path);
        return found == files.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
};

class StillPlatform final : public SessionPlatform {
public:
    // This clock moves when a test moves it. runToStop() adds 10 to it before each chunk, so the
    // outcome does not depend on how fast the host is.
    std::uint32_t now = 1000;
    MemoryFiles files;

    std::uint32_t tickCount() override { return now; }
    void startRunTimer() override {}
    void stopRunTimer() override {}
    void announce(std::uint32_t) override {}
    void pauseBriefly() override {}
    std::FILE* createTextFile(const std::string&) override { return nullptr; }
    TextFileReader& textFiles() override { return files; }
    // A file of exactly `maximum` bytes is still accepted, and one byte more is refused. The error
    // text is set on failure alone.
    std::optional<std::vector<std::uint8_t>> readBinaryFile(const std::string& path, std::size_t maximum,
                                                            std::string& error) override
    {
        const std::optional<std::string> text = files.read(path);
        if (!text || text->size() > maximum) {
            error = "cannot read '" + path + "'";
            return std::nullopt;
        }
        return std::vector<std::uint8_t>(text->begin(), text->end());
    }
    bool writeBinaryFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string&) override
    {
        // Built from a range, the string keeps zero bytes, so binary data comes back from
        // readBinaryFile() unchanged. Writing to a path again replaces the earlier content.
        files.files[path] = std::string(bytes.begin(), bytes.end());
        return true;
    }
};

// Both of these are globals because the device callback is a plain function and can carry no state
// of its own. The byte stays the same through the tests, so a program that reads the device gets
// $41 however often it is run again.
std::uint8_t deviceByte = 0x41;
std::vector<std::uint16_t> deviceAccesses;

// A write is recorded by its address and its value is dropped, so later reads still give
// deviceByte.
void PLUGIN_CDECL recordingDevice(std::uint32_t address, std::uint8_t* data, std::uint32_t isWrite)
{
    deviceAccesses.push_back(static_cast<std::uint16_t>(address));
    if (isWrite == 0) {
        *data = deviceByte;
    }
}

constexpr std::uint16_t DEVICE = 0xD000;

// The registers and the memory are global and outlive a test, so the constructor puts them back to
// a known state before it builds the session on them, and the destructor clears the memory behind
// it.
class CoreSession : public testing::Test {
protected:
    CoreSession()
    {
        EmulatedMemory& memory = machineMemory();
        memory.clear();
        memory.claimRange(DEVICE, DEVICE, recordingDevice);
        setMemoryCallbacks(hostReadMemory, hostWriteMemory);
        cpuRegisters = CpuRegisters{};
        deviceAccesses.clear();
        session = std::make_unique<DebugSession>(port, platform, memory);
    }
    ~CoreSession() override
    {
        // The session goes first, while the memory it was built on still holds what the session
        // last saw.
        session.reset();
        machineMemory().clear();
    }

    void place(std::uint16_t address, std::vector<std::uint8_t> bytes)
    {
        machineMemory().pokeBlock(address, bytes);
    }
    // The program from a reset, at `address`, with the session in control.
    void startAt(std::uint16_t address)
    {
        std::string error;
        // A failed ASSERT leaves this helper but not the test that called it, so a test whose
        // start failed goes on and reports further failures. Look at the first one.
        ASSERT_TRUE(session->runAt(address, error)) << error;
        ASSERT_EQ(cpuRegisters.pc, address);
    }
    // Chunks of a stepped run until it stops; false when it did not.
    bool runToStop()
    {
        // The bound keeps a program that does not stop from hanging the test. A thousand chunks of
        // 10 ticks give it 10000 ticks of the platform's clock before the helper gives up and
        // returns false.
        for (int chunk = 0; chunk < 1000 && session->runInProgress(); ++chunk) {
            platform.now += 10;
            session->runChunk();
        }
        return !session->runInProgress();
    }

    // The port and the platform are declared before the session that is built on them, so they are
    // also destroyed after it.
    CorePort port;
    StillPlatform platform;
    std::unique_ptr<DebugSession> session;
};

// $F000 LDA $0200; STA $0201; INC $0202; LDA $F001; LDA $D000; JMP $F00F
const std::vector<std::uint8_t> ACCESSES = {0xAD, 0x00, 0x02, 0x8D, 0x01, 0x02, 0xEE, 0x02, 0x02,
                                            0xAD, 0x01, 0xF0, 0xAD, 0x00, 0xD0, 0x4C, 0x0F, 0xF0};

// Each case sets one watchpoint and runs the same program. The expected pc is that of the
// instruction after the access, because the access is noticed while its instruction runs and the
// stop comes once that has finished.
TEST_F(CoreSession, AWatchpointStopsAfterTheInstructionWhoseAccessItWatches)
{
    struct Case {
        StopPointKind kind;
        const char* text;
        const char* stop;  // the stop line; a trap when nothing is hit
        std::uint16_t pc;
    };
    // The values follow from the program. LDA takes $11 from $0200 and STA puts it into $0201. INC
    // reads $07 from $0202 and writes $08 back, so a watch on both kinds reports the read, which
    // comes first. $F001 holds $00, the low operand byte of the first LDA. The range from $01FF
    // also covers $0200, but a write watch passes over the read there. JMP at $F00F jumps to
    // itself, which is the trap.
    const std::vector<Case> cases = {
        {StopPointKind::Read, "0x0200", "stopped: watch read $0200 = $11 by $F000", 0xF003},
        {StopPointKind::Write, "0x0201", "stopped: watch write $0201 = $11 by $F003", 0xF006},
        {StopPointKind::Read, "0x0201", "stopped: trap at $F00F", 0xF00F},
        {StopPointKind::Access, "0x0202", "stopped: watch read $0202 = $07 by $F006", 0xF009},
        {StopPointKind::Write, "0x0202", "stopped: watch write $0202 = $08 by $F006", 0xF009},
        {StopPointKind::Write, "0x01FF:4", "stopped: watch write $0201 = $11 by $F003", 0xF006},
        // The fetch of LDA $0200's own operand is no data read; LDA $F001 is.
        {StopPointKind::Read, "0xF001", "stopped: watch read $F001 = $00 by $F009", 0xF00C},
        // The device's access is seen as it passes; the debugger reads it not.
        {StopPointKind::Read, "0xD000", "stopped: watch read $D000 = $41 by $F00C (a device's address)", 0xF00F},
        {StopPointKind::Write, "0x0201 if VALUE==0x12", "stopped: trap at $F00F", 0xF00F},
        {StopPointKind::Write, "0x0201 if VALUE==0x11 && A==$11", "stopped: watch write $0201 = $11 by $F003",
         0xF006},
    };
    // Without the history the accesses are logged for the watches alone.
    for (const bool history : {true, false}) {
        session->keepHistory(history);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.text) + (history ? ", with the history" : ", without the history"));
            // Program and data are laid down again for each case, because a run changes them. INC
            // would otherwise find the $08 of the case before and write $09.
            place(0xF000, ACCESSES);
            place(0x0200, {0x11, 0x00, 0x07});
            startAt(0xF000);
            // Cleared after the start, so that the count below covers this run and nothing the
            // reset or the earlier cases did.
            deviceAccesses.clear();
            // Without this a case whose watch is not hit would spin on the JMP at $F00F until
            // runToStop() gave up.
            session->watchTraps(true);
            std::string error;
            const std::optional<std::uint32_t> id =
                session->addStopPoint(c.kind, c.text, NumberStyle::Prefixed, error);
            ASSERT_TRUE(id.has_value()) << error;
            ASSERT_TRUE(session->resume(error)) << error;
            ASSERT_TRUE(runToStop());
            EXPECT_EQ(session->stopText(), c.stop);
            EXPECT_EQ(cpuRegisters.pc, c.pc);
            // The program reads the device once if it gets as far as $F00C, and not at all if it
            // stops before. A second entry could come only from the debugger looking at the
            // address itself.
            EXPECT_LE(deviceAccesses.size(), 1u) << "the device is reached by the program alone";
            // A watch left in place would stop the cases that follow at the wrong access.
            session->removeStopPoint(*id);
            session->watchTraps(false);
        }
    }
}

TEST_F(CoreSession, ABreakpointsConditionAndCountDecideWhereItStops)
{
    // $F000 LDX #0; loop: INX; CPX #10; BNE loop; JMP *
    place(0xF000, {0xA2, 0x00, 0xE8, 0xE0, 0x0A, 0xD0, 0xFB, 0x4C, 0x07, 0xF0});
    struct Case {
        const char* text;
        std::uint8_t x;  // where it stops before INX
    };
    // X==5 holds on the sixth arrival. "after 4" stops on the fourth, where X has gone 0, 1, 2, 3.
    // With a condition and a count, only arrivals that meet the condition are counted: X>2 holds
    // at 3, 4 and 5, and the third of these stops.
    for (const Case& c : {Case{"0xF002 if X==5", 5}, Case{"0xF002 after 4", 3}, Case{"0xF002 if X>2 after 3", 5}}) {
        SCOPED_TRACE(c.text);
        startAt(0xF000);
        std::string error;
        const std::optional<std::uint32_t> id =
            session->addStopPoint(StopPointKind::Execute, c.text, NumberStyle::Prefixed, error);
        ASSERT_TRUE(id.has_value()) << error;
        ASSERT_TRUE(session->resume(error)) << error;
        ASSERT_TRUE(runToStop());
        EXPECT_EQ(session->stopText(), "stopped: breakpoint at $F002");
        EXPECT_EQ(cpuRegisters.x, c.x);
        session->removeStopPoint(*id);
    }
}

// Both halves have something on the way that could end the step too early: an inner call with its
// own RTS in the first, a byte still on the stack in the second.
TEST_F(CoreSession, StepOutEndsAfterTheReturnOfTheSubroutineOrHandlerPcIsIn)
{
    // $F000 JSR $F100; NOP; JMP *    $F100 JSR $F200; RTS    $F200 RTS
    // NMI handler at $F300: PHA; PLA; RTI
    place(0xF000, {0x20, 0x00, 0xF1, 0xEA, 0x4C, 0x04, 0xF0});
    place(0xF100, {0x20, 0x00, 0xF2, 0x60});
    place(0xF200, {0x60});
    place(0xF300, {0x48, 0x68, 0x40});
    // The NMI vector at $FFFA holds its address low byte first, so this is $F300.
    place(0xFFFA, {0x00, 0xF3});
    startAt(0xF000);
    std::string error;
    ASSERT_TRUE(session->step(error)) << error;  // into $F100
    ASSERT_EQ(cpuRegisters.pc, 0xF100u);
    // From $F100 the run passes JSR $F200, the RTS there and the RTS at $F103. The first RTS only
    // leads back to $F103, inside the subroutine that is to be left.
    ASSERT_TRUE(session->stepOut(error)) << error;
    ASSERT_TRUE(runToStop());
    EXPECT_EQ(cpuRegisters.pc, 0xF003u) << "past the inner call and return";
    EXPECT_EQ(session->stopText(), "stopped: returned to $F003");

    // The request is held by the session, and the next step enters the handler before it executes
    // an instruction. That step therefore ends at $F301 and not behind the NOP at $F003.
    ASSERT_TRUE(session->takeMessage(CPUM_REQUEST_NMI));
    ASSERT_TRUE(session->step(error)) << error;  // the NMI, then PHA
    ASSERT_EQ(cpuRegisters.pc, 0xF301u);
    ASSERT_TRUE(session->stepOut(error)) << error;
    ASSERT_TRUE(runToStop());
    // RTI goes to the pushed address itself, whereas RTS adds one to it. The NMI came before the
    // NOP at $F003 had run, so that is where the program goes on.
    EXPECT_EQ(cpuRegisters.pc, 0xF003u) << "back where the NMI came";
}

// Random programs over plain memory: N steps, M back, against N - M.
TEST_F(CoreSession, StepBackGivesTheMachineAFreshRunOfFewerStepsHas)
{
    struct Case {
        std::uint32_t seed;
        std::uint32_t steps;
        std::uint32_t back;
    };
    for (const Case& c : {Case{1, 200, 50}, Case{2, 1000, 999}, Case{3, 5000, 1}, Case{4, 300, 300}}) {
        SCOPED_TRACE(c.seed);
        // The seed decides the memory and then the start address between $0400 and $04FF, drawn in
        // that order. Two calls in one case thus begin from the same machine and differ only in
        // the number of steps.
        const auto runFresh = [&](std::uint32_t steps) {
            std::mt19937 random(c.seed);
            EmulatedMemory& memory = machineMemory();
            for (std::uint32_t address = 0; address < EmulatedMemory::SIZE; ++address) {
                memory.poke(address, static_cast<std::uint8_t>(random()));
            }
            memory.poke(DEVICE, 0);
            startAt(static_cast<std::uint16_t>(0x0400 + random() % 0x100));
            std::string error;
            ASSERT_TRUE(session->runSteps(steps, error)) << error;
            ASSERT_TRUE(runToStop());
        };
        runFresh(c.steps - c.back);
        // The registers, the cycle count and the memory are copied here, because the second run
        // overwrites the globals they come from.
        const CpuRegisters expectedRegisters = cpuRegisters;
        const std::optional<std::uint64_t> expectedCycles = session->cycleCount();
        std::vector<std::uint8_t> expectedMemory(EmulatedMemory::SIZE);
        for (std::uint32_t address = 0; address < EmulatedMemory::SIZE; ++address) {
            expectedMemory[address] = machineMemory().peek(address);
        }

        runFresh(c.steps);
        std::string error;
        ASSERT_TRUE(session->stepBack(c.back, error)) << error;
        // Compared as text, so that a failure shows the registers in readable form.
        EXPECT_EQ(formatRegisters(cpuRegisters), formatRegisters(expectedRegisters));
        EXPECT_EQ(session->cycleCount(), expectedCycles);
        for (std::uint32_t address = 0; address < EmulatedMemory::SIZE; ++address) {
            // An ASSERT stops at the first byte that differs. One wrong step can change much of
            // the memory, and a message for each address would bury the cause.
            ASSERT_EQ(machineMemory().peek(address), expectedMemory[address]) << hexText(address, 4);
        }
    }
}

TEST_F(CoreSession, AStateSavedAndLoadedRunsOnAsTheRunThatNeverStopped)
{
    // Sums into $10 forever: CLC; LDA $10; ADC #3; STA $10; INC $11; JMP $F000
    place(0xF000, {0x18, 0xA5, 0x10, 0x69, 0x03, 0x85, 0x10, 0xE6, 0x11, 0x4C, 0x00, 0xF0});
    startAt(0xF000);
    std::string error;
    ASSERT_TRUE(session->addStopPoint(StopPointKind::Write, "0x0011 if VALUE==0x40", NumberStyle::Prefixed, error))
        << error;
    // 777 is no multiple of six: 129 rounds take 774 steps, so a run of the full count ends inside
    // a round, between ADC and STA, with the new sum in A and not yet in memory.
    ASSERT_TRUE(session->runSteps(777, error)) << error;
    ASSERT_TRUE(runToStop());
    ASSERT_TRUE(session->saveState("s", error)) << error;
    const std::string saved = platform.files.files.at("s");

    ASSERT_TRUE(session->runSteps(1000, error)) << error;
    ASSERT_TRUE(runToStop());
    const std::string straight = formatRegisters(cpuRegisters, session->cycleCount());
    const std::string straightStop = session->stopText();

    // The sum and the round counter are wiped before the load. If the state brought back the
    // registers alone, the run after it would go on from zeros and end with another A.
    machineMemory().pokeBlock(0x0010, std::vector<std::uint8_t>{0, 0});
    ASSERT_TRUE(session->loadState("s", error)) << error;
    // The watchpoint was still set when the state was loaded, so a load that added to the list
    // rather than replacing it would give two.
    ASSERT_EQ(session->stopPoints().size(), 1u) << "the watchpoint came back with the state";
    ASSERT_TRUE(session->runSteps(1000, error)) << error;
    ASSERT_TRUE(runToStop());
    EXPECT_EQ(formatRegisters(cpuRegisters, session->cycleCount()), straight);
    EXPECT_EQ(session->stopText(), straightStop);

    // Three loads must be refused: a file cut in half, a file of full length with another version
    // byte, and a path that was never written.
    platform.files.files["short"] = saved.substr(0, saved.size() / 2);
    platform.files.files["newer"] = saved;
    platform.files.files["newer"][8] = 9;  // the version after the mark
    for (const char* name : {"short", "newer", "missing"}) {
        std::string refusal;
        EXPECT_FALSE(session->loadState(name, refusal)) << name;
        EXPECT_FALSE(refusal.empty()) << name;
        // The reason has to fit on one line.
        EXPECT_EQ(refusal.find('\n'), std::string::npos) << name;
    }
}

}  // namespace
