// ADC and SBC in binary and decimal mode, AND, ORA, EOR, CMP, CPX, CPY and BIT.
#include <cstdint>
#include <string>
#include <vector>

#include "recording_memory.h"

namespace {

constexpr std::uint8_t ADC = 0x69;  // immediate forms
constexpr std::uint8_t SBC = 0xE9;
constexpr std::uint8_t AND = 0x29;
constexpr std::uint8_t ORA = 0x09;
constexpr std::uint8_t EOR = 0x49;
constexpr std::uint8_t CMP = 0xC9;
constexpr std::uint8_t CPX = 0xE0;
constexpr std::uint8_t CPY = 0xC0;
// Unlike the immediate forms, this opcode is followed by an address, which the test has to treat
// separately.
constexpr std::uint8_t BIT_ZERO_PAGE = 0x24;  // its operand is the byte at 0x0040

// The unused bit is part of both start values and so of the expected P; the whole register is
// compared, and a row that left the bit out would fail.
constexpr std::uint8_t BINARY = FLAG_UNUSED;
constexpr std::uint8_t DECIMAL = FLAG_UNUSED | FLAG_D;

// Rows are filled by position. x and y come last and have defaults so that only the CPX and CPY
// rows need to name them.
struct ArithmeticCase {
    std::string name;
    std::uint8_t opcode;
    std::uint8_t a;
    std::uint8_t operand;
    // Carry counts as an input: for ADC a set FLAG_C adds one, for SBC a clear one subtracts one
    // more. Flags the instruction must clear are set here on purpose in some rows.
    std::uint8_t pBefore;
    std::uint8_t aAfter;
    std::uint8_t pAfter;
    std::uint8_t x = 0x00;  // the compared register of CPX and CPY
    std::uint8_t y = 0x00;
};

// GoogleTest prints a parameter through this operator, so a failing row is reported by name.
std::ostream& operator<<(std::ostream& out, const ArithmeticCase& testCase)
{
    return out << testCase.name;
}

// ProcessorTest already brings the GoogleTest fixture base, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class ArithmeticTest : public ProcessorTest, public testing::WithParamInterface<ArithmeticCase> {};

TEST_P(ArithmeticTest, GivesItsResultAndFlags)
{
    const ArithmeticCase& testCase = GetParam();
    // For BIT the byte after the opcode is the address 0x40 and the operand lies there; for the
    // others it is the operand itself.
    const std::uint8_t operandByte = testCase.opcode == BIT_ZERO_PAGE ? 0x40 : testCase.operand;
    place(0x0200, {testCase.opcode, operandByte});
    place(0x0040, {testCase.operand});
    // The order is program counter, X, Y, A, P and stack pointer. X, Y, A and P are all bytes, so
    // the compiler would accept them swapped.
    cpuRegisters = CpuRegisters{0x0200, testCase.x, testCase.y, testCase.a, testCase.pBefore, 0x1FF};

    // An immediate form takes two cycles; BIT needs a third to fetch its operand from the zero
    // page.
    EXPECT_EQ(step(), testCase.opcode == BIT_ZERO_PAGE ? 3u : 2u);
    EXPECT_EQ(cpuRegisters.a, testCase.aAfter);
    EXPECT_EQ(cpuRegisters.p, testCase.pAfter);
    EXPECT_EQ(cpuRegisters.x, testCase.x);
    EXPECT_EQ(cpuRegisters.y, testCase.y);
    EXPECT_EQ(cpuRegisters.sp, 0x1FFu);
    // None of the tested instructions stores anything, so a write in the log means a wrong access
    // even when the registers come out right.
    for (const MemoryAccess& access : accesses()) {
        EXPECT_EQ(access.kind, AccessKind::read);
    }
}

// V after a decimal addition is, by our choice, the NMOS chip's: the binary
// rule applied to the sum once the low digit is adjusted. Where that differs
// from the binary V of the same A, operand and carry, a binary row shows it.
// After a decimal subtraction V is the binary one.
const std::vector<ArithmeticCase> ADDITIONS = {
    {"binary_50_plus_50_overflows", ADC, 0x50, 0x50, BINARY, 0xA0, BINARY | FLAG_N | FLAG_V},
    {"binary_D0_plus_90_carries_and_overflows", ADC, 0xD0, 0x90, BINARY, 0x60, BINARY | FLAG_V | FLAG_C},
    {"binary_FF_plus_01_is_zero_with_carry", ADC, 0xFF, 0x01, BINARY, 0x00, BINARY | FLAG_Z | FLAG_C},
    {"binary_7F_plus_carry_overflows_and_clears_C", ADC, 0x7F, 0x00, BINARY | FLAG_C, 0x80, BINARY | FLAG_N | FLAG_V},
    {"binary_10_plus_FF_plus_carry", ADC, 0x10, 0xFF, BINARY | FLAG_C, 0x10, BINARY | FLAG_C},
    {"binary_clears_C_and_V", ADC, 0x01, 0x01, BINARY | FLAG_C | FLAG_V, 0x03, BINARY},
    {"decimal_58_plus_46_plus_carry", ADC, 0x58, 0x46, DECIMAL | FLAG_C, 0x05, DECIMAL | FLAG_V | FLAG_C},
    {"decimal_12_plus_34", ADC, 0x12, 0x34, DECIMAL, 0x46, DECIMAL},
    {"decimal_12_plus_34_plus_carry_clears_C", ADC, 0x12, 0x34, DECIMAL | FLAG_C, 0x47, DECIMAL},
    {"decimal_99_plus_01_is_zero_with_carry", ADC, 0x99, 0x01, DECIMAL | FLAG_N, 0x00, DECIMAL | FLAG_Z | FLAG_C},
    {"decimal_50_plus_40_is_negative", ADC, 0x50, 0x40, DECIMAL, 0x90, DECIMAL | FLAG_N | FLAG_V},
    {"decimal_0F_plus_01", ADC, 0x0F, 0x01, DECIMAL, 0x16, DECIMAL},
    {"decimal_FF_plus_FF_plus_carry_wraps_the_digit_sum", ADC, 0xFF, 0xFF, DECIMAL | FLAG_C, 0x75, DECIMAL},
    {"decimal_9A_plus_00_carries", ADC, 0x9A, 0x00, DECIMAL, 0x00, DECIMAL | FLAG_Z | FLAG_C},
    {"decimal_79_plus_00_plus_carry_overflows_at_the_low_digit", ADC, 0x79, 0x00, DECIMAL | FLAG_C, 0x80,
     DECIMAL | FLAG_N | FLAG_V},
    {"binary_79_plus_00_plus_carry_does_not_overflow", ADC, 0x79, 0x00, BINARY | FLAG_C, 0x7A, BINARY},
    {"decimal_24_plus_56_overflows_at_the_low_digit", ADC, 0x24, 0x56, DECIMAL, 0x80, DECIMAL | FLAG_N | FLAG_V},
    {"binary_24_plus_56_does_not_overflow", ADC, 0x24, 0x56, BINARY, 0x7A, BINARY},
    {"decimal_BF_plus_C0_does_not_overflow_past_the_low_digit", ADC, 0xBF, 0xC0, DECIMAL | FLAG_V, 0x45,
     DECIMAL | FLAG_C},
    {"binary_BF_plus_C0_overflows", ADC, 0xBF, 0xC0, BINARY, 0x7F, BINARY | FLAG_V | FLAG_C},
    {"decimal_93_plus_82_overflows_as_in_binary", ADC, 0x93, 0x82, DECIMAL, 0x75, DECIMAL | FLAG_V | FLAG_C},
    {"decimal_89_plus_76_does_not_overflow_as_in_binary", ADC, 0x89, 0x76, DECIMAL | FLAG_V, 0x65,
     DECIMAL | FLAG_C},
    {"decimal_80_plus_80_overflows_as_in_binary", ADC, 0x80, 0x80, DECIMAL, 0x60, DECIMAL | FLAG_V | FLAG_C},
};

// Carry set beforehand means no borrow, and carry clear afterwards means one was needed. 0x50 -
// 0xB0 gives 0xA0 with C clear; as signed numbers it is 80 - (-80) = 160, beyond 127, so V is set.
// In decimal, 32 - 02 with a borrow pending is 29, and 12 - 21 wraps to 91 with C clear.
const std::vector<ArithmeticCase> SUBTRACTIONS = {
    {"binary_50_minus_B0_overflows_and_borrows", SBC, 0x50, 0xB0, BINARY | FLAG_C, 0xA0, BINARY | FLAG_N | FLAG_V},
    {"binary_10_minus_FF_with_borrow", SBC, 0x10, 0xFF, BINARY, 0x10, BINARY},
    {"binary_00_minus_00", SBC, 0x00, 0x00, BINARY | FLAG_C, 0x00, BINARY | FLAG_Z | FLAG_C},
    {"binary_00_minus_01_borrows", SBC, 0x00, 0x01, BINARY | FLAG_C, 0xFF, BINARY | FLAG_N},
    {"binary_80_minus_01_overflows", SBC, 0x80, 0x01, BINARY | FLAG_C, 0x7F, BINARY | FLAG_V | FLAG_C},
    {"decimal_46_minus_12", SBC, 0x46, 0x12, DECIMAL | FLAG_C, 0x34, DECIMAL | FLAG_C},
    {"decimal_40_minus_13", SBC, 0x40, 0x13, DECIMAL | FLAG_C, 0x27, DECIMAL | FLAG_C},
    {"decimal_32_minus_02_with_borrow", SBC, 0x32, 0x02, DECIMAL, 0x29, DECIMAL | FLAG_C},
    {"decimal_12_minus_21_borrows", SBC, 0x12, 0x21, DECIMAL | FLAG_C, 0x91, DECIMAL | FLAG_N},
    {"decimal_00_minus_01_borrows", SBC, 0x00, 0x01, DECIMAL | FLAG_C, 0x99, DECIMAL | FLAG_N},
    {"decimal_00_minus_FF", SBC, 0x00, 0xFF, DECIMAL | FLAG_C, 0x91, DECIMAL | FLAG_N | FLAG_C},
    {"decimal_0A_minus_00", SBC, 0x0A, 0x00, DECIMAL | FLAG_C, 0x10, DECIMAL | FLAG_C},
    {"decimal_80_minus_01_V_as_in_binary", SBC, 0x80, 0x01, DECIMAL | FLAG_C, 0x79, DECIMAL | FLAG_V | FLAG_C},
    {"decimal_00_minus_00_is_zero", SBC, 0x00, 0x00, DECIMAL | FLAG_C | FLAG_N, 0x00, DECIMAL | FLAG_Z | FLAG_C},
};

// A compare leaves its register alone and sets flags from the difference: 0x01 - 0xFF is 0x02, so
// N, Z and C are all clear. The CPX row with A 0x99 and X 0x30 would set C if A were compared with
// 0x40 by mistake. In the first BIT row 0x01 & 0xC0 is 0, giving Z, while N and V come from bits 7
// and 6 of the operand, not from the masked result.
const std::vector<ArithmeticCase> COMPARES_AND_LOGIC = {
    {"CMP_greater", CMP, 0x40, 0x30, BINARY | FLAG_N | FLAG_Z, 0x40, BINARY | FLAG_C},
    {"CMP_less", CMP, 0x30, 0x40, BINARY | FLAG_C, 0x30, BINARY | FLAG_N},
    {"CMP_equal", CMP, 0x40, 0x40, BINARY, 0x40, BINARY | FLAG_Z | FLAG_C},
    {"CMP_unsigned_80_against_01", CMP, 0x80, 0x01, BINARY | FLAG_N, 0x80, BINARY | FLAG_C},
    {"CMP_keeps_V", CMP, 0x01, 0xFF, BINARY | FLAG_V | FLAG_C | FLAG_Z | FLAG_N, 0x01, BINARY | FLAG_V},
    {"CMP_in_decimal_mode_is_binary", CMP, 0x40, 0x30, DECIMAL, 0x40, DECIMAL | FLAG_C},
    {"CPX_less", CPX, 0x99, 0x40, BINARY | FLAG_C, 0x99, BINARY | FLAG_N, 0x30},
    {"CPX_equal", CPX, 0x00, 0x40, DECIMAL, 0x00, DECIMAL | FLAG_Z | FLAG_C, 0x40},
    {"CPY_greater", CPY, 0x00, 0x30, BINARY | FLAG_V, 0x00, BINARY | FLAG_V | FLAG_C, 0x00, 0x40},
    {"CPY_unsigned", CPY, 0x00, 0xFF, BINARY | FLAG_C | FLAG_Z, 0x00, BINARY, 0x00, 0x01},
    {"AND_to_zero_keeps_C_and_V", AND, 0xF0, 0x0F, BINARY | FLAG_V | FLAG_C, 0x00, BINARY | FLAG_V | FLAG_Z | FLAG_C},
    {"ORA_negative_keeps_C_and_V", ORA, 0x80, 0x01, DECIMAL | FLAG_V | FLAG_C, 0x81,
     DECIMAL | FLAG_N | FLAG_V | FLAG_C},
    {"EOR_to_zero", EOR, 0xFF, 0xFF, DECIMAL | FLAG_N, 0x00, DECIMAL | FLAG_Z},
    {"BIT_copies_N_and_V_and_tests_the_mask", BIT_ZERO_PAGE, 0x01, 0xC0, BINARY | FLAG_D | FLAG_I | FLAG_C | FLAG_B,
     0x01, BINARY | FLAG_D | FLAG_I | FLAG_C | FLAG_B | FLAG_N | FLAG_V | FLAG_Z},
    {"BIT_clears_N_V_and_Z", BIT_ZERO_PAGE, 0xFF, 0x3F, BINARY | FLAG_N | FLAG_V | FLAG_Z, 0xFF, BINARY},
    {"BIT_of_zeros_keeps_C", BIT_ZERO_PAGE, 0x00, 0x00, BINARY | FLAG_N | FLAG_V | FLAG_C, 0x00,
     BINARY | FLAG_Z | FLAG_C},
};

// The returned text becomes part of the test name, so row names are limited to letters, digits and
// underscores and must differ within one table.
auto caseName = [](const testing::TestParamInfo<ArithmeticCase>& info) { return info.param.name; };

// A decimal row traced: 58 + 46 with carry adds the low digits 8 + 6 + 1 = 15, leaving 5 and
// carrying 1; the high digits 5 + 4 + 1 = 10 leave 0 and set C, so A is 0x05. V is set because the
// sum after the low digit is adjusted is 0xA5, negative from two positive operands.
INSTANTIATE_TEST_SUITE_P(Adc, ArithmeticTest, testing::ValuesIn(ADDITIONS), caseName);
INSTANTIATE_TEST_SUITE_P(Sbc, ArithmeticTest, testing::ValuesIn(SUBTRACTIONS), caseName);
INSTANTIATE_TEST_SUITE_P(CompareLogicBit, ArithmeticTest, testing::ValuesIn(COMPARES_AND_LOGIC), caseName);

// With operands of valid BCD digits the decimal adder is two-digit decimal
// arithmetic: checked here for every pair of operands and both carries.
TEST(DecimalArithmetic, AllBcdOperandsGiveDecimalSumsAndDifferences)
{
    RecordingMemory memory;
    // executeInstruction takes no memory argument, so the recorder has to be attached before the
    // first instruction runs.
    memory.attach();
    // Holds for 0 to 99 only: 47 becomes 4 << 4 | 7 = 0x47, whereas 100 would produce the invalid
    // digit A.
    auto bcd = [](int number) { return static_cast<std::uint8_t>((number / 10) << 4 | number % 10); };
    for (int a = 0; a < 100; ++a) {
        for (int m = 0; m < 100; ++m) {
            for (int carry = 0; carry < 2; ++carry) {
                // Both instructions are laid out together, two bytes each, so after the ADC the
                // program counter stands at 0x0202, on the SBC.
                memory.place(0x0200, {ADC, bcd(m), SBC, bcd(m)});
                // The loop's carry can be or-ed in directly because C is bit 0 of P.
                cpuRegisters = CpuRegisters{0x0200, 0, 0, bcd(a), static_cast<std::uint8_t>(DECIMAL | carry), 0x1FF};
                executeInstruction();
                const int sum = a + m + carry;
                // ASSERT ends the test at the first wrong result; with 20000 combinations, a fault
                // in the adder could otherwise flood the output.
                ASSERT_EQ(cpuRegisters.a, bcd(sum % 100)) << a << " + " << m << " + " << carry;
                ASSERT_EQ(cpuRegisters.p & FLAG_C, sum > 99 ? FLAG_C : 0) << a << " + " << m;

                // Only A and P are put back. The program counter must stay where the ADC left it,
                // or the SBC would not be the next instruction.
                cpuRegisters.a = bcd(a);
                cpuRegisters.p = static_cast<std::uint8_t>(DECIMAL | carry);
                executeInstruction();
                // A clear carry is a pending borrow: with carry 0 the subtraction takes away one
                // more than m.
                const int difference = a - m - (1 - carry);
                // The difference lies between -100 and 99, so adding 100 keeps the remainder from
                // being negative. For 0 - 1 without a borrow it is -1, which becomes 99, and A
                // must read 0x99 with C clear.
                ASSERT_EQ(cpuRegisters.a, bcd((difference + 100) % 100)) << a << " - " << m << " - " << 1 - carry;
                ASSERT_EQ(cpuRegisters.p & FLAG_C, difference >= 0 ? FLAG_C : 0) << a << " - " << m;
                ASSERT_EQ(cpuRegisters.p & FLAG_Z, cpuRegisters.a == 0 ? FLAG_Z : 0);
                // FLAG_N has the same position as bit 7 of A, so the masked values can be compared
                // directly; N and Z must follow the adjusted decimal result.
                ASSERT_EQ(cpuRegisters.p & FLAG_N, cpuRegisters.a & FLAG_N);
            }
        }
    }
}

// Decimal mode changes neither the accesses nor the cycle count of any
// ADC or SBC form.
TEST(DecimalArithmetic, DecimalModeMakesTheSameAccessesAndCycles)
{
    // Each row lists immediate, zero page, zero page X, absolute, absolute X, absolute Y, indirect
    // X and indirect Y, first for ADC and then for SBC.
    const std::uint8_t opcodes[] = {0x69, 0x65, 0x75, 0x6D, 0x7D, 0x79, 0x61, 0x71,
                                    0xE9, 0xE5, 0xF5, 0xED, 0xFD, 0xF9, 0xE1, 0xF1};
    RecordingMemory memory;
    memory.attach();
    // The pointer at 0x10 is 0x30F0. Indexed with Y = 0x20 it reaches 0x3110, so the indirect Y
    // forms cross a page, where timing and accesses are most likely to vary.
    memory.place(0x0010, {0xF0, 0x30});
    for (std::uint8_t opcode : opcodes) {
        // The conversion to int makes the trace show a number; a std::uint8_t would be printed as
        // a character.
        SCOPED_TRACE(int{opcode});
        // Two-byte forms use only 0x10; the absolute forms read both bytes as the address 0x2010.
        memory.place(0x0200, {opcode, 0x10, 0x20});
        std::vector<MemoryAccess> traffic[2];
        std::uint32_t cycles[2];
        for (int decimal = 0; decimal < 2; ++decimal) {
            // All registers are set again for each mode, since the run before moved the program
            // counter and changed A and P; X and Y must match for both runs to form the same
            // addresses.
            cpuRegisters = CpuRegisters{0x0200, 0x20, 0x20, 0x45, decimal ? DECIMAL : BINARY, 0x1FF};
            // Without this the second recording would also contain the accesses of the first run,
            // and the comparison would fail.
            memory.log.clear();
            cycles[decimal] = executeInstruction();
            traffic[decimal] = memory.log;
        }
        // The two modes are compared only with each other, so this test does not fix what the
        // accesses or cycle counts themselves should be.
        EXPECT_EQ(traffic[0], traffic[1]);
        EXPECT_EQ(cycles[0], cycles[1]);
    }
}

}  // namespace
