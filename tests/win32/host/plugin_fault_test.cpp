// A plug-in that throws, faults or ends the window thread, in each of the
// host's calls into it and on either thread: the host says in one line which
// plug-in, in which call and what went wrong, and ends with exit code 5
// within seconds, never waiting in the system's debugger.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>

#include "child_process.h"
#include "test_machine.h"
#include "win32/windows_text.h"

namespace {

// Longer than any fault needs, shorter than the debugger's wait (for ever).
constexpr std::chrono::milliseconds CHILD_TIMEOUT(20000);
constexpr ULONGLONG FAULT_END_LIMIT_MS = 8000;
// A run that nothing ended would go on past the limit.
const std::string RUN_LONGER_THAN_THE_LIMIT = "10000";
constexpr unsigned long PLUGIN_FAULT_EXIT = 5;
constexpr unsigned long HOST_FAULT_EXIT = 6;

// The hostile plug-in takes its orders from the environment its host
// inherits.
class HostileOrders {
public:
    explicit HostileOrders(const std::string& orders)
    {
        SetEnvironmentVariableW(L"HOSTILE_PLUGIN", toWide(orders).c_str());
    }
    ~HostileOrders() { SetEnvironmentVariableW(L"HOSTILE_PLUGIN", nullptr); }
    HostileOrders(const HostileOrders&) = delete;
    HostileOrders& operator=(const HostileOrders&) = delete;
};

std::string hostilePlugin()
{
    return binaryPath("hostile_plugin.dll");
}

// LDA $D000 (the hostile device), JMP back; the reset vector points at it.
std::string deviceReadingImage()
{
    const std::string path = binaryPath("reads_hostile_device.bin");
    const unsigned char program[] = {0xAD, 0x00, 0xD0, 0x4C, 0xF0, 0xFF, 0xEA, 0xEA,
                                     0xEA, 0xEA, 0xEA, 0xEA, 0xF0, 0xFF, 0xF0, 0xFF};
    std::ofstream(toWide(path).c_str(), std::ios::binary).write(reinterpret_cast<const char*>(program), sizeof program);
    return path + "@0xFFF0";
}

std::vector<std::string> hostLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("host: ")) {
            lines.push_back(line);
        }
    }
    return lines;
}

struct FaultCase {
    const char* name;
    std::string orders;
    std::vector<std::string> arguments;  // besides the hostile plug-in and --headless
    unsigned long exitCode;
    std::string linePrefix;
};

void PrintTo(const FaultCase& fault, std::ostream* out)
{
    *out << fault.orders;
}

std::string pluginFault(const std::string& call, const std::string& what)
{
    return "host: plug-in '" + hostilePlugin() + "' faulted in " + call + ": " + what;
}

const std::string ABORTED = "it called abort(), as an uncaught C++ exception does";
const std::string READ_OF_NULL = "access violation reading 0x00000000 (code 0xC0000005) at hostile_plugin.dll+0x";
const std::string WRITE_OF_NULL = "access violation writing 0x00000000 (code 0xC0000005) at hostile_plugin.dll+0x";
const std::string STACK_OVERFLOW = "stack overflow (code 0xC00000FD) at hostile_plugin.dll+0x";
const std::string START_MESSAGE = "OnMessage (message 1035)";
const std::string DEVICE_READ = "IOFunc reading 0xD000";
const std::string OUTSIDE_CALLS = "its own code, outside any call of the host's";

// The processor runs the program on its own thread after --start, and by
// steps on the window thread with --steps.
std::vector<std::string> onTheExecutionThread()
{
    return {"--plugin", binaryPath("zorvel.dll"), "--load", deviceReadingImage(), "--start"};
}

std::vector<std::string> onTheWindowThread()
{
    return {"--plugin", binaryPath("zorvel.dll"), "--load", deviceReadingImage(), "--steps", "3"};
}

class PluginFault : public testing::TestWithParam<FaultCase> {};

TEST_P(PluginFault, EndsTheHostWithOneLineNamingThePlugInTheCallAndTheFault)
{
    const FaultCase& fault = GetParam();
    const HostileOrders orders(fault.orders);
    std::vector<std::string> arguments = fault.arguments;
    arguments.insert(arguments.end(),
                     {"--plugin", hostilePlugin(), "--headless", "--run-ms", RUN_LONGER_THAN_THE_LIMIT});
    const ULONGLONG began = GetTickCount64();
    const ChildResult result = runChild(binaryPath("host.exe"), arguments, CHILD_TIMEOUT);
    const ULONGLONG elapsed = GetTickCount64() - began;
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.timedOut) << "waited in the debugger? " << result.standardError;
    EXPECT_LT(elapsed, FAULT_END_LIMIT_MS);
    EXPECT_EQ(result.exitCode, fault.exitCode) << result.standardError;
    const std::vector<std::string> lines = hostLines(result.standardError);
    ASSERT_EQ(lines.size(), 1u) << result.standardError;
    EXPECT_TRUE(lines[0].starts_with(fault.linePrefix)) << lines[0] << "\nexpected: " << fault.linePrefix;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginFault,
    testing::Values(
        FaultCase{"dll_main_throws_as_the_library_loads", "Load throw", {}, PLUGIN_FAULT_EXIT,
                  pluginFault("DllMain, as the library was loaded", ABORTED)},
        // The host unloads its plug-ins as soon as it has described them.
        FaultCase{"dll_main_throws_as_the_library_is_unloaded", "Unload throw", {"--describe-plugins"},
                  PLUGIN_FAULT_EXIT, pluginFault("DllMain, as the library was unloaded", ABORTED)},
        FaultCase{"init_dll_throws", "InitDll throw", {}, PLUGIN_FAULT_EXIT, pluginFault("InitDll", ABORTED)},
        FaultCase{"init_dll_writes_null", "InitDll write-null", {}, PLUGIN_FAULT_EXIT,
                  pluginFault("InitDll", WRITE_OF_NULL)},
        // The host reads the message list in its own code, for the plug-in.
        FaultCase{"init_dll_hands_out_an_unreadable_list", "InitDll bad-list", {}, PLUGIN_FAULT_EXIT,
                  pluginFault("InitDll", "access violation reading 0x00000010 (code 0xC0000005) at host.exe+0x")},
        FaultCase{"on_message_throws", "OnMessage throw", {"--start"}, PLUGIN_FAULT_EXIT,
                  pluginFault(START_MESSAGE, ABORTED)},
        FaultCase{"on_message_reads_null", "OnMessage read-null", {"--start"}, PLUGIN_FAULT_EXIT,
                  pluginFault(START_MESSAGE, READ_OF_NULL)},
        FaultCase{"on_message_throws_as_seh_cpp_compilers_do", "OnMessage msvc-throw", {"--start"},
                  PLUGIN_FAULT_EXIT, pluginFault(START_MESSAGE, "C++ exception (code 0xE06D7363) at ")},
        FaultCase{"io_func_throws_on_the_window_thread", "IOFunc throw", onTheWindowThread(), PLUGIN_FAULT_EXIT,
                  pluginFault(DEVICE_READ, ABORTED)},
        FaultCase{"io_func_reads_null_on_the_window_thread", "IOFunc read-null", onTheWindowThread(),
                  PLUGIN_FAULT_EXIT, pluginFault(DEVICE_READ, READ_OF_NULL)},
        FaultCase{"io_func_throws_on_the_execution_thread", "IOFunc throw", onTheExecutionThread(),
                  PLUGIN_FAULT_EXIT, pluginFault(DEVICE_READ, ABORTED)},
        FaultCase{"io_func_reads_null_on_the_execution_thread", "IOFunc read-null", onTheExecutionThread(),
                  PLUGIN_FAULT_EXIT, pluginFault(DEVICE_READ, READ_OF_NULL)},
        FaultCase{"own_thread_writes_null", "OwnThread write-null", {}, PLUGIN_FAULT_EXIT,
                  pluginFault(OUTSIDE_CALLS, WRITE_OF_NULL)},
        FaultCase{"own_thread_throws", "OwnThread throw", {}, PLUGIN_FAULT_EXIT, pluginFault(OUTSIDE_CALLS, ABORTED)},
        // No room is left on the faulting thread to say anything.
        FaultCase{"on_message_overflows_the_stack", "OnMessage overflow", {"--start"}, PLUGIN_FAULT_EXIT,
                  pluginFault(START_MESSAGE, STACK_OVERFLOW)},
        FaultCase{"own_thread_overflows_the_stack", "OwnThread overflow", {}, PLUGIN_FAULT_EXIT,
                  pluginFault(OUTSIDE_CALLS, STACK_OVERFLOW)},
        // With the processor's thread alive, the process would outlive its
        // window thread.
        FaultCase{"on_message_ends_the_window_thread", "OnMessage exit-thread",
                  {"--plugin", binaryPath("zorvel.dll"), "--start"}, PLUGIN_FAULT_EXIT,
                  pluginFault(START_MESSAGE, "it ended the window thread")},
        // The host reads the register record it was handed, in its own code.
        FaultCase{"host_code_faults", "OnMessage bad-record", {"--print-registers"}, HOST_FAULT_EXIT,
                  "host: the host's own code faulted: access violation reading 0x00000010 (code 0xC0000005) at "
                  "host.exe+0x"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST(PluginFault, AWellBehavedRunThroughTheGuardsEndsAsBefore)
{
    const ChildResult result = runChild(binaryPath("host.exe"),
                                        {"--plugin", binaryPath("zorvel.dll"), "--plugin", hostilePlugin(), "--load",
                                         deviceReadingImage(), "--start", "--headless", "--run-ms", "300",
                                         "--print-registers"},
                                        CHILD_TIMEOUT);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    // The program loaded A from the device, which answers 0.
    EXPECT_NE(result.standardOutput.find("A=00 X=00 Y=00 P=26"), std::string::npos) << result.standardOutput;
}

TEST(PluginFault, InTheWindowAMessageBoxSaysTheSameBeforeTheHostEnds)
{
    const HostileOrders orders("OnMessage write-null");
    std::string boxText;
    const auto answerTheBox = [&boxText] {
        HWND box = FindWindowW(L"#32770", L"6502 machine: fault");
        if (box == nullptr || !boxText.empty()) {
            return;
        }
        wchar_t text[1024] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 1024);
        boxText = toUtf8(text);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    };
    const ChildResult result =
        runChild(binaryPath("host.exe"), {"--plugin", hostilePlugin(), "--start"}, CHILD_TIMEOUT, answerTheBox);
    ASSERT_FALSE(result.timedOut) << "nobody found the box? " << result.standardError;
    EXPECT_EQ(result.exitCode, PLUGIN_FAULT_EXIT);
    const std::string line = pluginFault(START_MESSAGE, WRITE_OF_NULL).substr(std::string("host: ").size());
    EXPECT_TRUE(boxText.starts_with(line)) << boxText;
    EXPECT_NE(boxText.find("The host ends now."), std::string::npos) << boxText;
    const std::vector<std::string> lines = hostLines(result.standardError);
    ASSERT_EQ(lines.size(), 1u) << result.standardError;
    EXPECT_TRUE(lines[0].starts_with("host: " + line)) << lines[0];
}

}  // namespace
