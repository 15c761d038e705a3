// The three registers of the I/O range and the random generator behind
// RNG_VALUE, also with two threads reading at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "recording_sink.h"

namespace {

// A filler the tests put in the byte before a read, so that a device that stores some other value
// there is noticed.
constexpr std::uint8_t UNTOUCHED = 0xA5;

TEST(KeyboardRegisters, ReadsOfTheUnusedAddressesLeaveTheByteAsItWas)
{
    KeyboardDevice device;
    device.initialize(1);
    // KEYBOARD_IO_LAST is itself part of the range, hence <= here and in the write test below.
    for (std::uint32_t address = 0xD018; address <= KEYBOARD_IO_LAST; ++address) {
        std::uint8_t value = UNTOUCHED;
        // The last argument selects the direction: 0 reads into the byte, 1 writes from it.
        device.accessRegister(address, &value, 0);
        EXPECT_EQ(value, UNTOUCHED) << std::hex << address;
    }
}

TEST(KeyboardRegisters, ReadsOfKeyAndModifiersChangeNothing)
{
    KeyboardDevice device;
    device.initialize(1);
    RecordingSink sink;
    device.pressKey(0x11, sink);
    device.pressKey(0x41, sink);
    // Repeating the reads catches a register that is cleared by being read: the first round would
    // pass and the second would fail.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(readRegister(device, KBD_KEY), 0x41);
        EXPECT_EQ(readRegister(device, KBD_MODIFIERS), MODIFIER_CONTROL);
    }
}

TEST(KeyboardRegisters, WritesChangeNoRegisterAndLeaveTheByte)
{
    KeyboardDevice device;
    device.initialize(99);
    // Both devices start at the same point of the same random sequence, which makes the twin the
    // yardstick for whether a write advanced the generator.
    KeyboardDevice twin;  // the same seed, never written to
    twin.initialize(99);
    RecordingSink sink;
    device.pressKey(0x10, sink);
    device.pressKey(0x42, sink);

    for (std::uint32_t address = KEYBOARD_IO_FIRST; address <= KEYBOARD_IO_LAST; ++address) {
        for (std::uint8_t written : {std::uint8_t{0x00}, std::uint8_t{0x41}, std::uint8_t{0xFF}}) {
            // The device gets a pointer and could alter the byte, so each access works on a fresh
            // copy that is then compared with the loop value.
            std::uint8_t value = written;
            device.accessRegister(address, &value, 1);
            EXPECT_EQ(value, written);
        }
    }
    EXPECT_EQ(readRegister(device, KBD_KEY), 0x42);
    EXPECT_EQ(readRegister(device, KBD_MODIFIERS), MODIFIER_SHIFT);
    // This is the first draw on both sides. Had one of the writes drawn a number, device would
    // already be further along the sequence than twin.
    EXPECT_EQ(readRegister(device, RNG_VALUE), readRegister(twin, RNG_VALUE)) << "a write drew from the generator";
    // The two events are the source byte and the request for B. Shift adds none, and neither may
    // the register writes in the loop.
    EXPECT_EQ(sink.events.size(), 2u) << "only the press of B requested an IRQ";
}

TEST(KeyboardRegisters, RandomValuesAreNever255AndCoverEveryOtherByte)
{
    KeyboardDevice device;
    device.initialize(0x1234);
    // The empty braces zero the counters; without them the array would start with indeterminate
    // values.
    std::array<int, 256> seen{};
    // 100000 reads spread over 255 possible values average about 392 each, so a value that is
    // missing altogether points to the generator. The fixed seed gives the same outcome on each
    // run.
    for (int i = 0; i < 100000; ++i) {
        ++seen[readRegister(device, RNG_VALUE)];
    }
    EXPECT_EQ(seen[255], 0);
    for (int value = 0; value < 255; ++value) {
        EXPECT_GT(seen[value], 0) << "never read " << value;
    }
}

TEST(KeyboardRegisters, EachRandomReadIsOneDrawOfTheSeededSequence)
{
    KeyboardDevice first;
    KeyboardDevice second;
    first.initialize(5000);
    second.initialize(5000);
    KeyboardDevice later;
    later.initialize(5016);
    std::vector<std::uint8_t> firstValues;
    std::vector<std::uint8_t> secondValues;
    std::vector<std::uint8_t> laterValues;
    for (int i = 0; i < 32; ++i) {
        // The three devices are read in turn, so equal sequences from first and second also show
        // that devices do not share generator state: a common generator would deal them alternate
        // draws.
        firstValues.push_back(readRegister(first, RNG_VALUE));
        secondValues.push_back(readRegister(second, RNG_VALUE));
        laterValues.push_back(readRegister(later, RNG_VALUE));
    }
    EXPECT_EQ(firstValues, secondValues);
    EXPECT_NE(firstValues, laterValues) << "a tick count 16 ms later gave the same sequence";

    // Seeding again starts the sequence over.
    first.initialize(5000);
    // After 32 draws, seeding with the same number must lead back to the first value, not continue
    // from the 33rd.
    EXPECT_EQ(readRegister(first, RNG_VALUE), firstValues[0]);
}

TEST(SharedRandomGenerator, TwoThreadsDrawingAtOnceShareOutTheSingleThreadedSequence)
{
    constexpr int DRAWS_PER_THREAD = 200000;
    constexpr std::uint32_t SEED = 0xC0FFEE;

    SharedRandomGenerator reference;
    reference.seed(SEED);
    // Holds 400000 values, as many as both threads draw together.
    std::vector<std::uint32_t> expected(2 * DRAWS_PER_THREAD);
    for (std::uint32_t& value : expected) {
        value = reference.next();
    }

    SharedRandomGenerator shared;
    shared.seed(SEED);
    std::vector<std::uint32_t> drawnByFirst(DRAWS_PER_THREAD);
    std::vector<std::uint32_t> drawnBySecond(DRAWS_PER_THREAD);
    // The generator is captured by reference so that both threads draw from one state. Each thread
    // fills its own vector, which leaves next() as the only point where they meet.
    auto drawInto = [&shared](std::vector<std::uint32_t>& values) {
        for (std::uint32_t& value : values) {
            value = shared.next();
        }
    };
    // std::thread copies its arguments; std::ref is what lets the lambda fill the caller's vector.
    std::thread first(drawInto, std::ref(drawnByFirst));
    std::thread second(drawInto, std::ref(drawnBySecond));
    first.join();
    second.join();

    std::vector<std::uint32_t> drawn = drawnByFirst;
    drawn.insert(drawn.end(), drawnBySecond.begin(), drawnBySecond.end());
    // How the draws interleave differs from run to run, so only the collections can be compared,
    // not their order. A lost update would hand one value to both threads and leave a later one
    // out, which sorting brings to light.
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(drawn == expected) << "draws were lost or handed out twice";
    // Both generators have made 400000 draws by now, so their next values must agree. This needs
    // both joins to have happened.
    EXPECT_EQ(shared.next(), reference.next()) << "the generator continues where the sequence left off";
}

TEST(KeyboardRegisters, TwoThreadsReadingRandomValuesShareOutTheSingleThreadedValues)
{
    constexpr int READS_PER_THREAD = 100000;
    KeyboardDevice reference;
    reference.initialize(77);
    std::array<int, 256> expectedCounts{};
    for (int i = 0; i < 2 * READS_PER_THREAD; ++i) {
        ++expectedCounts[readRegister(reference, RNG_VALUE)];
    }

    KeyboardDevice device;
    device.initialize(77);
    // Each thread counts in its own array; a shared one would be a data race in the test itself.
    std::array<int, 256> firstCounts{};
    std::array<int, 256> secondCounts{};
    auto readInto = [&device](std::array<int, 256>& counts) {
        for (int i = 0; i < READS_PER_THREAD; ++i) {
            ++counts[readRegister(device, RNG_VALUE)];
        }
    };
    std::thread first(readInto, std::ref(firstCounts));
    std::thread second(readInto, std::ref(secondCounts));
    first.join();
    second.join();
    // Which thread gets which value is open, so the counts of both are added per value and
    // compared with 200000 reads made by one thread.
    for (int value = 0; value < 256; ++value) {
        EXPECT_EQ(firstCounts[value] + secondCounts[value], expectedCounts[value]) << "value " << value;
    }
}

}  // namespace
