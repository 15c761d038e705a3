// What a step changed: registers and flags, runs of changed memory at the
// ends of memory too, the bound on the listed runs, and device addresses,
// which neither snapshot reads.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "debugger/machine_changes.h"
#include "debugger_memory.h"

namespace {

// The flags $24 leave N, Z and C clear, so the cases can switch them on: $A6 differs from $24 by
// $82, which is N and Z. The stack pointer is held as a whole address in page 1, not as its low
// byte.
constexpr CpuRegisters START{0xF000, 0x01, 0x02, 0x03, 0x24, 0x1FF};  // pc, x, y, a, p, sp

struct ChangeCase {
    const char* name;
    CpuRegisters after;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;  // made between the snapshots
    const char* line;
};

void PrintTo(const ChangeCase& c, std::ostream* out)
{
    *out << c.name;
}

// The untouched byte between two writes keeps them from joining, so count writes give count
// separate runs. This holds only where memory did not already contain $EE.
std::vector<std::pair<std::uint16_t, std::uint8_t>> everyOtherByte(std::uint16_t first, int count)
{
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
    for (int index = 0; index < count; ++index) {
        writes.emplace_back(static_cast<std::uint16_t>(first + 2 * index), 0xEE);
    }
    return writes;
}

class Changes : public testing::TestWithParam<ChangeCase> {};

TEST_P(Changes, AreListedInOneLine)
{
    const ChangeCase& c = GetParam();
    DebuggerMemory memory;
    memory.deviceFirst = 0xD000;
    memory.deviceLast = 0xD0FF;
    // Placed before the first snapshot, so that a case can write $55 over $55 and show that
    // changes are found by comparing values, not by counting writes.
    memory.place(0x0300, {0x55});
    MachineSnapshot before;
    before.take(START, memory.reader());
    for (const auto& [address, value] : c.writes) {
        // The write goes straight into the array and not through the reader. That lets a case
        // alter the byte beneath a device address while both snapshots still find nothing to read
        // there.
        memory.bytes[address] = value;
    }
    MachineSnapshot after;
    after.take(c.after, memory.reader());
    EXPECT_EQ(formatChanges(changesBetween(before, after)), c.line);
}

// The program counter is left out of the line, since it moves with nearly each step: a row that
// changes it alone reads "nothing". Registers come in a fixed order, A before X, whatever their
// order in the struct. Sixteen runs are listed, so 17 leave 1 and 300 leave 284. $FFFF and $0000
// stay apart: a run does not wrap round the end of memory.
INSTANTIATE_TEST_SUITE_P(
    Steps, Changes,
    testing::Values(
        ChangeCase{"pc alone", {0xF002, 0x01, 0x02, 0x03, 0x24, 0x1FF}, {}, "changed: nothing"},
        ChangeCase{"registers and flags",
                   {0xF002, 0x07, 0x02, 0x00, 0xA6, 0x1FF},
                   {{0x0200, 0x2A}, {0x0400, 1}, {0x0401, 2}, {0x0402, 3}, {0x0403, 4}},
                   "changed: A X P(N Z) $0200 $0400..$0403"},
        ChangeCase{"the stack", {0xF100, 0x01, 0x09, 0x03, 0x24, 0x1FD}, {{0x01FE, 0x02}, {0x01FF, 0xF0}},
                   "changed: Y SP $01FE..$01FF"},
        ChangeCase{"a byte written with the value it held", START, {{0x0300, 0x55}}, "changed: nothing"},
        ChangeCase{"a device's register, which neither snapshot reads", START, {{0xD010, 0x01}},
                   "changed: nothing"},
        ChangeCase{"runs across 64-byte blocks and up to their ends", START,
                   {{0x043F, 1}, {0x0440, 1}, {0x047E, 1}, {0x047F, 1}}, "changed: $043F..$0440 $047E..$047F"},
        ChangeCase{"the ends of memory", START, {{0x0000, 1}, {0xFFFE, 1}, {0xFFFF, 1}},
                   "changed: $0000 $FFFE..$FFFF"},
        ChangeCase{"one run more than listed", START, everyOtherByte(0x1000, 17),
                   "changed: $1000 $1002 $1004 $1006 $1008 $100A $100C $100E $1010 $1012 $1014 $1016 $1018 $101A "
                   "$101C $101E and 1 more range (17 bytes in all)"},
        ChangeCase{"many runs", START, everyOtherByte(0x2000, 300),
                   "changed: $2000 $2002 $2004 $2006 $2008 $200A $200C $200E $2010 $2012 $2014 $2016 $2018 $201A "
                   "$201C $201E and 284 more ranges (300 bytes in all)"}));

TEST(Changes, GiveEveryChangedAddressAndRegisterForTheWindow)
{
    DebuggerMemory memory;
    memory.deviceFirst = 0xD000;
    memory.deviceLast = 0xD0FF;
    MachineSnapshot before;
    EXPECT_FALSE(before.taken());
    // Before take there is no value to give. Nullopt keeps this apart from a byte that was read as
    // 0, which the check on $0200 below relies on.
    EXPECT_EQ(before.byteAt(0x0200), std::nullopt);
    before.take(START, memory.reader());
    EXPECT_EQ(before.byteAt(0xD010), std::nullopt) << "a device's address is not kept";
    EXPECT_EQ(before.byteAt(0x0200), 0x00);

    for (const auto& [address, value] : everyOtherByte(0x3000, 40)) {
        memory.bytes[address] = value;
    }
    MachineSnapshot after;
    // P goes from $24 to $25, so the carry is the only flag that differs. The program counter
    // moves as well, and here it counts as changed although the text line would not name it.
    after.take({0xF003, 0x01, 0x02, 0x03, 0x25, 0x1FF}, memory.reader());
    const MachineChanges changes = changesBetween(before, after);
    EXPECT_TRUE(changes.any());
    EXPECT_TRUE(changes.registers.changed(RegisterName::Pc));
    EXPECT_TRUE(changes.registers.changed(RegisterName::P));
    EXPECT_FALSE(changes.registers.changed(RegisterName::A));
    EXPECT_EQ(changes.registers.flags, FLAG_C);
    EXPECT_EQ(changes.memory.size(), 40u);
    // The fortieth write is at $3000 + 2 * 39 = $304E. The address set is complete while the list
    // of ranges stops at its limit, so a window should take its highlights from the set.
    EXPECT_TRUE(changes.memory.contains(0x304E)) << "past the listed runs, still highlighted";
    EXPECT_FALSE(changes.memory.contains(0x304F));
    EXPECT_EQ(changes.rangeCount, 40u);
    ASSERT_EQ(changes.ranges.size(), MachineChanges::LISTED_RANGES);
    // The last listed run is number 16, at $3000 + 2 * 15 = $301E, one byte long.
    EXPECT_EQ(changes.ranges[15], (MemoryRange{0x301E, 1}));

    // After the swap, after holds the older state and is taken again over it. Memory has not
    // changed since, so a take that left old bytes behind would bring the forty differences back.
    std::swap(before, after);
    after.take(before.registers(), memory.reader());
    EXPECT_FALSE(changesBetween(before, after).any()) << "the snapshots swapped for the next step";
}

}  // namespace
