// The demo machine end to end: the reference host with the three real
// plug-ins and the demo program, driven as a user would drive it, through the
// host's scripted mode or its window messages. Screens are compared as text.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <fstream>
#include <sstream>

#include "app/command_line.h"
#include "child_process.h"
#include "panel_ids.h"
#include "test_machine.h"
#include "win32/host_machine.h"
#include "win32/program_image_file.h"

namespace {

// Checks the demo in two ways. In the first, runDemo starts host.exe as a child process,
// printedRows cuts the 25 screen rows out of its standard output, and a test calls expectCleanRun
// before it compares rows by index. In the second, a fixture builds the machine and the host's
// controller inside the test process, loads demo.bin, and reads memory, menu and status bar
// directly. Those tests begin with startAndWaitForTheBanner, and they pump window messages while
// they wait.
constexpr std::chrono::milliseconds CHILD_TIMEOUT(60000);

// Fills a text up to the full 40-column row, so that a comparison also proves the rest of the row
// blank: "HELLO" gets 35 spaces. The text must not be longer than 40 characters, because the
// unsigned subtraction would wrap.
std::string padded(const std::string& text)
{
    return text + std::string(40 - text.size(), ' ');
}

// The printed screen's 25 rows, without the frame.
std::vector<std::string> printedRows(const std::string& output)
{
    std::vector<std::string> rows;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // A screen row is 40 characters between two bars, 42 in all. Other output, such as the
        // registers, fails this test and is passed over.
        if (line.size() == 42 && line.front() == '|' && line.back() == '|') {
            rows.push_back(line.substr(1, 40));
        }
    }
    return rows;
}

struct DemoRun {
    ChildResult result;
    std::vector<std::string> rows;
};

DemoRun runDemo(const std::vector<std::string>& script)
{
    std::vector<std::string> arguments{"--headless", "--start", "--print-screen", "--print-registers"};
    arguments.insert(arguments.end(), script.begin(), script.end());
    DemoRun run;
    run.result = runChild(binaryPath("host.exe"), arguments, CHILD_TIMEOUT);
    run.rows = printedRows(run.result.standardOutput);
    return run;
}

void expectCleanRun(const DemoRun& run)
{
    ASSERT_TRUE(run.result.started);
    ASSERT_FALSE(run.result.timedOut);
    EXPECT_EQ(run.result.exitCode, 0u) << run.result.standardError;
    ASSERT_EQ(run.rows.size(), 25u) << run.result.standardOutput;
}

TEST(DemoMachine, TypedTextAppearsOnTheScreenAndReturnStartsANewLine)
{
    // Return moves typing from row 3 to row 4. Backspace takes the S off WORLDS, and the
    // underscore is the cursor standing in its place; row 3 keeps none once the cursor has moved
    // on.
    const DemoRun run = runDemo({"--keys", "HELLO{Return}WORLDS{Backspace}"});
    expectCleanRun(run);
    EXPECT_EQ(run.rows[0], padded("6502 MACHINE READY - TYPE ON THE KEYS"));
    EXPECT_EQ(run.rows[1].substr(0, 15), "RANDOM NUMBER: ");
    EXPECT_EQ(run.rows[3], padded("HELLO"));
    EXPECT_EQ(run.rows[4], padded("WORLD_"));
    EXPECT_NE(run.result.standardOutput.find("PC="), std::string::npos) << run.result.standardOutput;
}

TEST(DemoMachine, ThePanelsNmiAndIrqReachTheProgram)
{
    // Two NMIs must count to 0002 and one IRQ to 0001. The keys come last, to show that typing
    // still works after the interrupts.
    const DemoRun run = runDemo({"--command", "nmi", "--command", "nmi", "--command", "irq", "--keys", "OK"});
    expectCleanRun(run);
    EXPECT_EQ(run.rows[24].substr(0, 8), "NMI 0002");
    EXPECT_EQ(run.rows[23], padded("IRQ FROM THE PANEL NO 0001"));
    EXPECT_EQ(run.rows[3], padded("OK_"));
}

TEST(DemoMachine, ThePanelsResetPrintsTheBannerAgain)
{
    const DemoRun run = runDemo({"--keys", "GONE", "--command", "reset"});
    expectCleanRun(run);
    EXPECT_EQ(run.rows[0], padded("6502 MACHINE READY - TYPE ON THE KEYS"));
    EXPECT_EQ(run.rows[3], padded("_")) << "the typed text was cleared";
    EXPECT_EQ(run.rows[23], padded("RESET FROM THE PANEL"));
}

TEST(DemoMachine, AHeadlessAboutBoxIsClosedAndReported)
{
    // Nobody is there to answer a box in a headless run. If the host left it open, the child would
    // run into the timeout, so that is checked first.
    const ChildResult result =
        runChild(binaryPath("host.exe"), {"--headless", "--command", "41016"}, CHILD_TIMEOUT);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_NE(result.standardOutput.find("closed message box \"About\": quimbal|Adds the CPU menu"),
              std::string::npos)
        << result.standardOutput;
}

// The host's own controller on a machine built in this process.
class DemoMachineInProcess : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(machine.loadErrors().empty()) << machine.loadErrors().front();
        std::string error;
        LoadReport report;
        ASSERT_TRUE(host.loadProgram(binaryPath("demo.bin"), DEMO_PROGRAM_ADDRESS, std::nullopt, report, error)) << error;
        host.begin();
    }

    std::wstring statusBarText()
    {
        // SB_GETTEXTW is not told how large the buffer is, so the text of part 0 has to fit in 256
        // characters with its terminator.
        wchar_t text[256] = {};
        HWND statusBar = FindWindowExW(machine.window(), nullptr, STATUSCLASSNAMEW, nullptr);
        SendMessageW(statusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
        return text;
    }

    // By command, which reaches into the popups.
    bool menuItemEnabled(UINT command)
    {
        // For a command that is not in the menu GetMenuState returns -1, which has both bits set,
        // so a missing item counts as not enabled.
        return (GetMenuState(GetMenu(machine.window()), command, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
    }

    void startAndWaitForTheBanner()
    {
        host.start();
        ASSERT_TRUE(host.processorRunning());
        // 0x0400 is the first cell of the screen and '6' the first character of the banner, so
        // this match means that the program itself has begun to print.
        ASSERT_TRUE(machine.pumpUntil([this] { return machine.memory().peek(0x0400) == '6'; },
                                      std::chrono::milliseconds(5000)));
    }

    // The order of these two members matters: host is built from machine's window and plug-ins,
    // and being declared later it is also destroyed first.
    TestMachine machine{{"zorvel.dll", "quimbal.dll", "pellimor.dll"}};
    HostMachine host{machine.mainWindow(), machine.plugins()};
};

TEST_F(DemoMachineInProcess, PauseStopsTheProcessorAndTheStatusBarShowsItsRegisters)
{
    startAndWaitForTheBanner();
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with this prefix.
    EXPECT_EQ(statusBarText().rfind(L"Running at 1.79 MHz", 0), 0u) << statusBarText();

    machine.send(WM_COMMAND, ID_CPU_PAUSE, 0);
    ASSERT_TRUE(machine.pumpUntil([this] { return statusBarText().rfind(L"Stopped   PC=", 0) == 0; },
                                  std::chrono::milliseconds(3000)))
        << statusBarText();
    EXPECT_FALSE(host.processorRunning());
    const std::optional<CpuRegisters> registers = host.registers();
    ASSERT_TRUE(registers);
    const std::string expected = "Stopped   " + formatRegisters(*registers);
    EXPECT_EQ(statusBarText(), std::wstring(expected.begin(), expected.end()));
    EXPECT_GE(registers->pc, DEMO_PROGRAM_ADDRESS) << "stopped inside the demo program";
}

TEST_F(DemoMachineInProcess, LoadingAProgramWhileRunningStopsTheProcessorFirst)
{
    startAndWaitForTheBanner();
    // Resume must be disabled here, or finding it enabled after the load would prove nothing.
    ASSERT_FALSE(menuItemEnabled(ID_CPU_RESUME));

    // Sixteen bytes at the top of memory: JMP to itself, and every vector
    // pointing at it.
    const std::string path = binaryPath("loop_at_top.bin");
    {
        // The inner block closes the stream, so the bytes are on disk before loadProgram opens the
        // file.
        std::ofstream image(path, std::ios::binary);
        // Loaded at $FFF0, the last six bytes fall on $FFFA..$FFFF, the NMI, reset and IRQ
        // vectors. Each holds F0 FF, low byte first, which is $FFF0, the address of the JMP.
        const unsigned char bytes[16] = {0x4C, 0xF0, 0xFF, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,
                                         0xEA, 0xEA, 0xF0, 0xFF, 0xF0, 0xFF, 0xF0, 0xFF};
        image.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    std::string error;
    LoadReport report;
    ASSERT_TRUE(host.loadProgram(path, 0xFFF0, std::nullopt, report, error)) << error;

    EXPECT_FALSE(host.processorRunning());
    EXPECT_TRUE(menuItemEnabled(ID_CPU_RESUME)) << "the panel followed the stop";
    EXPECT_EQ(machine.memory().peek(0xFFF0), 0x4C);
    const std::optional<CpuRegisters> registers = host.registers();
    ASSERT_TRUE(registers);
    EXPECT_EQ(registers->pc, 0xFFF0u) << "reset from the new program's vector";
    EXPECT_EQ(statusBarText().rfind(L"Stopped   PC=FFF0", 0), 0u) << statusBarText();
}

TEST_F(DemoMachineInProcess, ABadImageLeavesTheRunningMachineAlone)
{
    startAndWaitForTheBanner();
    std::string error;
    LoadReport report;
    // The load has to fail before the processor is touched: the error names the file, and the demo
    // goes on running.
    EXPECT_FALSE(host.loadProgram(binaryPath("no_such_program.bin"), 0x8000, std::nullopt, report, error));
    EXPECT_NE(error.find("no_such_program.bin"), std::string::npos) << error;
    EXPECT_TRUE(host.processorRunning());
}

}  // namespace
