// The register record, the stack operations, the reset, IRQ and NMI entry
// sequences, and register states that only a host can produce.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recording_memory.h"

namespace {

using RegisterFileTest = ProcessorTest;

TEST_F(RegisterFileTest, RecordHasTheHostLayout)
{
    // pc takes four bytes, and a, x, y and p take one each, so sp starts at 4 + 4 = 8 and the
    // record ends at 12 without padding.
    EXPECT_EQ(sizeof(CpuRegisters), 12u);
    EXPECT_EQ(offsetof(CpuRegisters, sp), 8u);
}

TEST_F(RegisterFileTest, ResetReadsTheVectorHighByteFirstAndWritesNothing)
{
    place(0xFFFC, {0x34, 0x12});
    // No register holds its reset value beforehand, so one that the reset left alone would show.
    cpuRegisters = CpuRegisters{0x9999, 1, 2, 3, 0xFF, 0x123};
    memory.log.clear();

    resetProcessor();

    EXPECT_EQ(accesses(), (std::vector<MemoryAccess>{readOf(0xFFFD, 0x12), readOf(0xFFFC, 0x34)}));
    EXPECT_EQ(cpuRegisters.pc, 0x1234u);
    EXPECT_EQ(cpuRegisters.a, 0);
    EXPECT_EQ(cpuRegisters.x, 0);
    EXPECT_EQ(cpuRegisters.y, 0);
    // The unused bit 0x20 plus I, 0x04: the program starts with interrupts disabled.
    EXPECT_EQ(cpuRegisters.p, 0x24);
    EXPECT_EQ(cpuRegisters.sp, 0x1FFu);
}

TEST_F(RegisterFileTest, IrqPushesPcAndStatusAndTakesTheVector)
{
    place(0xFFFE, {0x00, 0x80});
    cpuRegisters.pc = 0x4321;
    cpuRegisters.p = 0x20;
    memory.log.clear();

    enterIrq();

    // The high byte of pc goes first, then the low byte, then p as it was before the entry set I.
    // That is why 0x20 is pushed while the register ends at 0x24.
    EXPECT_EQ(accesses(), (std::vector<MemoryAccess>{writeOf(0x01FF, 0x43), writeOf(0x01FE, 0x21),
                                                     writeOf(0x01FD, 0x20), readOf(0xFFFF, 0x80),
                                                     readOf(0xFFFE, 0x00)}));
    EXPECT_EQ(cpuRegisters.sp, 0x1FCu);
    EXPECT_EQ(cpuRegisters.p, 0x24);
    EXPECT_EQ(cpuRegisters.pc, 0x8000u);
}

TEST_F(RegisterFileTest, IrqWithInterruptsDisabledChangesNothing)
{
    cpuRegisters = CpuRegisters{0x4321, 1, 2, 3, 0x24, 0x1F0};
    memory.log.clear();

    enterIrq();

    EXPECT_TRUE(accesses().empty());
    EXPECT_EQ(cpuRegisters.pc, 0x4321u);
    EXPECT_EQ(cpuRegisters.p, 0x24);
    EXPECT_EQ(cpuRegisters.sp, 0x1F0u);
}

TEST_F(RegisterFileTest, NmiIsTakenWithInterruptsDisabledAndKeepsDAndB)
{
    place(0xFFFA, {0x22, 0x11});
    cpuRegisters.pc = 0x0300;
    // B, D, Z and C are set besides the unused bit. The push carries this value unchanged, and the
    // entry then adds only I: 0x3B | 0x04 = 0x3F.
    cpuRegisters.p = 0x3B;
    memory.log.clear();

    enterNmi();

    EXPECT_EQ(accesses(), (std::vector<MemoryAccess>{writeOf(0x01FF, 0x03), writeOf(0x01FE, 0x00),
                                                     writeOf(0x01FD, 0x3B), readOf(0xFFFB, 0x11),
                                                     readOf(0xFFFA, 0x22)}));
    EXPECT_EQ(cpuRegisters.p, 0x3F);
    EXPECT_EQ(cpuRegisters.pc, 0x1122u);
}

TEST_F(RegisterFileTest, NmiPushesWrapInsidePageOne)
{
    cpuRegisters.pc = 0x0300;
    // Two slots are left before the bottom of the page: the pushes go to 0x101, 0x100 and then
    // 0x1FF, and sp ends one below that.
    cpuRegisters.sp = 0x101;
    enterNmi();

    ASSERT_EQ(accesses().size(), 5u);
    EXPECT_EQ(accesses()[0].address, 0x0101u);
    EXPECT_EQ(accesses()[1].address, 0x0100u);
    EXPECT_EQ(accesses()[2].address, 0x01FFu);
    EXPECT_EQ(cpuRegisters.sp, 0x1FEu);
}

TEST_F(RegisterFileTest, IrqAfterBrkPushesStatusWithBSet)
{
    place(0x0200, {0x00, 0x00});  // BRK
    place(0xFFFE, {0x00, 0x90});
    place(0x9000, {0x58});  // CLI, so that the IRQ is taken
    step();
    step();
    memory.log.clear();

    enterIrq();

    ASSERT_EQ(accesses().size(), 5u);
    // Accesses 0 and 1 are the two bytes of pc, so 2 is the pushed status.
    EXPECT_EQ(accesses()[2].value & FLAG_B, FLAG_B);
}

TEST_F(RegisterFileTest, PullAndPushWrapAtTheEndsOfPageOne)
{
    place(0x0100, {0x5C});
    cpuRegisters.sp = 0x1FF;
    // A pull moves sp up before it reads, so 0x1FF wraps to 0x100 and the byte comes from there.
    // The push below writes first and then moves down, back to 0x1FF.
    EXPECT_EQ(pullByte(), 0x5C);
    EXPECT_EQ(cpuRegisters.sp, 0x100u);

    memory.log.clear();
    pushByte(0xA7);
    EXPECT_EQ(accesses(), std::vector<MemoryAccess>{writeOf(0x0100, 0xA7)});
    EXPECT_EQ(cpuRegisters.sp, 0x1FFu);
}

// A pc the host wrote above 0xFFFF is used modulo 65536.
TEST_F(RegisterFileTest, PcAboveSixteenBitsIsUsedModulo65536)
{
    place(0x1234, {0xA9, 0x07});  // LDA #7
    // The upper half is dropped for the fetches and does not come back: after two bytes pc is
    // 0x1236, not 0x7FFF1236.
    cpuRegisters.pc = 0x7FFF1234;

    EXPECT_EQ(step(), 2u);
    EXPECT_EQ(accesses(), (std::vector<MemoryAccess>{readOf(0x1234, 0xA9), readOf(0x1235, 0x07)}));
    EXPECT_EQ(cpuRegisters.pc, 0x1236u);
    EXPECT_EQ(cpuRegisters.a, 0x07);
}

TEST_F(RegisterFileTest, EntrySequencesPushAPcAboveSixteenBitsModulo65536)
{
    cpuRegisters.pc = 0x00051234;
    enterNmi();
    ASSERT_GE(accesses().size(), 2u);
    // The high byte is cut to eight bits: 0x00051234 >> 8 is 0x512, of which 0x12 is pushed.
    EXPECT_EQ(accesses()[0], writeOf(0x01FF, 0x12));
    EXPECT_EQ(accesses()[1], writeOf(0x01FE, 0x34));
}

// An sp outside page 1 (0 before the first reset, or written by the host)
// selects its stack slot by its low byte, and the first push or pull brings
// it back into page 1.
struct StrayStackCase {
    std::uint32_t sp;
    // 0x100 plus the low byte of sp: 0x12345 pushes at 0x145 and leaves 0x144.
    std::uint32_t pushAddress;
    std::uint32_t spAfterPush;
    // 0x100 plus the low byte of sp + 1: 0x12345 pulls from 0x146, and sp stays there.
    std::uint32_t pullAddress;
    std::uint32_t spAfterPull;
};

class StrayStackPointerTest : public ProcessorTest, public testing::WithParamInterface<StrayStackCase> {};

TEST_P(StrayStackPointerTest, StaysInPageOne)
{
    const StrayStackCase& testCase = GetParam();
    cpuRegisters.sp = testCase.sp;
    pushByte(0x11);
    EXPECT_EQ(accesses(), std::vector<MemoryAccess>{writeOf(testCase.pushAddress, 0x11)});
    EXPECT_EQ(cpuRegisters.sp, testCase.spAfterPush);

    memory.log.clear();
    // The push has already brought sp into page 1, so the stray value is set again for the pull.
    cpuRegisters.sp = testCase.sp;
    pullByte();
    // The pull reads the slot after the one just pushed to, which still holds the initial zero.
    EXPECT_EQ(accesses(), std::vector<MemoryAccess>{readOf(testCase.pullAddress, 0)});
    EXPECT_EQ(cpuRegisters.sp, testCase.spAfterPull);
}

// The low bytes 0x00 and 0xFF meet the wrap of a push and of a pull; 0xFFFFFFFF also overflows 32
// bits when a pull adds one.
INSTANTIATE_TEST_SUITE_P(Values, StrayStackPointerTest,
                         testing::Values(StrayStackCase{0x0, 0x100, 0x1FF, 0x101, 0x101},
                                         StrayStackCase{0x0FF, 0x1FF, 0x1FE, 0x100, 0x100},
                                         StrayStackCase{0x200, 0x100, 0x1FF, 0x101, 0x101},
                                         StrayStackCase{0xFFFF, 0x1FF, 0x1FE, 0x100, 0x100},
                                         StrayStackCase{0xFFFFFFFF, 0x1FF, 0x1FE, 0x100, 0x100},
                                         StrayStackCase{0x12345, 0x145, 0x144, 0x146, 0x146}));

TEST_F(RegisterFileTest, TsxOfAStrayStackPointerGivesItsLowByte)
{
    // TSX copies the low byte, 0x80, and its bit 7 sets N.
    place(0x0200, {0xBA});
    cpuRegisters.sp = 0x12380;
    step();
    EXPECT_EQ(cpuRegisters.x, 0x80);
    EXPECT_EQ(cpuRegisters.p & FLAG_N, FLAG_N);
}

TEST_F(RegisterFileTest, BrkWithAStrayStackPointerPushesInsidePageOne)
{
    place(0x0200, {0x00});
    cpuRegisters.sp = 0;
    step();
    // One opcode read, three pushes and two vector reads. The pushes are therefore accesses 1 to
    // 3.
    ASSERT_EQ(accesses().size(), 6u);
    EXPECT_EQ(accesses()[1].address, 0x0100u);
    EXPECT_EQ(accesses()[2].address, 0x01FFu);
    EXPECT_EQ(accesses()[3].address, 0x01FEu);
    EXPECT_EQ(cpuRegisters.sp, 0x1FDu);
}

// Before the host hands over its callbacks the core reads zeros and its
// writes go nowhere: an instruction still runs instead of crashing.
TEST(RegisterFileWithoutCallbacks, ExecutesOnZeroMemory)
{
    // This test has no fixture, so no SetUp attaches a memory behind it. Tests that need one
    // attach it themselves and are not affected by the null callbacks.
    setMemoryCallbacks(nullptr, nullptr);
    cpuRegisters = CpuRegisters{0x0200, 0, 0, 0, 0x20, 0x1FF};
    EXPECT_EQ(executeInstruction(), 7u);  // 0x00 is BRK
    // The vector reads as zero too, so BRK continues at 0, while its three pushes still move sp
    // from 0x1FF to 0x1FC.
    EXPECT_EQ(cpuRegisters.pc, 0u);
    EXPECT_EQ(cpuRegisters.sp, 0x1FCu);
}

}  // namespace
