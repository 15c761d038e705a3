// Saved machine states: what a file gives back, the files it refuses and the
// one line that says why, and the memory's side of saving and loading.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "machine/crc32.h"
#include "machine/emulated_memory.h"
#include "machine/machine_state.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Offsets of the format's first version, from its layout.
constexpr std::size_t VERSION_OFFSET = 8;
// Tests below use these offsets to change single bytes of an encoded file. A change to the layout
// must be repeated here, or the tests would spoil the wrong field.
constexpr std::size_t MEMORY_SIZE_OFFSET = 16;
constexpr std::size_t REGISTERS_OFFSET = 24;
// Works out to 24 + 25 = 49, the index of the byte that holds address 0 of the machine's memory.
constexpr std::size_t MEMORY_OFFSET = REGISTERS_OFFSET + 12 + 9 + 4;

// The values are chosen so that a narrowed or swapped field shows up: the cycle count needs more
// than 32 bits, and the clock rate fits an unsigned 32-bit number but not a signed one. The
// refusal cases also depend on the two device ranges and on the first stop point.
MachineState sampleState()
{
    MachineState state;
    state.registers = CpuRegisters{0xC123, 0x45, 0x67, 0x89, 0xA5, 0x1F3};
    state.cycles = 0x1'2345'6789ull;
    state.clockHz = 4'000'000'000u;
    for (std::size_t address = 0; address < state.memory.size(); ++address) {
        // Adding the page number makes neighbouring pages differ. Address 0x0001 holds 0x07, while
        // 0x0101 gives 0x707 + 1 and holds 0x08, so memory shifted by a whole page doesn't compare
        // equal.
        state.memory[address] = static_cast<std::uint8_t>(address * 7 + (address >> 8));
    }
    state.devices = {{0x3000, 0x300F}, {0xD015, 0xD01E}};
    state.stopPoints = {
        {SavedStopPoint::Kind::Execute, 0x3469, 1, true, 0, 0, "A==0xF0"},
        {SavedStopPoint::Kind::Execute, 0xF000, 1, false, 5, 2, ""},
        {SavedStopPoint::Kind::Write, 0x0200, 16, true, 3, 1, "VALUE==0x2A && [$10]!=0"},
        {SavedStopPoint::Kind::Read, 0xFFFF, 1, true, 0, 0, ""},
        {SavedStopPoint::Kind::Access, 0x0000, 0x10000, true, 0, 0, "X<3"},
    };
    return state;
}

// The checks are non-fatal, so one run reports every field that differs.
void expectSameState(const MachineState& got, const MachineState& expected)
{
    const CpuRegisters& a = got.registers;
    const CpuRegisters& b = expected.registers;
    EXPECT_EQ(a.pc, b.pc);
    EXPECT_EQ(a.sp, b.sp);
    EXPECT_EQ(a.a, b.a);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.p, b.p);
    EXPECT_EQ(got.cycles, expected.cycles);
    EXPECT_EQ(got.clockHz, expected.clockHz);
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print the memory's contents.
    EXPECT_TRUE(got.memory == expected.memory);
    EXPECT_EQ(got.devices, expected.devices);
    EXPECT_EQ(got.stopPoints, expected.stopPoints);
}

TEST(MachineStateFile, GivesBackWhatWasSaved)
{
    MachineState blank;  // no count, no devices, no stops: the empty parts
    blank.cycles = std::nullopt;
    for (const MachineState& state : {sampleState(), blank}) {
        std::string error;
        const std::optional<MachineState> loaded = decodeMachineState(encodeMachineState(state), error);
        // Has to be fatal, because the next line dereferences the optional.
        ASSERT_TRUE(loaded) << error;
        expectSameState(*loaded, state);
    }
}

TEST(MachineStateFile, ChecksWithCrc32)
{
    const std::string text = "123456789";
    EXPECT_EQ(crc32(Bytes(text.begin(), text.end())), 0xCBF43926u);  // the published check value
    const Bytes file = encodeMachineState(sampleState());
    // The check value is stored low byte first. The cast keeps the shift of the top byte unsigned,
    // since a byte of 0x80 or more shifted by 24 doesn't fit a signed int.
    const std::uint32_t stored = file[file.size() - 4] | file[file.size() - 3] << 8 | file[file.size() - 2] << 16 |
                                 static_cast<std::uint32_t>(file[file.size() - 1]) << 24;
    // The check value covers everything before it, so its own four bytes are left out of the sum.
    EXPECT_EQ(stored, crc32(std::span(file).first(file.size() - 4)));
}

// The check value again, after a change that the check alone would catch.
void reseal(Bytes& file)
{
    // Must run after the last change to the file. The bytes go in low first, so 0xCBF43926 would
    // be stored as 26 39 F4 CB.
    const std::uint32_t value = crc32(std::span(file).first(file.size() - 4));
    for (int index = 0; index < 4; ++index) {
        file[file.size() - 4 + index] = static_cast<std::uint8_t>(value >> (8 * index));
    }
}

// Each device range takes four bytes after the memory, so with the sample's two ranges this is 49
// + 65536 + 8 = 65593. It holds only for files made from sampleState().
std::size_t firstStopPointOffset()
{
    return MEMORY_OFFSET + MachineState::MEMORY_SIZE + 4 * sampleState().devices.size();
}

// One way to damage a good file. The spoil function gets a fresh encoding of the sample state, and
// the error must begin with expectedStart; what follows that prefix is left open.
struct RefusalCase {
    // Becomes part of the test's name, so it must be unique in the suite and use only letters,
    // digits and underscores.
    const char* name;
    std::function<void(Bytes&)> spoil;
    const char* expectedStart;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusalCase. Without it a failure would show the struct's raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class MachineStateRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(MachineStateRefusal, SaysInOneLineWhy)
{
    Bytes file = encodeMachineState(sampleState());
    GetParam().spoil(file);
    std::string error;
    EXPECT_FALSE(decodeMachineState(file, error));
    EXPECT_TRUE(error.starts_with(GetParam().expectedStart)) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// The size is captured by value because the returned lambda outlives this call. A size above the
// file's own would lengthen it with zeros instead.
auto truncateTo(std::size_t size)
{
    return [size](Bytes& file) { file.resize(size); };
}

// XOR with a nonzero mask changes the byte whatever it held. The offset must lie inside the file,
// as nothing checks it.
auto flipByteAt(std::size_t offset)
{
    return [offset](Bytes& file) { file[offset] ^= 0x10; };
}

// Counts from 1, the last byte. With four bytes of check value at the end, 5 reaches the last byte
// that the check value covers.
auto flipByteFromEnd(std::size_t back)
{
    return [back](Bytes& file) { file[file.size() - back] ^= 0x01; };
}

// The cut files also lose their matching check value, yet "truncated" is expected, so missing
// bytes must be told apart from changed ones. Only cases that reseal the file get past the check
// value to the rule they are about.
INSTANTIATE_TEST_SUITE_P(Cases, MachineStateRefusal,
    testing::Values(
        RefusalCase{"empty", truncateTo(0), "the file is empty"},
        RefusalCase{"foreign", [](Bytes& file) { file.assign({'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0, 0, 0}); },
            "not a machine state"},
        RefusalCase{"a_text_shorter_than_the_mark", [](Bytes& file) { file.assign({'h', 'i'}); },
            "not a machine state"},
        RefusalCase{"flipped_in_the_mark", flipByteAt(2), "not a machine state"},
        RefusalCase{"newer_version",
            [](Bytes& file) {
                // The check value isn't renewed and the file is cut as well, so this message can
                // only appear if the version is judged before the length and the check value.
                file[VERSION_OFFSET] = MACHINE_STATE_VERSION + 1;
                file.resize(100);  // a newer layout is not read at all
            },
            "written by a newer host: format version 2, this host reads up to 1"},
        RefusalCase{"version_zero", [](Bytes& file) { file[VERSION_OFFSET] = 0; }, "corrupted"},
        RefusalCase{"truncated_in_the_mark", truncateTo(5), "truncated"},
        RefusalCase{"truncated_in_the_header", truncateTo(20), "truncated"},
        RefusalCase{"truncated_in_the_registers", truncateTo(REGISTERS_OFFSET + 5), "truncated"},
        RefusalCase{"truncated_in_the_memory", truncateTo(MEMORY_OFFSET + 0x8000), "truncated"},
        RefusalCase{"truncated_in_a_condition", truncateTo(firstStopPointOffset() + 22), "truncated"},
        RefusalCase{"truncated_in_the_check_value", [](Bytes& file) { file.pop_back(); }, "truncated"},
        RefusalCase{"flipped_in_the_registers", flipByteAt(REGISTERS_OFFSET + 1), "corrupted"},
        RefusalCase{"flipped_in_the_memory", flipByteAt(MEMORY_OFFSET + 0x1234), "corrupted"},
        RefusalCase{"flipped_in_the_last_condition", flipByteFromEnd(5), "corrupted"},
        RefusalCase{"flipped_in_the_check_value", flipByteFromEnd(1), "corrupted"},
        RefusalCase{"bytes_after_the_end", [](Bytes& file) { file.push_back(0); }, "corrupted: the file goes on"},
        RefusalCase{"another_memory_size",
            [](Bytes& file) {
                // The size is stored low byte first as 00 00 01 00. Clearing the third byte and
                // setting the second to 0x80 gives 0x8000, the 32768 in the message.
                file[MEMORY_SIZE_OFFSET + 2] = 0;  // 0x10000 becomes 0
                file[MEMORY_SIZE_OFFSET + 1] = 0x80;
                reseal(file);
            },
            "holds 32768 bytes of memory"},
        RefusalCase{"unknown_kind_of_stop",
            [](Bytes& file) {
                // Resealed so that the kind itself has to cause the refusal; a stale check value
                // would be reported as "corrupted" too.
                file[firstStopPointOffset()] = 9;
                reseal(file);
            },
            "corrupted"},
        RefusalCase{"stop_past_the_top",
            [](Bytes& file) {
                file[firstStopPointOffset() + 4] = 0xFF;  // a length of $010000FF
                file[firstStopPointOffset() + 6] = 0x01;
                reseal(file);
            },
            "corrupted"},
        RefusalCase{"condition_longer_than_the_file",
            [](Bytes& file) {
                // The file keeps its full size and a matching check value, so a condition length
                // that runs past the end is expected to count as corrupted, not truncated.
                file[firstStopPointOffset() + 19] = 0x7F;
                reseal(file);
            },
            "corrupted"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// A device that counts its calls: saving and loading must call none.
int deviceCalls = 0;
// A plain function pointer carries no context, so the count lives in a global that the test sets
// back to zero.
void PLUGIN_CDECL countingDevice(std::uint32_t, std::uint8_t* data, std::uint32_t)
{
    ++deviceCalls;
    *data = 0xEE;
}

TEST(MachineStateMemory, IsThePlainBytesAndTheDevicesRangesAndCallsNoDevice)
{
    deviceCalls = 0;
    EmulatedMemory saved;
    saved.claimRange(0xD015, 0xD01E, countingDevice);
    saved.poke(0x1234, 0x56);
    saved.poke(0xD016, 0x9A);  // the plain byte under a device
    MachineState state;
    captureMemory(saved, state);
    EXPECT_EQ(state.memory[0x1234], 0x56);
    EXPECT_EQ(state.memory[0xD016], 0x9A);
    EXPECT_EQ(state.devices, (std::vector<EmulatedMemory::ClaimedRange>{{0xD015, 0xD01E}}));

    EmulatedMemory same;
    same.claimRange(0xD015, 0xD01E, countingDevice);
    // The saved memory never set this address, so restoring must overwrite 0x11 with 0.
    same.poke(0x4000, 0x11);
    restoreMemory(state, same);
    EXPECT_EQ(same.peek(0x1234), 0x56);
    EXPECT_EQ(same.peek(0xD016), 0x9A);
    EXPECT_EQ(same.peek(0x4000), 0x00) << "every byte is the state's";
    // An empty text means that the devices match.
    EXPECT_EQ(describeDeviceDifference(state, same), "");
    EXPECT_EQ(deviceCalls, 0);

    const EmulatedMemory without;
    EXPECT_EQ(describeDeviceDifference(state, without),
        "the devices differ: the state's machine had $D015..$D01E, this one has none");
    EmulatedMemory elsewhere;
    // Starts at the same address but ends one later, so comparing the starts alone would miss the
    // difference.
    elsewhere.claimRange(0xD015, 0xD01F, countingDevice);
    EXPECT_EQ(describeDeviceDifference(state, elsewhere),
        "the devices differ: the state's machine had $D015..$D01E, this one has $D015..$D01F");
}

}  // namespace
