// Loads, stores, transfers, flag instructions, branches, jumps, subroutine
// calls, BRK/RTI and the stack instructions.
#include <cstdint>
#include <string>
#include <vector>

#include "recording_memory.h"

namespace {

using LoadStoreControlTest = ProcessorTest;

// The two status values are whole bytes, so a case also catches a change to a flag that the load
// must leave alone.
struct LoadCase {
    std::uint8_t opcode;  // immediate form
    std::uint8_t value;
    std::uint8_t pBefore;
    std::uint8_t pAfter;
};

class LoadTest : public ProcessorTest, public testing::WithParamInterface<LoadCase> {};

// N and Z follow the loaded value; C, V, I, D, B and bit 5 stay.
TEST_P(LoadTest, SetsNAndZFromTheValueOnly)
{
    const LoadCase& testCase = GetParam();
    place(0x0200, {testCase.opcode, testCase.value});
    cpuRegisters.p = testCase.pBefore;
    step();
    // 0xA9 loads A, 0xA2 loads X and the remaining opcode, 0xA0, loads Y.
    const std::uint8_t loaded = testCase.opcode == 0xA9   ? cpuRegisters.a
                                : testCase.opcode == 0xA2 ? cpuRegisters.x
                                                          : cpuRegisters.y;
    EXPECT_EQ(loaded, testCase.value);
    EXPECT_EQ(cpuRegisters.p, testCase.pAfter);
}

// The starting status often has N or Z the wrong way round, so the load has to set one and clear
// the other. Loading 0x80 with P at 0x7F gives 0xFD: N comes on, Z goes off and the other six bits
// stay.
INSTANTIATE_TEST_SUITE_P(Immediate, LoadTest,
                         testing::Values(LoadCase{0xA9, 0x00, 0xA0, 0x22}, LoadCase{0xA9, 0x00, 0x7F, 0x7F},
                                         LoadCase{0xA2, 0x80, 0x22, 0xA0}, LoadCase{0xA2, 0x80, 0x7F, 0xFD},
                                         LoadCase{0xA0, 0x41, 0xA2, 0x20}, LoadCase{0xA0, 0x41, 0xFF, 0x7D}));

TEST_F(LoadStoreControlTest, StoresWriteTheirRegisterAndChangeNoFlag)
{
    struct StoreCase {
        std::uint8_t opcode;
        std::uint8_t value;
    };
    // The opcodes are STA, STX and STY with a zero-page operand. The values 0x00 and 0x80 are
    // those that would change Z or N if a store set flags as a load does.
    for (const StoreCase& testCase : {StoreCase{0x85, 0x00}, StoreCase{0x85, 0x80}, StoreCase{0x86, 0x00},
                                      StoreCase{0x86, 0x80}, StoreCase{0x84, 0x00}, StoreCase{0x84, 0x80}}) {
        SCOPED_TRACE(testCase.opcode);
        // Once with the flags clear and once with all set, so a wrongly set flag and a wrongly
        // cleared one both show.
        for (std::uint8_t p : {std::uint8_t{0x20}, std::uint8_t{0xFF}}) {
            place(0x0200, {testCase.opcode, 0x40});
            // Fills X, Y and A with 0x5A before the register under test gets its value, so storing
            // the wrong one writes 0x5A and fails.
            cpuRegisters = CpuRegisters{0x0200, 0x5A, 0x5A, 0x5A, p, 0x1FF};
            (testCase.opcode == 0x85 ? cpuRegisters.a : testCase.opcode == 0x86 ? cpuRegisters.x : cpuRegisters.y) =
                testCase.value;
            step();
            EXPECT_EQ(accesses().back(), writeOf(0x0040, testCase.value));
            EXPECT_EQ(cpuRegisters.p, p);
        }
    }
}

// The pc in after is left at 0 and not compared; every transfer is one byte long, so the test
// expects 0x0201 for all of them.
struct TransferCase {
    std::string name;
    std::uint8_t opcode;
    CpuRegisters before;
    CpuRegisters after;
};

// Lets the test framework print a failing case by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const TransferCase& testCase)
{
    return out << testCase.name;
}

class TransferTest : public ProcessorTest, public testing::WithParamInterface<TransferCase> {};

TEST_P(TransferTest, MovesTheRegisterAndSetsItsFlags)
{
    const TransferCase& testCase = GetParam();
    place(0x0200, {testCase.opcode});
    cpuRegisters = testCase.before;
    // Checked before the registers because the call itself runs the instruction.
    EXPECT_EQ(step(), 2u);
    EXPECT_EQ(cpuRegisters.a, testCase.after.a);
    EXPECT_EQ(cpuRegisters.x, testCase.after.x);
    EXPECT_EQ(cpuRegisters.y, testCase.after.y);
    EXPECT_EQ(cpuRegisters.p, testCase.after.p);
    EXPECT_EQ(cpuRegisters.sp, testCase.after.sp);
    EXPECT_EQ(cpuRegisters.pc, 0x0201u);
}

// Fields: pc, x, y, a, p, sp.
INSTANTIATE_TEST_SUITE_P(
    Registers, TransferTest,
    testing::Values(TransferCase{"TAX_negative", 0xAA,
                                 {0x200, 0x00, 0x11, 0x80, 0x23, 0x1FF},
                                 {0, 0x80, 0x11, 0x80, 0xA1, 0x1FF}},
                    TransferCase{"TAY_zero", 0xA8,
                                 {0x200, 0x11, 0x22, 0x00, 0xA0, 0x1FF},
                                 {0, 0x11, 0x00, 0x00, 0x22, 0x1FF}},
                    TransferCase{"TXA", 0x8A,
                                 {0x200, 0x41, 0x22, 0x00, 0xE2, 0x1FF},
                                 {0, 0x41, 0x22, 0x41, 0x60, 0x1FF}},
                    TransferCase{"TYA_zero", 0x98,
                                 {0x200, 0x41, 0x00, 0x7F, 0x21, 0x1FF},
                                 {0, 0x41, 0x00, 0x00, 0x23, 0x1FF}},
                    TransferCase{"TSX_bottom", 0xBA,
                                 {0x200, 0x55, 0x00, 0x00, 0xA0, 0x100},
                                 {0, 0x00, 0x00, 0x00, 0x22, 0x100}},
                    TransferCase{"TSX_negative", 0xBA,
                                 {0x200, 0x55, 0x00, 0x00, 0x22, 0x1F0},
                                 {0, 0xF0, 0x00, 0x00, 0xA0, 0x1F0}},
                    TransferCase{"TXS_no_flags", 0x9A,
                                 {0x200, 0x80, 0x00, 0x00, 0x20, 0x1FF},
                                 {0, 0x80, 0x00, 0x00, 0x20, 0x180}},
                    TransferCase{"TXS_zero_no_flags", 0x9A,
                                 {0x200, 0x00, 0x00, 0x00, 0xA0, 0x1FF},
                                 {0, 0x00, 0x00, 0x00, 0xA0, 0x100}}),
    [](const testing::TestParamInfo<TransferCase>& info) { return info.param.name; });

// The stack pointer is kept as a full address in page one, 0x100 to 0x1FF, so TXS with X at 0x80
// makes it 0x180. The push writes there first and then moves down to 0x17F.
TEST_F(LoadStoreControlTest, PhaAfterTxsWritesInTheNewStackSlot)
{
    place(0x0200, {0x9A, 0x48});  // TXS, PHA
    cpuRegisters.x = 0x80;
    cpuRegisters.a = 0x3C;
    step();
    step();
    EXPECT_EQ(accesses().back(), writeOf(0x0180, 0x3C));
    EXPECT_EQ(cpuRegisters.sp, 0x17Fu);
}

TEST_F(LoadStoreControlTest, FlagInstructionsChangeOnlyTheirFlag)
{
    struct FlagCase {
        std::uint8_t opcode;
        std::uint8_t flag;
        bool set;
    };
    for (const FlagCase& testCase : {FlagCase{0x18, FLAG_C, false}, FlagCase{0x38, FLAG_C, true},
                                     FlagCase{0x58, FLAG_I, false}, FlagCase{0x78, FLAG_I, true},
                                     FlagCase{0xB8, FLAG_V, false}, FlagCase{0xD8, FLAG_D, false},
                                     FlagCase{0xF8, FLAG_D, true}}) {
        SCOPED_TRACE(testCase.opcode);
        // With 0x20 the clearing instructions have nothing to do, with 0xFF the setting ones; each
        // opcode is thus seen both changing its flag and leaving it as it was.
        for (std::uint8_t p : {std::uint8_t{0x20}, std::uint8_t{0xFF}}) {
            place(0x0200, {testCase.opcode});
            cpuRegisters.pc = 0x0200;
            cpuRegisters.p = p;
            EXPECT_EQ(step(), 2u);
            // The operators work on int, so ~ also sets the high bits; storing into a byte drops
            // them again.
            const std::uint8_t expected = testCase.set ? (p | testCase.flag) : (p & ~testCase.flag);
            EXPECT_EQ(cpuRegisters.p, expected);
            // Only the opcode is read: these instructions have no operand and touch no other
            // memory.
            EXPECT_EQ(accesses().size(), 1u);
        }
    }
}

// Holds the outcome for each of the two status bytes tried, which are opposites in N, V, Z and C.
// Every branch is therefore taken with one and not with the other.
struct BranchCondition {
    std::uint8_t opcode;
    bool takenWith61;  // P = 0x61: V, bit 5 and C set
    bool takenWithA2;  // P = 0xA2: N, bit 5 and Z set
};

TEST_F(LoadStoreControlTest, EachBranchTestsItsOwnFlag)
{
    // In order: BPL, BMI, BVC, BVS, BCC, BCS, BNE, BEQ. Neighbours test the same flag for opposite
    // values, so their two outcomes are swapped.
    const BranchCondition conditions[] = {
        {0x10, true, false}, {0x30, false, true}, {0x50, false, true}, {0x70, true, false},
        {0x90, false, true}, {0xB0, true, false}, {0xD0, true, false}, {0xF0, false, true},
    };
    for (const BranchCondition& condition : conditions) {
        for (std::uint8_t p : {std::uint8_t{0x61}, std::uint8_t{0xA2}}) {
            // The bytes are turned into int because a stream would print them as characters.
            SCOPED_TRACE(testing::Message() << "opcode " << int{condition.opcode} << " p " << int{p});
            place(0x0240, {condition.opcode, 0x10});
            cpuRegisters.pc = 0x0240;
            cpuRegisters.p = p;
            step();
            const bool taken = p == 0x61 ? condition.takenWith61 : condition.takenWithA2;
            // The offset counts from the byte after the two-byte branch: 0x0240 + 2 + 0x10 is
            // 0x0252.
            EXPECT_EQ(cpuRegisters.pc, taken ? 0x0252u : 0x0242u);
            EXPECT_EQ(cpuRegisters.p, p);
            // A branch not taken reads no operand; a taken one reads it once.
            const std::vector<MemoryAccess> expected =
                taken ? std::vector<MemoryAccess>{readOf(0x0240, condition.opcode), readOf(0x0241, 0x10)}
                      : std::vector<MemoryAccess>{readOf(0x0240, condition.opcode)};
            EXPECT_EQ(accesses(), expected);
        }
    }
}

// The address matters as much as the offset, since the cost depends on whether nextPc lies in
// another page than the opcode.
struct BranchTimingCase {
    std::uint32_t at;
    bool taken;
    std::uint8_t offset;
    std::uint32_t nextPc;
    std::uint32_t cycles;
};

class BranchTimingTest : public ProcessorTest, public testing::WithParamInterface<BranchTimingCase> {};

// The page is compared with the branch opcode's own address.
TEST_P(BranchTimingTest, PaysForANewPageRelativeToTheOpcode)
{
    const BranchTimingCase& testCase = GetParam();
    place(testCase.at, {0xD0, testCase.offset});  // BNE
    cpuRegisters.pc = testCase.at;
    // BNE is taken when Z is clear; 0x22 has it set.
    cpuRegisters.p = testCase.taken ? 0x20 : 0x22;
    EXPECT_EQ(step(), testCase.cycles);
    EXPECT_EQ(cpuRegisters.pc, testCase.nextPc);
}

// A branch costs 2 cycles, 1 more if taken and 1 more if the next instruction lies in another page
// than the opcode. At 0x02FE even a branch not taken pays, as it goes on at 0x0300: 3 cycles.
// Offsets are signed, so 0x80 is -128 and 0x0280 leads to 0x0202 in the same page. Addresses wrap
// at 16 bits: from 0x0010 the same offset gives 0xFF92, for 4 cycles.
INSTANTIATE_TEST_SUITE_P(Positions, BranchTimingTest,
                         testing::Values(BranchTimingCase{0x02FE, false, 0x10, 0x0300, 3},
                                         BranchTimingCase{0x02F0, false, 0x10, 0x02F2, 2},
                                         BranchTimingCase{0x02FE, true, 0x10, 0x0310, 4},
                                         BranchTimingCase{0x02F0, true, 0x10, 0x0302, 4},
                                         BranchTimingCase{0x02F0, true, 0x08, 0x02FA, 3},
                                         BranchTimingCase{0x0300, true, 0xFC, 0x02FE, 4},
                                         BranchTimingCase{0x02FF, true, 0x00, 0x0301, 4},
                                         BranchTimingCase{0x0280, true, 0x80, 0x0202, 3},
                                         BranchTimingCase{0xFFFE, true, 0x40, 0x0040, 4},
                                         BranchTimingCase{0xFFFE, false, 0x40, 0x0000, 3},
                                         BranchTimingCase{0xFFF0, true, 0x20, 0x0012, 4},
                                         BranchTimingCase{0x0010, true, 0x80, 0xFF92, 4}));

TEST_F(LoadStoreControlTest, JsrPushesTheAddressOfItsLastByteAndRtsReturnsAfterIt)
{
    place(0x1234, {0x20, 0x00, 0x40});  // JSR 0x4000
    place(0x4000, {0x60});              // RTS
    cpuRegisters.pc = 0x1234;

    EXPECT_EQ(step(), 6u);
    // The log keeps the exact order, which memory-mapped devices could notice: the operand's high
    // byte is read before its low byte, and both before the pushes. The pushed address is 0x1236,
    // the last byte of the JSR, high half first.
    EXPECT_EQ(accesses(), (std::vector<MemoryAccess>{readOf(0x1234, 0x20), readOf(0x1236, 0x40), readOf(0x1235, 0x00),
                                                     writeOf(0x01FF, 0x12), writeOf(0x01FE, 0x36)}));
    EXPECT_EQ(cpuRegisters.sp, 0x1FDu);
    EXPECT_EQ(cpuRegisters.pc, 0x4000u);

    EXPECT_EQ(step(), 6u);
    // Only the accesses of this step are listed. RTS pulls the low half first, mirroring the
    // pushes, and adds 1 to 0x1236 to go on at 0x1237.
    EXPECT_EQ(accesses(),
              (std::vector<MemoryAccess>{readOf(0x4000, 0x60), readOf(0x01FE, 0x36), readOf(0x01FF, 0x12)}));
    EXPECT_EQ(cpuRegisters.sp, 0x1FFu);
    EXPECT_EQ(cpuRegisters.pc, 0x1237u);
}

TEST_F(LoadStoreControlTest, JsrAtTheBottomOfTheStackWrapsBetweenItsTwoPushes)
{
    place(0x0200, {0x20, 0x00, 0x40});
    // The lowest stack address: the first push uses it, and the pointer then wraps to 0x1FF
    // instead of leaving page one.
    cpuRegisters.sp = 0x100;
    step();
    // Entries 0 to 2 are the reads of the JSR. The return address is 0x0202, so both halves are
    // 0x02 and only the addresses tell the pushes apart.
    EXPECT_EQ(accesses()[3], writeOf(0x0100, 0x02));
    EXPECT_EQ(accesses()[4], writeOf(0x01FF, 0x02));
    EXPECT_EQ(cpuRegisters.sp, 0x1FEu);
}

TEST_F(LoadStoreControlTest, RtsFromTheTopOfMemoryContinuesAtZero)
{
    place(0x0200, {0x60});
    // The pulled address is 0xFFFF, and the 1 that RTS adds wraps it to 0x0000 within 16 bits.
    place(0x01FE, {0xFF, 0xFF});
    cpuRegisters.sp = 0x1FD;
    step();
    EXPECT_EQ(cpuRegisters.pc, 0x0000u);
}

TEST_F(LoadStoreControlTest, BrkPushesPcPlusTwoAndStatusWithBAndTakesTheVector)
{
    // The byte after the BRK is skipped and never read; its value does not appear in the log
    // below.
    place(0x1234, {0x00, 0x99});
    place(0xFFFE, {0x00, 0x80});
    cpuRegisters.pc = 0x1234;
    cpuRegisters.p = 0x2B;

    EXPECT_EQ(step(), 7u);
    // The return address is 0x1234 + 2, and the status 0x2B goes out with B added, as 0x3B. The
    // vector's high byte is read before its low byte.
    EXPECT_EQ(accesses(), (std::vector<MemoryAccess>{readOf(0x1234, 0x00), writeOf(0x01FF, 0x12),
                                                     writeOf(0x01FE, 0x36), writeOf(0x01FD, 0x3B),
                                                     readOf(0xFFFF, 0x80), readOf(0xFFFE, 0x00)}));
    EXPECT_EQ(cpuRegisters.p, 0x37);
    EXPECT_EQ(cpuRegisters.sp, 0x1FCu);
    EXPECT_EQ(cpuRegisters.pc, 0x8000u);
}

TEST_F(LoadStoreControlTest, BrkAtTheTopOfMemoryPushesAWrappedReturnAddress)
{
    // The return address 0xFFFF + 2 wraps to 0x0001, so the pushes carry 0x00 and then 0x01.
    place(0xFFFF, {0x00});
    cpuRegisters.pc = 0xFFFF;
    step();
    EXPECT_EQ(accesses()[1], writeOf(0x01FF, 0x00));
    EXPECT_EQ(accesses()[2], writeOf(0x01FE, 0x01));
}

TEST_F(LoadStoreControlTest, RtiPullsStatusThenPcWithoutIncrement)
{
    place(0x0200, {0x40});
    // Laid out in pull order, since the pointer moves up before each read: status, then the low
    // and the high half of the address.
    place(0x01FD, {0xC3, 0x78, 0x56});
    cpuRegisters.sp = 0x1FC;

    EXPECT_EQ(step(), 6u);
    EXPECT_EQ(accesses(), (std::vector<MemoryAccess>{readOf(0x0200, 0x40), readOf(0x01FD, 0xC3), readOf(0x01FE, 0x78),
                                                     readOf(0x01FF, 0x56)}));
    // Bit 5 is set whatever was pulled, so 0xC3 becomes 0xE3.
    EXPECT_EQ(cpuRegisters.p, 0xE3);
    // Taken as pulled, without the 1 that RTS adds; an interrupt pushes the address of the next
    // instruction itself.
    EXPECT_EQ(cpuRegisters.pc, 0x5678u);
    EXPECT_EQ(cpuRegisters.sp, 0x1FFu);
}

TEST_F(LoadStoreControlTest, RtiOfAZeroStatusKeepsBitFive)
{
    place(0x0200, {0x40});
    cpuRegisters.sp = 0x1FC;
    // All bits start set, so the result shows that the pulled zero replaced every one of them
    // except bit 5.
    cpuRegisters.p = 0xFF;
    step();
    EXPECT_EQ(cpuRegisters.p, 0x20);
}

TEST_F(LoadStoreControlTest, BrkThenRtiResumesAfterTheSkippedByte)
{
    place(0x0300, {0x00, 0xEE, 0xE8});  // BRK, skipped byte, INX
    place(0xFFFE, {0x00, 0x90});
    place(0x9000, {0x40});  // RTI
    cpuRegisters.pc = 0x0300;
    step();
    step();
    // BRK pushed 0x0300 + 2 and RTI adds nothing, so execution goes on at the INX and the byte
    // 0xEE is never executed.
    EXPECT_EQ(cpuRegisters.pc, 0x0302u);
    EXPECT_EQ(cpuRegisters.sp, 0x1FFu);
}

TEST_F(LoadStoreControlTest, PhpCarriesBOnlyAfterBrkUntilPlpClearsIt)
{
    // Starts from a reset so that the status is the one the core gives itself, not one the test
    // has chosen; the vector sends it to 0x0200.
    place(0xFFFC, {0x00, 0x02});
    resetProcessor();
    place(0x0200, {0x08, 0x00, 0x00});  // PHP, BRK
    place(0xFFFE, {0x00, 0x90});
    place(0x9000, {0x08, 0xA9, 0x00, 0x48, 0x28, 0x08});  // PHP, LDA #0, PHA, PLP, PHP

    step();
    EXPECT_EQ(accesses().back(), writeOf(0x01FF, 0x24));
    step();  // BRK
    // The PHP at the start of the BRK handler; B is still in the register, so it is pushed too.
    step();
    EXPECT_EQ(accesses().back().value & FLAG_B, FLAG_B);
    // LDA, PHA and PLP: a zero goes through the stack into the status, which is what clears B.
    // Only bit 5 is left afterwards.
    step();
    step();
    step();
    EXPECT_EQ(cpuRegisters.p, 0x20);
    step();
    EXPECT_EQ(accesses().back().value, 0x20u);
}

TEST_F(LoadStoreControlTest, PlpTakesEveryBitFromTheStackAndSetsBitFive)
{
    // B is taken from the stack like any other bit: 0xD3 has it set and comes back as 0xF3, with
    // just bit 5 added.
    for (auto [pulled, expected] : {std::pair<std::uint8_t, std::uint8_t>{0x00, 0x20}, {0xD3, 0xF3}, {0xFF, 0xFF}}) {
        place(0x0200, {0x28});
        place(0x01FF, {pulled});
        cpuRegisters.pc = 0x0200;
        // A pull moves the pointer up before reading, so from 0x1FE it reads the byte placed at
        // 0x01FF.
        cpuRegisters.sp = 0x1FE;
        cpuRegisters.p = 0x24;
        EXPECT_EQ(step(), 4u);
        EXPECT_EQ(cpuRegisters.p, expected);
        EXPECT_EQ(accesses(), (std::vector<MemoryAccess>{readOf(0x0200, 0x28), readOf(0x01FF, pulled)}));
    }
}

TEST_F(LoadStoreControlTest, PlaSetsNAndZFromThePulledByte)
{
    for (auto [pulled, flags] : {std::pair<std::uint8_t, std::uint8_t>{0x80, FLAG_N}, {0x00, FLAG_Z}, {0x01, 0}}) {
        place(0x0200, {0x68});
        place(0x01FF, {pulled});
        cpuRegisters.pc = 0x0200;
        cpuRegisters.sp = 0x1FE;
        // N and Z start as the opposite of what is expected, so the pull has to change both: for
        // 0x80 the status begins with Z set and N clear. C starts set and must survive.
        cpuRegisters.p = 0x20 | FLAG_C | (flags ^ (FLAG_N | FLAG_Z));
        EXPECT_EQ(step(), 4u);
        EXPECT_EQ(cpuRegisters.a, pulled);
        EXPECT_EQ(cpuRegisters.p, 0x20 | FLAG_C | flags);
    }
}

TEST_F(LoadStoreControlTest, PhaAndPlaWrapAtTheEndsOfPageOne)
{
    place(0x0200, {0x48});
    cpuRegisters.sp = 0x100;
    cpuRegisters.a = 0x6E;
    EXPECT_EQ(step(), 3u);
    EXPECT_EQ(accesses(), (std::vector<MemoryAccess>{readOf(0x0200, 0x48), writeOf(0x0100, 0x6E)}));
    // The push wrote to 0x0100, the bottom of page one, and the pointer wrapped to its top.
    EXPECT_EQ(cpuRegisters.sp, 0x1FFu);

    // Placed after the PHA because the program counter simply runs on.
    place(0x0201, {0x68});
    // Cleared so that 0x6E can only come back from the stack. The pull moves the pointer from
    // 0x1FF up to 0x100, undoing the wrap of the push.
    cpuRegisters.a = 0;
    step();
    EXPECT_EQ(accesses(), (std::vector<MemoryAccess>{readOf(0x0201, 0x68), readOf(0x0100, 0x6E)}));
    EXPECT_EQ(cpuRegisters.a, 0x6E);
}

}  // namespace
