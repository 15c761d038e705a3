// The processor checks' own logic: the cases reach the edges the rules
// name, a difference from the core counts for exactly the check it stands
// for and names the opcode, the state and both results, and the judgments of
// an execution thread's accesses and of the pace.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <set>

#include "checker/instruction_cases.h"
#include "checker/instruction_comparison.h"
#include "checker/processor_rules.h"
#include "checker/reference_core.h"
#include "debugger/opcode_table.h"

namespace {

using Memory = std::array<std::atomic<std::uint8_t>, 0x10000>;

// What the plan's steps cover, gathered over every case it makes.
struct Coverage {
    // Bytes in a set, so full coverage is a size of 256.
    std::set<std::uint8_t> opcodes;
    // Holds each outcome seen for an opcode, so a size of 2 means that both happened.
    std::array<std::set<bool>, 256> crossed;  // page crossed by an indexed read, or a branch into another page
    std::array<std::set<bool>, 256> taken;    // branches
    std::set<std::uint32_t> decimalImmediate; // (opcode, A, operand, carry) of the exhaustive cases
    bool jmpIndirectAtPageEnd = false;
    bool pcAtMemoryEnd = false;
    // The first is for sp 0x100, the second for sp 0x1FF.
    bool stackAtBothEnds[2] = {false, false};
};

// Compares the page before and after adding the index: 0x12F0 with 0x10 reaches 0x1300 and
// crosses, with 0x0F it stays at 0x12FF. A sum past 0xFFFF counts as crossed too.
bool crosses(std::uint32_t base, std::uint8_t index)
{
    return ((base + index) & 0xFF00) != (base & 0xFF00);
}

// Reads the instruction from the last three bytes the case places: offset 0 is the opcode, 1 and 2
// the operand. A case with fewer than three bytes must not be passed.
std::uint8_t byteAt(const InstructionCase& made, std::uint32_t offset)
{
    return made.bytes[made.byteCount - 3 + offset].value;
}

// Makes every case of the plan without running it and works out from registers and bytes which
// edges it reaches. The page and branch rules are worked out here by hand, so the test does not
// lean on the core for them.
Coverage coverageOfPlan()
{
    Coverage coverage;
    // One generator with a constant seed serves all batches in the plan's order.
    CaseGenerator generator(CASE_SEED);
    for (const CaseBatch& batch : instructionPlan()) {
        for (std::uint32_t index = 0; index < batch.count; ++index) {
            const InstructionCase made = generator.make(batch, index);
            const OpcodeEntry& entry = OPCODE_TABLE[made.opcode];
            coverage.opcodes.insert(made.opcode);
            const std::uint32_t operand16 = byteAt(made, 1) | byteAt(made, 2) << 8;
            if (entry.mode == AddressingMode::AbsoluteX) {
                coverage.crossed[made.opcode].insert(crosses(operand16, made.registers.x));
            } else if (entry.mode == AddressingMode::AbsoluteY) {
                coverage.crossed[made.opcode].insert(crosses(operand16, made.registers.y));
            } else if (entry.mode == AddressingMode::Relative) {
                // The branches test N, V, C and Z by their opcode's top two bits, for a set flag when bit 5 is set.
                constexpr std::uint8_t FLAG_OF_ROW[] = {FLAG_N, FLAG_V, FLAG_C, FLAG_Z};
                // For 0xB0 the row is 2, which selects C, and bit 5 is set, so the branch is taken
                // when C is set. For 0x90 the row is the same but bit 5 is clear, so it is taken
                // when C is clear.
                const bool set = (made.registers.p & FLAG_OF_ROW[made.opcode >> 6]) != 0;
                const bool taken = set == ((made.opcode & 0x20) != 0);
                const std::uint32_t next = (made.registers.pc + 2) & 0xFFFF;
                // The offset is signed and counts from the next instruction; the masks wrap the
                // result within 64 KB.
                const std::uint32_t lands = taken ? (next + static_cast<std::int8_t>(byteAt(made, 1))) & 0xFFFF : next;
                coverage.taken[made.opcode].insert(taken);
                // Measured from the branch's own page, not from the next instruction's. A branch
                // at 0x12FE that is not taken goes on at 0x1300 and so counts as crossed.
                coverage.crossed[made.opcode].insert((lands & 0xFF00) != (made.registers.pc & 0xFF00));
            }
            if (batch.exhaustive) {
                // Packs carry in bit 0, the operand from bit 1, A from bit 9 and the opcode from
                // bit 17. The fields don't overlap, so each combination has its own key: 0x69 with
                // A 0x58, operand 0x46 and carry gives 0xD2B08D.
                coverage.decimalImmediate.insert(static_cast<std::uint32_t>(made.opcode) << 17 |
                                                 static_cast<std::uint32_t>(made.registers.a) << 9 |
                                                 static_cast<std::uint32_t>(byteAt(made, 1)) << 1 |
                                                 (made.registers.p & FLAG_C));
                // The exhaustive cases are meant for decimal mode; without D they would fill the
                // set and cover nothing of it.
                EXPECT_NE(made.registers.p & FLAG_D, 0);
            }
            // 0x6C is the indirect jump; a low operand byte of 0xFF puts its pointer's two bytes
            // on either side of a page end.
            coverage.jmpIndirectAtPageEnd |= made.opcode == 0x6C && byteAt(made, 1) == 0xFF;
            coverage.pcAtMemoryEnd |= made.registers.pc == 0xFFFF;
            coverage.stackAtBothEnds[0] |= made.registers.sp == 0x100;
            coverage.stackAtBothEnds[1] |= made.registers.sp == 0x1FF;
        }
    }
    return coverage;
}

TEST(InstructionCases, ThePlanReachesEveryOpcodeAndTheEdgesTheRulesName)
{
    static const Coverage coverage = coverageOfPlan();
    EXPECT_EQ(coverage.opcodes.size(), 256u);
    for (std::uint32_t opcode = 0; opcode < 256; ++opcode) {
        const AddressingMode mode = OPCODE_TABLE[opcode].mode;
        // Undefined opcodes are left out of the page and branch rules, but the count above still
        // demands that they occur.
        if (OPCODE_TABLE[opcode].defined() && (mode == AddressingMode::AbsoluteX ||
                                               mode == AddressingMode::AbsoluteY || mode == AddressingMode::Relative)) {
            EXPECT_EQ(coverage.crossed[opcode].size(), 2u) << describeOpcode(static_cast<std::uint8_t>(opcode))
                                                           << ": with and without a page crossed";
        }
        if (OPCODE_TABLE[opcode].defined() && mode == AddressingMode::Relative) {
            EXPECT_EQ(coverage.taken[opcode].size(), 2u) << describeOpcode(static_cast<std::uint8_t>(opcode))
                                                         << ": taken and not taken";
        }
    }
    // Comes to 262144 distinct keys. Repeated cases don't add to a set, so a shortfall means a
    // combination is missing.
    EXPECT_EQ(coverage.decimalImmediate.size(), 2u * 256 * 256 * 2) << "ADC and SBC: every A, operand and carry";
    EXPECT_TRUE(coverage.jmpIndirectAtPageEnd);
    EXPECT_TRUE(coverage.pcAtMemoryEnd);
    EXPECT_TRUE(coverage.stackAtBothEnds[0] && coverage.stackAtBothEnds[1]);
}

// A case placed in memory, run on the core.
class OnTheCore : public testing::Test {
protected:
    // Stores the case's bytes, then runs the core on the same memory. Bytes from an earlier run in
    // the same test stay in place.
    StepResult run(const InstructionCase& made)
    {
        for (std::size_t i = 0; i < made.byteCount; ++i) {
            (*memory)[made.bytes[i].address].store(made.bytes[i].value);
        }
        return referenceResult(made, *memory);
    }
    // Makes a case from instruction bytes laid out from the program counter on, with addresses
    // wrapping at 64 KB. The list must not be empty, as its first byte is taken as the opcode.
    // Fields such as decimal and kind keep their defaults.
    static InstructionCase stepOf(std::initializer_list<std::uint8_t> bytes, CpuRegisters registers)
    {
        InstructionCase made;
        made.registers = registers;
        made.opcode = *bytes.begin();
        std::uint32_t address = registers.pc;
        for (std::uint8_t byte : bytes) {
            made.bytes[made.byteCount++] = {static_cast<std::uint16_t>(address++), byte};
        }
        return made;
    }

    std::unique_ptr<Memory> memory = std::make_unique<Memory>();
};

TEST_F(OnTheCore, TheCoreListsItsAccessesInOrderAndLeavesTheMemoryToThePlugin)
{
    // JSR $4000 at 0x1234 with sp 0x1FF: two operand reads high first, two pushes.
    const StepResult result = run(stepOf({0x20, 0x00, 0x40}, {0x1234, 0, 0, 0, 0x24, 0x1FF}));
    const std::vector<BusAccess> accesses(result.accesses.begin(), result.accesses.end());
    // The list opens with the opcode's own read. The pushed address is 0x1236, the last byte of
    // the JSR and not the next instruction, with its high byte 0x12 pushed first.
    EXPECT_EQ(accesses, (std::vector<BusAccess>{{0x1234, 0x20, false}, {0x1236, 0x40, false},
                                                   {0x1235, 0x00, false}, {0x01FF, 0x12, true},
                                                   {0x01FE, 0x36, true}}));
    EXPECT_EQ(result.registers.pc, 0x4000u);
    EXPECT_EQ(result.cycles, 6u);
    // The core lists its pushes as writes but must not store them.
    EXPECT_EQ((*memory)[0x01FF].load(), 0) << "the plug-in, stepped next, must see the memory as it was";
}

// What the plug-in gave, as a change of the core's result.
struct Difference {
    // Names both the test and its printed parameter.
    const char* name;
    // Sets the D flag in the registers and also the case's own decimal mark; the two must agree.
    bool decimal;
    std::function<void(StepResult&)> change;
    // One expected count per check, in the order of the enum. The rows show the meaning of the
    // slots: the first takes registers and writes, the second decimal results, the third cycles
    // and the fourth reads.
    std::array<std::uint32_t, INSTRUCTION_CHECKS> differing;  // by InstructionCheck

    // GoogleTest finds this by argument-dependent lookup and prints the name instead of the
    // object's raw bytes.
    friend void PrintTo(const Difference& difference, std::ostream* out) { *out << difference.name; }
};

class ComparedWithTheCore : public OnTheCore, public testing::WithParamInterface<Difference> {};

TEST_P(ComparedWithTheCore, ADifferenceCountsForTheOneCheckItStandsFor)
{
    // ADC #$46 with A 0x58 and C set, D as the case says.
    const std::uint8_t p = static_cast<std::uint8_t>(0x21 | (GetParam().decimal ? FLAG_D : 0));
    // In decimal mode 58 + 46 + 1 is 105, which leaves 05 in A with carry set; in binary the sum
    // is 0x9F. One instruction thus serves both kinds of row.
    InstructionCase made = stepOf({0x69, 0x46, 0x00}, {0x0300, 0, 0, 0x58, p, 0x1FF});
    made.decimal = GetParam().decimal;
    const StepResult core = run(made);
    // A copy of the core's result, so the row's change is the only difference to be found.
    StepResult plugin = core;
    GetParam().change(plugin);
    InstructionComparison comparison;
    comparison.compare(made, core, plugin);
    // Goes through every check, so a difference counted for a second check fails as well as one
    // not counted at all.
    for (std::size_t check = 0; check < INSTRUCTION_CHECKS; ++check) {
        EXPECT_EQ(comparison.tally(static_cast<InstructionCheck>(check)).differing, GetParam().differing[check])
            << instructionCheckName(static_cast<InstructionCheck>(check));
    }
}

// The V flag is the telling pair: after a decimal operation a difference in it counts for nothing,
// after a binary one it is an instruction fault. A surplus write counts against the instructions,
// a surplus read against the reads.
INSTANTIATE_TEST_SUITE_P(
    Differences, ComparedWithTheCore,
    testing::Values(
        Difference{"none", false, [](StepResult&) {}, {0, 0, 0, 0, 0}},
        Difference{"carry", false, [](StepResult& r) { r.registers.p ^= FLAG_C; }, {1, 0, 0, 0, 0}},
        Difference{"decimal_result", true, [](StepResult& r) { r.registers.a ^= 0x10; }, {0, 1, 0, 0, 0}},
        Difference{"overflow_after_decimal", true, [](StepResult& r) { r.registers.p ^= FLAG_V; }, {0, 0, 0, 0, 0}},
        Difference{"overflow_after_binary", false, [](StepResult& r) { r.registers.p ^= FLAG_V; }, {1, 0, 0, 0, 0}},
        Difference{"cycles", false, [](StepResult& r) { ++r.cycles; }, {0, 0, 1, 0, 0}},
        Difference{"an_extra_read", false, [](StepResult& r) { r.accesses.add({0x0301, 0x46, false}); },
                   {0, 0, 0, 1, 0}},
        Difference{"a_write", false, [](StepResult& r) { r.accesses.add({0x0010, 0x00, true}); }, {1, 0, 0, 0, 0}},
        // Registers that differ already: the cycles that differ with them are not counted again.
        Difference{"pc_and_cycles", false,
                   [](StepResult& r) {
                       ++r.registers.pc;
                       ++r.cycles;
                   },
                   {1, 0, 0, 0, 0}}),
    [](const testing::TestParamInfo<Difference>& info) { return info.param.name; });

TEST_F(OnTheCore, AFailureNamesTheOpcodeTheStateAndBothResults)
{
    // The base 0x12F0 plus X 0x10 is 0x1300, a page further, and that costs the core a fifth
    // cycle.
    const InstructionCase made = stepOf({0xBD, 0xF0, 0x12}, {0x0300, 0x10, 0, 0, 0x24, 0x1FF});
    const StepResult core = run(made);
    StepResult plugin = core;
    // Four is the count without the page crossing, as from a plug-in that leaves out the extra
    // cycle.
    plugin.cycles = 4;
    InstructionComparison comparison;
    comparison.compare(made, core, plugin);
    const CheckVerdict verdict = comparison.verdict(InstructionCheck::CycleCounts, "1 step");
    EXPECT_EQ(verdict.kind, VerdictKind::Fail);
    // The text is compared in full, so any change to the wording, the register format or the tally
    // at its end must be made here too.
    EXPECT_EQ(verdict.text, "0xBD (LDA absolute,X) from PC=0300 A=00 X=10 Y=00 P=24 SP=01FF, bytes BD F0 12: the "
                            "core gives 5 cycles, the plug-in 4 cycles (1 of 1 cases differ: 0xBD (LDA absolute,X) 1)");
    // A difference in cycles alone must leave the instruction check passing.
    EXPECT_EQ(comparison.verdict(InstructionCheck::Instructions, "1 step").kind, VerdictKind::Pass);
}

TEST_F(OnTheCore, EntrySequencesAreComparedWithTheirReads)
{
    InstructionCase made;
    // An entry runs no instruction from the program counter, so no bytes are placed and the vector
    // is read as zeros from the fresh memory.
    made.kind = CaseKind::NmiNow;
    made.registers = {0x4321, 0, 0, 0, 0x20, 0x1FF};
    const StepResult core = run(made);
    StepResult plugin = core;
    plugin.accesses.clear();
    // Rebuilds the list with the two vector addresses exchanged and all else kept. Both bytes are
    // zero, so the order of the reads is the only difference, and that alone must fail the check.
    for (const BusAccess& access : core.accesses) {
        // Both vector bytes, but the low one first.
        plugin.accesses.add(access.address == 0xFFFB ? BusAccess{0xFFFA, access.value, false}
                            : access.address == 0xFFFA ? BusAccess{0xFFFB, access.value, false}
                                                       : access);
    }
    InstructionComparison comparison;
    comparison.compare(made, core, plugin);
    const CheckVerdict verdict = comparison.verdict(InstructionCheck::EntrySequences, "1 entry");
    EXPECT_EQ(verdict.kind, VerdictKind::Fail);
    EXPECT_NE(verdict.text.find("CPUM_NMI_NOW from PC=4321"), std::string::npos) << verdict.text;
    // The core reads the high byte of the vector first.
    EXPECT_NE(verdict.text.find("reads FFFB FFFA, the plug-in "), std::string::npos) << verdict.text;
}

struct TraceCase {
    const char* name;
    std::vector<BusAccess> trace;
    std::vector<EntryKind> kinds;
    // Expected of the first entry only; empty where no pushes come before the vector reads.
    std::optional<std::uint16_t> firstPushedPc;
};

class EntriesInATrace : public testing::TestWithParam<TraceCase> {};

// Compares the kinds in the order found, so a missed, surplus or swapped entry shows.
TEST_P(EntriesInATrace, AreThePairsOfVectorReads)
{
    const std::vector<TracedEntry> entries = entriesIn(GetParam().trace);
    std::vector<EntryKind> kinds;
    for (const TracedEntry& entry : entries) {
        kinds.push_back(entry.kind);
    }
    EXPECT_EQ(kinds, GetParam().kinds);
    // Guards front(), as the trace with one vector byte alone yields no entry.
    if (!entries.empty()) {
        EXPECT_EQ(entries.front().pushedPc, GetParam().firstPushedPc);
    }
}

// An entry needs both bytes of one vector, in either order. In the NMI row the pushes 03, 03, 20
// are high byte, low byte and status, which gives 0x0303. In the last row four vector reads in a
// row must be split into two entries.
INSTANTIATE_TEST_SUITE_P(
    Traces, EntriesInATrace,
    testing::Values(
        TraceCase{"reset", {{0xFFFD, 0x04, false}, {0xFFFC, 0x00, false}, {0x0400, 0x85, false}}, {EntryKind::Reset},
                  std::nullopt},
        TraceCase{"nmi_after_three_pushes",
                  {{0x01FF, 0x03, true}, {0x01FE, 0x03, true}, {0x01FD, 0x20, true}, {0xFFFB, 0x04, false},
                   {0xFFFA, 0x00, false}},
                  {EntryKind::Nmi}, 0x0303},
        TraceCase{"irq_with_the_low_byte_first",
                  {{0x0300, 0xAD, false}, {0xFFFE, 0x00, false}, {0xFFFF, 0x04, false}}, {EntryKind::Irq},
                  std::nullopt},
        TraceCase{"one_vector_byte_alone", {{0xFFFE, 0x00, false}, {0x0300, 0xAD, false}}, {}, std::nullopt},
        TraceCase{"two_entries",
                  {{0xFFFD, 0x04, false}, {0xFFFC, 0x00, false}, {0xFFFB, 0x04, false}, {0xFFFA, 0x00, false}},
                  {EntryKind::Reset, EntryKind::Nmi}, std::nullopt}),
    [](const testing::TestParamInfo<TraceCase>& info) { return info.param.name; });

TEST(ThreadSpans, ThreadsWhoseAccessesInterleaveRanAtOnce)
{
    // The ranges follow one another without sharing a point: 0 to 99, 100 to 199, 200 to 299.
    const std::vector<ThreadSpan> oneAfterAnother = {{0, 99, 100}, {100, 199, 100}, {200, 299, 100}};
    EXPECT_FALSE(interleavedThreads(oneAfterAnother));
    // The first two only meet end to end, while 100 to 300 and 250 to 400 overlap from 250 on. The
    // answer is the pair's indexes, counted from 0.
    const std::vector<ThreadSpan> together = {{0, 99, 100}, {100, 300, 100}, {250, 400, 100}};
    EXPECT_EQ(interleavedThreads(together), (std::pair<std::size_t, std::size_t>{1, 2}));
}

TEST(Pace, TheMeanOfTheSamplesIsHeldToTheClockWithinTheTolerance)
{
    // The samples add up to 17897, a mean of 1789.7 against 1790 cycles per ms. The single 1586 is
    // over 11% low, yet the pace holds because the mean is judged and not each sample.
    const std::vector<double> onPace = {1788, 1789, 1586, 1832, 1818, 1827, 1822, 1832, 1794, 1809};
    const PaceSummary held = summarizePace(1790000, onPace);
    EXPECT_TRUE(held.withinTolerance);
    EXPECT_NEAR(held.ratio, 0.9998, 0.0001);
    // The sample deviation, divided by n - 1, is about 73.6. Over the root of 10 that is 23.3,
    // three times that is 69.8, and 69.8 / 1790 is 0.039. Dividing by n would give 0.037 and miss
    // the tolerance.
    EXPECT_NEAR(held.margin, 0.039, 0.001) << "three standard errors of the mean, as a ratio";
    EXPECT_EQ(describePace(held),
              "at 1790000 Hz 1789.7 cycles per wall ms: 1.000 of the clock, +-0.039 at three standard errors of 10 "
              "samples");

    const std::vector<double> twiceTheClock = {1790, 1791, 1789};
    // 895000 Hz is 895 cycles per ms, so a mean of 1790 is twice the clock. The samples barely
    // spread, so the margin cannot excuse it.
    EXPECT_FALSE(summarizePace(895000, twiceTheClock).withinTolerance);
    EXPECT_FALSE(summarizePace(999, std::vector<double>{0, 0}).withinTolerance) << "no pace below 1000 Hz";
}

TEST(ProcessorSubscriptions, NameWhatIsMissing)
{
    // The numbers run from 1024 to 1036, with 1034 out of its place, so a pass also shows that the
    // order of the list doesn't matter.
    const std::vector<std::uint32_t> all = {1024, 1025, 1026, 1027, 1028, 1029, 1030, 1034, 1031, 1032, 1033, 1035,
                                            1036};
    EXPECT_EQ(checkProcessorSubscriptions(all).kind, VerdictKind::Pass);
    std::vector<std::uint32_t> withExtra = all;
    // A subscription beyond the needed ones must not count against the plug-in.
    withExtra.push_back(PLUGIN_WM_COMMAND);
    EXPECT_EQ(checkProcessorSubscriptions(withExtra).kind, VerdictKind::Pass);
    const std::vector<std::uint32_t> without1029 = {1024, 1025, 1026, 1027, 1028, 1030, 1034, 1031, 1032, 1033,
                                                    1035, 1036};
    const CheckVerdict verdict = checkProcessorSubscriptions(without1029);
    EXPECT_EQ(verdict.kind, VerdictKind::Fail);
    // The missing message is given by number and by name, so the reader can look it up either way.
    EXPECT_EQ(verdict.text, "the MessageList lacks 1029 (CPUM_RESERVED_1029), so the host and the panel cannot "
                            "reach the processor with it");
}

}  // namespace
