/*
 * Plans how many states each opcode and entry sequence is run from, and turns one batch and an
 * index into a concrete case: registers plus a short list of bytes to place in memory. The plan
 * functions fix the batches, and make() then builds the cases one at a time. All randomness comes
 * from the generator's single running state, so a case depends on every draw before it. A run
 * repeats only if the same batches are made in the same order from the same seed.
 */
#include "checker/instruction_cases.h"

#include "checker/message_names.h"
#include "debugger/opcode_table.h"

namespace {

// Enough random states per opcode that each mode's edges come up many
// times over (a crossed page in about half of the indexed cases, a pointer
// at 0xFF in one of eight), few enough for the check's time.
constexpr std::uint32_t CASES_PER_OPCODE = 4000;
constexpr std::uint32_t CASES_PER_DECIMAL_MODE = 8000;
constexpr std::uint32_t CASES_PER_ENTRY = 2000;
// Every A, every operand, both carries.
constexpr std::uint32_t EVERY_OPERAND_AND_CARRY = 256 * 256 * 2;

constexpr std::uint32_t STACK_PAGE = 0x100;
constexpr std::array<std::uint32_t, 5> STACK_EDGES = {0x100, 0x101, 0x102, 0x1FE, 0x1FF};

bool isImmediate(std::uint8_t opcode)
{
    return OPCODE_TABLE[opcode].mode == AddressingMode::Immediate;
}

}  // namespace

bool isDecimalArithmetic(std::uint8_t opcode)
{
    const std::string_view mnemonic = OPCODE_TABLE[opcode].mnemonic;
    return mnemonic == "ADC" || mnemonic == "SBC";
}

std::vector<CaseBatch> instructionPlan()
{
    std::vector<CaseBatch> plan;
    // The counter is wider than a byte because a std::uint8_t could never reach 256 and the loop
    // would not end.
    for (std::uint32_t opcode = 0; opcode < 256; ++opcode) {
        plan.push_back({CaseKind::Step, static_cast<std::uint8_t>(opcode), false, false, CASES_PER_OPCODE});
    }
    for (std::uint32_t opcode = 0; opcode < 256; ++opcode) {
        const auto byte = static_cast<std::uint8_t>(opcode);
        if (isDecimalArithmetic(byte)) {
            // The exhaustive count must stay 0x20000, since makeStep() unpacks A, operand and
            // carry from the 17 bits of the index.
            const bool every = isImmediate(byte);
            const std::uint32_t count = every ? EVERY_OPERAND_AND_CARRY : CASES_PER_DECIMAL_MODE;
            plan.push_back({CaseKind::Step, byte, true, every, count});
        }
    }
    return plan;
}

std::vector<CaseBatch> entryPlan()
{
    return {{CaseKind::ResetNow, 0, false, false, CASES_PER_ENTRY},
            {CaseKind::IrqNow, 0, false, false, CASES_PER_ENTRY},
            {CaseKind::NmiNow, 0, false, false, CASES_PER_ENTRY}};
}

std::uint32_t caseCount(const std::vector<CaseBatch>& plan)
{
    std::uint32_t count = 0;
    for (const CaseBatch& batch : plan) {
        count += batch.count;
    }
    return count;
}

std::string describeOpcode(std::uint8_t opcode)
{
    const OpcodeEntry& entry = OPCODE_TABLE[opcode];
    const std::string mode = entry.mode == AddressingMode::Implied ? "" : " " + std::string(modeName(entry.mode));
    return hexByte(opcode) + (entry.defined() ? " (" + std::string(entry.mnemonic) + mode + ")"
                                              : std::string(" (an undefined opcode)"));
}

std::string describeBatch(const CaseBatch& batch)
{
    switch (batch.kind) {
    case CaseKind::ResetNow:
        return "CPUM_RESET_NOW";
    case CaseKind::IrqNow:
        return "CPUM_IRQ_NOW";
    case CaseKind::NmiNow:
        return "CPUM_NMI_NOW";
    case CaseKind::Step:
        break;
    }
    return describeOpcode(batch.opcode) + (batch.decimal ? " with D set" : "");
}

std::uint32_t CaseGenerator::next()
{
    // splitmix64: every seed gives a full-period, well-mixed stream.
    state_ += 0x9E3779B97F4A7C15u;
    std::uint64_t mixed = state_;
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9u;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBu;
    // Keeps bits 16 to 47 of the mixed 64-bit value.
    return static_cast<std::uint32_t>((mixed ^ (mixed >> 31)) >> 16);
}

// Nothing checks the array's end: a step places 6 + 3 + 3 = 12 bytes and an entry 6, of the 16
// there are. The mask wraps an operand past the end of memory, so with pc at 0xFFFF the low byte
// goes to 0x0000.
void CaseGenerator::place(InstructionCase& made, std::uint32_t address, std::uint8_t value)
{
    made.bytes[made.byteCount++] = {static_cast<std::uint16_t>(address & 0xFFFF), value};
}

CpuRegisters CaseGenerator::randomRegisters()
{
    CpuRegisters registers{};
    registers.pc = next() & 0xFFFF;
    if (chance(8)) {
        registers.pc = (registers.pc & 0xFF00) | (0xFD + next() % 3);  // the last bytes of a page
    } else if (chance(16)) {
        registers.pc = 0xFFFD + next() % 3;  // the last bytes of memory
    }
    registers.a = randomByte();
    registers.x = chance(8) ? (chance(2) ? 0x00 : 0xFF) : randomByte();
    registers.y = chance(8) ? (chance(2) ? 0x00 : 0xFF) : randomByte();
    registers.p = randomByte() | FLAG_UNUSED;
    registers.sp = chance(8) ? STACK_EDGES[next() % STACK_EDGES.size()] : STACK_PAGE | randomByte();
    return registers;
}

InstructionCase CaseGenerator::makeStep(const CaseBatch& batch, std::uint32_t index)
{
    InstructionCase made;
    made.kind = CaseKind::Step;
    made.opcode = batch.opcode;
    made.decimal = batch.decimal;
    made.registers = randomRegisters();
    std::uint8_t low = chance(8) ? 0xFF : randomByte();
    const std::uint8_t high = randomByte();
    // Index 0x12345 gives A = 0x45, operand 0x23 and carry 1. The random draws above are still
    // made and then overwritten.
    if (batch.exhaustive) {
        made.registers.a = static_cast<std::uint8_t>(index);
        low = static_cast<std::uint8_t>(index >> 8);
        made.registers.p = static_cast<std::uint8_t>((made.registers.p & ~FLAG_C) | ((index >> 16) & FLAG_C));
    }
    // D is fixed for ADC and SBC alone; other opcodes keep whatever D was drawn, as their results
    // must not depend on it.
    if (isDecimalArithmetic(batch.opcode)) {
        made.registers.p = batch.decimal ? (made.registers.p | FLAG_D) : (made.registers.p & ~FLAG_D);
    }
    // The pointers an indirect mode may read, the bytes a pull may take.
    const std::uint32_t operand16 = static_cast<std::uint32_t>(high) << 8 | low;
    // With low 0xFF, high 0x12 and X 0x10 the pointer bytes go to 0xFF, 0x00, 0x0F, 0x10, 0x12FF
    // and 0x1200: the second byte wraps within its page, as the NMOS 6502 reads it.
    const std::uint32_t indexed = (low + made.registers.x) & 0xFF;
    for (std::uint32_t pointer : {std::uint32_t{low}, (low + 1u) & 0xFF, indexed, (indexed + 1) & 0xFF, operand16,
                                  (operand16 & 0xFF00) | ((operand16 + 1) & 0xFF)}) {
        place(made, pointer, randomByte());
    }
    // Three bytes are enough for RTI, which pulls P and a two-byte pc. From sp 0x1FE they lie at
    // 0x1FF, 0x100 and 0x101.
    for (std::uint32_t above = 1; above <= 3; ++above) {
        place(made, STACK_PAGE | ((made.registers.sp + above) & 0xFF), randomByte());
    }
    // describeCaseState() prints the last three placed bytes as the instruction, so these must
    // stay last and in this order.
    place(made, made.registers.pc, batch.opcode);
    place(made, made.registers.pc + 1, low);
    place(made, made.registers.pc + 2, high);
    return made;
}

InstructionCase CaseGenerator::makeEntry(const CaseBatch& batch)
{
    InstructionCase made;
    made.kind = batch.kind;
    made.registers = randomRegisters();
    // All three vectors (NMI, reset, IRQ) are filled whichever entry is made, so a jump through
    // the wrong one most likely shows as a different pc.
    for (std::uint32_t vector = 0xFFFA; vector <= 0xFFFF; ++vector) {
        place(made, vector, randomByte());
    }
    return made;
}

InstructionCase CaseGenerator::make(const CaseBatch& batch, std::uint32_t index)
{
    return batch.kind == CaseKind::Step ? makeStep(batch, index) : makeEntry(batch);
}
