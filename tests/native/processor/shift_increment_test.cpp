// ASL, LSR, ROL, ROR, INC, DEC, INX, INY, DEX and DEY.
#include <cstdint>
#include <string>
#include <vector>

#include "recording_memory.h"

namespace {

// Cases built on this start with few flags set, so a flag set by mistake shows; those built on
// UNTOUCHED show one cleared by mistake.
constexpr std::uint8_t BASE = FLAG_UNUSED;
// The flags this family never touches, all set.
constexpr std::uint8_t UNTOUCHED = FLAG_V | FLAG_B | FLAG_D | FLAG_I | FLAG_UNUSED;

// One row serves both forms of an instruction, since A and a zero page byte must give the same
// result and flags.
struct ShiftCase {
    std::string name;
    std::uint8_t accumulatorOpcode;  // 0 for INC and DEC, which have none
    std::uint8_t zeroPageOpcode;
    std::uint8_t value;
    std::uint8_t pBefore;
    std::uint8_t result;
    std::uint8_t pAfter;
};

// GoogleTest prints a failing parameter through this operator; without it the row would appear as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const ShiftCase& testCase)
{
    return out << testCase.name;
}

class AccumulatorShiftTest : public ProcessorTest, public testing::WithParamInterface<ShiftCase> {};
class MemoryModifyTest : public ProcessorTest, public testing::WithParamInterface<ShiftCase> {};

TEST_P(AccumulatorShiftTest, ChangesOnlyA)
{
    const ShiftCase& testCase = GetParam();
    place(0x0200, {testCase.accumulatorOpcode});
    cpuRegisters.a = testCase.value;
    cpuRegisters.p = testCase.pBefore;
    EXPECT_EQ(step(), 2u);
    EXPECT_EQ(cpuRegisters.a, testCase.result);
    EXPECT_EQ(cpuRegisters.p, testCase.pAfter);
    // The opcode fetch is the only access: the second cycle does not reach the callbacks.
    EXPECT_EQ(accesses().size(), 1u);
    EXPECT_EQ(cpuRegisters.pc, 0x0201u);
}

TEST_P(MemoryModifyTest, ZeroPageFormReadsOnceThenWritesTheResultOnce)
{
    const ShiftCase& testCase = GetParam();
    place(0x0200, {testCase.zeroPageOpcode, 0x40});
    place(0x0040, {testCase.value});
    // A value to recognise: the memory form must leave A alone.
    cpuRegisters.a = 0x5A;
    cpuRegisters.p = testCase.pBefore;
    EXPECT_EQ(step(), 5u);
    // Four accesses for five cycles. The log is compared whole, so writing the old value back
    // before the result would fail here, as would a second read.
    EXPECT_EQ(accesses(), (std::vector<MemoryAccess>{readOf(0x0200, testCase.zeroPageOpcode), readOf(0x0201, 0x40),
                                                     readOf(0x0040, testCase.value),
                                                     writeOf(0x0040, testCase.result)}));
    EXPECT_EQ(cpuRegisters.p, testCase.pAfter);
    EXPECT_EQ(cpuRegisters.a, 0x5A);
}

// Where a flag must end clear, many rows start with it set. ASL of 0x80 moves bit 7 into C and
// leaves 0x00, so Z is set and the earlier N goes. ROL of 0x40 with C set gives 0x80 + 1 = 0x81
// and clears C, as bit 7 was 0. ROR of 0xFE with C set gives 0x7F + 0x80 = 0xFF and clears C, as
// bit 0 was 0.
const std::vector<ShiftCase> SHIFT_CASES = {
    {"ASL_80_carries_out_to_zero", 0x0A, 0x06, 0x80, BASE | FLAG_N, 0x00, BASE | FLAG_Z | FLAG_C},
    {"ASL_40_is_negative", 0x0A, 0x06, 0x40, BASE | FLAG_C, 0x80, BASE | FLAG_N},
    {"ASL_ignores_carry_in", 0x0A, 0x06, 0x01, UNTOUCHED | FLAG_C, 0x02, UNTOUCHED},
    {"LSR_01_carries_out_to_zero", 0x4A, 0x46, 0x01, BASE | FLAG_N, 0x00, BASE | FLAG_Z | FLAG_C},
    {"LSR_02_clears_carry", 0x4A, 0x46, 0x02, BASE | FLAG_C, 0x01, BASE},
    {"LSR_FF_never_negative", 0x4A, 0x46, 0xFF, UNTOUCHED | FLAG_N, 0x7F, UNTOUCHED | FLAG_C},
    {"ROL_80_without_carry", 0x2A, 0x26, 0x80, BASE, 0x00, BASE | FLAG_Z | FLAG_C},
    {"ROL_00_with_carry", 0x2A, 0x26, 0x00, BASE | FLAG_C | FLAG_Z | FLAG_N, 0x01, BASE},
    {"ROL_40_with_carry_is_negative", 0x2A, 0x26, 0x40, UNTOUCHED | FLAG_C, 0x81, UNTOUCHED | FLAG_N},
    {"ROR_01_without_carry", 0x6A, 0x66, 0x01, BASE, 0x00, BASE | FLAG_Z | FLAG_C},
    {"ROR_00_with_carry", 0x6A, 0x66, 0x00, BASE | FLAG_C, 0x80, BASE | FLAG_N},
    {"ROR_FE_with_carry", 0x6A, 0x66, 0xFE, UNTOUCHED | FLAG_C, 0xFF, UNTOUCHED | FLAG_N},
};

// INC and DEC set N and Z from the result but never C: 0xFF + 1 wraps to 0x00 with Z set, and C
// stays as it was, though the sum overflowed.
const std::vector<ShiftCase> COUNTER_CASES = {
    {"INC_FF_wraps_to_zero_and_keeps_C", 0, 0xE6, 0xFF, BASE | FLAG_C | FLAG_N, 0x00, BASE | FLAG_C | FLAG_Z},
    {"INC_7F_is_negative", 0, 0xE6, 0x7F, UNTOUCHED | FLAG_Z, 0x80, UNTOUCHED | FLAG_N},
    {"DEC_00_wraps_to_FF", 0, 0xC6, 0x00, BASE | FLAG_Z, 0xFF, BASE | FLAG_N},
    {"DEC_01_is_zero_and_keeps_C", 0, 0xC6, 0x01, UNTOUCHED | FLAG_C, 0x00, UNTOUCHED | FLAG_C | FLAG_Z},
};

// GoogleTest builds test names from these, so each name must be unique within its list and use
// only letters, digits and underscores.
auto caseName = [](const testing::TestParamInfo<ShiftCase>& info) { return info.param.name; };

INSTANTIATE_TEST_SUITE_P(Shifts, AccumulatorShiftTest, testing::ValuesIn(SHIFT_CASES), caseName);
INSTANTIATE_TEST_SUITE_P(Shifts, MemoryModifyTest, testing::ValuesIn(SHIFT_CASES), caseName);
// Not run on the accumulator test: the opcode 0 in these rows would execute BRK.
INSTANTIATE_TEST_SUITE_P(Counters, MemoryModifyTest, testing::ValuesIn(COUNTER_CASES), caseName);

using ShiftIncrementTest = ProcessorTest;

// A and C form a ring of nine bits, so nine steps either way restore both. From A = 0xFF with C
// clear, ROL moves the single 0 through A: 0xFE, 0xFD, down to 0x7F after eight steps, and the
// ninth returns it to C. A rotation that left C out would keep 0xFF but set C.
TEST_F(ShiftIncrementTest, NineRotationsOfNineBitsGiveTheStartAgain)
{
    for (std::uint8_t opcode : {std::uint8_t{0x2A}, std::uint8_t{0x6A}}) {
        // One opcode for each step, since pc moves on by one byte every time.
        std::vector<std::uint8_t> code(9, opcode);
        for (std::size_t i = 0; i < code.size(); ++i) {
            memory.bytes[0x0200 + i] = code[i];
        }
        cpuRegisters = CpuRegisters{0x0200, 0, 0, 0xFF, BASE, 0x1FF};
        for (int i = 0; i < 9; ++i) {
            step();
        }
        EXPECT_EQ(cpuRegisters.a, 0xFF);
        EXPECT_EQ(cpuRegisters.p & FLAG_C, 0);
    }
}

TEST_F(ShiftIncrementTest, IndexCountersWrapAndSetNAndZ)
{
    struct CounterCase {
        std::uint8_t opcode;
        bool onX;
        std::uint8_t before;
        std::uint8_t after;
        // N and Z as expected afterwards; 0 when both must be clear.
        std::uint8_t flags;
    };
    for (const CounterCase& testCase : {CounterCase{0xE8, true, 0xFF, 0x00, FLAG_Z},
                                        CounterCase{0xE8, true, 0x7F, 0x80, FLAG_N},
                                        CounterCase{0xC8, false, 0x41, 0x42, 0},
                                        CounterCase{0xC8, false, 0xFF, 0x00, FLAG_Z},
                                        CounterCase{0xCA, true, 0x00, 0xFF, FLAG_N},
                                        CounterCase{0xCA, true, 0x01, 0x00, FLAG_Z},
                                        CounterCase{0x88, false, 0x80, 0x7F, 0},
                                        CounterCase{0x88, false, 0x00, 0xFF, FLAG_N}}) {
        // The casts to int make the bytes print as numbers rather than characters.
        SCOPED_TRACE(testing::Message() << "opcode " << int{testCase.opcode} << " of " << int{testCase.before});
        place(0x0200, {testCase.opcode});
        // N and Z start set, so a result such as 0x80 - 1 = 0x7F must clear both, while C must
        // survive every row. The 0x33 shows whether A or the other index register was touched.
        cpuRegisters = CpuRegisters{0x0200, 0x33, 0x33, 0x33, UNTOUCHED | FLAG_C | FLAG_N | FLAG_Z, 0x1FF};
        (testCase.onX ? cpuRegisters.x : cpuRegisters.y) = testCase.before;
        EXPECT_EQ(step(), 2u);
        EXPECT_EQ(testCase.onX ? cpuRegisters.x : cpuRegisters.y, testCase.after);
        EXPECT_EQ(testCase.onX ? cpuRegisters.y : cpuRegisters.x, 0x33);
        EXPECT_EQ(cpuRegisters.a, 0x33);
        EXPECT_EQ(cpuRegisters.p, UNTOUCHED | FLAG_C | testCase.flags);
        EXPECT_EQ(accesses().size(), 1u);
    }
}

TEST_F(ShiftIncrementTest, DecimalModeHasNoInfluence)
{
    // Binary counting gives 0x09 + 1 = 0x0A even with D set; a decimal step would give 0x10.
    place(0x0200, {0xE6, 0x40});  // INC 0x40
    place(0x0040, {0x09});
    cpuRegisters.p = BASE | FLAG_D;
    step();
    EXPECT_EQ(memory.bytes[0x0040], 0x0A);
}

}  // namespace
