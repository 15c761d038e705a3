// The slice runner against the loop of one executeInstruction call after
// another: from the same registers and memory, every slice ends with the
// same registers, memory, access log and cycle count, on our programs, on
// random memory, and when a request or a stop arrives during a slice.
#include <bitset>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "execution_pacing.h"
#include "program_image.h"

namespace {

std::string describe(const CpuRegisters& registers)
{
    std::ostringstream text;
    text << std::hex << "pc=" << registers.pc << " a=" << int{registers.a} << " x=" << int{registers.x}
         << " y=" << int{registers.y} << " p=" << int{registers.p} << " sp=" << registers.sp;
    return text.str();
}

testing::AssertionResult sameLog(const std::vector<MemoryAccess>& expected, const std::vector<MemoryAccess>& seen)
{
    for (std::size_t index = 0; index < expected.size() && index < seen.size(); ++index) {
        if (expected[index] != seen[index]) {
            return testing::AssertionFailure()
                   << "access " << index << ": " << seen[index] << " instead of " << expected[index];
        }
    }
    if (expected.size() != seen.size()) {
        return testing::AssertionFailure() << seen.size() << " accesses instead of " << expected.size();
    }
    return testing::AssertionSuccess();
}

// One machine, run twice from the same state: once by the loop over
// executeInstruction (the reference) and once by the slice runner.
class SliceRunnerTest : public testing::Test {
protected:
    RecordingMemory reference;
    RecordingMemory threaded;
    CpuRegisters referenceRegisters{};
    CpuRegisters threadedRegisters{};
    SharedWord pendingRequest{PENDING_NONE};
    SharedWord running{1};
    // Opcodes the reference has executed, to show what a run has covered.
    std::bitset<256> opcodesRun;

    void start(const CpuRegisters& registers)
    {
        referenceRegisters = registers;
        threadedRegisters = registers;
        threaded.bytes = reference.bytes;
    }

    void setPc(std::uint32_t pc)
    {
        referenceRegisters.pc = pc;
        threadedRegisters.pc = pc;
    }

    // Both runs start with the request and running words as they are now.
    // Returns the reference's cycles.
    std::uint64_t runSliceBothWays(std::uint32_t budget)
    {
        const std::uint32_t requestBefore = pendingRequest.load();
        const std::uint32_t runningBefore = running.load();

        reference.log.clear();
        reference.attach();
        cpuRegisters = referenceRegisters;
        const std::uint64_t referenceCycles = runInstructionsOneByOne(pendingRequest, running, budget, [this] {
            opcodesRun.set(reference.bytes[cpuRegisters.pc & 0xFFFF]);
            return executeInstruction();
        });
        referenceRegisters = cpuRegisters;

        pendingRequest.store(requestBefore);
        running.store(runningBefore);
        threaded.log.clear();
        threaded.attach();
        cpuRegisters = threadedRegisters;
        const std::uint64_t threadedCycles = runSliceInstructions(pendingRequest, running, budget);
        threadedRegisters = cpuRegisters;

        EXPECT_EQ(threadedCycles, referenceCycles);
        EXPECT_EQ(std::memcmp(&threadedRegisters, &referenceRegisters, sizeof(CpuRegisters)), 0)
            << describe(threadedRegisters) << " instead of " << describe(referenceRegisters);
        EXPECT_TRUE(sameLog(reference.log, threaded.log));
        EXPECT_TRUE(threaded.bytes == reference.bytes);
        return referenceCycles;
    }

    // Stores value into word during the given access (counted from 1) of
    // each run.
    void storeDuringAccess(std::size_t access, SharedWord& word, std::uint32_t value)
    {
        for (RecordingMemory* memory : {&reference, &threaded}) {
            memory->afterAccess = [memory, access, &word, value] {
                if (memory->log.size() == access) {
                    word.store(value);
                }
            };
        }
    }
};

// Budgets that end slices at many different points of a program.
constexpr std::uint32_t BUDGETS[] = {1, 2, 3, 7, 64, 1000, 4093, 30000};

class SliceRunnerProgramTest : public SliceRunnerTest, public testing::WithParamInterface<const char*> {};

TEST_P(SliceRunnerProgramTest, EverySliceEndsAsTheLoopOverExecuteInstructionDoes)
{
    ASSERT_TRUE(loadProgram(reference, GetParam()));
    reference.attach();
    resetProcessor();
    start(cpuRegisters);

    std::uint64_t total = 0;
    for (int slice = 0; total < 400'000; ++slice) {
        const std::uint32_t budget = BUDGETS[slice % std::size(BUDGETS)];
        SCOPED_TRACE(testing::Message() << "slice " << slice << ", budget " << budget);
        const std::uint64_t cycles = runSliceBothWays(budget);
        ASSERT_GE(cycles, budget) << "nothing stopped this slice early";
        ASSERT_FALSE(HasFailure());
        total += cycles;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SliceRunnerProgramTest,
                         testing::Values("core_subroutines", "core_interrupts", "core_decimal", "core_workload"));

// Random bytes everywhere and a random pc for every slice, so that every
// opcode's entry runs, from every kind of register state a host can leave
// (pc and sp beyond their ranges included).
TEST_F(SliceRunnerTest, RandomMemoryRunsAsTheLoopOverExecuteInstructionDoes)
{
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 generator(seed);
        auto random = [&generator] { return static_cast<std::uint32_t>(generator()); };
        auto randomByte = [&random] { return static_cast<std::uint8_t>(random()); };
        for (std::uint8_t& byte : reference.bytes) {
            byte = randomByte();
        }
        start(CpuRegisters{random(), randomByte(), randomByte(), randomByte(), randomByte(), random()});
        for (int slice = 0; slice < 300; ++slice) {
            setPc(random());
            runSliceBothWays(1 + random() % 3000);
            ASSERT_FALSE(HasFailure()) << "slice " << slice;
        }
    }
    EXPECT_TRUE(opcodesRun.all()) << "opcodes never run: " << (~opcodesRun).count();
}

enum class Interruption { request, stop };

struct InterruptionCase {
    const char* name;
    Interruption what;
    std::size_t atAccess;  // 0: before the slice begins
    std::uint32_t budget;
};

std::ostream& operator<<(std::ostream& out, const InterruptionCase& c)
{
    return out << c.name;
}

class SliceRunnerInterruptionTest : public SliceRunnerTest, public testing::WithParamInterface<InterruptionCase> {};

// The instruction in progress completes; the next one does not begin.
TEST_P(SliceRunnerInterruptionTest, EndsAtTheSameInstructionBoundaryAsTheLoop)
{
    const InterruptionCase& c = GetParam();
    ASSERT_TRUE(loadProgram(reference, "core_workload"));
    reference.attach();
    resetProcessor();
    start(cpuRegisters);

    SharedWord& word = c.what == Interruption::request ? pendingRequest : running;
    const std::uint32_t value = c.what == Interruption::request ? PENDING_IRQ : 0;
    if (c.atAccess == 0) {
        word.store(value);
    } else {
        storeDuringAccess(c.atAccess, word, value);
    }
    const std::uint64_t cycles = runSliceBothWays(c.budget);
    if (c.atAccess == 0) {
        EXPECT_EQ(cycles, 0u);
    }
    EXPECT_LT(cycles, c.budget) << "the slice ran its whole budget";
    // No instruction makes more than six accesses.
    EXPECT_GE(reference.log.size(), c.atAccess);
    EXPECT_LE(reference.log.size(), c.atAccess + 5) << "more than the instruction in progress ran";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SliceRunnerInterruptionTest,
    testing::Values(InterruptionCase{"RequestLatchedBeforeTheSlice", Interruption::request, 0, 1000},
                    InterruptionCase{"StopBeforeTheSlice", Interruption::stop, 0, 1000},
                    InterruptionCase{"RequestDuringTheFirstOpcodeRead", Interruption::request, 1, 1000},
                    InterruptionCase{"StopDuringTheFirstInstruction", Interruption::stop, 2, 1000},
                    InterruptionCase{"RequestLaterInTheSlice", Interruption::request, 5001, 100'000},
                    InterruptionCase{"StopLaterInTheSlice", Interruption::stop, 7777, 100'000},
                    InterruptionCase{"StopInASliceWithABudgetNear2To32", Interruption::stop, 20'000, 0xFFFFFFFF}),
    [](const testing::TestParamInfo<InterruptionCase>& info) { return info.param.name; });

}  // namespace
