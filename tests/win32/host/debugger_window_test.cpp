// The debugger window driven as a person drives it (clicks, keys, typing)
// over a scripted model, read back through the Win32 API.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scripted_debugger_model.h"
#include "test_machine.h"
#include "win32/debugger_window/debugger_window.h"
#include "win32/windows_text.h"

namespace {

using Log = std::vector<std::string>;

// F000 LDA #$12 / F002 STA $0400 / F005 INX / F006 JMP $F000
constexpr std::uint16_t PROGRAM = 0xF000;
const std::vector<std::uint8_t> PROGRAM_BYTES = {0xA9, 0x12, 0x8D, 0x00, 0x04, 0xE8, 0x4C, 0x00, 0xF0};

CpuRegisters pausedAtProgram()
{
    CpuRegisters registers{};
    registers.pc = PROGRAM;
    registers.p = 0x24;
    registers.sp = 0x1FF;
    return registers;
}

class DebuggerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.loadAt(PROGRAM, PROGRAM_BYTES);
        model.nextPc = {{0xF000, 0xF002}, {0xF002, 0xF005}, {0xF005, 0xF006}, {0xF006, 0xF000}};
        model.state = pausedAtProgram();
        showDebuggerWindow(GetModuleHandleW(nullptr), machine.window(), model);
        window = debuggerWindowOf(machine.window());
        ASSERT_NE(window, nullptr);
        pump();
    }
    void TearDown() override
    {
        if (IsWindow(window)) {
            DestroyWindow(window);
        }
        pump();
    }

    // Back to the start of the program, paused, with nothing logged.
    void restart()
    {
        model.state = pausedAtProgram();
        model.isRunning = false;
        model.notify();
        model.log.clear();
    }

    void pump() { machine.pump(std::chrono::milliseconds(20)); }
    HWND item(int id) const { return GetDlgItem(window, id); }
    std::string text(int id) const
    {
        wchar_t buffer[512] = {};
        GetWindowTextW(item(id), buffer, 512);
        return toUtf8(buffer);
    }
    bool checked(int id) const { return SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    bool enabled(int id) const { return IsWindowEnabled(item(id)) != FALSE; }

    int lineCount(int id) const { return static_cast<int>(SendMessageW(item(id), LB_GETCOUNT, 0, 0)); }
    std::string lineText(int id, int index) const
    {
        wchar_t buffer[256] = {};
        SendMessageW(item(id), LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
        return toUtf8(buffer);
    }
    std::uint16_t lineAddress(int id, int index) const
    {
        return static_cast<std::uint16_t>(SendMessageW(item(id), LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    }
    std::optional<int> indexOf(int id, std::uint16_t address) const
    {
        for (int index = 0; index < lineCount(id); ++index) {
            if (lineAddress(id, index) == address) {
                return index;
            }
        }
        return std::nullopt;
    }
    // The listing's line for `address`, or "" when it is not shown.
    std::string listingLine(std::uint16_t address) const
    {
        const std::optional<int> index = indexOf(IDC_DEBUGGER_DISASSEMBLY, address);
        return index ? lineText(IDC_DEBUGGER_DISASSEMBLY, *index) : "";
    }
    std::string marks(std::uint16_t address) const { return listingLine(address).substr(0, 2); }

    void click(int id)
    {
        SendMessageW(item(id), BM_CLICK, 0, 0);
        pump();
    }
    void key(int id, UINT virtualKey)
    {
        // F10 arrives as a system key, as from a keyboard.
        const bool system = virtualKey == VK_F10;
        PostMessageW(item(id), system ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, 1);
        PostMessageW(item(id), system ? WM_SYSKEYUP : WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001));
        pump();
    }
    // Replaces the field's text as typing does, then leaves it with `leave`.
    void type(int id, const std::string& typed, UINT leave = VK_RETURN)
    {
        SetFocus(item(id));
        SendMessageW(item(id), EM_SETSEL, 0, -1);
        SendMessageW(item(id), WM_CHAR, VK_BACK, 1);
        for (wchar_t c : toWide(typed)) {
            SendMessageW(item(id), WM_CHAR, c, 1);
        }
        key(id, leave);
    }
    void clickLine(int id, std::uint16_t address, bool twice = false)
    {
        const std::optional<int> index = indexOf(id, address);
        ASSERT_TRUE(index) << "no line for " << address;
        RECT rect{};
        SendMessageW(item(id), LB_GETITEMRECT, static_cast<WPARAM>(*index), reinterpret_cast<LPARAM>(&rect));
        const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        PostMessageW(item(id), WM_LBUTTONDOWN, MK_LBUTTON, point);
        PostMessageW(item(id), WM_LBUTTONUP, 0, point);
        if (twice) {
            PostMessageW(item(id), WM_LBUTTONDBLCLK, MK_LBUTTON, point);
            PostMessageW(item(id), WM_LBUTTONUP, 0, point);
        }
        pump();
    }
    void scroll(int scrollBar, WORD request)
    {
        SendMessageW(window, WM_VSCROLL, request, reinterpret_cast<LPARAM>(item(scrollBar)));
        pump();
    }

    TestMachine machine{{}};
    ScriptedDebuggerModel model;
    HWND window = nullptr;
};

TEST_F(DebuggerWindowTest, ShowsTheRegistersWithTheirFlagsAndTheCycleCount)
{
    model.state = CpuRegisters{0xF005, 0x34, 0x56, 0x12, 0xA5, 0x1FD};
    model.cycles = 1234;
    model.notify();

    const struct {
        RegisterName name;
        const char* shown;
    } cases[] = {
        {RegisterName::Pc, "F005"}, {RegisterName::A, "12"},   {RegisterName::X, "34"},
        {RegisterName::Y, "56"},    {RegisterName::Sp, "01FD"}, {RegisterName::P, "A5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(registerControl(c.name)), c.shown) << registerLabel(c.name);
    }
    for (int bit = 0; bit < 8; ++bit) {
        EXPECT_EQ(checked(flagControl(bit)), ((0xA5 >> bit) & 1) != 0) << "bit " << bit;
    }
    EXPECT_EQ(text(flagControl(7)), "N");
    EXPECT_EQ(text(flagControl(0)), "C");
    EXPECT_EQ(text(IDC_DEBUGGER_CYCLES), "1234");
    EXPECT_EQ(text(IDC_DEBUGGER_STATE), "Paused");

    model.cycles.reset();
    model.notify();
    EXPECT_EQ(text(IDC_DEBUGGER_CYCLES), "\u2014");
}

TEST_F(DebuggerWindowTest, AnEditedRegisterReachesTheModelAndABadOneChangesNothing)
{
    const struct {
        RegisterName name;
        const char* typed;
        UINT leave;
        const char* logged;  // null: refused
        const char* shown;   // afterwards
    } cases[] = {
        {RegisterName::Pc, "F005", VK_RETURN, "set PC=F005", "F005"},
        {RegisterName::A, "$7f", VK_RETURN, "set A=7F", "7F"},
        {RegisterName::X, "0x80", VK_TAB, "set X=80", "80"},
        {RegisterName::Sp, "FE", VK_TAB, "set SP=01FE", "01FE"},
        {RegisterName::P, "nv-bdizc", VK_RETURN, "set P=FF", "FF"},
        {RegisterName::A, "100", VK_RETURN, nullptr, "00"},
        {RegisterName::X, "zz", VK_TAB, nullptr, "00"},
        {RegisterName::Sp, "200", VK_RETURN, nullptr, "01FF"},
        {RegisterName::Pc, "", VK_RETURN, nullptr, "F000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(registerLabel(c.name)) + " = '" + c.typed + "'");
        restart();
        type(registerControl(c.name), c.typed, c.leave);
        if (c.logged != nullptr) {
            EXPECT_EQ(model.log, Log{c.logged});
            EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "");
        } else {
            EXPECT_EQ(model.log, Log{});
            EXPECT_EQ(text(IDC_DEBUGGER_STATUS).rfind(std::string(registerLabel(c.name)) + ": ", 0), 0u)
                << text(IDC_DEBUGGER_STATUS);
        }
        EXPECT_EQ(text(registerControl(c.name)), c.shown);
    }
}

TEST_F(DebuggerWindowTest, AFlagBoxTogglesItsBitOfP)
{
    const struct {
        int bit;
        const char* logged;  // p is 0x24 before
    } cases[] = {{7, "set P=A4"}, {3, "set P=2C"}, {2, "set P=20"}, {1, "set P=26"}, {0, "set P=25"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bit);
        restart();
        const bool wasSet = checked(flagControl(c.bit));
        click(flagControl(c.bit));
        EXPECT_EQ(model.log, Log{c.logged});
        EXPECT_NE(checked(flagControl(c.bit)), wasSet);
    }
    EXPECT_FALSE(enabled(flagControl(5)));
}

TEST_F(DebuggerWindowTest, TheListingMarksPcAndFollowsEachStep)
{
    EXPECT_EQ(listingLine(0xF000), " > F000  A9 12     LDA #$12");
    EXPECT_EQ(listingLine(0xF002), "   F002  8D 00 04  STA $0400");

    // A function key works wherever the focus is; Return and Space press
    // the focused button.
    const struct {
        int button;
        UINT key;  // 0: the button is clicked
        int focus;
        const char* logged;
    } cases[] = {
        {IDC_DEBUGGER_STEP, 0, IDC_DEBUGGER_DISASSEMBLY, "step"},
        {IDC_DEBUGGER_STEP, VK_F11, IDC_DEBUGGER_DISASSEMBLY, "step"},
        {IDC_DEBUGGER_STEP, VK_F7, IDC_DEBUGGER_MEMORY_BYTES, "step"},
        {IDC_DEBUGGER_STEP, VK_RETURN, IDC_DEBUGGER_STEP, "step"},
        {IDC_DEBUGGER_STEP_OVER, 0, IDC_DEBUGGER_DISASSEMBLY, "stepOver"},
        {IDC_DEBUGGER_STEP_OVER, VK_F10, IDC_DEBUGGER_DISASSEMBLY, "stepOver"},
        {IDC_DEBUGGER_STEP_OVER, VK_F8, registerControl(RegisterName::A), "stepOver"},
        {IDC_DEBUGGER_STEP_OVER, VK_SPACE, IDC_DEBUGGER_STEP_OVER, "stepOver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.logged) + " by key " + std::to_string(c.key));
        restart();
        if (c.key == 0) {
            click(c.button);
        } else {
            SetFocus(item(c.focus));
            key(c.focus, c.key);
        }
        EXPECT_EQ(model.log, Log{c.logged});
        EXPECT_EQ(marks(0xF000), "  ");
        EXPECT_EQ(marks(0xF002), " >");
        EXPECT_EQ(text(registerControl(RegisterName::Pc)), "F002");
    }
}

TEST_F(DebuggerWindowTest, TheListingMovesToAPcOutOfView)
{
    model.loadAt(0x1234, {0xEA});
    model.nextPc[PROGRAM] = 0x1234;
    click(IDC_DEBUGGER_STEP);

    EXPECT_EQ(listingLine(0x1234), " > 1234  EA        NOP");
    EXPECT_EQ(listingLine(PROGRAM), "");
    const std::optional<int> pcLine = indexOf(IDC_DEBUGGER_DISASSEMBLY, 0x1234);
    ASSERT_TRUE(pcLine);
    EXPECT_GT(*pcLine, 0) << "lines before pc are shown too";
}

TEST_F(DebuggerWindowTest, ABreakpointToggledOnTheChosenLineReachesTheModelAndIsMarked)
{
    enum class Way { F9, DoubleClick, Button };
    for (Way way : {Way::F9, Way::DoubleClick, Way::Button}) {
        SCOPED_TRACE(static_cast<int>(way));
        restart();
        for (const char* expected : {"* ", "  "}) {
            clickLine(IDC_DEBUGGER_DISASSEMBLY, 0xF005, way == Way::DoubleClick);
            if (way == Way::F9) {
                key(IDC_DEBUGGER_DISASSEMBLY, VK_F9);
            } else if (way == Way::Button) {
                click(IDC_DEBUGGER_TOGGLE_BREAKPOINT);
            }
            EXPECT_EQ(model.isBreakpoint(0xF005), expected[0] == '*');
            EXPECT_EQ(marks(0xF005), expected);
            EXPECT_EQ(marks(0xF000), " >");
        }
        EXPECT_EQ(model.log, (Log{"toggle F005", "toggle F005"}));
    }
}

TEST_F(DebuggerWindowTest, RunToCursorPassesTheChosenLineEvenAfterAStep)
{
    const struct {
        bool stepFirst;
        UINT key;  // 0: the button
        Log logged;
    } cases[] = {
        {false, 0, {"runTo F006"}},
        {false, VK_F4, {"runTo F006"}},
        {true, VK_F4, {"step", "runTo F006"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + (c.stepFirst ? " after a step" : ""));
        restart();
        clickLine(IDC_DEBUGGER_DISASSEMBLY, 0xF006);
        if (c.stepFirst) {
            key(IDC_DEBUGGER_DISASSEMBLY, VK_F11);
        }
        if (c.key == 0) {
            click(IDC_DEBUGGER_RUN_TO_CURSOR);
        } else {
            key(IDC_DEBUGGER_DISASSEMBLY, c.key);
        }
        EXPECT_EQ(model.log, c.logged);
        EXPECT_EQ(marks(0xF006), " >");
    }
}

TEST_F(DebuggerWindowTest, TheListingScrollsAndJumpsToAnAddress)
{
    type(IDC_DEBUGGER_DISASSEMBLY_ADDRESS, "$F002");
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_DISASSEMBLY, 0), 0xF002);
    EXPECT_EQ(lineCount(IDC_DEBUGGER_DISASSEMBLY), 20);

    scroll(IDC_DEBUGGER_DISASSEMBLY_SCROLL, SB_LINEDOWN);
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_DISASSEMBLY, 0), 0xF005);

    clickLine(IDC_DEBUGGER_DISASSEMBLY, 0xF005);
    key(IDC_DEBUGGER_DISASSEMBLY, VK_UP);
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_DISASSEMBLY, 0), 0xF002) << "up from the first line scrolls back one";

    key(IDC_DEBUGGER_DISASSEMBLY, VK_TAB);
    EXPECT_EQ(GetFocus(), item(IDC_DEBUGGER_DISASSEMBLY_ADDRESS));

    type(IDC_DEBUGGER_DISASSEMBLY_ADDRESS, "10000");
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "'10000' is not an address; give 0000..FFFF");
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_DISASSEMBLY, 0), 0xF002);
}

TEST_F(DebuggerWindowTest, MemoryShowsDeviceAddressesAsDashes)
{
    for (std::uint16_t address = 0xD000; address < 0xD040; ++address) {
        model.memory[address] = 'A';
    }
    const std::string rowOfA = "41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41  AAAAAAAAAAAAAAAA";
    const struct {
        std::uint16_t deviceFirst;
        std::uint16_t deviceLast;
        const char* typed;
        std::string topRow;
    } cases[] = {
        {0xD010, 0xD01F, "D010", "D010  -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --" + std::string(18, ' ')},
        {0xD015, 0xD01E, "d01a", "D010  41 41 41 41 41 -- -- -- -- -- -- -- -- -- -- 41  AAAAA          A"},
        {0xD015, 0xD01E, "D030", "D030  " + rowOfA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        model.deviceFirst = c.deviceFirst;
        model.deviceLast = c.deviceLast;
        type(IDC_DEBUGGER_MEMORY_ADDRESS, c.typed);
        EXPECT_EQ(lineText(IDC_DEBUGGER_MEMORY, 0), c.topRow);
    }
    EXPECT_EQ(model.log, Log{}) << "viewing asks for nothing but plain bytes";
}

TEST_F(DebuggerWindowTest, TheMemoryViewStopsAtTheEndOfMemory)
{
    type(IDC_DEBUGGER_MEMORY_ADDRESS, "FFF8");
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_MEMORY, 0), 0xFF00);
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_MEMORY, lineCount(IDC_DEBUGGER_MEMORY) - 1), 0xFFF0);
    scroll(IDC_DEBUGGER_MEMORY_SCROLL, SB_LINEDOWN);
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_MEMORY, 0), 0xFF00);
    scroll(IDC_DEBUGGER_MEMORY_SCROLL, SB_TOP);
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_MEMORY, 0), 0x0000);
    scroll(IDC_DEBUGGER_MEMORY_SCROLL, SB_LINEUP);
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_MEMORY, 0), 0x0000);
}

TEST_F(DebuggerWindowTest, MemoryWritesAllTheBytesOrNone)
{
    const struct {
        const char* address;
        const char* bytes;
        Log logged;
        const char* status;
    } cases[] = {
        {"0400", "A9 12", {"poke 0400=A9", "poke 0401=12"}, "Wrote 2 bytes at $0400"},
        {"D00E", "01 02 03", {}, "$D010 belongs to a device: nothing written"},
        {"D012", "01", {}, "$D012 belongs to a device: nothing written"},
        {"0400", "12 1G", {}, "'1G' is not a byte: give one or two hexadecimal digits"},
        {"FFFF", "01 02", {}, "2 bytes at $FFFF run past $FFFF: nothing written"},
        {"12345", "01", {}, "'12345' is not an address; give 0000..FFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bytes) + " at " + c.address);
        model.log.clear();
        type(IDC_DEBUGGER_MEMORY_ADDRESS, c.address);
        type(IDC_DEBUGGER_MEMORY_BYTES, c.bytes);
        EXPECT_EQ(model.log, c.logged);
        EXPECT_EQ(text(IDC_DEBUGGER_STATUS), c.status);
    }
    EXPECT_EQ(model.memory[0xD00E], 0) << "nothing before the device was written either";
    type(IDC_DEBUGGER_MEMORY_ADDRESS, "0400");
    EXPECT_EQ(lineText(IDC_DEBUGGER_MEMORY, 0).substr(0, 15), "0400  A9 12 00 ");

    // A chosen row is where the next bytes go.
    model.log.clear();
    clickLine(IDC_DEBUGGER_MEMORY, 0x0420);
    EXPECT_EQ(text(IDC_DEBUGGER_MEMORY_ADDRESS), "0420");
    type(IDC_DEBUGGER_MEMORY_BYTES, "$ff");
    EXPECT_EQ(model.log, Log{"poke 0420=FF"});
    EXPECT_EQ(lineText(IDC_DEBUGGER_MEMORY, 2).substr(0, 9), "0420  FF ");
}

TEST_F(DebuggerWindowTest, ControlsThatNeedAPausedMachineAreDisabledWhileItRuns)
{
    std::vector<std::pair<int, bool>> whileRunning = {
        {IDC_DEBUGGER_STEP, false},      {IDC_DEBUGGER_STEP_OVER, false},    {IDC_DEBUGGER_RUN_TO_CURSOR, false},
        {IDC_DEBUGGER_RUN, false},       {IDC_DEBUGGER_PAUSE, true},         {IDC_DEBUGGER_TOGGLE_BREAKPOINT, true},
        {IDC_DEBUGGER_MEMORY_BYTES, false}, {IDC_DEBUGGER_MEMORY_WRITE, false}, {IDC_DEBUGGER_TRACE, true},
    };
    for (RegisterName name : {RegisterName::Pc, RegisterName::A, RegisterName::X, RegisterName::Y, RegisterName::P,
                              RegisterName::Sp}) {
        whileRunning.push_back({registerControl(name), false});
    }
    for (int bit : {7, 6, 4, 3, 2, 1, 0}) {
        whileRunning.push_back({flagControl(bit), false});
    }

    click(IDC_DEBUGGER_RUN);
    EXPECT_EQ(model.log, Log{"resume"});
    EXPECT_EQ(text(IDC_DEBUGGER_STATE), "Running");
    for (const auto& [id, enabledWhileRunning] : whileRunning) {
        EXPECT_EQ(enabled(id), enabledWhileRunning) << "control " << id << " while running";
    }
    EXPECT_EQ(text(registerControl(RegisterName::Pc)), "F000") << "the last state seen stays";
    key(IDC_DEBUGGER_DISASSEMBLY, VK_F11);
    EXPECT_EQ(model.log, Log{"resume"}) << "a disabled command's key does nothing";

    key(IDC_DEBUGGER_DISASSEMBLY, VK_F6);
    EXPECT_EQ(model.log, (Log{"resume", "pause"}));
    EXPECT_EQ(text(IDC_DEBUGGER_STATE), "Paused");
    for (const auto& [id, enabledWhileRunning] : whileRunning) {
        EXPECT_EQ(enabled(id), id != IDC_DEBUGGER_PAUSE) << "control " << id << " while paused";
    }
}

TEST_F(DebuggerWindowTest, WithoutARegisterRecordNoRegisterCanBeEdited)
{
    model.hasRegisters = false;
    model.notify();
    EXPECT_EQ(text(IDC_DEBUGGER_STATE), "No registers");
    for (RegisterName name : {RegisterName::Pc, RegisterName::A, RegisterName::P}) {
        EXPECT_FALSE(enabled(registerControl(name))) << registerLabel(name);
    }
    EXPECT_FALSE(enabled(flagControl(0)));
    EXPECT_TRUE(enabled(IDC_DEBUGGER_STEP)) << "the model says why it cannot step";
}

TEST_F(DebuggerWindowTest, ARefusedCommandSaysWhyAndChangesNothing)
{
    model.refusal = "the processor does not answer";
    const struct {
        const char* name;
        std::function<void()> give;
        const char* logged;
    } cases[] = {
        {"step", [this] { click(IDC_DEBUGGER_STEP); }, "step"},
        {"step over", [this] { click(IDC_DEBUGGER_STEP_OVER); }, "stepOver"},
        {"run to cursor", [this] { click(IDC_DEBUGGER_RUN_TO_CURSOR); }, "runTo F000"},
        {"run", [this] { click(IDC_DEBUGGER_RUN); }, "resume"},
        {"pc", [this] { type(registerControl(RegisterName::Pc), "F002"); }, "set PC=F002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.log.clear();
        SetWindowTextW(item(IDC_DEBUGGER_STATUS), L"");
        c.give();
        EXPECT_EQ(model.log, Log{c.logged});
        EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "the processor does not answer");
        EXPECT_EQ(marks(0xF000), " >");
        EXPECT_EQ(text(registerControl(RegisterName::Pc)), "F000");
        EXPECT_EQ(text(IDC_DEBUGGER_STATE), "Paused");
    }
}

TEST_F(DebuggerWindowTest, TheTraceGoesToTheChosenFileUntilItIsStopped)
{
    std::optional<std::string> chosen;
    setTraceFileChooser(window, [&chosen](HWND) { return chosen; });

    click(IDC_DEBUGGER_TRACE);
    EXPECT_EQ(model.log, Log{}) << "cancelled";
    EXPECT_FALSE(checked(IDC_DEBUGGER_TRACE));

    chosen = "C:\\traces\\run.txt";
    click(IDC_DEBUGGER_TRACE);
    EXPECT_EQ(model.log, Log{"startTrace C:\\traces\\run.txt"});
    EXPECT_TRUE(checked(IDC_DEBUGGER_TRACE));
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "Tracing to C:\\traces\\run.txt");

    click(IDC_DEBUGGER_TRACE);
    EXPECT_EQ(model.log, (Log{"startTrace C:\\traces\\run.txt", "stopTrace"}));
    EXPECT_FALSE(checked(IDC_DEBUGGER_TRACE));

    model.refusal = "cannot create C:\\traces\\run.txt";
    click(IDC_DEBUGGER_TRACE);
    EXPECT_FALSE(checked(IDC_DEBUGGER_TRACE));
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "cannot create C:\\traces\\run.txt");
}

TEST_F(DebuggerWindowTest, EachOwnerHasOneWindowWhichLetsGoOfTheModelWhenClosed)
{
    showDebuggerWindow(GetModuleHandleW(nullptr), machine.window(), model);
    EXPECT_EQ(debuggerWindowOf(machine.window()), window);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    int windows = 0;
    for (HWND found = nullptr; (found = FindWindowExW(nullptr, found, className, nullptr)) != nullptr;) {
        ++windows;
    }
    EXPECT_EQ(windows, 1);

    ASSERT_TRUE(model.hasListener());
    SendMessageW(window, WM_CLOSE, 0, 0);
    pump();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(debuggerWindowOf(machine.window()), nullptr);
    EXPECT_FALSE(model.hasListener());
}

}  // namespace
