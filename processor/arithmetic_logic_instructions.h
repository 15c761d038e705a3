// ADC and SBC in binary and decimal mode, AND, ORA, EOR, the compares and BIT.
// All of them are of the read kind: one read of the operand, no write.
#pragma once

#include "instruction_families.h"

namespace core {

constexpr std::uint8_t ARITHMETIC_FLAGS = FLAG_N | FLAG_V | FLAG_Z | FLAG_C;

// Decimal mode works on the value of a byte's two digits, each nibble taken
// at its face value 0..15, so that bytes which are not BCD still give a
// defined result.
constexpr std::uint32_t digitValue(std::uint8_t value)
{
    return (value >> 4) * 10u + (value & 0x0Fu);
}

constexpr std::uint8_t bcdForm(std::uint32_t number)  // number in 0..99
{
    return static_cast<std::uint8_t>((number / 10) << 4 | number % 10);
}

inline void storeArithmeticResult(std::uint8_t result, bool overflow, bool carry)
{
    std::uint8_t flags = (result & FLAG_N) | (result == 0 ? FLAG_Z : 0);
    flags |= (overflow ? FLAG_V : 0) | (carry ? FLAG_C : 0);
    cpuRegisters.a = result;
    cpuRegisters.p = static_cast<std::uint8_t>((cpuRegisters.p & ~ARITHMETIC_FLAGS) | flags);
}

// The binary rule for V: A and the operand agree in sign and the sum does not.
constexpr bool additionOverflows(std::uint32_t a, std::uint32_t operand, std::uint32_t sum)
{
    return (~(a ^ operand) & (a ^ sum) & 0x80) != 0;
}

// V has no defined meaning after a decimal addition; we give it the value
// the NMOS chip leaves: the binary rule applied to the sum as it stands once
// the low digit has been adjusted, before the high digit is.
constexpr bool decimalAdditionOverflows(std::uint32_t a, std::uint32_t operand, std::uint32_t carryIn)
{
    std::uint32_t low = (a & 0x0F) + (operand & 0x0F) + carryIn;
    if (low > 9) {
        low = ((low + 6) & 0x0F) + 0x10;
    }
    return additionOverflows(a, operand, (a & 0xF0) + (operand & 0xF0) + low);
}

[[gnu::always_inline]] inline void addWithCarry(std::uint8_t operand)
{
    const std::uint32_t a = cpuRegisters.a;
    const std::uint32_t carryIn = cpuRegisters.p & FLAG_C;
    if ((cpuRegisters.p & FLAG_D) == 0) {
        const std::uint32_t sum = a + operand + carryIn;
        storeArithmeticResult(static_cast<std::uint8_t>(sum), additionOverflows(a, operand, sum), sum > 0xFF);
        return;
    }
    // The digit sum is held in eight bits, so nibbles above 9 can wrap it.
    const std::uint32_t digitSum = (digitValue(cpuRegisters.a) + digitValue(operand) + carryIn) & 0xFF;
    storeArithmeticResult(bcdForm(digitSum % 100), decimalAdditionOverflows(a, operand, carryIn), digitSum > 99);
}

// V after a decimal subtraction is what the binary subtraction of the same
// operands and carry gives, which is also what the NMOS chip leaves.
[[gnu::always_inline]] inline void subtractWithBorrow(std::uint8_t operand)
{
    const std::uint32_t a = cpuRegisters.a;
    const std::uint32_t carryIn = cpuRegisters.p & FLAG_C;
    // Wraps below zero, which sets bit 8: that bit is the borrow.
    const std::uint32_t binaryDifference = a - operand - (1 - carryIn);
    const bool overflow = ((a ^ operand) & (a ^ binaryDifference) & 0x80) != 0;
    if ((cpuRegisters.p & FLAG_D) == 0) {
        storeArithmeticResult(static_cast<std::uint8_t>(binaryDifference), overflow,
                              (binaryDifference & 0x100) == 0);
        return;
    }
    // A negative digit difference lands above 99; adding 100 brings it back
    // to the borrowed-from digits.
    const std::uint32_t digitDifference = (digitValue(cpuRegisters.a) + carryIn - 1 - digitValue(operand)) & 0xFF;
    if (digitDifference <= 99) {
        storeArithmeticResult(bcdForm(digitDifference), overflow, true);
    } else {
        storeArithmeticResult(bcdForm(((digitDifference + 100) & 0xFF) % 100), overflow, false);
    }
}

inline void compare(std::uint8_t registerValue, std::uint8_t operand)
{
    const auto difference = static_cast<std::uint8_t>(registerValue - operand);
    std::uint8_t flags = (difference & FLAG_N) | (registerValue == operand ? FLAG_Z : 0);
    flags |= registerValue >= operand ? FLAG_C : 0;
    cpuRegisters.p = static_cast<std::uint8_t>((cpuRegisters.p & ~(FLAG_N | FLAG_Z | FLAG_C)) | flags);
}

inline void setAccumulatorFromLogic(std::uint8_t result)
{
    cpuRegisters.a = result;
    setNegativeAndZero(result);
}

inline void orWithAccumulator(std::uint8_t value)
{
    setAccumulatorFromLogic(cpuRegisters.a | value);
}

inline void andWithAccumulator(std::uint8_t value)
{
    setAccumulatorFromLogic(cpuRegisters.a & value);
}

inline void exclusiveOrWithAccumulator(std::uint8_t value)
{
    setAccumulatorFromLogic(cpuRegisters.a ^ value);
}

template <ByteRegister compared>
void compareWith(std::uint8_t value)
{
    compare(cpuRegisters.*compared, value);
}

// N and V are copied from bits 7 and 6 of the operand; Z tells whether A
// and the operand share no set bit.
inline void testBits(std::uint8_t value)
{
    std::uint8_t flags = (value & (FLAG_N | FLAG_V)) | ((cpuRegisters.a & value) == 0 ? FLAG_Z : 0);
    cpuRegisters.p = static_cast<std::uint8_t>((cpuRegisters.p & ~(FLAG_N | FLAG_V | FLAG_Z)) | flags);
}

// CMP, CPX, CPY.
constexpr Mnemonic compareName(ByteRegister compared)
{
    return compared == REGISTER_A ? Mnemonic{"CMP"} : Mnemonic{'C', 'P', registerLetter(compared)};
}

template <AddressingMode mode>
using Ora = ReadInstruction<"ORA", mode, orWithAccumulator>;
template <AddressingMode mode>
using And = ReadInstruction<"AND", mode, andWithAccumulator>;
template <AddressingMode mode>
using Eor = ReadInstruction<"EOR", mode, exclusiveOrWithAccumulator>;
template <AddressingMode mode>
using Adc = ReadInstruction<"ADC", mode, addWithCarry>;
template <AddressingMode mode>
using Sbc = ReadInstruction<"SBC", mode, subtractWithBorrow>;
template <AddressingMode mode, ByteRegister compared>
using Compare = ReadInstruction<compareName(compared), mode, compareWith<compared>>;
template <AddressingMode mode>
using Bit = ReadInstruction<"BIT", mode, testBits>;

}  // namespace core
