// Fill, search and compare over plain memory with a device in it, the byte
// patterns a person types for them, and the bounds of their lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "debugger/memory_tools.h"
#include "debugger_memory.h"

namespace {

using Cells = std::vector<std::optional<std::uint8_t>>;
constexpr std::nullopt_t ANY = std::nullopt;

struct PatternCase {
    const char* text;
    Cells cells;
    const char* error;
};

void PrintTo(const PatternCase& c, std::ostream* out)
{
    *out << c.text;
}

class ParsePattern : public testing::TestWithParam<PatternCase> {};

// The cells are compared on failure too: "A9 123" starts with a valid byte but has to give no
// cells, so that half a pattern is not used.
TEST_P(ParsePattern, GivesCellsOrOneError)
{
    const PatternCase& c = GetParam();
    const ParsedPattern parsed = parseBytePattern(c.text);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.pattern.cells, c.cells);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, ParsePattern,
    testing::Values(
        PatternCase{"A9 ?? 8D", {0xA9, ANY, 0x8D}, ""},
        PatternCase{"$a9,?,8d", {0xA9, ANY, 0x8D}, ""},
        PatternCase{"  0 ,, f  ", {0x00, 0x0F}, ""},
        PatternCase{"\"HI\" 00", {0x48, 0x49, 0x00}, ""},
        PatternCase{"\"a b\"", {0x61, 0x20, 0x62}, ""},
        PatternCase{"\"A\\\"B\\\\\"", {0x41, 0x22, 0x42, 0x5C}, ""},
        PatternCase{"\"AB\"CD\"E\"", {0x41, 0x42, 0xCD, 0x45}, ""},
        PatternCase{"", {}, "no bytes given"},
        PatternCase{" , ", {}, "no bytes given"},
        PatternCase{"\"\"", {}, "no bytes given"},
        PatternCase{"A9 123", {}, "'123' is not a byte: give one or two hexadecimal digits, ?? or text in quotes"},
        PatternCase{"?\?\?", {}, "'?\?\?' is not a byte: give one or two hexadecimal digits, ?? or text in quotes"},
        PatternCase{"0x12", {}, "'0x12' is not a byte: give one or two hexadecimal digits, ?? or text in quotes"},
        PatternCase{"00 \"open", {}, "the text in quotes has no closing quote"},
        PatternCase{"\"a\\nb\"", {}, "in quotes, \\ is followed by \" or \\ only"},
        PatternCase{"\"caf\xC3\xA9\"", {}, "text in quotes is ASCII only"}));

// EXPECT is used because GoogleTest's ASSERT macros only work in functions that return void. After
// a failure the caller goes on with whatever cells the parser returned.
BytePattern pattern(const char* text)
{
    const ParsedPattern parsed = parseBytePattern(text);
    EXPECT_TRUE(parsed.ok()) << text << ": " << parsed.error;
    return parsed.pattern;
}

// 64 KB of memory with a device at $D010..$D01F, and a writer that counts
// its writes and, as the debugger's poke does, refuses the device.
class MemoryTools : public testing::Test {
protected:
    MemoryTools()
    {
        memory.deviceFirst = 0xD010;
        memory.deviceLast = 0xD01F;
        for (std::uint32_t address = 0; address < 0x10000; ++address) {
            // Neighbouring bytes differ by 7, and since 7 is odd each page holds every value once.
            // At $0400 the bytes run 03 0A 11 18, so the fill of 01 02 03 below changes each byte
            // it touches and changedAddresses can see them all.
            memory.bytes[address] = static_cast<std::uint8_t>(address * 7 + 3);
        }
        // Copied last, once the pattern is in place; an earlier copy would report nearly all of
        // memory as changed.
        before = memory.bytes;
    }

    ByteWriter writer()
    {
        // The returned function keeps a pointer to the fixture, so it may be used only while the
        // test is running.
        return [this](std::uint16_t address, std::uint8_t value, std::string& error) {
            // An empty refusedAddress equals no address, so by default only the device is refused.
            // The reader's result is tested for being present, not for being nonzero, so a byte
            // that holds 0 can still be written.
            if (address == refusedAddress || !memory.reader()(address)) {
                error = "refused at " + std::to_string(address);
                return false;
            }
            memory.bytes[address] = value;
            ++writes;
            return true;
        };
    }

    // Which bytes differ from how the fixture left them.
    std::vector<std::uint32_t> changedAddresses() const
    {
        // Finds bytes by their value, so a write of the value already there does not show. The
        // writes counter covers that case.
        std::vector<std::uint32_t> changed;
        for (std::uint32_t address = 0; address < 0x10000; ++address) {
            if (memory.bytes[address] != before[address]) {
                changed.push_back(address);
            }
        }
        return changed;
    }

    DebuggerMemory memory;
    std::array<std::uint8_t, 0x10000> before{};
    // Counts the writes that succeeded; a refused one returns before it is reached.
    std::size_t writes = 0;
    // Lets a test make the writer refuse an address that the reader can read, which the device
    // alone cannot do.
    std::optional<std::uint16_t> refusedAddress;
};

TEST_F(MemoryTools, FillRepeatsThePatternAcrossExactlyTheRange)
{
    const BytePattern bytes = pattern("01 02 03");
    // The range is a first address and a count. Eight is no multiple of three, so the last repeat
    // has to be cut after 01 02.
    const WriteResult result = fillMemory(memory.reader(), writer(), {0x0400, 8}, bytes);
    ASSERT_EQ(result.error, "");
    const std::vector<std::uint8_t> filled(memory.bytes.begin() + 0x0400, memory.bytes.begin() + 0x0408);
    EXPECT_EQ(filled, (std::vector<std::uint8_t>{1, 2, 3, 1, 2, 3, 1, 2}));
    EXPECT_EQ(changedAddresses(), (std::vector<std::uint32_t>{0x400, 0x401, 0x402, 0x403, 0x404, 0x405, 0x406, 0x407}));
    EXPECT_EQ(fillSummary({0x0400, 8}, bytes), "Filled $0400..$0407 (8 bytes) with 01 02 03");

    // These 16 bytes end exactly at $FFFF, the largest range allowed from $FFF0. The pattern has
    // two bytes and $FFFE is 14 past the start, so it gets the A.
    ASSERT_EQ(fillMemory(memory.reader(), writer(), {0xFFF0, 16}, pattern("\"AB\"")).error, "");
    EXPECT_EQ(memory.bytes[0xFFFE], 'A');
    EXPECT_EQ(memory.bytes[0xFFFF], 'B');
}

TEST_F(MemoryTools, AFillOrWriteThatCannotBeWholeWritesNothing)
{
    struct Refusal {
        MemoryRange range;
        const char* pattern;
        const char* error;
    };
    // The first range has 16 ordinary bytes before the device, so the whole of it must be looked
    // at before the first write. $FFF0 + $11 is $10001, one byte too many.
    const Refusal refusals[] = {
        {{0xD000, 0x20}, "EA", "$D010 belongs to a device: nothing written"},
        {{0xD01F, 2}, "EA", "$D01F belongs to a device: nothing written"},
        {{0x0400, 4}, "A9 ??", "a fill takes bytes, not ??"},
        {{0x0400, 0}, "EA", "the range holds no byte"},
        {{0xFFF0, 0x11}, "EA", "the range runs past $FFFF"},
    };
    for (const Refusal& refusal : refusals) {
        const WriteResult result = fillMemory(memory.reader(), writer(), refusal.range, pattern(refusal.pattern));
        EXPECT_EQ(result.error, refusal.error);
    }
    const std::uint8_t three[] = {1, 2, 3};
    EXPECT_EQ(writeBytes(memory.reader(), writer(), 0xFFFE, three).error, "3 bytes at $FFFE run past $FFFF: nothing written");
    // The counter and the comparison with the first state are both checked, since a write of an
    // unchanged value would escape the comparison alone.
    EXPECT_EQ(writes, 0u);
    EXPECT_TRUE(changedAddresses().empty());
}

TEST_F(MemoryTools, AWriterThatRefusesPartWaySaysHowFarItGot)
{
    // The reader can read $0402, so the fill passes its check beforehand and the writer stops it
    // in the middle. The two bytes before it stay written, which is why the error has to say how
    // many. 1026 is $0402 in decimal.
    refusedAddress = 0x0402;
    const WriteResult result = fillMemory(memory.reader(), writer(), {0x0400, 4}, pattern("00"));
    EXPECT_EQ(result.error, "wrote 2 of 4 bytes: refused at 1026");
    EXPECT_EQ(writes, 2u);
}

TEST_F(MemoryTools, SearchFindsEveryMatchWithWildcardsAndOverlaps)
{
    // Two matches lie back to back, at $0300 and $0303. The byte in the middle differs, 01 and FF,
    // so both need the wildcard.
    memory.place(0x0300, {0xA9, 0x01, 0x8D, 0xA9, 0xFF, 0x8D, 0x8D});
    memory.place(0x03FE, {0xA9, 0x02});  // its 8D would lie past the range
    const BytePattern code = pattern("A9 ?? 8D");
    const SearchResult found = searchMemory(memory.reader(), {0x0300, 0x100}, code);
    ASSERT_EQ(found.error, "");
    EXPECT_EQ(found.matches, (std::vector<std::uint16_t>{0x0300, 0x0303}));
    EXPECT_EQ(found.total, 2u);
    EXPECT_EQ(found.summary({0x0300, 0x100}, code), "2 matches for A9 ?? 8D in $0300..$03FF");

    memory.place(0x0500, {0x55, 0x55, 0x55, 0x55});
    // After a match the search moves on by one byte, not by the length of the pattern. Four equal
    // bytes therefore hold three pairs; skipping ahead would find two.
    const SearchResult overlapping = searchMemory(memory.reader(), {0x0500, 4}, pattern("55 55"));
    EXPECT_EQ(overlapping.matches, (std::vector<std::uint16_t>{0x0500, 0x0501, 0x0502}));

    // The last letter lands on $FFFF, so a search that stopped one start too early would miss the
    // word.
    memory.place(0xFFFB, {'H', 'E', 'L', 'L', 'O'});
    const SearchResult text = searchMemory(memory.reader(), {0xF000, 0x1000}, pattern("\"HELLO\""));
    EXPECT_EQ(text.matches, (std::vector<std::uint16_t>{0xFFFB}));
}

TEST_F(MemoryTools, SearchNeverMatchesAcrossADeviceEvenAtAWildcard)
{
    // Clears the fixture's own bytes, among which an 11 would give a match that the test does not
    // expect.
    std::fill(memory.bytes.begin() + 0xD000, memory.bytes.begin() + 0xD040, 0x00);
    memory.place(0xD00F, {0x11});  // the byte after it is the device's first
    memory.place(0xD020, {0x11});
    const BytePattern pair = pattern("11 ??");
    // $D00F holds 11, but its second cell would fall on $D010. A wildcard stands for any byte that
    // was read, and a device address gives none, so only $D020 matches.
    const SearchResult wild = searchMemory(memory.reader(), {0xD000, 0x40}, pair);
    EXPECT_EQ(wild.matches, (std::vector<std::uint16_t>{0xD020}));
    EXPECT_EQ(wild.deviceBytes, 16u);
    EXPECT_EQ(wild.summary({0xD000, 0x40}, pair), "1 match for 11 ?? in $D000..$D03F; 16 device addresses not searched");

    const SearchResult anything = searchMemory(memory.reader(), {0xD000, 0x40}, pattern("??"));
    EXPECT_EQ(anything.total, 0x40u - 16);
}

TEST_F(MemoryTools, SearchListsAtMostItsLimitAndCountsTheRest)
{
    // This also fills the array beneath the device, but the reader still hides those 16 addresses,
    // which leaves 65536 - 16 = 65520 matches.
    memory.bytes.fill(0xEA);
    const BytePattern nop = pattern("EA");
    const SearchResult found = searchMemory(memory.reader(), {0x0000, 0x10000}, nop, 5);
    // The limit shortens the list and not the search: total goes on counting, so the summary can
    // tell how many there are.
    EXPECT_EQ(found.matches, (std::vector<std::uint16_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(found.total, 0x10000u - 16);
    EXPECT_EQ(found.summary({0x0000, 0x10000}, nop),
              "65520 matches for EA in $0000..$FFFF, the first 5 listed; 16 device addresses not searched");
    EXPECT_EQ(searchMemory(memory.reader(), {0x0000, 0x10000}, nop).matches.size(), MEMORY_TOOL_LIST_LIMIT);

    const SearchResult none = searchMemory(memory.reader(), {0x0000, 0x100}, pattern("00"));
    // Finding nothing is a result and not an error, so a caller should look at total, not ok, to
    // learn whether there was a match.
    EXPECT_TRUE(none.ok());
    EXPECT_EQ(none.summary({0x0000, 0x100}, pattern("00")), "No match for 00 in $0000..$00FF");
}

TEST_F(MemoryTools, SearchRefusesWhatItCannotSearch)
{
    BytePattern tooLong;
    // One cell more than a search takes. The cells are set directly because writing 257 bytes as
    // text would only add noise.
    tooLong.cells.assign(257, 0xEA);
    EXPECT_EQ(searchMemory(memory.reader(), {0, 0x1000}, tooLong).error, "a search takes at most 256 bytes");
    EXPECT_EQ(searchMemory(memory.reader(), {0, 0x1000}, BytePattern{}).error, "no bytes given");
    EXPECT_EQ(searchMemory(memory.reader(), {0xFF00, 0x101}, pattern("EA")).error, "the range runs past $FFFF");
    // A pattern longer than the range is no error: it finds nothing.
    const SearchResult shortRange = searchMemory(memory.reader(), {0x0400, 2}, pattern("?? ?? ??"));
    EXPECT_EQ(shortRange.error, "");
    EXPECT_EQ(shortRange.total, 0u);
}

TEST_F(MemoryTools, CompareListsTheDifferencesWithBothValues)
{
    // The copy makes the two pages equal whatever pattern the fixture uses, so the two bytes set
    // afterwards are the only differences.
    for (std::uint16_t offset = 0; offset < 0x100; ++offset) {
        memory.bytes[0x0800 + offset] = memory.bytes[0x0400 + offset];
    }
    memory.bytes[0x0803] = 0x42;
    // The sum is cut back to a byte, so it differs from the original for any value, $FF included,
    // which becomes $00. It also puts a difference on the last byte of the range.
    memory.bytes[0x08FF] = static_cast<std::uint8_t>(memory.bytes[0x04FF] + 1);
    const CompareResult result = compareMemory(memory.reader(), {0x0400, 0x100}, 0x0800);
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.total, 2u);
    // The first address and value belong to the range, the second pair to the block it is compared
    // with.
    EXPECT_EQ(result.differences[0], (ByteDifference{0x0403, 0x0803, memory.bytes[0x0403], 0x42}));
    EXPECT_EQ(result.differences[1].address, 0x04FF);
    EXPECT_EQ(result.differences[1].otherAddress, 0x08FF);
    EXPECT_EQ(result.summary({0x0400, 0x100}, 0x0800), "$0400..$04FF and $0800..$08FF: 2 differences");
    EXPECT_EQ((ByteDifference{0x0403, 0x0803, 0x41, 0x42}).text(), "$0403: 41  $0803: 42");

    // Three bytes stop at $0402, just short of the difference at $0403, so a comparison that ran
    // one byte too far would fail here.
    const CompareResult same = compareMemory(memory.reader(), {0x0400, 3}, 0x0800);
    EXPECT_EQ(same.summary({0x0400, 3}, 0x0800), "$0400..$0402 and $0800..$0802: the same");
}

TEST_F(MemoryTools, CompareSkipsDeviceAddressesOnEitherSideAndBoundsItsList)
{
    // AA and 55 differ at each address, so the total depends only on what can be read: $40
    // addresses less the 16 of the device leave 48.
    std::fill(memory.bytes.begin() + 0x1000, memory.bytes.begin() + 0x1040, 0xAA);
    std::fill(memory.bytes.begin() + 0xD000, memory.bytes.begin() + 0xD040, 0x55);
    const CompareResult result = compareMemory(memory.reader(), {0x1000, 0x40}, 0xD000, 3);
    EXPECT_EQ(result.deviceBytes, 16u);
    EXPECT_EQ(result.total, 0x40u - 16);
    // Stops the test if the list is too short, since the next line reads its third entry.
    ASSERT_EQ(result.differences.size(), 3u);
    EXPECT_EQ(result.differences[2].address, 0x1002);
    EXPECT_EQ(result.summary({0x1000, 0x40}, 0xD000),
              "$1000..$103F and $D000..$D03F: 48 differences, the first 3 listed; 16 bytes not compared: a device claims them");

    // Both sides are the device here. A pair is counted once however many of its sides cannot be
    // read, so the count is 16 and not 32.
    const CompareResult fromDevice = compareMemory(memory.reader(), {0xD010, 0x10}, 0xD010);
    EXPECT_EQ(fromDevice.deviceBytes, 16u);
    EXPECT_EQ(fromDevice.total, 0u);

    // The other block is checked for its end as well: $FF01 + $100 is $10001, while the range at
    // $1000 is fine by itself.
    EXPECT_EQ(compareMemory(memory.reader(), {0x1000, 0x100}, 0xFF01).error, "256 bytes from $FF01 run past $FFFF");
    EXPECT_EQ(compareMemory(memory.reader(), {0x1000, 0}, 0x2000).error, "the range holds no byte");
}

}  // namespace
