// The states the checker steps a processor from, and how many of them each
// opcode gets. Every opcode (the 151 documented in their addressing modes
// and the 105 others) gets random register states over random memory,
// leaning on the edges the rules name: a pointer at the end of page zero, an
// index that crosses a page, a branch at the end of a page, pc at the end of
// memory, the stack at either end of page 1. ADC and SBC in decimal mode get
// every A, operand and carry in their immediate form, and the three entry
// sequences random states of their own. The generator is seeded, so a run
// repeats exactly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin_interface.h"

enum class CaseKind : std::uint8_t { Step, ResetNow, IrqNow, NmiNow };

struct CaseBatch {
    CaseKind kind = CaseKind::Step;
    std::uint8_t opcode = 0;   // of a step
    bool decimal = false;      // ADC or SBC with D set; D is clear in their other cases
    bool exhaustive = false;   // every A, operand and carry, from index 0 to 0x1FFFF
    std::uint32_t count = 0;
};

struct PlacedByte {
    std::uint16_t address = 0;
    std::uint8_t value = 0;
};

struct InstructionCase {
    CaseKind kind = CaseKind::Step;
    std::uint8_t opcode = 0;  // of a step
    bool decimal = false;
    CpuRegisters registers{};
    // Placed in this order before the step: random pointer, stack and
    // vector bytes first, the instruction's own bytes last, so that these
    // win where the two meet.
    std::array<PlacedByte, 16> bytes{};
    std::uint8_t byteCount = 0;
};

// ADC or SBC, whose results depend on D.
bool isDecimalArithmetic(std::uint8_t opcode);

// The steps, opcode by opcode, then the decimal ones; and the entries.
std::vector<CaseBatch> instructionPlan();
std::vector<CaseBatch> entryPlan();
std::uint32_t caseCount(const std::vector<CaseBatch>& plan);

// "0x69 (ADC immediate)", "0x02 (an undefined opcode)", "CPUM_NMI_NOW".
std::string describeBatch(const CaseBatch& batch);
std::string describeOpcode(std::uint8_t opcode);

class CaseGenerator {
public:
    explicit CaseGenerator(std::uint64_t seed) : state_(seed) {}

    InstructionCase make(const CaseBatch& batch, std::uint32_t index);
    std::uint8_t randomByte() { return static_cast<std::uint8_t>(next()); }

private:
    std::uint32_t next();
    // True once in `oneIn` draws.
    bool chance(std::uint32_t oneIn) { return next() % oneIn == 0; }
    void place(InstructionCase& made, std::uint32_t address, std::uint8_t value);
    CpuRegisters randomRegisters();
    InstructionCase makeStep(const CaseBatch& batch, std::uint32_t index);
    InstructionCase makeEntry(const CaseBatch& batch);

    std::uint64_t state_;
};

// The seed of the checker's runs, named in its evidence.
constexpr std::uint64_t CASE_SEED = 0x6502C0DE5EED;
