/*
 * Judges each case by comparing two step results, the core's and the plug-in's, and keeps a tally
 * per check. compare() decides which tallies a case belongs to and note() updates them, storing
 * text for the first difference alone. After the cases have been compared, verdict() turns one
 * tally into a pass, fail or skip with its evidence. The tallies are the only state, and they
 * accumulate over the object's life.
 */
#include "checker/instruction_comparison.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "debugger/register_text.h"

namespace {

// Indexed by the value of InstructionCheck, so the names must keep the order of the enum.
constexpr std::array<std::string_view, INSTRUCTION_CHECKS> CHECK_NAMES = {
    "instructions", "decimal-mode", "cycle-counts", "instruction-reads", "entry-sequences"};
// How many opcodes a failure lists by name.
constexpr std::size_t OPCODES_NAMED = 6;

std::string hex4(std::uint32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value & 0xFFFF));
    return text;
}

std::string hex2(std::uint32_t value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value & 0xFF));
    return text;
}

// V has no defined meaning after a decimal ADC or SBC: it is left free.
CpuRegisters comparable(const CpuRegisters& registers, bool decimal)
{
    CpuRegisters kept = registers;
    // Only the low 16 bits of pc count: 0x10000 and 0x0000 compare equal.
    kept.pc &= 0xFFFF;
    if (decimal) {
        kept.p &= static_cast<std::uint8_t>(~FLAG_V);
    }
    return kept;
}

bool sameRegisters(const CpuRegisters& left, const CpuRegisters& right)
{
    return left.pc == right.pc && left.a == right.a && left.x == right.x && left.y == right.y && left.p == right.p &&
           left.sp == right.sp;
}

// The writes (address and value) or the reads (address) of two results, in
// their order, are the same.
bool sameAccesses(const StepResult& left, const StepResult& right, bool writes)
{
    const auto kept = [writes](const BusAccess& access) { return access.isWrite == writes; };
    const BusAccess* l = left.accesses.begin();
    const BusAccess* r = right.accesses.begin();
    // Each cursor skips accesses of the other kind, so the order among writes, or among reads, is
    // compared but not how the two interleave. The lists match only if both run out in the same
    // round.
    for (;; ++l, ++r) {
        l = std::find_if(l, left.accesses.end(), kept);
        r = std::find_if(r, right.accesses.end(), kept);
        if (l == left.accesses.end() || r == right.accesses.end()) {
            return l == left.accesses.end() && r == right.accesses.end();
        }
        if (l->address != r->address || (writes && l->value != r->value)) {
            return false;
        }
    }
}

std::string more(const StepResult& result)
{
    return result.accesses.overflowed() ? " and more" : "";
}

std::string writesText(const StepResult& result)
{
    std::string text;
    for (const BusAccess& access : result.accesses) {
        if (access.isWrite) {
            text += (text.empty() ? "" : " ") + hex4(access.address) + "=" + hex2(access.value);
        }
    }
    return text.empty() ? "writes nothing" + more(result) : "writes " + text + more(result);
}

std::string readsText(const StepResult& result)
{
    std::string text;
    for (const BusAccess& access : result.accesses) {
        if (!access.isWrite) {
            text += (text.empty() ? "" : " ") + hex4(access.address);
        }
    }
    return text.empty() ? "reads nothing" + more(result) : "reads " + text + more(result);
}

std::string outcomeText(const StepResult& result, bool step)
{
    return formatRegisters(result.registers) + ", " + writesText(result) +
           (step ? ", " + std::to_string(result.cycles) + " cycles" : "");
}

std::string whatRan(const InstructionCase& made)
{
    if (made.kind != CaseKind::Step) {
        // describeBatch() looks at nothing but the kind for an entry, so the other fields can be
        // zero.
        return describeBatch({made.kind, 0, false, false, 0});
    }
    return describeOpcode(made.opcode) + (made.decimal ? " with D set" : "");
}

std::string differenceText(const InstructionCase& made, const std::string& core, const std::string& plugin)
{
    return whatRan(made) + " from " + describeCaseState(made) + ": the core gives " + core + ", the plug-in " + plugin;
}

}  // namespace

std::string_view instructionCheckName(InstructionCheck check)
{
    return CHECK_NAMES[static_cast<std::size_t>(check)];
}

std::string describeCaseState(const InstructionCase& made)
{
    std::string text = formatRegisters(made.registers);
    // makeStep() places opcode, low and high byte last. The size test also keeps byteCount - 3
    // from going negative and turning into a huge index.
    if (made.kind == CaseKind::Step && made.byteCount >= 3) {
        text += ", bytes";
        for (std::size_t i = made.byteCount - 3; i < made.byteCount; ++i) {
            text += " " + hex2(made.bytes[i].value);
        }
    }
    return text;
}

template <typename DifferenceText>
void InstructionComparison::note(InstructionCheck check, const InstructionCase& made, bool differs,
                                 const DifferenceText& difference)
{
    CaseTally& tally = tallyOf(check);
    ++tally.cases;
    if (!differs) {
        return;
    }
    ++tally.differing;
    // Entries use their CaseKind value (1 to 3) as index. These never mix with opcodes, because
    // entries have a tally of their own.
    ++tally.differingBy[made.kind == CaseKind::Step ? made.opcode : static_cast<std::uint8_t>(made.kind)];
    // An empty string means that no difference has been seen yet, so the costly text is built once
    // per check however many cases differ.
    if (tally.firstDifference.empty()) {
        tally.firstDifference = difference();
    }
}

void InstructionComparison::compare(const InstructionCase& made, const StepResult& core, const StepResult& plugin)
{
    const bool step = made.kind == CaseKind::Step;
    // An overflowed plug-in list counts as a difference even if the part that was kept matches,
    // since the rest cannot be compared.
    const bool sameResults = sameRegisters(comparable(core.registers, made.decimal),
                                           comparable(plugin.registers, made.decimal)) &&
                             sameAccesses(core, plugin, true) && !plugin.accesses.overflowed();
    const bool sameReads = sameAccesses(core, plugin, false) && !plugin.accesses.overflowed();
    // An entry is one case of one check: registers, writes and reads together. Its cycle count is
    // not judged.
    if (!step) {
        note(InstructionCheck::EntrySequences, made, !(sameResults && sameReads), [&] {
            return differenceText(made, outcomeText(core, false) + ", " + readsText(core),
                                  outcomeText(plugin, false) + ", " + readsText(plugin));
        });
        return;
    }
    const InstructionCheck results = made.decimal ? InstructionCheck::DecimalMode : InstructionCheck::Instructions;
    note(results, made, !sameResults,
         [&] { return differenceText(made, outcomeText(core, true), outcomeText(plugin, true)); });
    // The two checks below therefore count only steps whose results agree: of 4000 steps with 100
    // differing, they see 3900. If every step differs their tallies stay at zero cases, which
    // verdict() reports as a skip.
    if (!sameResults) {
        return;  // what else differs follows from the results
    }
    // Cycles and reads are noted independently, so one step can differ in both.
    note(InstructionCheck::CycleCounts, made, core.cycles != plugin.cycles, [&] {
        return differenceText(made, std::to_string(core.cycles) + " cycles", std::to_string(plugin.cycles) + " cycles");
    });
    note(InstructionCheck::InstructionReads, made, !sameReads,
         [&] { return differenceText(made, readsText(core), readsText(plugin)); });
}

CheckVerdict InstructionComparison::verdict(InstructionCheck check, const std::string& stepped) const
{
    const CaseTally& tally = this->tally(check);
    const bool entries = check == InstructionCheck::EntrySequences;
    // Holds "0x", the 16 digits a 64-bit value may need and the terminator.
    char seed[24];
    std::snprintf(seed, sizeof seed, "0x%llX", static_cast<unsigned long long>(CASE_SEED));
    std::vector<std::string> evidence = {stepped + " from states made with seed " + seed + ", " +
                                         std::to_string(tally.cases) + " of them compared here"};
    // Has to come before the test for no differences, or a check that compared nothing would pass.
    if (tally.cases == 0) {
        return CheckVerdict::skip("no case could be compared: every step differed already (see instructions and "
                                  "decimal-mode)",
                                  evidence);
    }
    if (tally.differing == 0) {
        evidence.push_back("every case gave what the core gives");
        return CheckVerdict::pass(evidence);
    }
    // The count comes first in the pair so that the descending sort puts the most frequent
    // difference at the front; equal counts fall to the higher opcode or kind.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> worst;  // (cases, what)
    for (std::uint32_t what = 0; what < tally.differingBy.size(); ++what) {
        if (tally.differingBy[what] != 0) {
            worst.emplace_back(tally.differingBy[what], what);
        }
    }
    std::ranges::sort(worst, std::greater<>());
    std::string named;
    for (std::size_t i = 0; i < worst.size(); ++i) {
        // With nine differing opcodes the first six are named and the text ends in "and 3 more".
        if (i == OPCODES_NAMED) {
            named += ", and " + std::to_string(worst.size() - i) + " more";
            break;
        }
        const auto what = static_cast<std::uint8_t>(worst[i].second);
        // `what` is an opcode or a CaseKind depending on the check, matching how note() chose its
        // index.
        named += (named.empty() ? "" : ", ") +
                 (entries ? describeBatch({static_cast<CaseKind>(what), 0, false, false, 0}) : describeOpcode(what)) +
                 " " + std::to_string(worst[i].first);
    }
    evidence.push_back("cases that differ, by " + std::string(entries ? "entry" : "opcode") + ": " + named);
    return CheckVerdict::fail(tally.firstDifference + " (" + std::to_string(tally.differing) + " of " +
                                  std::to_string(tally.cases) + " cases differ: " + named + ")",
                              evidence);
}
