// The workbench in the reference host's machine with the real plug-ins: the
// pending reset at power-on, breakpoint runs started and ended from the
// panel, requests held for the stepped run and taken once, step over, memory
// seen without a device read, the toolbar's tooltips, the menu bar and the
// File menu's machine states and symbols.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "execution_test_support.h"
#include "machine/machine_clock.h"
#include "panel_ids.h"
#include "win32/command_ids.h"
#include "win32/debugger_window/debugger_window.h"
#include "win32/host_machine.h"
#include "win32/message_loop.h"
#include "win32/windows_errors.h"
#include "win32/windows_text.h"

namespace {

using namespace std::chrono_literals;

// Cases of the tables below print as their names.
template <typename Case>
    requires requires(const Case& c) { c.name; }
// googletest finds this overload by the argument's namespace, so it has to stay in the namespace
// of the case types. The constraint limits it to types with a name member; other types keep their
// usual printing.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// A breakpoint here forces a run by the debugger's steps without ever ending it.
constexpr std::uint16_t NEVER_REACHED = 0x0300;  // paced_loop keeps to its code and page 0

// Wine reaches Linux's /dev/full through drive Z:: every write fails there.
constexpr const char* FULL_DEVICE = "Z:\\dev\\full";

// The text of every message box opened on this thread while it lives; each
// is closed as soon as it opens.
class CaughtMessageBoxes {
public:
    // The hook is limited to the current thread, which is why no module handle is needed. It gets
    // no context pointer, so the constructor publishes this object's list through the static
    // caught_; one object at a time can collect.
    CaughtMessageBoxes() : hook_(SetWindowsHookExW(WH_CBT, catchBox, nullptr, GetCurrentThreadId()))
    {
        caught_ = &texts;
    }
    ~CaughtMessageBoxes()
    {
        // The hook goes first, so that no call can find the list withdrawn halfway.
        UnhookWindowsHookEx(hook_);
        caught_ = nullptr;
    }
    // A copy would unhook the same handle a second time, while caught_ pointed into the first
    // object.
    CaughtMessageBoxes(const CaughtMessageBoxes&) = delete;
    CaughtMessageBoxes& operator=(const CaughtMessageBoxes&) = delete;

    std::vector<std::string> texts;

private:
    static LRESULT CALLBACK catchBox(int code, WPARAM wParam, LPARAM lParam)
    {
        HWND box = reinterpret_cast<HWND>(wParam);
        wchar_t className[32] = {};
        // The code is tested first because wParam is a window handle only for some hook codes.
        // #32770 is the window class of dialogs, message boxes among them, so other windows being
        // activated are passed over.
        if (code == HCBT_ACTIVATE && caught_ != nullptr && GetClassNameW(box, className, 32) > 0 &&
            std::wstring_view(className) == L"#32770") {
            wchar_t text[1024] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 1024);
            caught_->push_back(toUtf8(text));
            // Posted rather than sent: the box is still being activated, and its own modal loop
            // takes the command once it runs. Without this the box would wait for a user and the
            // test would hang.
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline std::vector<std::string>* caught_ = nullptr;
    HHOOK hook_;
};

// A run of the message loop with its stepped runs, until `done` holds.
class WorkbenchMachine : public testing::Test {
protected:
    explicit WorkbenchMachine(std::vector<std::string> plugins) : machine(std::move(plugins)) {}

    void SetUp() override
    {
        ASSERT_TRUE(machine.loadErrors().empty()) << machine.loadErrors().front();
        host.begin();
    }

    Workbench& workbench() { return host.workbench(); }
    std::uint8_t peek(std::uint32_t address) { return machine.memory().peek(address); }
    // Drives the workbench's stepped runs as well as the messages, unlike machine.pumpUntil, which
    // only dispatches. The result tells whether the condition held before the timeout.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms)
    {
        return runMessagesUntil(workbench(), done, timeout);
    }
    bool runUntilStopped() { return runUntil([this] { return !workbench().running(); }); }
    // Fails the test when no record is available but still returns a zeroed one, so that the
    // caller's comparisons go on without dereferencing null.
    const CpuRegisters& record()
    {
        const CpuRegisters* registers = workbench().registers();
        EXPECT_NE(registers, nullptr);
        static const CpuRegisters none{};
        return registers != nullptr ? *registers : none;
    }
    bool menuItemEnabled(UINT command)
    {
        // For a command the menu lacks, GetMenuState returns -1, with all bits set, so a missing
        // item counts as not enabled.
        return (GetMenuState(GetMenu(machine.window()), command, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
    }
    // Running, and not by the debugger's steps: on the processor's own thread.
    bool threadRuns() { return workbench().running() && !workbench().runInProgress(); }

    // Must stay before the host, which is built from its window and plug-ins and is destroyed
    // before them.
    TestMachine machine;
    HostMachine host{machine.mainWindow(), machine.plugins()};
};

class WorkbenchPacedLoop : public WorkbenchMachine {
protected:
    WorkbenchPacedLoop() : WorkbenchMachine({"zorvel.dll", "quimbal.dll", "pellimor.dll"}) {}

    void SetUp() override
    {
        // The machine has to be up first: the program is written into its memory, and entries
        // receives the addresses the tests compare with.
        WorkbenchMachine::SetUp();
        ASSERT_TRUE(loadPacedLoop(machine.memory(), entries)) << "paced_loop.bin missing next to the test";
    }

    std::uint32_t iterations() { return readIterations(machine.memory()); }
    bool runIterations(std::uint32_t count)
    {
        const std::uint32_t target = iterations() + count;
        // Tested with >= because many iterations can pass between two looks at the counter, so the
        // exact target may never be seen.
        return runUntil([&] { return iterations() >= target; });
    }

    PacedLoopEntries entries{};
};

TEST_F(WorkbenchPacedLoop, TheFirstStepAfterPowerOnRunsAtTheResetVectorAndTheThreadDoesNotResetAgain)
{
    std::string error;
    ASSERT_TRUE(workbench().step(error)) << error;
    EXPECT_EQ(record().pc, entries.reset + 2) << "LDX #$FF at the reset vector ran";
    EXPECT_EQ(record().x, 0xFF);
    // 0xA4 is $80 for N, $20 for the bit that always reads as set, and $04 for I.
    EXPECT_EQ(record().p, 0xA4) << "I set by the reset, N by the LDX";
    EXPECT_EQ(workbench().cycleCount(), 2u) << "counted from the reset";
    // These four steps finish the start-up code, INC RESET_COUNT among them, so the counter stands
    // at 1 and the program counter at the loop before the thread takes over.
    for (int step = 0; step < 4; ++step) {
        ASSERT_TRUE(workbench().step(error)) << error;  // TXS, CLD, INC RESET_COUNT, CLI
    }
    EXPECT_EQ(record().pc, entries.loop);
    EXPECT_EQ(peek(RESET_COUNT), 1);

    ASSERT_TRUE(workbench().resume(error)) << error;
    EXPECT_TRUE(threadRuns()) << "without breakpoints the processor's own thread runs";
    // If the processor still held its power-on reset, the thread would run the start-up code again
    // and the counter would reach 2.
    ASSERT_TRUE(runIterations(1000));
    EXPECT_EQ(peek(RESET_COUNT), 1) << "the thread took no second reset";
}

TEST_F(WorkbenchPacedLoop, ThePanelsResumeStartsABreakpointRunWhoseRequestsAreTakenOnce)
{
    // It is this breakpoint that makes the panel's command start a stepped run; without one the
    // processor's own thread would run.
    workbench().addBreakpoint(NEVER_REACHED);
    machine.send(WM_COMMAND, ID_CPU_RESUME);
    EXPECT_TRUE(workbench().runInProgress());
    EXPECT_FALSE(threadRuns());
    EXPECT_TRUE(menuItemEnabled(ID_CPU_PAUSE)) << "the panel follows the host's own CPUM_STARTED";
    EXPECT_FALSE(menuItemEnabled(ID_CPU_RESUME));
    ASSERT_TRUE(runIterations(100));

    // Both requests come in before the message loop goes on with the run, so the IRQ replaces the
    // waiting NMI: one IRQ is counted and no NMI.
    machine.send(WM_COMMAND, ID_CPU_NMI);
    machine.send(WM_COMMAND, ID_CPU_IRQ);  // newest wins, as on the thread
    ASSERT_TRUE(runUntil([this] { return peek(IRQ_COUNT) == 1; }));
    EXPECT_EQ(peek(LAST_IRQ_SOURCE), SOURCE_USER);
    EXPECT_EQ(peek(NMI_COUNT), 0);

    // The thread takes the run over: had the processor latched the requests
    // too, it would take one now.
    workbench().removeAllBreakpoints();
    EXPECT_TRUE(threadRuns());
    EXPECT_FALSE(workbench().runInProgress());
    // A thousand iterations give the thread ample time to take a request left behind, which would
    // raise one of the counters.
    ASSERT_TRUE(runIterations(1000));
    EXPECT_EQ(peek(IRQ_COUNT), 1);
    EXPECT_EQ(peek(NMI_COUNT), 0);
    EXPECT_TRUE(menuItemEnabled(ID_CPU_PAUSE));
}

TEST_F(WorkbenchPacedLoop, ATraceTheDiskCannotTakeEndsWithAMessageBoxAndTheRunGoesOnOnTheThread)
{
    const CaughtMessageBoxes boxes;
    // The window goes before the workbench it shows, however the test ends.
    struct DebuggerWindow {
        explicit DebuggerWindow(TestMachine& machine, Workbench& workbench) : owner(machine.window())
        {
            showDebuggerWindow(GetModuleHandleW(nullptr), owner, workbench);
        }
        ~DebuggerWindow() { DestroyWindow(debuggerWindowOf(owner)); }
        HWND owner;
    } debugger(machine, workbench());
    const HWND traceButton = GetDlgItem(debuggerWindowOf(machine.window()), IDC_DEBUGGER_TRACE);
    // Does what opening the menu by hand would do: sends WM_INITMENUPOPUP for the popup that holds
    // the trace command, so that its items are brought up to date. GetMenuState gives -1 for
    // popups without that command, and they are skipped. Call it before each look at the trace
    // items.
    const auto openDebugMenu = [this] {
        HMENU menuBar = GetMenu(machine.window());
        for (int position = 0; position < GetMenuItemCount(menuBar); ++position) {
            HMENU popup = GetSubMenu(menuBar, position);
            if (GetMenuState(popup, ID_DEBUG_TRACE, MF_BYCOMMAND) != static_cast<UINT>(-1)) {
                machine.send(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), position);
            }
        }
    };
    // Slowly, so that a run whose every line fails still leaves the window's
    // queue empty now and then.
    workbench().setClock(MIN_CLOCK_HZ);
    std::string error;
    // Opening the full device succeeds; the failure comes only with the writes during the run,
    // which is why the start must report success.
    ASSERT_TRUE(workbench().startTrace(FULL_DEVICE, error)) << error;
    openDebugMenu();
    ASSERT_TRUE(menuItemEnabled(ID_DEBUG_STOP_TRACE));
    ASSERT_EQ(SendMessageW(traceButton, BM_GETCHECK, 0, 0), BST_CHECKED);

    machine.send(WM_COMMAND, ID_CPU_RESUME);
    EXPECT_TRUE(workbench().runInProgress()) << "by steps, for the trace";
    ASSERT_TRUE(runUntil([&boxes] { return !boxes.texts.empty(); }));
    // Found at position 0, meaning that the message begins with this text; the system's reason
    // follows in the parentheses.
    EXPECT_EQ(boxes.texts.front().find(std::string("cannot write the trace file '") + FULL_DEVICE + "' ("), 0u)
        << boxes.texts.front();
    EXPECT_FALSE(workbench().tracing());
    EXPECT_EQ(workbench().traceFailure(), boxes.texts.front());
    EXPECT_EQ(SendMessageW(traceButton, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    openDebugMenu();
    EXPECT_FALSE(menuItemEnabled(ID_DEBUG_STOP_TRACE));
    EXPECT_TRUE(menuItemEnabled(ID_DEBUG_TRACE));
    EXPECT_TRUE(threadRuns()) << "with no breakpoint, the processor's own thread takes the run over";
    ASSERT_TRUE(runIterations(10));

    // Ending a trace that has already failed must not report the failure again, so the count of
    // boxes is checked after this call.
    host.endTrace();
    EXPECT_EQ(boxes.texts.size(), 1u) << "one box for the one failure";
}

TEST_F(WorkbenchPacedLoop, ThePanelsPauseEndsABreakpointRun)
{
    workbench().addBreakpoint(NEVER_REACHED);
    machine.send(WM_COMMAND, ID_CPU_RESUME);
    ASSERT_TRUE(runIterations(100));

    machine.send(WM_COMMAND, ID_CPU_PAUSE);
    EXPECT_FALSE(workbench().running());
    EXPECT_TRUE(menuItemEnabled(ID_CPU_RESUME));
    EXPECT_NE(workbench().registers(), nullptr);
    const std::uint32_t stoppedAt = iterations();
    // The condition never holds, so the loop runs for the full 100 ms; a step still queued or a
    // timer left alive would move the counter.
    runUntil([] { return false; }, 100ms);
    EXPECT_EQ(iterations(), stoppedAt);
}

TEST_F(WorkbenchPacedLoop, ABreakpointStopsTheRunBeforeItsInstructionAndAnnouncesTheStop)
{
    std::string error;
    ASSERT_TRUE(workbench().runAt(static_cast<std::uint16_t>(entries.loop), error)) << error;
    // LDA $D0F0 at the loop's start takes three bytes, so the next instruction is at loop + 3.
    // Reaching it costs the 4 cycles checked below.
    workbench().addBreakpoint(static_cast<std::uint16_t>(entries.loop + 3));  // CLC
    ASSERT_TRUE(workbench().resume(error)) << error;
    ASSERT_TRUE(runUntilStopped());
    EXPECT_EQ(record().pc, entries.loop + 3);
    EXPECT_EQ(workbench().cycleCount(), 4u) << "LDA $D0F0 only";
    EXPECT_TRUE(menuItemEnabled(ID_CPU_RESUME)) << "the panel follows the host's own CPUM_STOPPED";

    // The run starts on the breakpoint itself and has to get past it, or it would stop at once
    // with no iteration done.
    ASSERT_TRUE(workbench().resume(error)) << error;
    ASSERT_TRUE(runUntilStopped());
    // The count begins anew with this resume. Had it gone on from the first stop, it would also
    // hold the 4 cycles of the LDA.
    EXPECT_EQ(workbench().cycleCount(), CYCLES_PER_ITERATION) << "once round the loop, counted from the start";
    EXPECT_EQ(iterations(), 1u);
}

// A modal loop (a menu, a dialog) dispatches messages but runs no chunks:
// the run goes on by its timer.
TEST_F(WorkbenchPacedLoop, ABreakpointRunGoesOnInsideAnotherMessageLoop)
{
    workbench().addBreakpoint(NEVER_REACHED);
    std::string error;
    ASSERT_TRUE(workbench().resume(error)) << error;
    const std::uint32_t target = iterations() + 100;
    // pumpUntil stands for the foreign loop: it dispatches messages and knows nothing of the
    // workbench, so progress here has to come from the timer.
    EXPECT_TRUE(machine.pumpUntil([&] { return iterations() >= target; }, 3000ms));
    EXPECT_TRUE(workbench().runInProgress());
}

TEST_F(WorkbenchPacedLoop, TheDebugMenuStepsAndSetsABreakpointAtPc)
{
    // The first step also takes the pending reset, so it ends two bytes past the reset vector's
    // target, after LDX #$FF.
    machine.send(WM_COMMAND, ID_DEBUG_STEP);
    ASSERT_EQ(record().pc, entries.reset + 2);
    machine.send(WM_COMMAND, ID_DEBUG_TOGGLE_BREAKPOINT);
    EXPECT_TRUE(workbench().isBreakpoint(static_cast<std::uint16_t>(entries.reset + 2)));
    // The step starts on the breakpoint just set, which must not hold it back. TXS is one byte
    // long, hence reset + 3.
    machine.send(WM_COMMAND, ID_DEBUG_STEP_OVER);  // TXS: one step
    EXPECT_EQ(record().pc, entries.reset + 3);
    machine.send(WM_COMMAND, ID_DEBUG_REMOVE_BREAKPOINTS);
    EXPECT_FALSE(workbench().isBreakpoint(static_cast<std::uint16_t>(entries.reset + 2)));
}

class WorkbenchDevices : public WorkbenchMachine {
protected:
    WorkbenchDevices() : WorkbenchMachine({"zorvel.dll", WITNESS_FILE}) {}

    void SetUp() override
    {
        WorkbenchMachine::SetUp();
        ASSERT_TRUE(loadPacedLoop(machine.memory(), entries)) << "paced_loop.bin missing next to the test";
        // Clears the counts after the set-up, so that the tests see only the reads they cause
        // themselves.
        witness.reset();
    }

    std::uint32_t deviceReads() const
    {
        // Reads are counted apart for the window's thread and for others; the sum catches a read
        // from either side.
        return witness.report().windowThreadReads.load() + witness.report().otherThreadReads.load();
    }

    Witness witness;  // loaded before the machine loads it again
    PacedLoopEntries entries{};
};

TEST_F(WorkbenchDevices, TheDebuggerReadsNoDeviceAndTheProgramReadsItOncePerIteration)
{
    std::vector<std::uint32_t> unread;
    for (std::uint32_t address = 0; address < 0x10000; ++address) {
        // An empty result means that the address cannot be shown without asking a device. Over all
        // 65536 addresses that must be the witness's alone.
        if (!workbench().peek(static_cast<std::uint16_t>(address))) {
            unread.push_back(address);
        }
    }
    EXPECT_EQ(unread, std::vector<std::uint32_t>{WITNESS_ADDRESS});
    std::string error;
    EXPECT_FALSE(workbench().poke(WITNESS_ADDRESS, 0x12, error));
    EXPECT_NE(error.find("$D0F0 belongs to a device"), std::string::npos) << error;
    EXPECT_EQ(deviceReads(), 0u);

    // The trace disassembles LDA $D0F0 from plain memory; only the processor
    // reads the device, once in each of the ten iterations.
    const std::string trace = binaryPath("workbench_devices_trace.txt");
    ASSERT_TRUE(workbench().startTrace(trace, error)) << error;
    // Five start-up instructions, then ten iterations of 15 instructions: 155 steps, ending
    // exactly at the loop's start. One step more would read the device an eleventh time.
    ASSERT_TRUE(workbench().runSteps(5 + 15 * 10, error)) << error;
    ASSERT_TRUE(runUntilStopped());
    // Ends the trace before its file is read back below, so that the last lines are in it.
    workbench().stopTrace();
    EXPECT_EQ(deviceReads(), 10u);
    EXPECT_EQ(readIterations(machine.memory()), 10u);

    std::ifstream file(trace);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t deviceLines = 0;
    // Each search starts one character past the last match, so every occurrence is counted once.
    for (std::size_t at = text.find("LDA $D0F0"); at != std::string::npos; at = text.find("LDA $D0F0", at + 1)) {
        ++deviceLines;
    }
    EXPECT_EQ(deviceLines, 10u);
}

class WorkbenchSubroutines : public WorkbenchMachine {
protected:
    WorkbenchSubroutines() : WorkbenchMachine({"zorvel.dll", "quimbal.dll", "pellimor.dll"}) {}
};

TEST_F(WorkbenchSubroutines, StepOverRunsASubroutineToItsReturn)
{
    LoadReport report;
    std::string error;
    ASSERT_TRUE(host.loadProgram(binaryPath("core_subroutines.bin"), 0x8000, std::nullopt, report, error)) << error;
    EXPECT_EQ(report.summary,
              "loaded " + binaryPath("core_subroutines.bin") + ": 32768 bytes at $8000..$FFFF; reset vector $8000");
    // Runs the program up to the call without entering it, so the step over below starts on the
    // JSR.
    ASSERT_TRUE(workbench().runTo(0x8011, error)) << error;  // JSR sort
    ASSERT_TRUE(runUntilStopped());
    ASSERT_EQ(record().pc, 0x8011u);

    ASSERT_TRUE(workbench().stepOver(error)) << error;
    // A step over a JSR goes on as a run in the message loop, so its end has to be awaited before
    // the registers are compared.
    ASSERT_TRUE(runUntilStopped());
    EXPECT_EQ(record().pc, 0x8014u) << "at JSR sum, after the sort returned";
    // The stack pointer is back at the top of the stack page: the return address was pulled, so
    // the stop was not inside the subroutine.
    EXPECT_EQ(record().sp, 0x1FFu);
    std::vector<std::uint8_t> table;
    for (std::uint32_t address = 0x0300; address < 0x0310; ++address) {
        table.push_back(peek(address));
    }
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end())) << "the whole sort ran";

    ASSERT_TRUE(workbench().stepOver(error)) << error;  // JSR sum, once more
    ASSERT_TRUE(runUntilStopped());
    // After JSR sum, three bytes long, execution is at $8017. LDA #13 takes two bytes and is done
    // within the call, so $8019 can be checked without running the loop.
    ASSERT_TRUE(workbench().stepOver(error)) << error;  // LDA #13: no JSR, one step
    EXPECT_EQ(record().pc, 0x8019u);
    EXPECT_EQ(record().a, 13);
}

TEST_F(WorkbenchSubroutines, SavedMemoryIsTheRangeOfPlainBytes)
{
    machine.memory().pokeBlock(0x0400, std::vector<std::uint8_t>{'S', 'A', 'V', 'E', 'D'});
    const std::string path = binaryPath("workbench_saved.bin");
    std::string error;
    // The range is a start and a length: 7 bytes, $03FF to $0405, one on either side of the five
    // written. An error of one at either end would show.
    ASSERT_TRUE(host.saveMemory(path, {0x03FF, 7}, error)) << error;
    std::ifstream file(path, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The explicit length is needed because the expected text begins with a zero byte, which would
    // otherwise end it at once.
    EXPECT_EQ(saved, std::string("\0SAVED\0", 7));
}

TEST_F(WorkbenchSubroutines, SavingToAFullDiskFailsNamingTheFileAndTheReason)
{
    std::string error;
    // The device opens without complaint and refuses the data, so the save has to notice a failed
    // write and not just a failed open.
    EXPECT_FALSE(host.saveMemory(FULL_DEVICE, {0x0400, 0x400}, error));
    EXPECT_NE(error.find(std::string("'") + FULL_DEVICE + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(": " + windowsErrorText(ERROR_DISK_FULL)), std::string::npos) << error;
}

TEST_F(WorkbenchSubroutines, TheFileMenuSavesAndLoadsStatesAndLoadsSymbolsRefusingBadFilesInABox)
{
    LoadReport report;
    std::string error;
    ASSERT_TRUE(host.loadProgram(binaryPath("core_subroutines.bin"), 0x8000, std::nullopt, report, error)) << error;
    ASSERT_TRUE(workbench().runTo(0x8011, error)) << error;
    ASSERT_TRUE(runUntilStopped());
    const std::uint64_t cycles = workbench().cycleCount().value_or(0);
    const std::uint8_t table = peek(0x0300);
    std::string chosen;
    std::vector<std::wstring> asked;
    // Replaces the file dialog, which would wait for a user. It answers with the current value of
    // chosen, so each command is steered by setting that variable first, and it notes the titles
    // in order.
    host.setFileChooser([&chosen, &asked](HWND, const FileRequest& request) {
        asked.push_back(request.title);
        return chosen;
    });
    const CaughtMessageBoxes boxes;

    chosen = binaryPath("workbench_menu.state");
    machine.send(WM_COMMAND, ID_FILE_SAVE_STATE);
    // The step and the changed byte move the machine away from the saved state; without them the
    // checks after loading would pass even if loading did nothing.
    ASSERT_TRUE(workbench().step(error)) << error;
    ASSERT_TRUE(workbench().poke(0x0300, static_cast<std::uint8_t>(table + 1), error)) << error;
    machine.send(WM_COMMAND, ID_FILE_LOAD_STATE);
    EXPECT_EQ(record().pc, 0x8011u);
    EXPECT_EQ(workbench().cycleCount(), cycles);
    EXPECT_EQ(peek(0x0300), table);

    const std::string labels = binaryPath("workbench_menu.lbl");
    std::ofstream(labels) << "al 008011 .call_sort\n";
    chosen = labels;
    machine.send(WM_COMMAND, ID_FILE_LOAD_SYMBOLS);
    // The symbol's name goes without the dot that the label file puts before it.
    ASSERT_TRUE(workbench().symbols().find("call_sort").ok());
    EXPECT_EQ(workbench().symbols().find("call_sort").symbol->value, 0x8011);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();

    // Refused files say why in a box and change nothing; a cancelled choice does nothing.
    std::ofstream(binaryPath("workbench_menu_bad.lbl")) << "al 008011 .fine\nal zz .broken\n";
    chosen = binaryPath("workbench_menu_bad.lbl");
    machine.send(WM_COMMAND, ID_FILE_LOAD_SYMBOLS);
    chosen = binaryPath("core_subroutines.bin");
    machine.send(WM_COMMAND, ID_FILE_LOAD_STATE);
    chosen = "";
    machine.send(WM_COMMAND, ID_FILE_SAVE_STATE);
    // Three commands but two boxes: the cancelled choice opens none.
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_NE(boxes.texts[0].find("line 2"), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(boxes.texts[0].find('\n'), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(boxes.texts[1].rfind("state '" + binaryPath("core_subroutines.bin") + "': ", 0), 0u) << boxes.texts[1];
    // The first line of the refused file was well formed, yet its symbol is absent: a file is
    // taken whole or not at all.
    EXPECT_FALSE(workbench().symbols().find("fine").ok());
    EXPECT_EQ(record().pc, 0x8011u);
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"Save state", L"Load state", L"Load symbols", L"Load symbols",
                                                L"Load state", L"Save state"}));
}

TEST_F(WorkbenchSubroutines, TheHostsMenusStandBesideThePanels)
{
    HMENU menuBar = GetMenu(machine.window());
    std::vector<std::wstring> titles;
    for (int position = 0; position < GetMenuItemCount(menuBar); ++position) {
        wchar_t title[32] = {};
        // Asked by position, since a popup in the menu bar has no command to ask by. The order of
        // the titles is checked too.
        GetMenuStringW(menuBar, static_cast<UINT>(position), title, 32, MF_BYPOSITION);
        titles.push_back(title);
    }
    EXPECT_EQ(titles, (std::vector<std::wstring>{L"&File", L"&Debug", L"&CPU", L"&Help"}));
}

struct TooltipCase {
    const char* name;
    UINT command;
    const wchar_t* text;
};

// The base fixture is not parameterised, so the parameter comes in through the interface class
// beside it.
class WorkbenchTooltip : public WorkbenchSubroutines, public testing::WithParamInterface<TooltipCase> {};

// Asked of the toolbar's own tooltip control, which asks the host window.
TEST_P(WorkbenchTooltip, ShowsTheTextOfTheMenuItemWithTheButtonsCommand)
{
    HWND tooltips = reinterpret_cast<HWND>(SendMessageW(machine.toolbar(), TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tooltips, nullptr);
    wchar_t text[128] = {};
    TTTOOLINFOW tool{};
    // The control uses this size to tell the structure's version and ignores a request whose size
    // it does not know.
    tool.cbSize = sizeof tool;
    tool.hwnd = machine.toolbar();
    // A toolbar registers each button with its tooltip control under the button's command, so the
    // command and the toolbar's window together name the tool.
    tool.uId = GetParam().command;
    tool.lpszText = text;
    // The 128 is the size of the buffer behind lpszText, in characters, so the control cannot
    // write past it.
    SendMessageW(tooltips, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
    EXPECT_STREQ(text, GetParam().text);
}

// One case for each button tested; googletest allows only letters, digits and underscores in the
// names it appends.
INSTANTIATE_TEST_SUITE_P(Buttons, WorkbenchTooltip,
                         testing::Values(TooltipCase{"resume", ID_CPU_RESUME, L"Resume/Start execution"},
                                         TooltipCase{"pause", ID_CPU_PAUSE, L"Pause execution"},
                                         TooltipCase{"nmi", ID_CPU_NMI, L"Send NMI interrupt"},
                                         TooltipCase{"irq", ID_CPU_IRQ, L"Send IRQ interrupt"},
                                         TooltipCase{"reset", ID_CPU_RESET, L"Send Reset interrupt"}),
                         [](const testing::TestParamInfo<TooltipCase>& info) { return info.param.name; });

}  // namespace
