// The stages that step the processor from chosen states against this
// project's own core: every opcode by CPUM_STEP, and the three entry
// sequences by CPUM_RESET_NOW, CPUM_IRQ_NOW and CPUM_NMI_NOW.
#include <chrono>
#include <cstdio>

#include "checker/instruction_comparison.h"
#include "checker/message_names.h"
#include "checker/reference_core.h"
#include "win32/checker/checked_call.h"
#include "win32/checker/processor_session.h"

namespace {

// The place in the table is the numeric value of the CaseKind, so both orders must agree. The 0 is
// not sent: compareCases picks CPUM_STEP itself for a step.
constexpr std::uint32_t ENTRY_MESSAGES[] = {0, CPUM_RESET_NOW, CPUM_IRQ_NOW, CPUM_NMI_NOW};  // by CaseKind

// The steady clock does not jump when the system time is set. A run of 12.34 s reads "12.3 s".
std::string secondsSince(std::chrono::steady_clock::time_point begun)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
    return text;
}

}  // namespace

// Runs every case of `plan` on the core and on the plug-in, over one memory
// whose background the generator filled; the plug-in's writes stay in it.
void ProcessorSession::compareCases(const std::vector<CaseBatch>& plan, InstructionComparison& comparison)
{
    // The fixed seed fills the memory with the same background on each run, so a difference found
    // once can be found again.
    CaseGenerator generator(CASE_SEED);
    for (std::uint32_t address = 0; address < 0x10000; ++address) {
        memory_.poke(address, generator.randomByte());
    }
    for (const CaseBatch& batch : plan) {
        const std::uint32_t message =
            batch.kind == CaseKind::Step ? CPUM_STEP : ENTRY_MESSAGES[static_cast<int>(batch.kind)];
        stages_.announceCall("OnMessage(" + describeMessage(message) + ", 0, " +
                             (batch.kind == CaseKind::Step ? "slot" : "0") + ") on " + describeBatch(batch) + ", " +
                             std::to_string(batch.count) + " cases from chosen states");
        for (std::uint32_t index = 0; index < batch.count; ++index) {
            const InstructionCase made = generator.make(batch, index);
            // The bytes of the case go over whatever the background and earlier cases left at
            // those addresses.
            for (std::size_t i = 0; i < made.byteCount; ++i) {
                memory_.poke(made.bytes[i].address, made.bytes[i].value);
            }
            // The core has to go first, while the memory is still as the case set it. If the
            // plug-in first incremented a cell holding 5, the core would start from 6 and arrive
            // at 7, and a correct plug-in would seem to differ.
            const StepResult core = referenceResult(made, memory_.bytes());
            comparison.compare(made, core, runOnPlugin(made, message));
        }
    }
}

// Sets the registers through the record, delivers one message and collects what came of it. The
// access log is begun just before the message, so that it covers this case alone.
StepResult ProcessorSession::runOnPlugin(const InstructionCase& made, std::uint32_t message)
{
    StepResult result;
    writeRecord(made.registers);
    memory_.beginStep();
    std::uint32_t slot = 0;
    // Only CPUM_STEP is given the slot for its cycle count. The entry messages get 0, so their
    // result keeps 0 cycles.
    deliver(message, message == CPUM_STEP ? argumentWord(&slot) : 0);
    result.registers = readRecord();
    result.cycles = slot;
    result.accesses = memory_.stepAccesses();
    return result;
}

// An empty answer means the cases can run. Missing messages are named before an unusable record,
// which matters because runOnPlugin both sets and reads the registers through that record.
std::string ProcessorSession::whyCasesCannotRun(std::initializer_list<std::uint32_t> messages) const
{
    const std::string why = missing(messages);
    if (why.empty() && !recordUsable()) {
        return "the register record cannot be used to set the states (see registers-record)";
    }
    return why;
}

// The plan is run once, and the one comparison then yields a verdict for each of the four checks.
StageOutcome ProcessorSession::instructions()
{
    constexpr InstructionCheck CHECKS[] = {InstructionCheck::Instructions, InstructionCheck::DecimalMode,
                                           InstructionCheck::CycleCounts, InstructionCheck::InstructionReads};
    if (const std::string why = whyCasesCannotRun({CPUM_STEP}); !why.empty()) {
        stages_.skipChecksOf("instructions", why);
        return StageOutcome::finished();
    }
    const auto begun = std::chrono::steady_clock::now();
    const std::vector<CaseBatch> plan = instructionPlan();
    InstructionComparison comparison;
    compareCases(plan, comparison);
    // The time is read here, after the cases have run, so it covers making the plan as well as
    // both processors' work.
    const std::string stepped = std::to_string(caseCount(plan)) +
                                " steps of the 256 opcodes (with every A, operand and carry of decimal ADC and SBC "
                                "immediate), core and plug-in in " +
                                secondsSince(begun);
    for (InstructionCheck check : CHECKS) {
        stages_.judge(instructionCheckName(check), comparison.verdict(check, stepped));
    }
    return StageOutcome::finished();
}

// Reset, IRQ and NMI are judged together, so a library lacking any one of the three messages has
// the whole stage skipped. Otherwise this goes the way of the instruction stage, with a single
// verdict at the end.
StageOutcome ProcessorSession::entries()
{
    if (const std::string why = whyCasesCannotRun({CPUM_RESET_NOW, CPUM_IRQ_NOW, CPUM_NMI_NOW}); !why.empty()) {
        stages_.skipChecksOf("entries", why);
        return StageOutcome::finished();
    }
    const auto begun = std::chrono::steady_clock::now();
    const std::vector<CaseBatch> plan = entryPlan();
    InstructionComparison comparison;
    compareCases(plan, comparison);
    const std::string entered =
        std::to_string(caseCount(plan)) + " entries, core and plug-in in " + secondsSince(begun);
    stages_.judge("entry-sequences", comparison.verdict(InstructionCheck::EntrySequences, entered));
    return StageOutcome::finished();
}
