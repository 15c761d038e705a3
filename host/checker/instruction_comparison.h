// The processor's results case by case against the core's, sorted into the
// checks they stand for: the registers and memory written of each step
// (decimal ADC and SBC apart), its cycle count and its reads, and the entry
// sequences. A step whose registers or writes already differ counts only
// there, so that one fault fails one check.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "checker/check_verdict.h"
#include "checker/instruction_cases.h"
#include "checker/step_result.h"

enum class InstructionCheck : std::uint8_t { Instructions, DecimalMode, CycleCounts, InstructionReads, EntrySequences };
constexpr std::size_t INSTRUCTION_CHECKS = 5;

// The check's name in the table.
std::string_view instructionCheckName(InstructionCheck check);

struct CaseTally {
    std::uint32_t cases = 0;
    std::uint32_t differing = 0;
    // By opcode for the steps, by CaseKind for the entries.
    std::array<std::uint32_t, 256> differingBy{};
    std::string firstDifference;
};

class InstructionComparison {
public:
    void compare(const InstructionCase& made, const StepResult& core, const StepResult& plugin);
    const CaseTally& tally(InstructionCheck check) const { return tallies_[static_cast<std::size_t>(check)]; }
    // `stepped` says what was run ("531200 steps of 256 opcodes").
    CheckVerdict verdict(InstructionCheck check, const std::string& stepped) const;

private:
    CaseTally& tallyOf(InstructionCheck check) { return tallies_[static_cast<std::size_t>(check)]; }
    // `difference` makes the text of the first differing case only.
    template <typename DifferenceText>
    void note(InstructionCheck check, const InstructionCase& made, bool differs, const DifferenceText& difference);

    std::array<CaseTally, INSTRUCTION_CHECKS> tallies_{};
};

// "PC=12F0 A=00 X=10 Y=00 P=24 SP=01FF, bytes BD F0 12".
std::string describeCaseState(const InstructionCase& made);
