// The machine's platform-free parts: numbers and ranges as typed, key and
// run scripts, the screen's text, the memory bus and program images.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/address_set.h"
#include "machine/emulated_memory.h"
#include "machine/host_port.h"
#include "machine/key_script.h"
#include "machine/machine_map.h"
#include "machine/memory_access_log.h"
#include "machine/memory_range.h"
#include "machine/program_image.h"
#include "machine/run_script.h"
#include "machine/screen_text.h"

namespace {

// The maximum is inclusive, and an empty expectation means that the text must be refused.
struct NumberCase {
    const char* text;
    std::uint32_t maximum;
    std::optional<std::uint32_t> expected;
};

class HostNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(HostNumber, ParsesDecimalAndPrefixedHexadecimal)
{
    const NumberCase& c = GetParam();
    EXPECT_EQ(parseNumber(c.text, c.maximum), c.expected) << c.text;
}

// The cases sit on both sides of the limit: 0xFFFF is taken, while 65536 and 0x10000 are refused
// instead of being cut to 16 bits. The twenty nines exceed even 64 bits, so a parser that lets its
// running value wrap could accept them. A prefix without digits, a sign and trailing letters are
// refused as well.
INSTANTIATE_TEST_SUITE_P(Cases, HostNumber,
                         testing::Values(NumberCase{"32768", 0xFFFF, 0x8000}, NumberCase{"0x8000", 0xFFFF, 0x8000},
                                         NumberCase{"0XfFfF", 0xFFFF, 0xFFFF}, NumberCase{"$C000", 0xFFFF, 0xC000},
                                         NumberCase{"0x10000", 0xFFFF, std::nullopt},
                                         NumberCase{"65536", 0xFFFF, std::nullopt},
                                         NumberCase{"0x", 0xFFFF, std::nullopt}, NumberCase{"", 0xFFFF, std::nullopt},
                                         NumberCase{"12ab", 0xFFFF, std::nullopt},
                                         NumberCase{"-1", 0xFFFF, std::nullopt},
                                         NumberCase{"99999999999999999999", 0xFFFFFFFF, std::nullopt}));

// How amount is read depends on end: as a count of bytes, or as the last address, which belongs to
// the range.
struct RangeCase {
    const char* first;
    const char* amount;
    RangeEnd end;
    std::optional<MemoryRange> expected;
};

class HostMemoryRange : public testing::TestWithParam<RangeCase> {};

TEST_P(HostMemoryRange, TakesALengthOrALastAddressWithinMemory)
{
    const RangeCase& c = GetParam();
    EXPECT_EQ(memoryRangeOf(c.first, c.amount, c.end), c.expected) << c.first << " " << c.amount;
}

// With a last address the length is last - first + 1: 0x07E7 - 0x0400 + 1 = 1000. 0x10000 is valid
// as a length from address 0, because the range then ends exactly at the top, but never as a last
// address. A length of zero and a last address below the first are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostMemoryRange,
    testing::Values(RangeCase{"0x0400", "40", RangeEnd::Length, MemoryRange{0x0400, 40}},
                    RangeCase{"0x0400", "$07E7", RangeEnd::LastAddress, MemoryRange{0x0400, 1000}},
                    RangeCase{"$FFFF", "$FFFF", RangeEnd::LastAddress, MemoryRange{0xFFFF, 1}},
                    RangeCase{"0", "0x10000", RangeEnd::Length, MemoryRange{0, 0x10000}},
                    RangeCase{"0x0400", "0x03FF", RangeEnd::LastAddress, std::nullopt},
                    RangeCase{"0x0001", "0x10000", RangeEnd::Length, std::nullopt},
                    RangeCase{"0x0400", "0x10000", RangeEnd::LastAddress, std::nullopt},
                    RangeCase{"0x0400", "0", RangeEnd::Length, std::nullopt},
                    RangeCase{"start", "1", RangeEnd::Length, std::nullopt}));

// The name serves as the test's name, since the script texts hold characters that aren't allowed
// there.
struct KeyScriptCase {
    const char* name;
    const char* text;
    std::vector<KeyEvent> expected;
};

class HostKeyScript : public testing::TestWithParam<KeyScriptCase> {};

TEST_P(HostKeyScript, TurnsTextIntoPressesAndReleases)
{
    const KeyScriptCase& c = GetParam();
    const ParsedKeys parsed = parseKeyScript(c.text);
    // Fatal, because the events of a refused script would say nothing about the expected ones.
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.events, c.expected);
}

// Names for the second value of a KeyEvent, so that the tables below read as presses and releases.
constexpr bool DOWN = true;
constexpr bool UP = false;

// The codes are Windows virtual-key codes, which name keys and not characters: "a" and "B" give
// 0x41 and 0x42, and the capital adds no Shift. Modifiers still held at the end of the script are
// released in reverse order, so {Shift}{Ctrl} ends with 0x11 up and then 0x10 up.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostKeyScript,
    testing::Values(
        KeyScriptCase{"letters_either_case", "aB", {{0x41, DOWN}, {0x41, UP}, {0x42, DOWN}, {0x42, UP}}},
        KeyScriptCase{"digit_and_space", "7 ", {{0x37, DOWN}, {0x37, UP}, {0x20, DOWN}, {0x20, UP}}},
        KeyScriptCase{"punctuation", ",;", {{0xBC, DOWN}, {0xBC, UP}, {0xBA, DOWN}, {0xBA, UP}}},
        KeyScriptCase{"named_keys_any_case",
                      "{Return}{BACKSPACE}{left}",
                      {{0x0D, DOWN}, {0x0D, UP}, {0x08, DOWN}, {0x08, UP}, {0x25, DOWN}, {0x25, UP}}},
        KeyScriptCase{"shift_held_around_a_key",
                      "{Shift}A{/Shift}",
                      {{0x10, DOWN}, {0x41, DOWN}, {0x41, UP}, {0x10, UP}}},
        KeyScriptCase{"modifiers_left_held_are_released",
                      "{Shift}{Ctrl}",
                      {{0x10, DOWN}, {0x11, DOWN}, {0x11, UP}, {0x10, UP}}},
        KeyScriptCase{"empty", "", {}}),
    [](const testing::TestParamInfo<KeyScriptCase>& info) { return info.param.name; });

// expectedText may stand anywhere in the error, so the wording around it can change freely.
struct BadKeyScriptCase {
    const char* name;
    const char* text;
    const char* expectedText;
};

class HostBadKeyScript : public testing::TestWithParam<BadKeyScriptCase> {};

TEST_P(HostBadKeyScript, IsRefusedWithAReason)
{
    const ParsedKeys parsed = parseKeyScript(GetParam().text);
    EXPECT_NE(parsed.error.find(GetParam().expectedText), std::string::npos) << parsed.error;
    EXPECT_TRUE(parsed.events.empty() || !parsed.error.empty());
}

// The message shows the key name in lower case, {f1} for {F1}. In two cases a valid "A" comes
// before the fault, and the script must still report an error.
INSTANTIATE_TEST_SUITE_P(Cases, HostBadKeyScript,
                         testing::Values(BadKeyScriptCase{"unknown_name", "{F1}", "unknown key name {f1}"},
                                         BadKeyScriptCase{"unclosed", "A{Return", "without a closing"},
                                         BadKeyScriptCase{"untyped_character", "A!", "'!'"},
                                         BadKeyScriptCase{"release_without_press", "{/Shift}", "without a matching"},
                                         BadKeyScriptCase{"pressed_twice", "{Ctrl}{Ctrl}", "already held"}),
                         [](const testing::TestParamInfo<BadKeyScriptCase>& info) { return info.param.name; });

// Checks the times through the constants, so that changing either constant doesn't break the test.
TEST(HostRunScript, SpacesKeyEventsAndLetCommandsSettle)
{
    std::vector<ScriptStep> steps;
    // "AB" makes four events, a press and a release for each letter.
    steps.push_back({ScriptStep::Kind::Keys, parseKeyScript("AB").events, 0});
    steps.push_back({ScriptStep::Kind::Command, {}, 41004});
    steps.push_back({ScriptStep::Kind::Keys, parseKeyScript("C").events, 0});
    const std::vector<TimedAction> timeline = buildTimeline(steps);

    std::vector<std::uint32_t> times;
    for (const TimedAction& action : timeline) {
        times.push_back(action.atMilliseconds);
    }
    const std::uint32_t s = SETTLE_MS;
    const std::uint32_t k = KEY_EVENT_SPACING_MS;
    // The first event waits one settle time, and the others follow one spacing apart. The command
    // takes the next slot, s + 4k. The key after it waits a full settle time from there, 2s + 4k,
    // and its release comes one spacing later.
    EXPECT_EQ(times, (std::vector<std::uint32_t>{s, s + k, s + 2 * k, s + 3 * k, s + 4 * k, 2 * s + 4 * k,
                                                 2 * s + 5 * k}));
    // Index 4 is the first entry after the four key events of "AB".
    EXPECT_EQ(timeline[4].kind, TimedAction::Kind::Command);
    EXPECT_EQ(timeline[4].command, 41004u);
    // The run lasts one settle time beyond the last action: 2s + 5k + s. An empty timeline still
    // gets that one settle time.
    EXPECT_EQ(scriptedRunLength(timeline), 3 * s + 5 * k);
    EXPECT_EQ(scriptedRunLength({}), s);
}

// The screen is 40 columns by 25 rows, stored row after row, so row 24, column 39 is at offset 40
// * 24 + 39 = 999 and offset 1000 is already outside.
TEST(HostScreenText, ShowsPrintableCellsAndBlanksTheRest)
{
    EmulatedMemory memory;
    memory.poke(SCREEN_ADDRESS, 'H');
    memory.poke(SCREEN_ADDRESS + 1, 0x00);
    // 0x7F is the first code above '~', the last printable ASCII character, so together they test
    // the upper limit.
    memory.poke(SCREEN_ADDRESS + 2, 0x7F);
    memory.poke(SCREEN_ADDRESS + 39, '~');
    memory.poke(SCREEN_ADDRESS + 40 * 24 + 39, '!');
    memory.poke(SCREEN_ADDRESS + 40 * 25, 'X');  // just past the screen
    const std::vector<std::string> rows = screenRows(memory);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0], "H" + std::string(38, ' ') + "~");
    EXPECT_EQ(rows[24], std::string(39, ' ') + "!");
    const std::string framed = framedScreen(rows);
    EXPECT_TRUE(framed.starts_with("+" + std::string(40, '-') + "+\n|H"));
    // 25 rows and two border lines, each ended by a newline.
    EXPECT_EQ(std::count(framed.begin(), framed.end(), '\n'), 27);
}

// A device that logs its accesses and answers reads with a fixed byte.
struct DeviceLog {
    // Gets an entry for reads and writes alike, in the order of the calls.
    std::vector<std::uint32_t> addresses;
    // Holds the values written; reads leave no entry here.
    std::vector<std::uint32_t> writes;
};
// Global because the device is a plain function without a context pointer. The fixture's SetUp
// empties it before each test.
DeviceLog deviceLog;

void PLUGIN_CDECL loggingDevice(std::uint32_t address, std::uint8_t* data, std::uint32_t isWrite)
{
    deviceLog.addresses.push_back(address);
    // The data pointer works both ways: on a write it holds the byte written, and on a read the
    // device puts its answer there.
    if (isWrite != 0) {
        deviceLog.writes.push_back(*data);
    } else {
        *data = 0xC3;
    }
}

// Leaves the byte as it was handed over. It also serves as a second device, distinct from
// loggingDevice.
void PLUGIN_CDECL silentDevice(std::uint32_t, std::uint8_t*, std::uint32_t) {}

// GoogleTest builds a new fixture for each test, so the memory starts without claims. The global
// log outlives the fixture and needs the explicit reset.
class HostMemoryBus : public testing::Test {
protected:
    void SetUp() override { deviceLog = {}; }
    EmulatedMemory memory;
};

// Here last is inclusive, and expected is what claimRange itself must return.
struct ClaimCase {
    const char* name;
    std::uint32_t first;
    std::uint32_t last;
    EmulatedMemory::ClaimResult expected;
    std::uint32_t probe;  // an address whose owner shows the outcome
    bool probeReachesDevice;
};

// The parameter comes in through WithParamInterface because HostMemoryBus is already a
// testing::Test; TestWithParam would bring in that base a second time.
class HostMemoryClaim : public HostMemoryBus, public testing::WithParamInterface<ClaimCase> {};

TEST_P(HostMemoryClaim, ClaimsExactlyTheRegisteredRange)
{
    const ClaimCase& c = GetParam();
    EXPECT_EQ(memory.claimRange(c.first, c.last, loggingDevice), c.expected);
    // Asked before the read, so the count below can contain only the call that the read makes.
    EXPECT_EQ(memory.claimedByDevice(c.probe), c.probeReachesDevice);
    memory.read(c.probe);
    EXPECT_EQ(deviceLog.addresses.size(), c.probeReachesDevice ? 1u : 0u);
}

// The pair 0, 0 counts as no range at all, although 0 to 1 is a valid claim. A last address above
// memory is clipped, 0x12345 to 0xFFFF. A first address above memory isn't wrapped: 0x10000 would
// become address 0, and the probe there shows that it stays plain. Reads and writes, in contrast,
// do wrap.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostMemoryClaim,
    testing::Values(ClaimCase{"zero_to_zero_claims_nothing", 0, 0, EmulatedMemory::ClaimResult::NoRange, 0, false},
                    ClaimCase{"reversed_claims_nothing", 0xD01E, 0xD015, EmulatedMemory::ClaimResult::Inverted,
                              0xD015, false},
                    ClaimCase{"range_starting_at_zero", 0x0000, 0x0001, EmulatedMemory::ClaimResult::Claimed, 0x0001,
                              true},
                    ClaimCase{"last_clipped_to_top", 0xFFF0, 0x12345, EmulatedMemory::ClaimResult::Claimed, 0xFFFF,
                              true},
                    ClaimCase{"first_past_top", 0x10000, 0x10001, EmulatedMemory::ClaimResult::NoRange, 0x0000,
                              false}),
    [](const testing::TestParamInfo<ClaimCase>& info) { return info.param.name; });

TEST_F(HostMemoryBus, DeviceAccessesGoToIOFuncAndPlainOnesToMemory)
{
    ASSERT_EQ(memory.claimRange(0xD015, 0xD01E, loggingDevice), EmulatedMemory::ClaimResult::Claimed);
    // 0xD014 and 0xD01F are the direct neighbours of the range, so a limit that is off by one
    // would send one of these writes to the device.
    memory.write(0xD014, 0x11);
    memory.write(0xD015, 0x22);
    memory.write(0xD01F, 0x33);
    EXPECT_EQ(memory.read(0xD01E), 0xC3);
    EXPECT_EQ(memory.read(0xD014), 0x11);
    EXPECT_EQ(memory.read(0xD01F), 0x33);
    EXPECT_EQ(deviceLog.addresses, (std::vector<std::uint32_t>{0xD015, 0xD01E}));
    EXPECT_EQ(deviceLog.writes, (std::vector<std::uint32_t>{0x22}));
    EXPECT_EQ(memory.peek(0xD015), 0) << "a device write leaves plain memory alone";
    for (const auto& [address, claimed] :
         std::vector<std::pair<std::uint32_t, bool>>{{0xD014, false}, {0xD015, true}, {0xD01E, true}, {0xD01F, false}}) {
        EXPECT_EQ(memory.claimedByDevice(address), claimed) << std::hex << address;
    }
    EXPECT_EQ(deviceLog.addresses.size(), 2u) << "asking who claims an address reads no device";
}

// A device may ignore a read. The result must then be the byte stored underneath, not zero or a
// leftover value.
TEST_F(HostMemoryBus, ADeviceThatStoresNothingOnAReadLeavesThePlainByte)
{
    memory.poke(0xD018, 0x5E);
    memory.claimRange(0xD015, 0xD01E, silentDevice);
    EXPECT_EQ(memory.read(0xD018), 0x5E);
}

TEST_F(HostMemoryBus, AnOverlappingClaimIsRefusedAndTheFirstKeepsItsRange)
{
    ASSERT_EQ(memory.claimRange(0x3000, 0x300F, loggingDevice), EmulatedMemory::ClaimResult::Claimed);
    // The two ranges share just the address 0x300F. The whole claim is refused, so 0x3010, which
    // nobody else holds, stays plain memory too.
    EXPECT_EQ(memory.claimRange(0x300F, 0x3010, silentDevice), EmulatedMemory::ClaimResult::Overlaps);
    memory.read(0x300F);
    memory.write(0x3010, 0x44);
    EXPECT_EQ(deviceLog.addresses, (std::vector<std::uint32_t>{0x300F}));
    EXPECT_EQ(memory.peek(0x3010), 0x44);
}

// Stands between the memory and the device, as the Windows layer's guard does.
struct CallerLog {
    // One entry per call, 1 for a write and 0 for a read.
    std::vector<std::uint32_t> isWrites;
    IOFuncEntry device = nullptr;
};
CallerLog callerLog;

// The caller has to pass the access on itself; without the last line the device would never see
// it. It records the device it was given, so the test can tell that the claimed function arrived.
void loggingCaller(const MemoryDevice& device, std::uint32_t address, std::uint8_t* data, std::uint32_t isWrite)
{
    callerLog.isWrites.push_back(isWrite);
    callerLog.device = device.ioFunc;
    device.ioFunc(address, data, isWrite);
}

TEST_F(HostMemoryBus, ADeviceWithACallerIsReachedThroughItOnReadsAndWrites)
{
    // The fixture resets only deviceLog, so this second global is cleared here.
    callerLog = {};
    ASSERT_EQ(memory.claimRange(0xD015, 0xD01E, MemoryDevice{loggingDevice, loggingCaller}),
              EmulatedMemory::ClaimResult::Claimed);
    memory.write(0xD016, 0x5A);
    EXPECT_EQ(memory.read(0xD017), 0xC3);
    EXPECT_EQ(memory.read(0xD000), 0) << "plain memory goes through no caller";
    // The read of 0xD000 lies outside the claim and leaves no third entry.
    EXPECT_EQ(callerLog.isWrites, (std::vector<std::uint32_t>{1, 0}));
    EXPECT_EQ(callerLog.device, &loggingDevice);
    EXPECT_EQ(deviceLog.addresses, (std::vector<std::uint32_t>{0xD016, 0xD017}));
    EXPECT_EQ(deviceLog.writes, (std::vector<std::uint32_t>{0x5A}));
}

TEST_F(HostMemoryBus, AnInvertedRangeClaimsNoAddressAndTakesNoDevicesPlace)
{
    EXPECT_EQ(memory.claimRange(0xD020, 0xD010, loggingDevice), EmulatedMemory::ClaimResult::Inverted);
    // Walks through all of memory, because a bad claim might mark addresses outside the two limits
    // as well.
    for (std::uint32_t address = 0; address < EmulatedMemory::SIZE; ++address) {
        ASSERT_FALSE(memory.claimedByDevice(address)) << std::hex << address;
    }
    // Fills the device table to its limit with claims of one address each. If the refused claim
    // had used up an entry, the last of these would fail.
    for (std::uint32_t device = 0; device < EmulatedMemory::MAX_DEVICES; ++device) {
        EXPECT_EQ(memory.claimRange(0xD010 + device, 0xD010 + device, loggingDevice),
                  EmulatedMemory::ClaimResult::Claimed)
            << device;
    }
}

TEST_F(HostMemoryBus, AddressesAreTakenModulo64K)
{
    // 0x10005 modulo 0x10000 is 5, so the write lands at the address read next.
    memory.write(0x10005, 0x66);
    EXPECT_EQ(memory.read(0x0005), 0x66);
}

// The range is written and read after the release. The byte comes back as stored, not as the
// device's 0xC3, and the device's log stays empty.
TEST_F(HostMemoryBus, ReleasedClaimsBecomePlainMemory)
{
    memory.claimRange(0xD015, 0xD01E, loggingDevice);
    memory.releaseClaims();
    EXPECT_FALSE(memory.claimedByDevice(0xD015));
    memory.write(0xD015, 0x12);
    EXPECT_EQ(memory.read(0xD015), 0x12);
    EXPECT_TRUE(deviceLog.addresses.empty());
}

TEST_F(HostMemoryBus, AnAccessLogSeesWritesDevicesAndTheReadsAskedFor)
{
    ASSERT_EQ(memory.claimRange(0xD015, 0xD01E, loggingDevice), EmulatedMemory::ClaimResult::Claimed);
    // poke goes past the log, so this byte shows up there only as a read value and as the previous
    // value of the later write.
    memory.poke(0x0200, 0x11);
    AddressSet watched;
    watched.insert(0x0200);
    MemoryAccessLog log;
    // Plain reads are logged only at the addresses in this set. Writes and device accesses are
    // logged without being asked for.
    log.noteReadsAt(&watched);
    memory.setAccessLog(&log);
    EXPECT_EQ(memory.read(0x0200), 0x11);
    memory.read(0x0201);  // not asked for
    memory.write(0x0200, 0x2A);
    EXPECT_EQ(memory.read(0xD016), 0xC3);
    memory.write(0xD017, 0x55);
    // Once the log is detached, the next two accesses still take effect but must leave no trace in
    // it.
    memory.setAccessLog(nullptr);
    memory.write(0x0201, 0x77);
    memory.read(0xD018);

    // A local copy of the fields under test, with an equality that lets the whole list be compared
    // at once.
    struct Seen {
        std::uint16_t address;
        std::uint8_t value;
        std::uint8_t previous;
        bool isWrite;
        bool device;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const MemoryAccess& access : log.accesses()) {
        // For a read the value stands in for previous, so the test makes no claim about what the
        // log keeps there.
        seen.push_back({access.address, access.value, access.isWrite ? access.previous : access.value, access.isWrite,
            access.device});
    }
    // The order is that of the accesses. The write to 0x0200 shows 0x11 as the previous value, the
    // byte poked at the start.
    const std::vector<Seen> expected = {
        {0x0200, 0x11, 0x11, false, false},
        {0x0200, 0x2A, 0x11, true, false},
        {0xD016, 0xC3, 0xC3, false, true},  // what the device answered
        {0xD017, 0x55, 0x00, true, true},
    };
    EXPECT_EQ(seen, expected) << "nothing after the log was taken away";
    EXPECT_FALSE(log.overflowed());
    EXPECT_EQ(memory.peek(0x0200), 0x2A);
    // 0xD018 appears here although the log was already detached.
    EXPECT_EQ(deviceLog.addresses, (std::vector<std::uint32_t>{0xD016, 0xD017, 0xD018}))
        << "the devices are still called";
    EXPECT_EQ(deviceLog.writes, (std::vector<std::uint32_t>{0x55}));

    // Clearing the entries and dropping the set are separate steps; the set is removed so that the
    // next read of 0x0200 is no longer asked for.
    log.clear();
    log.noteReadsAt(nullptr);
    memory.setAccessLog(&log);
    memory.read(0x0200);
    memory.setAccessLog(nullptr);
    EXPECT_TRUE(log.accesses().empty()) << "no plain reads unless asked for";
}

TEST_F(HostMemoryBus, AnAccessLogKeepsWhatFitsAndSaysWhenMoreCame)
{
    MemoryAccessLog log;
    memory.setAccessLog(&log);
    // Fills the log exactly. Being full isn't an overflow yet; that takes one access more.
    for (std::uint32_t address = 0; address < MemoryAccessLog::CAPACITY; ++address) {
        memory.write(address, 1);
    }
    EXPECT_FALSE(log.overflowed());
    memory.write(0x1234, 2);
    EXPECT_TRUE(log.overflowed());
    ASSERT_EQ(log.accesses().size(), MemoryAccessLog::CAPACITY);
    // The last entry is still the loop's final write, so the extra access was dropped and pushed
    // nothing out.
    EXPECT_EQ(log.accesses().back().address, MemoryAccessLog::CAPACITY - 1);
    // The log is a local and is destroyed before the fixture's memory, so it is detached first.
    memory.setAccessLog(nullptr);
}

// The claims are made out of order to show that the list is sorted by address. Ranges that touch,
// such as 0x3000 to 0x300F and 0x3010 to 0x3013, aren't merged.
TEST_F(HostMemoryBus, ClaimedRangesAreListedByAddressEachDeviceApart)
{
    EXPECT_TRUE(memory.claimedRanges().empty());
    memory.claimRange(0xD015, 0xD01E, loggingDevice);
    memory.claimRange(0x3010, 0x3013, silentDevice);
    memory.claimRange(0x3000, 0x300F, loggingDevice);  // adjacent to the one before, yet another device
    memory.claimRange(0xFFF0, 0xFFFF, silentDevice);
    EXPECT_EQ(memory.claimedRanges(), (std::vector<EmulatedMemory::ClaimedRange>{
                                          {0x3000, 0x300F}, {0x3010, 0x3013}, {0xD015, 0xD01E}, {0xFFF0, 0xFFFF}}));
    EXPECT_TRUE(deviceLog.addresses.empty());
}

// An image file as the reader sees it: a reported size (or none, as for a
// device), the bytes it yields (of 0x60 each), and a count of what was read.
class FakeImageSource : public ImageSource {
public:
    // As a length this is more than any test could read, so the source never reaches its end.
    static constexpr std::uint64_t ENDLESS = UINT64_MAX;

    FakeImageSource(std::optional<std::uint64_t> reportedSize, std::uint64_t length, bool failReads)
        : reportedSize_(reportedSize), length_(length), failReads_(failReads)
    {
    }
    std::optional<std::uint64_t> size() override { return reportedSize_; }
    // An empty result means that reading failed, while a count of 0 means the end of the data.
    std::optional<std::size_t> read(std::uint8_t* into, std::size_t count) override
    {
        if (failReads_) {
            return std::nullopt;
        }
        // The minimum is taken in 64 bits, so a huge length isn't narrowed first; the result is at
        // most count and fits size_t. As n never exceeds what is left, length_ - bytesRead can't
        // fall below zero.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, length_ - bytesRead));
        std::fill(into, into + n, 0x60);
        bytesRead += n;
        return n;
    }
    // Public so that the test can check how far the reader went.
    std::uint64_t bytesRead = 0;

private:
    std::optional<std::uint64_t> reportedSize_;
    std::uint64_t length_;
    bool failReads_;
};

// reportedSize is what the source claims and length is what it really yields. They are separate so
// that a case can leave the size out or give a false one.
struct ImageCase {
    const char* name;
    ImageFormat format;
    std::optional<std::uint32_t> address;
    std::optional<std::uint64_t> reportedSize;
    std::uint64_t length;
    bool failReads;
    const char* expectedError;  // empty: the image is taken
    std::uint64_t expectedBytesRead;
};

class HostProgramImage : public testing::TestWithParam<ImageCase> {};

TEST_P(HostProgramImage, IsTakenWhenItFitsAndReadNoFurtherThanItCould)
{
    const ImageCase& c = GetParam();
    FakeImageSource source(c.reportedSize, c.length, c.failReads);
    const ParsedImage image = readProgramImage(source, "prog.img", c.format, c.address);
    // Checked for refused images too, where it proves that the reader stopped in time or didn't
    // start.
    EXPECT_EQ(source.bytesRead, c.expectedBytesRead);
    if (std::string(c.expectedError).empty()) {
        ASSERT_TRUE(image.ok()) << image.error;
        ASSERT_EQ(image.segments.size(), 1u);
        // A prefixed image begins with two bytes of load address, which are not part of the
        // segment: 16 bytes read leave 14.
        const std::size_t header = c.format == ImageFormat::AddressPrefixed ? 2 : 0;
        EXPECT_EQ(image.segments[0].bytes, std::vector<std::uint8_t>(c.length - header, 0x60));
    } else {
        EXPECT_FALSE(image.ok());
        EXPECT_NE(image.error.find(c.expectedError), std::string::npos) << image.error;
        EXPECT_NE(image.error.find("'prog.img'"), std::string::npos) << image.error;
        EXPECT_EQ(image.error.find('\n'), std::string::npos) << "one line";
    }
}

// The long suffix keeps the shift in 64 bits; 5368709120 would not fit in 32.
constexpr std::uint64_t FIVE_GIB = 5ull << 30;
constexpr std::uint64_t ENDLESS = FakeImageSource::ENDLESS;
constexpr ImageFormat RAW = ImageFormat::Raw;
constexpr ImageFormat PRG = ImageFormat::AddressPrefixed;
constexpr ImageFormat HEX = ImageFormat::IntelHex;

// The room runs from the load address to the top: 16 bytes fit at $FFF0 but not at $FFF1. A
// reported size that is too large is refused with nothing read. Otherwise the reader takes at most
// one byte more than could fit, enough to know that the data goes on: 32768 + 1 = 0x8001 at $8000,
// 65538 + 1 = 0x10003 with a prefix, and 1048576 + 1 = 0x100001 for Intel HEX.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostProgramImage,
    testing::Values(
        ImageCase{"ends_at_the_top", RAW, 0xFFF0, 16, 16, false, "", 16},
        ImageCase{"fills_all_of_memory", RAW, 0x0000, 0x10000, 0x10000, false, "", 0x10000},
        ImageCase{"stream_that_fits", RAW, 0x8000, std::nullopt, 100, false, "", 100},
        ImageCase{"one_byte_past_the_top", RAW, 0xFFF1, 16, 16, false, "of 16 bytes does not fit at $FFF1", 0},
        ImageCase{"huge_file_is_refused_unread", RAW, 0x8000, FIVE_GIB, FIVE_GIB, false,
                  "of 5368709120 bytes does not fit at $8000", 0},
        ImageCase{"endless_stream_stops_one_byte_past_the_room", RAW, 0x8000, std::nullopt, ENDLESS, false,
                  "of more than 32768 bytes does not fit at $8000", 0x8001},
        ImageCase{"understated_size_is_not_trusted", RAW, 0x0000, 10, ENDLESS, false,
                  "of more than 65536 bytes does not fit", 0x10001},
        ImageCase{"empty", RAW, 0x8000, 0, 0, false, "is empty", 0},
        ImageCase{"read_error", RAW, 0x8000, 16, 16, true, "cannot read program image", 0},
        // $6060 and 14 bytes.
        ImageCase{"address_prefixed", PRG, std::nullopt, 16, 16, false, "", 16},
        ImageCase{"address_prefixed_too_large_for_any_address", PRG, std::nullopt, 0x10003, 0x10003, false,
                  "of 65539 bytes is larger than any image of 64 KB", 0},
        ImageCase{"endless_address_prefixed_stream", PRG, std::nullopt, std::nullopt, ENDLESS, false,
                  "of more than 65538 bytes", 0x10003},
        ImageCase{"endless_intel_hex_stream", HEX, std::nullopt, std::nullopt, ENDLESS, false,
                  "of more than 1048576 bytes", 0x100001},
        // Read whole, then parsed: the bytes are no HEX record.
        ImageCase{"intel_hex_is_parsed", HEX, std::nullopt, 16, 16, false, "does not start with ':'", 16},
        ImageCase{"raw_without_an_address", RAW, std::nullopt, 16, 16, false, "give its load address", 16}),
    [](const testing::TestParamInfo<ImageCase>& info) { return info.param.name; });

// What a program writes to the host's port, as a listener hears it.
struct PortLog final : HostPortListener {
    // Grows by one character per write, so it also shows the order of the bytes.
    std::string output;
    // A list and not a single value, so that a second notification would be noticed.
    std::vector<std::uint8_t> exits;
    void programWrote(std::uint8_t byte) override { output += static_cast<char>(byte); }
    void programExited(std::uint8_t code) override { exits.push_back(code); }
};

TEST_F(HostMemoryBus, TheHostPortPrintsAndTakesTheFirstExitCodeAndReadsAsZero)
{
    PortLog log;
    // The port is shared by the whole process, so state left by an earlier user is cleared before
    // the listener is attached.
    hostPort().reset();
    hostPort().setListener(&log);
    ASSERT_EQ(memory.claimRange(HostPort::FIRST, HostPort::LAST, hostPortIOFunc), EmulatedMemory::ClaimResult::Claimed);
    // Puts a nonzero byte under the port; otherwise a read of 0 could just as well come from plain
    // memory.
    memory.poke(HOST_PUTC, 0x55);
    for (char c : std::string("OK\n")) {
        memory.write(HOST_PUTC, static_cast<std::uint8_t>(c));
    }
    EXPECT_EQ(memory.read(HOST_PUTC), 0) << "not the plain byte under the port";
    EXPECT_EQ(hostPort().exitCode(), std::nullopt);
    memory.write(HOST_EXIT, 3);
    // The second code is ignored: the listener hears nothing of it, and exitCode() stays 3.
    memory.write(HOST_EXIT, 7);
    EXPECT_EQ(memory.read(HOST_EXIT), 0);
    EXPECT_EQ(log.output, "OK\n");
    EXPECT_EQ(log.exits, (std::vector<std::uint8_t>{3})) << "the run ends once, with the first code";
    EXPECT_EQ(hostPort().exitCode(), 3);
    // Forgets the exit code, so that the next run can report one of its own.
    hostPort().reset();
    EXPECT_EQ(hostPort().exitCode(), std::nullopt) << "a new run";
    // The listener is a local of this test, and the shared port must not keep a pointer to it
    // after the test ends.
    hostPort().setListener(nullptr);
}

}  // namespace
