// The host's platform-free pieces: its command line, its memory bus and its
// program images.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "emulated_memory.h"
#include "program_image.h"

namespace {

// Exercises the host's number and command-line parsing, its device claims on the 64 KB memory bus,
// and the reading of program image files. Tables of cases feed parameterised tests, while the
// remaining behaviour is checked in plain fixtures. The bus tests hand a device callback to
// claimRange and then judge routing by what the callback recorded in the global deviceLog. That
// log is shared state, so the bus fixture clears it before a test body runs. The image tests write
// a temporary file, read it back at a chosen address and delete it afterwards.
struct NumberCase {
    const char* text;
    // Inclusive limit: with 0xFFFF, the text 0xFFFF still parses and 0x10000 does not.
    std::uint32_t maximum;
    std::optional<std::uint32_t> expected;
};

class HostNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(HostNumber, ParsesDecimalAndPrefixedHexadecimal)
{
    const NumberCase& c = GetParam();
    EXPECT_EQ(parseNumber(c.text, c.maximum), c.expected) << c.text;
}

// Trailing junk refuses the whole text, so "12ab" does not become 12, and a prefix without digits
// is no number. The twenty-digit value exceeds even 64 bits, so it catches a parser that lets its
// accumulator wrap before comparing with the maximum.
INSTANTIATE_TEST_SUITE_P(Cases, HostNumber,
                         testing::Values(NumberCase{"32768", 0xFFFF, 0x8000}, NumberCase{"0x8000", 0xFFFF, 0x8000},
                                         NumberCase{"0XfFfF", 0xFFFF, 0xFFFF}, NumberCase{"$C000", 0xFFFF, 0xC000},
                                         NumberCase{"0x10000", 0xFFFF, std::nullopt},
                                         NumberCase{"65536", 0xFFFF, std::nullopt},
                                         NumberCase{"0x", 0xFFFF, std::nullopt}, NumberCase{"", 0xFFFF, std::nullopt},
                                         NumberCase{"12ab", 0xFFFF, std::nullopt},
                                         NumberCase{"-1", 0xFFFF, std::nullopt},
                                         NumberCase{"99999999999999999999", 0xFFFFFFFF, std::nullopt}));

TEST(HostCommandLine, CollectsPluginsImagesAndFlags)
{
    // The list starts at the first option, with no program name in front. The image path holds an
    // @ of its own, so splitting at the first one would give the path "C:\x".
    const ParsedCommandLine parsed = parseCommandLine(
        {"--plugin", "a.dll", "--load", "C:\\x@y\\prog.bin@$0800", "--plugin", "b.dll", "--describe-plugins",
         "--headless", "--run-ms", "1500"});
    ASSERT_EQ(parsed.error, "");
    const HostOptions& options = parsed.options;
    EXPECT_EQ(options.plugins, (std::vector<std::string>{"a.dll", "b.dll"}));
    // Must stop the test on a mismatch, because images[0] is indexed below.
    ASSERT_EQ(options.images.size(), 1u);
    EXPECT_EQ(options.images[0].path, "C:\\x@y\\prog.bin") << "the address follows the last @";
    EXPECT_EQ(options.images[0].address, 0x0800u);
    EXPECT_TRUE(options.describePlugins);
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.runMilliseconds, 1500u);
}

struct BadCommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    // A fragment the error must contain, mostly the offending argument itself, so the wording
    // around it may change freely.
    const char* expectedText;
};

class HostBadCommandLine : public testing::TestWithParam<BadCommandLineCase> {};

TEST_P(HostBadCommandLine, NamesWhatIsWrong)
{
    const BadCommandLineCase& c = GetParam();
    const ParsedCommandLine parsed = parseCommandLine(c.arguments);
    // Also proves that parsing failed: a non-empty fragment cannot be found in an empty error.
    EXPECT_NE(parsed.error.find(c.expectedText), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << "one line";
}

// 65536 is the first address past 0xFFFF, and "--plugin" stands last so that no value follows it.
// The lambda turns the case names into test names, so they must be unique and use letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostBadCommandLine,
    testing::Values(BadCommandLineCase{"no_address", {"--load", "prog.bin"}, "prog.bin"},
                    BadCommandLineCase{"no_file", {"--load", "@0x8000"}, "@0x8000"},
                    BadCommandLineCase{"bad_address", {"--load", "prog.bin@0x8g00"}, "0x8g00"},
                    BadCommandLineCase{"address_past_top", {"--load", "prog.bin@65536"}, "65536"},
                    BadCommandLineCase{"missing_value", {"--plugin"}, "--plugin needs a value"},
                    BadCommandLineCase{"bad_duration", {"--run-ms", "soon"}, "soon"},
                    BadCommandLineCase{"unknown", {"--fast"}, "--fast"}),
    [](const testing::TestParamInfo<BadCommandLineCase>& info) { return info.param.name; });

// A device that logs its accesses and answers reads with a fixed byte.
struct DeviceLog {
    // Reads and writes alike, in the order they arrived.
    std::vector<std::uint32_t> addresses;
    std::vector<std::uint32_t> writes;
};
// Global because the device callback's parameters have no room for a context pointer.
DeviceLog deviceLog;

// The data pointer works both ways: on a write it holds the byte being stored, on a read the
// device puts its answer there.
void PLUGIN_CDECL loggingDevice(std::uint32_t address, std::uint8_t* data, std::uint32_t isWrite)
{
    deviceLog.addresses.push_back(address);
    if (isWrite != 0) {
        deviceLog.writes.push_back(*data);
    } else {
        *data = 0xC3;
    }
}

void PLUGIN_CDECL silentDevice(std::uint32_t, std::uint8_t*, std::uint32_t) {}

class HostMemoryBus : public testing::Test {
protected:
    // GoogleTest builds a new fixture, and so a new memory, for each test, but the global log
    // would carry over entries without this reset.
    void SetUp() override { deviceLog = {}; }
    EmulatedMemory memory;
};

struct ClaimCase {
    const char* name;
    std::uint32_t first;
    std::uint32_t last;
    EmulatedMemory::ClaimResult expected;
    std::uint32_t probe;  // an address whose owner shows the outcome
    bool probeReachesDevice;
};

// Takes the parameter through WithParamInterface because HostMemoryBus already derives from
// testing::Test; TestWithParam would bring in a second copy of that base.
class HostMemoryClaim : public HostMemoryBus, public testing::WithParamInterface<ClaimCase> {};

TEST_P(HostMemoryClaim, ClaimsExactlyTheRegisteredRange)
{
    const ClaimCase& c = GetParam();
    EXPECT_EQ(memory.claimRange(c.first, c.last, loggingDevice), c.expected);
    // The value read is dropped; what matters is whether the access leaves an entry in the log.
    memory.read(c.probe);
    EXPECT_EQ(deviceLog.addresses.size(), c.probeReachesDevice ? 1u : 0u);
}

// 0..0 counts as no range, although 0..1 is claimed from address zero. A last address of 0x12345
// is cut to 0xFFFF, whereas a first address of 0x10000 is refused; its probe at 0x0000 shows that
// the claim did not wrap round to the bottom.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostMemoryClaim,
    testing::Values(ClaimCase{"zero_to_zero_claims_nothing", 0, 0, EmulatedMemory::ClaimResult::NoRange, 0, false},
                    ClaimCase{"reversed_claims_nothing", 0xD01E, 0xD015, EmulatedMemory::ClaimResult::NoRange,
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
    // Both ends belong to the claim, so 0xD014 and 0xD01F are the nearest plain neighbours.
    ASSERT_EQ(memory.claimRange(0xD015, 0xD01E, loggingDevice), EmulatedMemory::ClaimResult::Claimed);
    memory.write(0xD014, 0x11);
    memory.write(0xD015, 0x22);
    memory.write(0xD01F, 0x33);
    EXPECT_EQ(memory.read(0xD01E), 0xC3);
    EXPECT_EQ(memory.read(0xD014), 0x11);
    EXPECT_EQ(memory.read(0xD01F), 0x33);
    EXPECT_EQ(deviceLog.addresses, (std::vector<std::uint32_t>{0xD015, 0xD01E}));
    EXPECT_EQ(deviceLog.writes, (std::vector<std::uint32_t>{0x22}));
    EXPECT_EQ(memory.peek(0xD015), 0) << "a device write leaves plain memory alone";
}

TEST_F(HostMemoryBus, ADeviceThatStoresNothingOnAReadLeavesThePlainByte)
{
    // The byte handed to the device must already hold the plain value, since silentDevice leaves
    // it as it finds it.
    memory.poke(0xD018, 0x5E);
    memory.claimRange(0xD015, 0xD01E, silentDevice);
    EXPECT_EQ(memory.read(0xD018), 0x5E);
}

TEST_F(HostMemoryBus, AnOverlappingClaimIsRefusedAndTheFirstKeepsItsRange)
{
    ASSERT_EQ(memory.claimRange(0x3000, 0x300F, loggingDevice), EmulatedMemory::ClaimResult::Claimed);
    // The ranges share the single address 0x300F. The refusal covers the whole second range, so
    // 0x3010 stays plain memory.
    EXPECT_EQ(memory.claimRange(0x300F, 0x3010, silentDevice), EmulatedMemory::ClaimResult::Overlaps);
    memory.read(0x300F);
    memory.write(0x3010, 0x44);
    EXPECT_EQ(deviceLog.addresses, (std::vector<std::uint32_t>{0x300F}));
    EXPECT_EQ(memory.peek(0x3010), 0x44);
}

TEST_F(HostMemoryBus, AddressesAreTakenModulo64K)
{
    // 0x10005 modulo 0x10000 is 0x0005.
    memory.write(0x10005, 0x66);
    EXPECT_EQ(memory.read(0x0005), 0x66);
}

TEST_F(HostMemoryBus, ReleasedClaimsBecomePlainMemory)
{
    memory.claimRange(0xD015, 0xD01E, loggingDevice);
    memory.releaseClaims();
    memory.write(0xD015, 0x12);
    EXPECT_EQ(memory.read(0xD015), 0x12);
    EXPECT_TRUE(deviceLog.addresses.empty());
}

class HostProgramImage : public testing::Test {
protected:
    std::string writeFile(std::size_t size)
    {
        path_ = testing::TempDir() + "image-" + std::to_string(size) + ".bin";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(path_, std::ios::binary) << std::string(size, '\x60');
        return path_;
    }
    void TearDown() override { std::remove(path_.c_str()); }
    std::string path_;
    std::vector<std::uint8_t> bytes;
    std::string error;
};

TEST_F(HostProgramImage, FitsWhenItEndsAtTheTopOfMemory)
{
    // 0xFFF0 + 16 = 0x10000, so the last byte lands on 0xFFFF.
    EXPECT_TRUE(readProgramImage(writeFile(16), 0xFFF0, bytes, error)) << error;
    EXPECT_EQ(bytes.size(), 16u);
}

TEST_F(HostProgramImage, IsRefusedWhenItWouldEndPastTheTop)
{
    // One address higher, the sixteenth byte would land on 0x10000.
    EXPECT_FALSE(readProgramImage(writeFile(16), 0xFFF1, bytes, error));
    EXPECT_NE(error.find("does not fit at 0xFFF1"), std::string::npos) << error;
}

TEST_F(HostProgramImage, IsRefusedWhenEmpty)
{
    EXPECT_FALSE(readProgramImage(writeFile(0), 0x8000, bytes, error));
    EXPECT_NE(error.find("is empty"), std::string::npos) << error;
}

TEST_F(HostProgramImage, IsRefusedWhenMissing)
{
    EXPECT_FALSE(readProgramImage("/no/such/image.bin", 0x8000, bytes, error));
    EXPECT_NE(error.find("/no/such/image.bin"), std::string::npos) << error;
}

}  // namespace
