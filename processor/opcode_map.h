// The opcode map: the one list of opcode to instruction. Everything that
// dispatches on an opcode (the one-instruction interpreter, the slice runner)
// instantiates its handlers from here.
//
// Naming an instruction in a mode it does not exist in fails to compile on
// that entry's line, which holds the opcode; an opcode listed twice fails in
// the lookup of that opcode. Byte values not listed are undefined opcodes.
#pragma once

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "arithmetic_logic_instructions.h"
#include "load_store_control_instructions.h"
#include "shift_increment_instructions.h"

namespace core {

// Ties one opcode byte to the instruction type that executes it. The pair exists only at compile
// time: OpcodeList gathers the OPCODE constants into an array for searching and reaches the
// instruction through Type once the position is known. InstructionAt then hands that type to
// whoever needs a handler, and describeOpcodes uses the same route to build the table of names.
template <std::uint8_t opcode, typename InstructionType>
struct At {
    static constexpr std::uint8_t OPCODE = opcode;
    using Type = InstructionType;
};

// Fails to instantiate for an opcode listed more than once, naming it.
template <unsigned opcode, std::size_t timesListed>
struct ListedAtMostOnce {
    // Zero must pass as well as one, since an unlisted byte is legal and resolves to Undefined.
    // The opcode takes no part in the condition; it is a parameter so that the failing
    // instantiation shows which byte is duplicated.
    static_assert(timesListed <= 1, "this opcode appears more than once in the map");
};

// A compile-time table searched by opcode value, so the entries may stand in any order and be
// grouped by kind. The searches work on the plain byte array, and the position they find then
// selects the type from the same parameter pack.
template <typename... Entries>
struct OpcodeList {
    // The number of entries is one past the last valid index, so it can't be confused with a real
    // position. With the 151 entries of OpcodeMap, valid indexes are 0 to 150 and 151 means not
    // found.
    static constexpr std::size_t NOT_LISTED = sizeof...(Entries);
    // Expanded in pack order, so position i here and element i of the tuple in lookup belong to
    // the same entry. Reordering one without the other would pair opcodes with the wrong
    // instructions.
    static constexpr std::uint8_t OPCODES[] = {Entries::OPCODE...};

    // Scans the whole list instead of stopping at the first match, because indexOf alone would
    // silently prefer the earlier of two entries with the same opcode.
    static constexpr std::size_t timesListed(std::uint8_t opcode)
    {
        std::size_t times = 0;
        for (std::uint8_t listed : OPCODES) {
            times += listed == opcode;
        }
        return times;
    }

    // Linear search for the first match. In OpcodeMap 0xA9 gives 0 and 0xA5 gives 1, while 0x02 is
    // in no entry and gives NOT_LISTED.
    static constexpr std::size_t indexOf(std::uint8_t opcode)
    {
        for (std::size_t index = 0; index < NOT_LISTED; ++index) {
            if (OPCODES[index] == opcode) {
                return index;
            }
        }
        return NOT_LISTED;
    }

    // Returns an empty std::type_identity that carries the instruction type, so no instruction
    // object is ever made. InstructionAt only asks for the return type through decltype, but
    // because that type is deduced with auto, the compiler must still instantiate the body, and
    // the duplicate check in it runs.
    template <std::uint8_t opcode>
    static constexpr auto lookup()
    {
        // Defining a variable needs the complete type, which is what makes the static_assert fire;
        // merely naming the specialization would not instantiate it.
        [[maybe_unused]] ListedAtMostOnce<opcode, timesListed(opcode)> listedOnce;
        // This has to be if constexpr. The two branches return different types, which auto can't
        // reconcile, and for an unlisted opcode the tuple access below would be out of range; the
        // discarded branch is not instantiated.
        if constexpr (indexOf(opcode) == NOT_LISTED) {
            return std::type_identity<Undefined>{};
        } else {
            // The tuple serves purely as an indexable list of types and is never constructed. The
            // element found is an At, and its Type member unwraps the instruction.
            return std::type_identity<typename std::tuple_element_t<indexOf(opcode), std::tuple<Entries...>>::Type>{};
        }
    }
};

// The using enum lets the entries write modes such as zeroPage without qualification. To add or
// change an instruction, edit its At entry alone: lookup, InstructionAt and the description table
// all follow from List.
struct OpcodeMap {
    using enum AddressingMode;

    using List = OpcodeList<
        // Loads and stores.
        At<0xA9, Load<immediate, REGISTER_A>>,
        At<0xA5, Load<zeroPage, REGISTER_A>>,
        At<0xB5, Load<zeroPageX, REGISTER_A>>,
        At<0xAD, Load<absolute, REGISTER_A>>,
        At<0xBD, Load<absoluteX, REGISTER_A>>,
        At<0xB9, Load<absoluteY, REGISTER_A>>,
        At<0xA1, Load<indexedIndirect, REGISTER_A>>,
        At<0xB1, Load<indirectIndexed, REGISTER_A>>,
        At<0xA2, Load<immediate, REGISTER_X>>,
        At<0xA6, Load<zeroPage, REGISTER_X>>,
        At<0xB6, Load<zeroPageY, REGISTER_X>>,
        At<0xAE, Load<absolute, REGISTER_X>>,
        At<0xBE, Load<absoluteY, REGISTER_X>>,
        At<0xA0, Load<immediate, REGISTER_Y>>,
        At<0xA4, Load<zeroPage, REGISTER_Y>>,
        At<0xB4, Load<zeroPageX, REGISTER_Y>>,
        At<0xAC, Load<absolute, REGISTER_Y>>,
        At<0xBC, Load<absoluteX, REGISTER_Y>>,
        At<0x85, Store<zeroPage, REGISTER_A>>,
        At<0x95, Store<zeroPageX, REGISTER_A>>,
        At<0x8D, Store<absolute, REGISTER_A>>,
        At<0x9D, Store<absoluteX, REGISTER_A>>,
        At<0x99, Store<absoluteY, REGISTER_A>>,
        At<0x81, Store<indexedIndirect, REGISTER_A>>,
        At<0x91, Store<indirectIndexed, REGISTER_A>>,
        At<0x86, Store<zeroPage, REGISTER_X>>,
        At<0x96, Store<zeroPageY, REGISTER_X>>,
        At<0x8E, Store<absolute, REGISTER_X>>,
        At<0x84, Store<zeroPage, REGISTER_Y>>,
        At<0x94, Store<zeroPageX, REGISTER_Y>>,
        At<0x8C, Store<absolute, REGISTER_Y>>,

        // Transfers, flags and NOP.
        At<0xAA, Transfer<REGISTER_A, REGISTER_X>>,
        At<0xA8, Transfer<REGISTER_A, REGISTER_Y>>,
        At<0x8A, Transfer<REGISTER_X, REGISTER_A>>,
        At<0x98, Transfer<REGISTER_Y, REGISTER_A>>,
        At<0xBA, Tsx>,
        At<0x9A, Txs>,
        At<0x18, FlagChange<FLAG_C, false>>,
        At<0x38, FlagChange<FLAG_C, true>>,
        At<0x58, FlagChange<FLAG_I, false>>,
        At<0x78, FlagChange<FLAG_I, true>>,
        At<0xB8, FlagChange<FLAG_V, false>>,
        At<0xD8, FlagChange<FLAG_D, false>>,
        At<0xF8, FlagChange<FLAG_D, true>>,
        At<0xEA, Nop>,

        // Branches.
        At<0x10, Branch<FLAG_N, false>>,
        At<0x30, Branch<FLAG_N, true>>,
        At<0x50, Branch<FLAG_V, false>>,
        At<0x70, Branch<FLAG_V, true>>,
        At<0x90, Branch<FLAG_C, false>>,
        At<0xB0, Branch<FLAG_C, true>>,
        At<0xD0, Branch<FLAG_Z, false>>,
        At<0xF0, Branch<FLAG_Z, true>>,

        // Jumps, subroutines, interrupts and the stack.
        At<0x4C, JmpAbsolute>,
        At<0x6C, JmpIndirect>,
        At<0x20, Jsr>,
        At<0x60, Rts>,
        At<0x00, Brk>,
        At<0x40, Rti>,
        At<0x48, Pha>,
        At<0x68, Pla>,
        At<0x08, Php>,
        At<0x28, Plp>,

        // Arithmetic, logic, compare and bit test.
        At<0x09, Ora<immediate>>,
        At<0x05, Ora<zeroPage>>,
        At<0x15, Ora<zeroPageX>>,
        At<0x0D, Ora<absolute>>,
        At<0x1D, Ora<absoluteX>>,
        At<0x19, Ora<absoluteY>>,
        At<0x01, Ora<indexedIndirect>>,
        At<0x11, Ora<indirectIndexed>>,
        At<0x29, And<immediate>>,
        At<0x25, And<zeroPage>>,
        At<0x35, And<zeroPageX>>,
        At<0x2D, And<absolute>>,
        At<0x3D, And<absoluteX>>,
        At<0x39, And<absoluteY>>,
        At<0x21, And<indexedIndirect>>,
        At<0x31, And<indirectIndexed>>,
        At<0x49, Eor<immediate>>,
        At<0x45, Eor<zeroPage>>,
        At<0x55, Eor<zeroPageX>>,
        At<0x4D, Eor<absolute>>,
        At<0x5D, Eor<absoluteX>>,
        At<0x59, Eor<absoluteY>>,
        At<0x41, Eor<indexedIndirect>>,
        At<0x51, Eor<indirectIndexed>>,
        At<0x69, Adc<immediate>>,
        At<0x65, Adc<zeroPage>>,
        At<0x75, Adc<zeroPageX>>,
        At<0x6D, Adc<absolute>>,
        At<0x7D, Adc<absoluteX>>,
        At<0x79, Adc<absoluteY>>,
        At<0x61, Adc<indexedIndirect>>,
        At<0x71, Adc<indirectIndexed>>,
        At<0xC9, Compare<immediate, REGISTER_A>>,
        At<0xC5, Compare<zeroPage, REGISTER_A>>,
        At<0xD5, Compare<zeroPageX, REGISTER_A>>,
        At<0xCD, Compare<absolute, REGISTER_A>>,
        At<0xDD, Compare<absoluteX, REGISTER_A>>,
        At<0xD9, Compare<absoluteY, REGISTER_A>>,
        At<0xC1, Compare<indexedIndirect, REGISTER_A>>,
        At<0xD1, Compare<indirectIndexed, REGISTER_A>>,
        At<0xE9, Sbc<immediate>>,
        At<0xE5, Sbc<zeroPage>>,
        At<0xF5, Sbc<zeroPageX>>,
        At<0xED, Sbc<absolute>>,
        At<0xFD, Sbc<absoluteX>>,
        At<0xF9, Sbc<absoluteY>>,
        At<0xE1, Sbc<indexedIndirect>>,
        At<0xF1, Sbc<indirectIndexed>>,
        At<0xE0, Compare<immediate, REGISTER_X>>,
        At<0xE4, Compare<zeroPage, REGISTER_X>>,
        At<0xEC, Compare<absolute, REGISTER_X>>,
        At<0xC0, Compare<immediate, REGISTER_Y>>,
        At<0xC4, Compare<zeroPage, REGISTER_Y>>,
        At<0xCC, Compare<absolute, REGISTER_Y>>,
        At<0x24, Bit<zeroPage>>,
        At<0x2C, Bit<absolute>>,

        // Shifts, rotates, increments and decrements.
        At<0x0A, Asl<accumulator>>,
        At<0x06, Asl<zeroPage>>,
        At<0x16, Asl<zeroPageX>>,
        At<0x0E, Asl<absolute>>,
        At<0x1E, Asl<absoluteX>>,
        At<0x4A, Lsr<accumulator>>,
        At<0x46, Lsr<zeroPage>>,
        At<0x56, Lsr<zeroPageX>>,
        At<0x4E, Lsr<absolute>>,
        At<0x5E, Lsr<absoluteX>>,
        At<0x2A, Rol<accumulator>>,
        At<0x26, Rol<zeroPage>>,
        At<0x36, Rol<zeroPageX>>,
        At<0x2E, Rol<absolute>>,
        At<0x3E, Rol<absoluteX>>,
        At<0x6A, Ror<accumulator>>,
        At<0x66, Ror<zeroPage>>,
        At<0x76, Ror<zeroPageX>>,
        At<0x6E, Ror<absolute>>,
        At<0x7E, Ror<absoluteX>>,
        At<0xE6, Inc<zeroPage>>,
        At<0xF6, Inc<zeroPageX>>,
        At<0xEE, Inc<absolute>>,
        At<0xFE, Inc<absoluteX>>,
        At<0xC6, Dec<zeroPage>>,
        At<0xD6, Dec<zeroPageX>>,
        At<0xCE, Dec<absolute>>,
        At<0xDE, Dec<absoluteX>>,
        At<0xE8, IncrementIndex<REGISTER_X>>,
        At<0xC8, IncrementIndex<REGISTER_Y>>,
        At<0xCA, DecrementIndex<REGISTER_X>>,
        At<0x88, DecrementIndex<REGISTER_Y>>>;
};

// The instruction type of an opcode.
template <std::uint8_t opcode>
using InstructionAt = typename decltype(OpcodeMap::List::lookup<opcode>())::type;

// Mnemonic and mode of every opcode, for an opcode grid.
struct OpcodeDescription {
    // Both views only refer to their characters. As OPCODE_DESCRIPTIONS is constexpr, the compiler
    // accepts it only if they point into static storage.
    std::string_view mnemonic;
    std::string_view mode;
};

// The pack must be exactly 0 to 255 in ascending order. A shorter one would leave empty
// descriptions at the end, and a value of 256 does not fit the std::uint8_t parameter of
// InstructionAt and fails to compile.
template <std::size_t... opcodes>
constexpr std::array<OpcodeDescription, 256> describeOpcodes(std::index_sequence<opcodes...>)
{
    // Element n describes opcode n: index 0x00 gets BRK, and index 0x02, which is unlisted, gets
    // "---". Undefined opcodes carry the implied mode just like NOP, so only the mnemonic tells
    // them apart.
    return {OpcodeDescription{InstructionAt<opcodes>::MNEMONIC.text(), modeName(InstructionAt<opcodes>::MODE)}...};
}

// Building this table resolves all 256 byte values, so a duplicate entry breaks the build wherever
// this header is included, even if no dispatcher there uses that opcode.
constexpr std::array<OpcodeDescription, 256> OPCODE_DESCRIPTIONS = describeOpcodes(std::make_index_sequence<256>{});

}  // namespace core
