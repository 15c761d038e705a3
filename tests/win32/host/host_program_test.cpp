// The host program as a user starts it: what it prints, and how it refuses
// bad input with one line and a non-zero exit.
#include <gtest/gtest.h>

#include <fstream>

#include "child_process.h"
#include "machine/machine_map.h"
#include "test_machine.h"
#include "win32/windows_text.h"

namespace {

// Starts host.exe in a new process for each check and judges it from outside, by its exit code,
// standard output and standard error. Small helpers first put the needed images and plug-in copies
// into the folder of the binaries, then runChild passes their paths on the command line.
// Parameterised suites cover refused input, a trace that cannot be written and images too large
// for memory, and single tests cover the rest. The processes share no state except the files in
// that folder, which the helpers overwrite on each call.
constexpr std::chrono::milliseconds CHILD_TIMEOUT(30000);

std::string hostProgram()
{
    return binaryPath("host.exe");
}

// Binary mode keeps the bytes exactly as given, with no newline translation. The wide path lets a
// name such as 日本.bin work whatever the ANSI code page is. The stream closes on return, so the
// file is complete before the caller starts the host.
std::string writeTemporaryFile(const std::string& name, const std::string& contents)
{
    const std::string path = binaryPath(name);
    std::ofstream file(toWide(path).c_str(), std::ios::binary);
    file << contents;
    return path;
}

// A file of `size` bytes that takes no room on disk: its length is set, and
// nothing written.
std::string writeSparseFile(const std::string& name, std::uint64_t size)
{
    const std::string path = binaryPath(name);
    HANDLE file = CreateFileW(toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    // Moving the pointer past the end changes nothing by itself; SetEndOfFile then fixes the
    // length at that position.
    SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    // The file was opened with no sharing, so the host could not open it while this handle lives.
    CloseHandle(file);
    return path;
}

std::string copyOfBinary(const std::string& file, const std::string& copyName)
{
    const std::string copy = binaryPath(copyName);
    // FALSE lets the copy replace one left behind by an earlier run.
    CopyFileW(toWide(binaryPath(file)).c_str(), toWide(copy).c_str(), FALSE);
    return copy;
}

// Counts newline characters, so a last line without one is not counted. A result of 1 therefore
// means one message that is properly ended.
std::size_t lineCount(const std::string& text)
{
    std::size_t lines = 0;
    for (char c : text) {
        lines += c == '\n';
    }
    return lines;
}

TEST(HostProgram, DescribesTheThreePlugInsItLoadsByDefault)
{
    const ChildResult result = runChild(hostProgram(), {"--describe-plugins"}, CHILD_TIMEOUT);
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    const std::string& out = result.standardOutput;
    // The name, the count, the numbers and the I/O range are searched for as one block, so the
    // order of the messages matters too: 1034 stands before 1031.
    EXPECT_NE(out.find("zorvel.dll\n  messages (13): 1024 1025 1026 1027 1028 1029 1030 1034 1031 1032 1033 1035 "
                       "1036\n  I/O range: none\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("quimbal.dll\n  messages (3): 273 1037 1038\n  I/O range: none\n"), std::string::npos) << out;
    EXPECT_NE(out.find("pellimor.dll\n  messages (2): 256 257\n  I/O range: 0xD015..0xD01E\n"), std::string::npos)
        << out;
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique in the suite. The expected text is a part of the error line, not the whole of
// it.
struct BadInputCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string expectedText;
};

class HostProgramBadInput : public testing::TestWithParam<BadInputCase> {};

TEST_P(HostProgramBadInput, IsRefusedWithOneLineAndANonZeroExit)
{
    const BadInputCase& bad = GetParam();
    const ChildResult result = runChild(hostProgram(), bad.arguments, CHILD_TIMEOUT);
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.timedOut);
    EXPECT_NE(result.exitCode, 0u);
    EXPECT_EQ(lineCount(result.standardError), 1u) << result.standardError;
    EXPECT_NE(result.standardError.find(bad.expectedText), std::string::npos) << result.standardError;
    // A refusal must come before any result is printed, so that a script reading the output never
    // takes half a result for a whole one.
    EXPECT_TRUE(result.standardOutput.empty()) << result.standardOutput;
}

// The address cases sit at the edges of what is accepted: G is no hexadecimal digit, and 0x10000
// is one past the last 16-bit address. The last case names only the probe plug-in, which takes the
// place of the default three, so no processor is there to start at 0x0400.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostProgramBadInput,
    testing::Values(
        BadInputCase{"missing_plugin", {"--plugin", binaryPath("no_such_plugin.dll")}, "no_such_plugin.dll"},
        BadInputCase{"plugin_given_twice",
                     {"--plugin", binaryPath("quimbal.dll"), "--plugin", binaryPath("quimbal.dll")},
                     "is already loaded, as '" + binaryPath("quimbal.dll") + "'"},
        BadInputCase{"library_needing_a_missing_one",
                     {"--plugin", binaryPath("needs_absent_library.dll")},
                     "a library it needs is missing"},
        BadInputCase{"library_without_exports", {"--plugin", binaryPath("not_a_plugin.dll")}, "does not export InitDll"},
        BadInputCase{"missing_image", {"--load", "no_such_image.bin@0x8000"}, "no_such_image.bin"},
        BadInputCase{"missing_image_named_outside_the_code_page", {"--load", "無い.bin@0x8000"}, "'無い.bin'"},
        BadInputCase{"malformed_address", {"--load", "image.bin@0x12G4"}, "0x12G4"},
        BadInputCase{"address_too_large", {"--load", "image.bin@0x10000"}, "0x10000"},
        BadInputCase{"missing_value", {"--load"}, "--load needs a value"},
        BadInputCase{"unknown_argument", {"--frobnicate"}, "--frobnicate"},
        BadInputCase{"raw_image_without_an_address", {"--load", "image.bin"}, "'image.bin' is a raw image"},
        BadInputCase{"unwritable_trace",
                     {"--trace", "Z:\\no\\such\\folder\\trace.txt"},
                     "cannot write the trace file 'Z:\\no\\such\\folder\\trace.txt'"},
        BadInputCase{"start_address_without_a_processor",
                     {"--plugin", binaryPath("probe_plugin.dll"), "--run-at", "0x0400"},
                     "--run-at: no processor plug-in hands out its registers"}),
    [](const testing::TestParamInfo<BadInputCase>& info) { return info.param.name; });

TEST(HostProgram, RefusesAnImageThatDoesNotFitBelowTheTopOfMemory)
{
    // Sixteen bytes from $FFF1 would end at $10000, one byte past the top of memory. This is the
    // smallest overrun, and the next test moves the same image down by one.
    const std::string image = writeTemporaryFile("sixteen_bytes.bin", std::string(16, '\xEA'));
    const ChildResult result = runChild(hostProgram(), {"--load", image + "@0xFFF1", "--describe-plugins"}, CHILD_TIMEOUT);
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_NE(result.standardError.find("does not fit at $FFF1"), std::string::npos) << result.standardError;
    EXPECT_TRUE(result.standardOutput.empty());
}

TEST(HostProgram, AcceptsAnImageThatEndsExactlyAtTheTopOfMemory)
{
    // From $FFF0 the last of the sixteen bytes lands on $FFFF, the highest address, so this must
    // load without a word on standard error.
    const std::string image = writeTemporaryFile("sixteen_bytes.bin", std::string(16, '\xEA'));
    const ChildResult result = runChild(hostProgram(), {"--load", image + "@0xFFF0", "--describe-plugins"}, CHILD_TIMEOUT);
    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    EXPECT_TRUE(result.standardError.empty()) << result.standardError;
}

TEST(HostProgram, TakesAPlugInNamedOutsideTheAnsiCodePage)
{
    const std::string plugin = copyOfBinary("probe_plugin.dll", "プラグ.dll");
    const ChildResult result = runChild(hostProgram(), {"--plugin", plugin, "--describe-plugins"}, CHILD_TIMEOUT);
    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    // The full path has to come back unchanged in the output, which fails if the name passes
    // through the ANSI code page on its way in or out.
    EXPECT_NE(result.standardOutput.find("plug-in " + plugin + "\n"), std::string::npos) << result.standardOutput;
}

TEST(HostProgram, LoadsAnImageNamedOutsideTheAnsiCodePage)
{
    const std::string image = writeTemporaryFile("日本.bin", "HELLO");
    // The image is loaded straight into screen memory, and with a run of 0 ms and no processor
    // plug-in the printed screen shows just what was loaded. std::to_string writes the address in
    // decimal, so this also covers addresses without the 0x prefix.
    const ChildResult result = runChild(hostProgram(),
                                        {"--plugin", binaryPath("probe_plugin.dll"), "--load",
                                         image + "@" + std::to_string(SCREEN_ADDRESS), "--headless", "--run-ms", "0",
                                         "--print-screen"},
                                        CHILD_TIMEOUT);
    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    EXPECT_NE(result.standardOutput.find("\n|HELLO "), std::string::npos) << result.standardOutput;
}

// The arguments hold only the part that makes the processor run; the test itself adds the trace
// file and the other fixed options.
struct LostTraceCase {
    const char* name;
    std::vector<std::string> arguments;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const LostTraceCase& c, std::ostream* out)
{
    *out << c.name;
}

class HostProgramLostTrace : public testing::TestWithParam<LostTraceCase> {};

// Wine reaches Linux's /dev/full through drive Z:: every write fails there.
TEST_P(HostProgramLostTrace, EndsTheTraceWithOneLineAndExitsTwo)
{
    std::vector<std::string> arguments{"--headless", "--trace", "Z:\\dev\\full", "--print-registers"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const ChildResult result = runChild(hostProgram(), arguments, CHILD_TIMEOUT);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(lineCount(result.standardError), 1u) << result.standardError;
    // Finding the text at position 0 means that the error output begins with it. The reason in the
    // brackets is left open, as its wording comes from elsewhere.
    EXPECT_EQ(result.standardError.find("host: cannot write the trace file 'Z:\\dev\\full' ("), 0u)
        << result.standardError;
    EXPECT_NE(result.standardOutput.find("\nPC="), std::string::npos) << "the run went on: " << result.standardOutput;
}

// The cases differ in how much trace is written and in how the run is driven, by a count of steps
// or by time. Each must report the loss once, not once for every failed write.
INSTANTIATE_TEST_SUITE_P(Cases, HostProgramLostTrace,
                         testing::Values(LostTraceCase{"one_step", {"--steps", "1"}},
                                         LostTraceCase{"many_steps", {"--steps", "100000"}},
                                         LostTraceCase{"a_run_by_steps", {"--start", "--run-ms", "200"}}),
                         [](const testing::TestParamInfo<LostTraceCase>& info) { return info.param.name; });

TEST(HostProgram, PrintedResultsThatCannotBeWrittenAreToldWithExitTwo)
{
    // The last argument sends the child's standard output to the full device, while its standard
    // error is still captured to be checked. The empty braces before it stand for no callback.
    const ChildResult result = runChild(hostProgram(), {"--describe-plugins"}, CHILD_TIMEOUT, {}, L"Z:\\dev\\full");
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(lineCount(result.standardError), 1u) << result.standardError;
    EXPECT_EQ(result.standardError.find("host: cannot write the standard output ("), 0u) << result.standardError;
}

TEST(HostProgram, SaysThatAProcessorThatNeverRanHasNotBeenResetRatherThanPrintItsZeros)
{
    const ChildResult result =
        runChild(hostProgram(), {"--headless", "--run-ms", "0", "--print-registers"}, CHILD_TIMEOUT);
    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    // Without --start or --steps nothing resets the processor. The host says so and still exits
    // with 0, since this is an answer and not an error.
    EXPECT_NE(result.standardOutput.find("\nregisters: the processor has not been reset yet (reset vector $F000)\n"),
              std::string::npos)
        << result.standardOutput;
}

TEST(HostProgram, WarnsOfAnImageLoadedOverAnEarlierOne)
{
    // The first image fills $0400..$041F. The second starts 28 bytes in, at $041C, and its 8 bytes
    // reach $0423, so the two share the four bytes $041C..$041F that the warning names.
    const std::string first = writeTemporaryFile("first_image.bin", std::string(32, 'A'));
    const std::string second = writeTemporaryFile("second_image.bin", std::string(8, 'B'));
    const ChildResult result = runChild(hostProgram(),
                                        {"--plugin", binaryPath("probe_plugin.dll"), "--load",
                                         first + "@" + std::to_string(SCREEN_ADDRESS), "--load",
                                         second + "@" + std::to_string(SCREEN_ADDRESS + 28), "--headless",
                                         "--run-ms", "0", "--print-screen"},
                                        CHILD_TIMEOUT);
    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    EXPECT_NE(result.standardError.find("host: " + second + " overwrites $041C..$041F of an image loaded before it\n"),
              std::string::npos)
        << result.standardError;
    // One row of 40 columns: 28 A's left of the first image, 8 B's from the second, and 4 blanks
    // that neither image reaches.
    EXPECT_NE(result.standardOutput.find("\n|" + std::string(28, 'A') + std::string(8, 'B') + "    |"),
              std::string::npos)
        << "the later image wins: " << result.standardOutput;
}

struct OversizedImageCase {
    const char* name;
    // A function rather than a string, so that the large file is made when its test runs and not
    // when the cases are registered.
    std::string (*path)();
    // Tells the test whether to delete the path afterwards; the device is not its own to remove.
    bool madeByTheTest;
    const char* expectedText;
};

class HostProgramOversizedImage : public testing::TestWithParam<OversizedImageCase> {};

TEST_P(HostProgramOversizedImage, IsRefusedWithOneLineWithoutBeingReadWhole)
{
    const OversizedImageCase& oversized = GetParam();
    const std::string path = oversized.path();
    // From $8000 up to the top of memory there is room for 32768 bytes, and both cases exceed it.
    // A host that read the endless device to its end would never finish, and the timeout would
    // show it.
    const ChildResult result = runChild(hostProgram(), {"--load", path + "@0x8000", "--describe-plugins"}, CHILD_TIMEOUT);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(lineCount(result.standardError), 1u) << result.standardError;
    EXPECT_NE(result.standardError.find(oversized.expectedText), std::string::npos) << result.standardError;
    EXPECT_TRUE(result.standardOutput.empty()) << result.standardOutput;
    // The child has ended by now, so it no longer holds the file open and the deletion can take
    // effect.
    if (oversized.madeByTheTest) {
        DeleteFileW(toWide(path).c_str());
    }
}

// The file's size is known beforehand, so the message gives it exactly: 5 times 2^30 is
// 5368709120, which needs the 64-bit literal. The device has no length to ask for, so the host can
// say only that there was more than the 32768 bytes that fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostProgramOversizedImage,
    testing::Values(
        OversizedImageCase{"five_gigabyte_file", [] { return writeSparseFile("five_gigabytes.bin", 5ull << 30); },
                           true, "of 5368709120 bytes does not fit at $8000"},
        // Wine maps drive Z: to the Unix root, where /dev/zero never ends.
        OversizedImageCase{"endless_device", [] { return std::string("Z:\\dev\\zero"); }, false,
                           "of more than 32768 bytes does not fit at $8000"}),
    [](const testing::TestParamInfo<OversizedImageCase>& info) { return info.param.name; });

}  // namespace
