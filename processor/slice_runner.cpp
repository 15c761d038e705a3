// The slice runner: a slice's instruction loop with the dispatch threaded
// through the opcode map. Each of the 256 entries runs its instruction
// inline, counts the cycles, tests the latched request and the running flag,
// reads the next opcode and jumps through the table itself: no call and
// return per instruction, and no one central jump that every instruction
// shares and mispredicts. Labels as values, which gcc and clang provide, make
// the jumps. Unoptimised or optimised for size, where the compiler keeps no
// entry's jump of its own, and with a compiler without labels as values, the
// slice runs one executeInstruction after another instead. Some optimising
// builds fold the entries' jumps into one shared jump, which runs the same,
// only slower: gcc 12 at -O1, and clang 14 at -O2 and -O3 as well (the
// native build's runner, built -O2 by clang, is one of them). gcc 12 at -O2,
// which builds the shipped plug-in, keeps each entry's jump, and a test of
// the Windows build checks the shipped runner's entries.
#include "execution_pacing.h"
#include "opcode_map.h"

#if defined(__GNUC__) && defined(__OPTIMIZE__) && !defined(__OPTIMIZE_SIZE__)

// apply(opcode) for every opcode, as the literals 0x00 .. 0xFF in order: a
// label for each is what the jumps need, and only the preprocessor makes
// labels.
#define CORE_OPCODE_ROW(high, apply)                                                                    \
    apply(high##0) apply(high##1) apply(high##2) apply(high##3) apply(high##4) apply(high##5)          \
        apply(high##6) apply(high##7) apply(high##8) apply(high##9) apply(high##A) apply(high##B)      \
            apply(high##C) apply(high##D) apply(high##E) apply(high##F)
#define CORE_FOR_EACH_OPCODE(apply)                                                                     \
    CORE_OPCODE_ROW(0x0, apply) CORE_OPCODE_ROW(0x1, apply) CORE_OPCODE_ROW(0x2, apply)                \
        CORE_OPCODE_ROW(0x3, apply) CORE_OPCODE_ROW(0x4, apply) CORE_OPCODE_ROW(0x5, apply)            \
            CORE_OPCODE_ROW(0x6, apply) CORE_OPCODE_ROW(0x7, apply) CORE_OPCODE_ROW(0x8, apply)        \
                CORE_OPCODE_ROW(0x9, apply) CORE_OPCODE_ROW(0xA, apply) CORE_OPCODE_ROW(0xB, apply)    \
                    CORE_OPCODE_ROW(0xC, apply) CORE_OPCODE_ROW(0xD, apply) CORE_OPCODE_ROW(0xE, apply) \
                        CORE_OPCODE_ROW(0xF, apply)

#define CORE_ENTRY_ADDRESS(opcode) &&entry##opcode,

// An entry: the instruction, then on to the next one unless the slice ends.
// A pc above 0xFFFF can only come from the host writing the record; it is
// used modulo 65536, as executeInstruction does.
#define CORE_ENTRY(opcode)                                                \
    entry##opcode:                                                        \
    if (!cycles.spend(core::InstructionAt<opcode>::execute(pc)) ||        \
        !sliceMayGoOn(pendingRequest, running)) {                         \
        goto sliceEnded;                                                  \
    }                                                                     \
    pc = cpuRegisters.pc & core::ADDRESS_MASK;                            \
    goto* ENTRIES[core::readByte(pc)];

// Flattened, and with the access shapes and larger operations forced inline:
// every instruction compiles into its entry, whatever the compiler's size
// limits would say of a function this long.
[[gnu::flatten]] std::uint64_t runSliceInstructions(const SharedWord& pendingRequest, const SharedWord& running,
                                                    std::uint32_t budget)
{
    static void* const ENTRIES[256] = {CORE_FOR_EACH_OPCODE(CORE_ENTRY_ADDRESS)};

    CycleBudget cycles{budget};
    std::uint32_t pc = 0;
    if (!sliceMayGoOn(pendingRequest, running)) {
        goto sliceEnded;
    }
    pc = cpuRegisters.pc & core::ADDRESS_MASK;
    goto* ENTRIES[core::readByte(pc)];

    CORE_FOR_EACH_OPCODE(CORE_ENTRY)

sliceEnded:
    return cycles.cyclesRun();
}

#undef CORE_ENTRY
#undef CORE_ENTRY_ADDRESS
#undef CORE_FOR_EACH_OPCODE
#undef CORE_OPCODE_ROW

#else

std::uint64_t runSliceInstructions(const SharedWord& pendingRequest, const SharedWord& running, std::uint32_t budget)
{
    return runInstructionsOneByOne(pendingRequest, running, budget, &executeInstruction);
}

#endif
