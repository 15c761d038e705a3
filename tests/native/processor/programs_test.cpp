// Whole 6502 programs of ours, run from reset on the flat memory until they
// reach their final jump to themselves; then registers and memory are
// checked against what the programs compute.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "program_image.h"

namespace {

constexpr int INSTRUCTION_LIMIT = 2'000'000;

class ProgramTest : public ProcessorTest {
protected:
    void loadImage(const std::string& name)
    {
        ASSERT_TRUE(loadProgram(memory, name));
        resetProcessor();
    }

    bool atJumpToItself() const
    {
        const std::uint32_t pc = cpuRegisters.pc & 0xFFFF;
        const std::uint32_t target = memory.bytes[(pc + 1) & 0xFFFF] | memory.bytes[(pc + 2) & 0xFFFF] << 8;
        return memory.bytes[pc] == 0x4C && target == pc;
    }

    // Runs until the program jumps to itself, checking on every instruction
    // what the host relies on: addresses and written values in range, cycle
    // counts 2..7.
    void runUntilJumpToItself()
    {
        for (int executed = 0; executed < INSTRUCTION_LIMIT; ++executed) {
            if (atJumpToItself()) {
                return;
            }
            const std::uint32_t cycles = step();
            ASSERT_GE(cycles, 2u);
            ASSERT_LE(cycles, 7u);
            for (const MemoryAccess& access : accesses()) {
                ASSERT_LE(access.address, 0xFFFFu);
                ASSERT_LE(access.value, 0xFFu);
            }
            totalCycles += cycles;
        }
        FAIL() << "no jump to itself within " << INSTRUCTION_LIMIT << " instructions, pc = " << cpuRegisters.pc;
    }

    std::uint32_t word(std::uint32_t address) const
    {
        return static_cast<std::uint32_t>(memory.bytes[address] | memory.bytes[address + 1] << 8);
    }

    std::uint64_t totalCycles = 0;
};

TEST_F(ProgramTest, SubroutinesSortSumMultiplyAndRecurse)
{
    loadImage("core_subroutines");
    runUntilJumpToItself();

    std::vector<std::uint8_t> table = {0x5A, 0x03, 0xF0, 0x21, 0x99, 0x00, 0x7F, 0x80,
                                       0x42, 0x42, 0xC3, 0x11, 0xE8, 0x01, 0x64, 0x37};
    const std::uint32_t sum = std::accumulate(table.begin(), table.end(), 0u);
    std::sort(table.begin(), table.end());
    EXPECT_TRUE(std::equal(table.begin(), table.end(), memory.bytes.begin() + 0x0300));
    EXPECT_EQ(word(0x0310), sum);
    EXPECT_EQ(word(0x0312), 13u * 11u);
    EXPECT_EQ(memory.bytes[0x0314], 120);
    // Four levels of recursion, three stack bytes each, below the JSR from the top level.
    EXPECT_EQ(memory.bytes[0x0315], 0xF3);
    EXPECT_EQ(memory.bytes[0x0316], 0xA5);
    EXPECT_EQ(cpuRegisters.sp, 0x1FFu);
}

TEST_F(ProgramTest, InterruptsEnterTheHandlerOnBrkAndReturnWithRti)
{
    loadImage("core_interrupts");
    runUntilJumpToItself();

    EXPECT_EQ(memory.bytes[0x0310], 3);
    EXPECT_EQ(memory.bytes[0x0300], 0x11);
    EXPECT_EQ(memory.bytes[0x0301], 0x22);
    EXPECT_EQ(memory.bytes[0x0302], 0x33);
    // Each pushed P has B set; the third has D set too.
    EXPECT_EQ(memory.bytes[0x0308], 0x30);
    EXPECT_EQ(memory.bytes[0x0309], 0x30);
    EXPECT_EQ(memory.bytes[0x030A], 0x38);
    EXPECT_EQ(memory.bytes[0x0311], 0xFF);
    EXPECT_EQ(memory.bytes[0x0312], 0x77);
    EXPECT_EQ(memory.bytes[0x0313], 0xA5);
    // RTI brought back B with the pushed P: it stays set.
    EXPECT_EQ(cpuRegisters.p, 0xB0);
    EXPECT_EQ(cpuRegisters.y, 0x77);
}

TEST_F(ProgramTest, DecimalSumsDifferencesAndBorrows)
{
    loadImage("core_decimal");
    runUntilJumpToItself();

    EXPECT_EQ(word(0x0300), 0x4950u);
    EXPECT_EQ(word(0x0302), 0x3716u);
    EXPECT_EQ(memory.bytes[0x0304], 8);
    EXPECT_EQ(memory.bytes[0x0305], 0x94);
    EXPECT_EQ(memory.bytes[0x0306], 0x24);
    EXPECT_EQ(memory.bytes[0x0307], 0xA5);
}

TEST_F(ProgramTest, WorkloadRoundsCopySumMultiplyAndCount)
{
    loadImage("core_workload");
    constexpr std::uint32_t ROUNDS = 300;  // past a wrap of the low round byte
    std::uint32_t pattern = 0x0081;
    for (std::uint32_t round = 1; round <= ROUNDS; ++round) {
        const int limit = 100'000;
        int executed = 0;
        while (word(0x0605) != round && executed++ < limit) {
            step();
        }
        ASSERT_LT(executed, limit) << "round " << round << " never completed";
        pattern = ((pattern << 1) | (pattern >> 15)) & 0xFFFF;
    }

    std::uint8_t checksum = 0;
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(memory.bytes[0x0500 + i], i ^ 0x5A);
        checksum = static_cast<std::uint8_t>(checksum + (i ^ 0x5A));
    }
    EXPECT_EQ(memory.bytes[0x0600], checksum);
    EXPECT_EQ(word(0x0601), ((ROUNDS - 1) & 0xFF) * 3);
    EXPECT_EQ(word(0x0603), 0x0300u);  // 300 in BCD
    EXPECT_EQ(word(0x0607), pattern);
}

}  // namespace
