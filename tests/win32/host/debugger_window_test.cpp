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
// Nine bytes, instructions of 2, 3, 1 and 3, so the program fills $F000 to $F008 and the listing's
// addresses go F000, F002, F005, F006. Operands are stored low byte first: 00 04 is $0400 and 00
// F0 is $F000.
const std::vector<std::uint8_t> PROGRAM_BYTES = {0xA9, 0x12, 0x8D, 0x00, 0x04, 0xE8, 0x4C, 0x00, 0xF0};

// The register state the cases start from. Braces zero what is not set below, so A, X and Y read
// 00; the refused edits and the history rows count on that. P = $24 has bits 5 and 2 set, and the
// flag test's expected values are worked out from it.
CpuRegisters pausedAtProgram()
{
    CpuRegisters registers{};
    registers.pc = PROGRAM;
    registers.p = 0x24;
    registers.sp = 0x1FF;
    return registers;
}

// The program's names, and its first two instructions' source lines.
SymbolTable programSymbols()
{
    SymbolFileContents contents;
    contents.symbols = {{"start", "", 0xF000}, {"loop", "", 0xF005}, {"screen", "", 0x0400}};
    contents.files = {{"/work/src/prog.s", "", std::nullopt}};
    contents.lines = {{0xF000, 2, {0, 3}}, {0xF002, 3, {0, 4}}};
    SymbolTable symbols;
    symbols.add(contents);
    return symbols;
}

// Gives a test a debugger window of its own over a fresh scripted model, with the machine's window
// as owner. Tests set the model's fields and call notify, or work the controls through the helpers
// below; then they read the controls back and compare the model's log of commands. The model
// executes no instructions, so a step moves pc along nextPc and leaves A, X and Y as they were.
class DebuggerWindowTest : public ::testing::Test {
protected:
    // Fills the model before the window is shown, so that the window's first look at it already
    // finds the program and the paused registers.
    void SetUp() override
    {
        model.loadAt(PROGRAM, PROGRAM_BYTES);
        // Where a step from an address ends: F000 to F002, F005, F006 and round to F000 again.
        // Tests that need another path overwrite an entry, and an address that a test steps from
        // should have one.
        model.nextPc = {{0xF000, 0xF002}, {0xF002, 0xF005}, {0xF005, 0xF006}, {0xF006, 0xF000}};
        model.state = pausedAtProgram();
        showDebuggerWindow(GetModuleHandleW(nullptr), machine.window(), model);
        window = debuggerWindowOf(machine.window());
        // A fatal failure here makes the framework skip the test's body, so the tests can use the
        // window without looking for null. TearDown still runs.
        ASSERT_NE(window, nullptr);
        pump();
    }
    void TearDown() override
    {
        // False for a null handle and for a window that the test has closed itself, so neither is
        // destroyed again.
        if (IsWindow(window)) {
            DestroyWindow(window);
        }
        // Delivers what the closing left in the queue while the model and the machine still exist;
        // as members they are destroyed after TearDown.
        pump();
    }

    // Back to the start of the program, paused, with nothing logged.
    void restart()
    {
        // Puts back the registers and the running state, nothing else: breakpoints, memory,
        // symbols and the status text keep what an earlier case left. The log is emptied last, so
        // that whatever the notification leads to does not count as part of the next case.
        model.state = pausedAtProgram();
        model.isRunning = false;
        model.notify();
        model.log.clear();
    }

    // Runs the message loop briefly. Messages that are sent are handled before the call returns,
    // but posted ones, such as the keys and mouse clicks below, wait in the queue until this is
    // called.
    void pump() { machine.pump(std::chrono::milliseconds(20)); }
    HWND item(int id) const { return GetDlgItem(window, id); }
    std::string text(int id) const
    {
        // Longer text is cut at 511 characters. The buffer starts zeroed, so a control without
        // text gives "".
        wchar_t buffer[512] = {};
        GetWindowTextW(item(id), buffer, 512);
        return toUtf8(buffer);
    }
    bool checked(int id) const { return SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    bool enabled(int id) const { return IsWindowEnabled(item(id)) != FALSE; }

    int lineCount(int id) const { return static_cast<int>(SendMessageW(item(id), LB_GETCOUNT, 0, 0)); }
    std::string lineText(int id, int index) const
    {
        // LB_GETTEXT is not told the buffer's size, so a line must stay within 255 characters and
        // its end mark. A bad index copies nothing and gives "". In a list whose lines the window
        // draws itself, text comes back only if the list keeps strings.
        wchar_t buffer[256] = {};
        SendMessageW(item(id), LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
        return toUtf8(buffer);
    }
    std::uint16_t lineAddress(int id, int index) const
    {
        // Cuts the item data to its low 16 bits, whereas indexOf compares the whole value. A bad
        // index returns LB_ERR, which is -1 and so reads as $FFFF here.
        return static_cast<std::uint16_t>(SendMessageW(item(id), LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    }
    // The line whose item data is the address: never a label's line, whose
    // data marks it as one.
    std::optional<int> indexOf(int id, std::uint16_t address) const
    {
        // Searches from the top, so the first match wins. It fits lists whose item data is an
        // address, as in the listing and the memory view, where that address is the row's first
        // byte: 0x0420 finds the row at $0420, but 0x0421 finds none.
        for (int index = 0; index < lineCount(id); ++index) {
            if (SendMessageW(item(id), LB_GETITEMDATA, static_cast<WPARAM>(index), 0) == address) {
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
    // The two mark columns: '*' or '+' for a breakpoint in the first, '>' for pc in the second. "
    // > F000  A9 12" gives " >". An address out of view gives "", which differs from the two
    // blanks of a visible line without marks, so a test cannot mistake one for the other.
    std::string marks(std::uint16_t address) const { return listingLine(address).substr(0, 2); }

    void click(int id)
    {
        // BM_CLICK makes the button go through a press and a release, and its parent gets the
        // command before SendMessageW returns. The pump afterwards serves whatever that command
        // posted.
        SendMessageW(item(id), BM_CLICK, 0, 0);
        pump();
    }
    // Posts the key instead of sending it, so that it passes through the message loop as a real
    // one does. A sent message would go straight to the control's procedure and miss what the loop
    // does with keys such as Tab, Return and the function keys.
    void key(int id, UINT virtualKey)
    {
        // F10 arrives as a system key, as from a keyboard.
        const bool system = virtualKey == VK_F10;
        // The last argument is the key's state: a repeat count of 1 here. In the release below,
        // bits 30 and 31 are set as well, which say that the key was down before and is now going
        // up.
        PostMessageW(item(id), system ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, 1);
        PostMessageW(item(id), system ? WM_SYSKEYUP : WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001));
        pump();
    }
    // Replaces the field's text as typing does, then leaves it with `leave`.
    void type(int id, const std::string& typed, UINT leave = VK_RETURN)
    {
        // Selecting the whole text and sending a backspace empties the field, so an empty `typed`
        // leaves it empty, which the cases for missing input need. Unlike SetWindowTextW, typed
        // characters also set an edit control's modified flag.
        SetFocus(item(id));
        SendMessageW(item(id), EM_SETSEL, 0, -1);
        SendMessageW(item(id), WM_CHAR, VK_BACK, 1);
        for (wchar_t c : toWide(typed)) {
            SendMessageW(item(id), WM_CHAR, c, 1);
        }
        // The characters above were sent and are in the field by now, so the posted key finds the
        // complete text. Return stays in the field; VK_TAB moves the focus on, which tests that
        // leaving a field takes its value too.
        key(id, leave);
    }
    // Clicks the middle of the line that carries `address`. It does not scroll, so the line has to
    // be on the page. A missing line fails the test but returns from this helper alone: the caller
    // goes on to its next statement.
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
            // The system reports the second press of a double-click as WM_LBUTTONDBLCLK in place
            // of a button-down, so the list gets down, up, double-click, up.
            PostMessageW(item(id), WM_LBUTTONDBLCLK, MK_LBUTTON, point);
            PostMessageW(item(id), WM_LBUTTONUP, 0, point);
        }
        pump();
    }
    void scroll(int scrollBar, WORD request)
    {
        // A scroll bar that is a control names itself in the last argument, which is how the
        // window tells the listing's bar from the memory view's. The request is the low word; the
        // position in the high word is 0, which suits the line and top requests used here.
        SendMessageW(window, WM_VSCROLL, request, reinterpret_cast<LPARAM>(item(scrollBar)));
        pump();
    }
    // A key with Shift held, as the keyboard's state tells it.
    void shiftKey(int id, UINT virtualKey)
    {
        // Changes this thread's key table, which GetKeyState reads; the physical keyboard is not
        // touched. The high bit, 0x80, means that a key is down.
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = 0x80;
        SetKeyboardState(keys);
        // key() pumps before it returns, so the posted messages are handled while Shift still
        // counts as down. Shift has to be released afterwards, or the plain keys that follow in
        // the same thread would be taken as shifted.
        key(id, virtualKey);
        keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
    }
    // Clicks the list's line at `index` (twice: a double-click).
    void clickIndex(int id, int index, bool twice = false)
    {
        ASSERT_LT(index, lineCount(id));
        // Scrolls the line into view first. The rectangle of a line outside the page lies outside
        // the list, and a click there would choose something else or nothing.
        SendMessageW(item(id), LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
        RECT rect{};
        SendMessageW(item(id), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect));
        const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        PostMessageW(item(id), WM_LBUTTONDOWN, MK_LBUTTON, point);
        PostMessageW(item(id), WM_LBUTTONUP, 0, point);
        if (twice) {
            PostMessageW(item(id), WM_LBUTTONDBLCLK, MK_LBUTTON, point);
            PostMessageW(item(id), WM_LBUTTONUP, 0, point);
        }
        pump();
    }
    std::vector<std::string> lines(int id) const
    {
        std::vector<std::string> texts;
        for (int index = 0; index < lineCount(id); ++index) {
            texts.push_back(lineText(id, index));
        }
        return texts;
    }
    // The text colour the window gives a control for `message` (a
    // WM_CTLCOLOR... message), as the control would ask for it.
    COLORREF textColourOf(int id, UINT message) const
    {
        // A plain memory context stands in for the control's own. The odd colour RGB(1, 2, 3) is
        // set beforehand so that an answer which sets no colour returns that value instead of a
        // default that might pass for a real one. The brush that the message returns is ignored.
        HDC dc = CreateCompatibleDC(nullptr);
        SetTextColor(dc, RGB(1, 2, 3));
        SendMessageW(window, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(item(id)));
        const COLORREF colour = GetTextColor(dc);
        DeleteDC(dc);
        return colour;
    }
    // The pixels of `colour` in characters first..first+count-1 of the
    // list's line `index`, as the window draws the line.
    int pixelsOf(COLORREF colour, int listId, int index, int first, int count) const
    {
        // Has the window draw one line into a bitmap in memory and counts there, so the result
        // does not depend on what is visible on the screen or on whether another window covers the
        // list.
        HWND list = item(listId);
        RECT rect{};
        SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect));
        const int width = rect.right - rect.left;
        const int height = rect.bottom - rect.top;
        HDC screen = GetDC(list);
        HDC dc = CreateCompatibleDC(screen);
        // The bitmap is made to match the screen's context. A new memory context holds a one-pixel
        // monochrome bitmap, so one matched to `dc` would be monochrome as well and the colours
        // would be lost.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        // Fields not set below stay zero. In particular itemState tells the window that the line
        // is neither selected nor focused.
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_LISTBOX;
        draw.CtlID = static_cast<UINT>(listId);
        draw.itemID = static_cast<UINT>(index);
        draw.itemAction = ODA_DRAWENTIRE;
        draw.hwndItem = list;
        draw.hDC = dc;
        // The line is drawn at the bitmap's origin, not at its place in the list, because the
        // bitmap is just one line high.
        draw.rcItem = {0, 0, width, height};
        draw.itemData = static_cast<ULONG_PTR>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
        SendMessageW(window, WM_DRAWITEM, static_cast<WPARAM>(listId), reinterpret_cast<LPARAM>(&draw));
        // The list's font is chosen again for measuring, since text is measured in whatever font
        // the context holds. The width of ten digits divided by ten gives the width of a
        // character, which holds for a font of fixed pitch.
        HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
        SIZE ten{};
        GetTextExtentPoint32W(dc, L"0000000000", 10, &ten);
        const int cell = ten.cx / 10;
        int found = 0;
        // The 2 is the left margin in pixels before the first character and has to agree with the
        // window's drawing. With cells 8 pixels wide, first = 9 and count = 2 cover x from 74 to
        // 89. Beyond the bitmap's edge GetPixel returns CLR_INVALID, which matches no real colour,
        // so a count wider than the line does no harm.
        for (int x = 2 + first * cell; x < 2 + (first + count) * cell; ++x) {
            for (int y = 0; y < height; ++y) {
                found += GetPixel(dc, x, y) == colour ? 1 : 0;
            }
        }
        // The old objects go back first: a bitmap that is still selected into a context cannot be
        // deleted.
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(list, screen);
        return found;
    }

    // Made with an empty list of plug-ins; it supplies the owner window and the message loop.
    // Members are destroyed in reverse order, so the model goes before the machine.
    TestMachine machine{{}};
    ScriptedDebuggerModel model;
    HWND window = nullptr;
};

TEST_F(DebuggerWindowTest, ShowsTheRegistersWithTheirFlagsAndTheCycleCount)
{
    // The order is pc, x, y, a, p, sp, so A is the fourth value: $12, after X = $34 and Y = $56.
    // The values differ from one another so that two fields swapped in the window would show.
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
        // $A5 is 1010 0101 in binary, so the boxes for bits 7, 5, 2 and 0 are expected checked and
        // the other four clear.
        EXPECT_EQ(checked(flagControl(bit)), ((0xA5 >> bit) & 1) != 0) << "bit " << bit;
    }
    EXPECT_EQ(text(flagControl(7)), "N");
    EXPECT_EQ(text(flagControl(0)), "C");
    EXPECT_EQ(text(IDC_DEBUGGER_CYCLES), "1234");
    EXPECT_EQ(text(IDC_DEBUGGER_STATE), "Paused");

    // An empty count is distinct from zero: the window shows a dash for it.
    model.cycles.reset();
    model.notify();
    EXPECT_EQ(text(IDC_DEBUGGER_CYCLES), "\u2014");
}

TEST_F(DebuggerWindowTest, AnEditedRegisterReachesTheModelAndABadOneChangesNothing)
{
    // Input is hexadecimal with or without $ or 0x. A stack pointer of two digits is taken as
    // lying in page one, so FE becomes $01FE, while $200 is refused because it is outside that
    // page. P also takes its flags as letters, and here the eight together make FF. 100 is refused
    // for A as more than a byte. A refused field goes back to the value from pausedAtProgram.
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
        // Needed before each case: a refused edit is expected to show the starting value, which an
        // accepted edit of the same register in an earlier case would have replaced.
        restart();
        type(registerControl(c.name), c.typed, c.leave);
        if (c.logged != nullptr) {
            EXPECT_EQ(model.log, Log{c.logged});
            EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "");
        } else {
            EXPECT_EQ(model.log, Log{});
            // rfind with position 0 asks whether the text begins with the label, for example "A:
            // ". The rest of the message is left open.
            EXPECT_EQ(text(IDC_DEBUGGER_STATUS).rfind(std::string(registerLabel(c.name)) + ": ", 0), 0u)
                << text(IDC_DEBUGGER_STATUS);
        }
        EXPECT_EQ(text(registerControl(c.name)), c.shown);
    }
}

TEST_F(DebuggerWindowTest, AFlagBoxTogglesItsBitOfP)
{
    // The expected value is $24 with the one bit inverted: bit 7 gives $24 + $80 = $A4, while bit
    // 2 is already set, so $24 - $04 = $20.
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
        // Read back after the model took the new P, so the box has to show the model's value.
        EXPECT_NE(checked(flagControl(c.bit)), wasSet);
    }
    // Bit 5 has no flag of its own in the 6502's status register, so its box shows a value but
    // cannot be clicked.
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
        // Each case has to start at $F000 again, because the step before it left pc at $F002.
        restart();
        if (c.key == 0) {
            click(c.button);
        } else {
            SetFocus(item(c.focus));
            key(c.focus, c.key);
        }
        // Exactly one entry is expected. A key handled both by the focused button and as a
        // shortcut of the window would log the command twice.
        EXPECT_EQ(model.log, Log{c.logged});
        // The '>' has to leave the old line as well as appear on the new one.
        EXPECT_EQ(marks(0xF000), "  ");
        EXPECT_EQ(marks(0xF002), " >");
        EXPECT_EQ(text(registerControl(RegisterName::Pc)), "F002");
    }
}

TEST_F(DebuggerWindowTest, TheListingMovesToAPcOutOfView)
{
    // One byte is enough for the line that is checked. The step's target is then replaced so that
    // a single step from $F000 lands far outside the page.
    model.loadAt(0x1234, {0xEA});
    model.nextPc[PROGRAM] = 0x1234;
    click(IDC_DEBUGGER_STEP);

    EXPECT_EQ(listingLine(0x1234), " > 1234  EA        NOP");
    // A page of 20 lines cannot reach from the neighbourhood of $1234 to $F000, so an empty result
    // shows that the listing moved.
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
        // The outer loop tries three ways to toggle, the inner one toggles on and then off again,
        // so the next way starts without a breakpoint.
        restart();
        for (const char* expected : {"* ", "  "}) {
            // The click chooses the line that F9 and the button act on. For the double-click it is
            // the whole action, so nothing follows it.
            clickLine(IDC_DEBUGGER_DISASSEMBLY, 0xF005, way == Way::DoubleClick);
            if (way == Way::F9) {
                key(IDC_DEBUGGER_DISASSEMBLY, VK_F9);
            } else if (way == Way::Button) {
                click(IDC_DEBUGGER_TOGGLE_BREAKPOINT);
            }
            EXPECT_EQ(model.isBreakpoint(0xF005), expected[0] == '*');
            EXPECT_EQ(marks(0xF005), expected);
            // Choosing a line must not move pc's mark.
            EXPECT_EQ(marks(0xF000), " >");
        }
        // Two entries for two rounds: the single click inside a double-click must not toggle as
        // well.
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
        // The chosen line is a cursor of its own, apart from pc. After the step pc is at $F002,
        // yet the run is still expected to go to $F006: the redraw must not carry the choice along
        // with pc.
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
    // An address typed in the field becomes the first line of the page. The dollar sign is
    // optional, as the other cases show.
    type(IDC_DEBUGGER_DISASSEMBLY_ADDRESS, "$F002");
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_DISASSEMBLY, 0), 0xF002);
    EXPECT_EQ(lineCount(IDC_DEBUGGER_DISASSEMBLY), 20);

    // Scrolls by an instruction, not by a byte: the one at $F002 is three bytes long, so the next
    // line begins at $F005.
    scroll(IDC_DEBUGGER_DISASSEMBLY_SCROLL, SB_LINEDOWN);
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_DISASSEMBLY, 0), 0xF005);

    // The first line of the page has to be the chosen one, or the Up key would just move the
    // choice inside the page. Going back from $F005 has to find the three-byte instruction at
    // $F002, not one of its operand bytes.
    clickLine(IDC_DEBUGGER_DISASSEMBLY, 0xF005);
    key(IDC_DEBUGGER_DISASSEMBLY, VK_UP);
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_DISASSEMBLY, 0), 0xF002) << "up from the first line scrolls back one";

    key(IDC_DEBUGGER_DISASSEMBLY, VK_TAB);
    EXPECT_EQ(GetFocus(), item(IDC_DEBUGGER_DISASSEMBLY_ADDRESS));

    // One more than $FFFF. The refusal leaves the listing where it was.
    type(IDC_DEBUGGER_DISASSEMBLY_ADDRESS, "10000");
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "'10000' is not an address; give 0000..FFFF");
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_DISASSEMBLY, 0), 0xF002);
}

TEST_F(DebuggerWindowTest, MemoryShowsDeviceAddressesAsDashes)
{
    // Fills the device's range too. If the window showed those bytes, an A would appear where
    // dashes are expected.
    for (std::uint16_t address = 0xD000; address < 0xD040; ++address) {
        model.memory[address] = 'A';
    }
    const std::string rowOfA = "41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41  AAAAAAAAAAAAAAAA";
    // Rows begin at multiples of 16, so d01a shows the row at $D010. With a device at $D015 to
    // $D01E that row has five bytes, ten dashes and one byte at $D01F, and the character column
    // has ten blanks in the same places. In the fully covered row the 18 blanks are the gap of two
    // and the 16 empty characters.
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
        // No notification follows; the address typed next makes the view read memory again with
        // the new range.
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
    // Sixteen rows of 16 bytes cover 256, so the last possible first row is $FF00. Asking for
    // $FFF8 is held there, and the last row is $FFF0 instead of wrapping round to $0000.
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_MEMORY, 0), 0xFF00);
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_MEMORY, lineCount(IDC_DEBUGGER_MEMORY) - 1), 0xFFF0);
    scroll(IDC_DEBUGGER_MEMORY_SCROLL, SB_LINEDOWN);
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_MEMORY, 0), 0xFF00);
    scroll(IDC_DEBUGGER_MEMORY_SCROLL, SB_TOP);
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_MEMORY, 0), 0x0000);
    // At $0000 a line up has nowhere to go and must not wrap to the end of memory.
    scroll(IDC_DEBUGGER_MEMORY_SCROLL, SB_LINEUP);
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_MEMORY, 0), 0x0000);
}

TEST_F(DebuggerWindowTest, MemoryWritesAllTheBytesOrNone)
{
    // The range is checked as a whole before the first write. Three bytes from $D00E take in
    // $D00E, $D00F and $D010; the last belongs to the device, so the first two are not written
    // either. Two bytes from $FFFF would need $10000. The byte text is checked in the same way:
    // "12 1G" must not write the 12.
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
        // A bad address such as 12345 stays in its field, so the write that follows is refused
        // with the address's message and not sent to the last good address.
        type(IDC_DEBUGGER_MEMORY_ADDRESS, c.address);
        type(IDC_DEBUGGER_MEMORY_BYTES, c.bytes);
        EXPECT_EQ(model.log, c.logged);
        EXPECT_EQ(text(IDC_DEBUGGER_STATUS), c.status);
    }
    // The log shows pokes that were asked for; this looks at the memory itself.
    EXPECT_EQ(model.memory[0xD00E], 0) << "nothing before the device was written either";
    type(IDC_DEBUGGER_MEMORY_ADDRESS, "0400");
    EXPECT_EQ(lineText(IDC_DEBUGGER_MEMORY, 0).substr(0, 15), "0400  A9 12 00 ");

    // A chosen row is where the next bytes go.
    model.log.clear();
    // With the view starting at $0400, the row at $0420 is the third, index 2. The click copies
    // its address to the field, so the next write goes there without typing one.
    clickLine(IDC_DEBUGGER_MEMORY, 0x0420);
    EXPECT_EQ(text(IDC_DEBUGGER_MEMORY_ADDRESS), "0420");
    type(IDC_DEBUGGER_MEMORY_BYTES, "$ff");
    EXPECT_EQ(model.log, Log{"poke 0420=FF"});
    EXPECT_EQ(lineText(IDC_DEBUGGER_MEMORY, 2).substr(0, 9), "0420  FF ");
}

TEST_F(DebuggerWindowTest, ControlsThatNeedAPausedMachineAreDisabledWhileItRuns)
{
    // Pairs a control with whether it may be used while the machine runs. What changes or steps
    // the processor is off; pausing, tracing, searching and the breakpoint controls stay on. The
    // same list serves the paused check at the end, where Pause is the one control expected off.
    std::vector<std::pair<int, bool>> whileRunning = {
        {IDC_DEBUGGER_STEP, false},      {IDC_DEBUGGER_STEP_OVER, false},    {IDC_DEBUGGER_RUN_TO_CURSOR, false},
        {IDC_DEBUGGER_RUN, false},       {IDC_DEBUGGER_PAUSE, true},         {IDC_DEBUGGER_TOGGLE_BREAKPOINT, true},
        {IDC_DEBUGGER_MEMORY_BYTES, false}, {IDC_DEBUGGER_MEMORY_WRITE, false}, {IDC_DEBUGGER_TRACE, true},
        {IDC_DEBUGGER_STEP_OUT, false},  {IDC_DEBUGGER_STEP_BACK, false},   {IDC_DEBUGGER_TOOLS_FILL, false},
        {IDC_DEBUGGER_ASSEMBLE, false},  {IDC_DEBUGGER_ASSEMBLE_LINE, false}, {IDC_DEBUGGER_TOOLS_SEARCH, true},
        {IDC_DEBUGGER_STOP_ADD, true},   {IDC_DEBUGGER_HISTORY_BACK, false},
    };
    for (RegisterName name : {RegisterName::Pc, RegisterName::A, RegisterName::X, RegisterName::Y, RegisterName::P,
                              RegisterName::Sp}) {
        whileRunning.push_back({registerControl(name), false});
    }
    // Bit 5 is left out because its box is disabled in a paused machine too, so the second loop
    // would fail on it.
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
    // The log must not grow: disabling the button has to stop its shortcut as well.
    EXPECT_EQ(model.log, Log{"resume"}) << "a disabled command's key does nothing";

    key(IDC_DEBUGGER_DISASSEMBLY, VK_F6);
    EXPECT_EQ(model.log, (Log{"resume", "pause"}));
    EXPECT_EQ(text(IDC_DEBUGGER_STATE), "Paused");
    for (const auto& [id, enabledWhileRunning] : whileRunning) {
        // Step out, step back and the history's button are on although nothing has been stepped
        // yet; they do not depend on there being something to go back to.
        EXPECT_EQ(enabled(id), id != IDC_DEBUGGER_PAUSE) << "control " << id << " while paused";
    }
}

TEST_F(DebuggerWindowTest, WithoutARegisterRecordNoRegisterCanBeEdited)
{
    // The machine is not running here, yet there is no register state to show or edit, so the
    // state line has a third text beside Paused and Running.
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
    // The model still logs a command before refusing it, so one entry in the log means that it was
    // asked, not that it did anything. After that pc, the marks and the state have to be as
    // before.
    model.refusal = "the processor does not answer";
    // Run to cursor is given without choosing a line first; the expected target is $F000, the line
    // where pc is.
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
        {"step out", [this] { click(IDC_DEBUGGER_STEP_OUT); }, "stepOut"},
        {"step back", [this] { click(IDC_DEBUGGER_STEP_BACK); }, "stepBack 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.log.clear();
        // The cases share one refusal text, so the status is cleared first. Otherwise a command
        // that reported nothing would pass on the text of the case before.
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
    // The chooser refers to this variable, so assigning to it changes the next answer: nullopt is
    // a cancelled dialog. As it lives in the test's body, nothing may call the chooser after the
    // body ends.
    std::optional<std::string> chosen;
    setTraceFileChooser(window, [&chosen](HWND) { return chosen; });

    click(IDC_DEBUGGER_TRACE);
    EXPECT_EQ(model.log, Log{}) << "cancelled";
    // A click alone must not leave the box checked. It follows the trace, so it stays clear after
    // a cancelled choice and, further down, after a refused start.
    EXPECT_FALSE(checked(IDC_DEBUGGER_TRACE));

    chosen = "C:\\traces\\run.txt";
    click(IDC_DEBUGGER_TRACE);
    EXPECT_EQ(model.log, Log{"startTrace C:\\traces\\run.txt"});
    EXPECT_TRUE(checked(IDC_DEBUGGER_TRACE));
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "Tracing to C:\\traces\\run.txt");

    click(IDC_DEBUGGER_TRACE);
    EXPECT_EQ(model.log, (Log{"startTrace C:\\traces\\run.txt", "stopTrace"}));
    EXPECT_FALSE(checked(IDC_DEBUGGER_TRACE));

    // Set after the first trace was stopped, so the next click is a new start and meets the
    // refusal.
    model.refusal = "cannot create C:\\traces\\run.txt";
    click(IDC_DEBUGGER_TRACE);
    EXPECT_FALSE(checked(IDC_DEBUGGER_TRACE));
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "cannot create C:\\traces\\run.txt");
}

TEST_F(DebuggerWindowTest, EachOwnerHasOneWindowWhichLetsGoOfTheModelWhenClosed)
{
    // The second call for the same owner has to find the existing window, not make another.
    showDebuggerWindow(GetModuleHandleW(nullptr), machine.window(), model);
    EXPECT_EQ(debuggerWindowOf(machine.window()), window);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    int windows = 0;
    // Walks the top-level windows of the debugger's class, each search starting after the last one
    // found. It sees the whole desktop, so a debugger window open in another process at the same
    // time is counted as well and fails the test.
    for (HWND found = nullptr; (found = FindWindowExW(nullptr, found, className, nullptr)) != nullptr;) {
        ++windows;
    }
    EXPECT_EQ(windows, 1);

    // Checked first so that the false result below means that the window let go of the model. A
    // listener left behind would be called after its window is gone.
    ASSERT_TRUE(model.hasListener());
    SendMessageW(window, WM_CLOSE, 0, 0);
    pump();
    EXPECT_FALSE(IsWindow(window));
    // The owner forgets the closed window, so the handle must not be returned again. TearDown then
    // finds `window` no longer valid and leaves it alone.
    EXPECT_EQ(debuggerWindowOf(machine.window()), nullptr);
    EXPECT_FALSE(model.hasListener());
}

TEST_F(DebuggerWindowTest, TheListingNamesLabelsAndOperandsAndShowsSourceLinesWhenAsked)
{
    model.symbolTable = programSymbols();
    // The key is the full path with the line number. The tab and the blanks round the text are
    // there to be trimmed: the listing is expected to show "lda #$12" after the file's short name.
    model.sourceLines[{"/work/src/prog.s", 3}] = "\t    lda #$12   ";  // line 4 cannot be read
    model.notify();
    // Moves the listing so that the label belonging to $F000 is its first line; the label comes
    // before the instruction and counts as a line of its own.
    type(IDC_DEBUGGER_DISASSEMBLY_ADDRESS, "F000");
    const std::vector<std::string> named = {
        "   start:",
        " > F000  A9 12     LDA #$12",
        "   F002  8D 00 04  STA screen",
        "   loop:",
        "   F005  E8        INX",
        "   F006  4C 00 F0  JMP start",
    };
    const std::vector<std::string> shown = lines(IDC_DEBUGGER_DISASSEMBLY);
    // Has to stop the test when it fails, because the next statement takes six elements from the
    // vector.
    ASSERT_GE(shown.size(), named.size());
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 6), named);
    // The page keeps its 20 lines, so a label takes the place of an instruction at the end.
    EXPECT_EQ(lineCount(IDC_DEBUGGER_DISASSEMBLY), 20) << "label lines take lines of the page";

    click(IDC_DEBUGGER_DISASSEMBLY_SOURCE);
    EXPECT_EQ(lineText(IDC_DEBUGGER_DISASSEMBLY, 1), " > F000  A9 12     LDA #$12            ; prog.s:3: lda #$12");
    EXPECT_EQ(lineText(IDC_DEBUGGER_DISASSEMBLY, 2), "   F002  8D 00 04  STA screen          ; prog.s:4");
    EXPECT_EQ(lineText(IDC_DEBUGGER_DISASSEMBLY, 4), "   F005  E8        INX") << "no debug information there";
    click(IDC_DEBUGGER_DISASSEMBLY_SOURCE);
    EXPECT_EQ(lineText(IDC_DEBUGGER_DISASSEMBLY, 1), named[1]);

    // A label line is its instruction's line for the cursor.
    clickIndex(IDC_DEBUGGER_DISASSEMBLY, 3);
    key(IDC_DEBUGGER_DISASSEMBLY, VK_F4);
    EXPECT_EQ(model.log, Log{"runTo F005"});
}

TEST_F(DebuggerWindowTest, AddressFieldsTakeNamesAndNamePlusN)
{
    model.symbolTable = programSymbols();
    // Numbers after + and - are hexadecimal: screen+20 is $0400 + $20 = $0420. screen-1 is $03FF,
    // whose row begins at $03F0. start+1000 is $F000 + $1000 = $10000 and is refused. A refused
    // entry expects the first line left by the case before it, so the order of the cases matters:
    // "nowhere" keeps the $F006 of the third one.
    const struct {
        int field;
        const char* typed;
        std::uint16_t firstLine;  // of the listing or the memory view
        const char* status;
    } cases[] = {
        {IDC_DEBUGGER_DISASSEMBLY_ADDRESS, "loop", 0xF005, ""},
        {IDC_DEBUGGER_DISASSEMBLY_ADDRESS, "start+2", 0xF002, ""},
        {IDC_DEBUGGER_DISASSEMBLY_ADDRESS, "F006", 0xF006, ""},
        {IDC_DEBUGGER_DISASSEMBLY_ADDRESS, "nowhere", 0xF006, "no symbol named 'nowhere'"},
        {IDC_DEBUGGER_MEMORY_ADDRESS, "screen+20", 0x0420, ""},
        {IDC_DEBUGGER_MEMORY_ADDRESS, "screen-1", 0x03F0, ""},
        {IDC_DEBUGGER_MEMORY_ADDRESS, "start+1000", 0x03F0, "'start+1000' is $10000, beyond $FFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Accepted addresses leave the status as it is, so it has to be empty before a case that
        // expects "".
        SetWindowTextW(item(IDC_DEBUGGER_STATUS), L"");
        type(c.field, c.typed);
        const int list = c.field == IDC_DEBUGGER_MEMORY_ADDRESS ? IDC_DEBUGGER_MEMORY : IDC_DEBUGGER_DISASSEMBLY;
        EXPECT_EQ(lineAddress(list, 0), c.firstLine);
        EXPECT_EQ(text(IDC_DEBUGGER_STATUS), c.status);
    }

    // Bytes go where the name says.
    type(IDC_DEBUGGER_MEMORY_ADDRESS, "screen+2");
    type(IDC_DEBUGGER_MEMORY_BYTES, "41");
    EXPECT_EQ(model.log, Log{"poke 0402=41"});
}

TEST_F(DebuggerWindowTest, ABreakpointInAnInstructionsOperandIsMarkedOnItsLine)
{
    // The instruction at $F002 takes up $F002 to $F004. '*' is for a breakpoint on its first byte,
    // '+' for one on an operand byte, and '*' wins when both exist, whatever their order in the
    // list. $F005 belongs to the next line and marks nothing here.
    const struct {
        std::vector<std::uint16_t> breakpoints;
        const char* marks;  // of F002 STA $0400, three bytes
    } cases[] = {
        {{}, "  "},
        {{0xF002}, "* "},
        {{0xF003}, "+ "},
        {{0xF004}, "+ "},
        {{0xF003, 0xF002}, "* "},
        {{0xF005}, "  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.breakpoints));
        model.stopPointList.clear();
        for (std::uint16_t address : c.breakpoints) {
            model.stopPointList.addBreakpoint(address);
        }
        model.notify();
        EXPECT_EQ(marks(0xF002), c.marks);
    }
    std::string error;
    // The last case left a breakpoint at $F005 at the front of the list. It is removed after the
    // new one is turned off, so a disabled breakpoint at $F003 is all that remains; if it still
    // counted, the line would show '+'.
    model.addStopPoint(StopPointKind::Execute, "F003", NumberStyle::BareHex, error);
    model.enableStopPoint(model.stopPoints().back().id, false);
    model.stopPointList.remove(model.stopPoints().front().id);
    EXPECT_EQ(marks(0xF002), "  ") << "a breakpoint turned off marks nothing";
}

TEST_F(DebuggerWindowTest, TheBreakpointListAddsBreakpointsAndWatchpointsWithConditionsAndCounts)
{
    model.symbolTable = programSymbols();
    // The kind box's entries are 0 for breakpoint, 1 for read, 2 for write and 3 for both. The
    // model logs the text before it is judged, so refused ones have an entry too. Columns in the
    // messages count from 1 over the whole text: in "F000 if A=1" the '=' is the tenth character.
    const struct {
        int kind;  // the kind box's entry
        const char* typed;
        const char* logged;
        const char* status;
        const char* row;  // the list's new last row; null: refused, no new row
    } cases[] = {
        {0, "loop", "breakpoint loop", "Added breakpoint loop", "on   breakpoint   loop                    met 0"},
        {0, "F002 if A==$12 after 3", "breakpoint F002 if A==$12 after 3",
         "Added breakpoint F002 if A==$12 after 3", "on   breakpoint   F002 if A==$12 after 3  met 0"},
        {1, "screen:4", "watch read screen:4", "Added watch read screen:4",
         "on   watch read   screen:4                met 0"},
        {2, "0200 if VALUE==$2A", "watch write 0200 if VALUE==$2A", "Added watch write 0200 if VALUE==$2A",
         "on   watch write  0200 if VALUE==$2A      met 0"},
        {3, "D010:16", "watch D010:16", "Added watch D010:16", "on   watch        D010:16                 met 0"},
        {0, "F000 if A=1", "breakpoint F000 if A=1",
         "condition: column 10, at \"=1\": '=' is not an operator; compare with '=='", nullptr},
        {0, "0200:2", "breakpoint 0200:2", "a breakpoint takes one address, not a range", nullptr},
        {2, "nowhere", "watch write nowhere", "no symbol named 'nowhere'", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        model.log.clear();
        const int rowsBefore = lineCount(IDC_DEBUGGER_STOP_POINTS);
        SendMessageW(item(IDC_DEBUGGER_STOP_KIND), CB_SETCURSEL, static_cast<WPARAM>(c.kind), 0);
        // Splits the cases between the two ways to add: kinds 0 and 2 go by Return, 1 and 3 by the
        // button. The refused cases are of kinds 0 and 2, so they are given with Return.
        if (c.kind % 2 == 0) {
            type(IDC_DEBUGGER_STOP_TEXT, c.typed);  // Return adds
        } else {
            SetWindowTextW(item(IDC_DEBUGGER_STOP_TEXT), toWide(c.typed).c_str());
            click(IDC_DEBUGGER_STOP_ADD);
        }
        EXPECT_EQ(model.log, Log{c.logged});
        EXPECT_EQ(text(IDC_DEBUGGER_STATUS), c.status);
        if (c.row != nullptr) {
            // Fatal, because the next line reads the row that this one makes sure of.
            ASSERT_EQ(lineCount(IDC_DEBUGGER_STOP_POINTS), rowsBefore + 1);
            EXPECT_EQ(lineText(IDC_DEBUGGER_STOP_POINTS, rowsBefore), c.row);
        } else {
            EXPECT_EQ(lineCount(IDC_DEBUGGER_STOP_POINTS), rowsBefore);
            EXPECT_EQ(text(IDC_DEBUGGER_STOP_TEXT), c.typed) << "the refused text stays to be mended";
        }
    }
    // The breakpoint entered as "loop" marks $F005 and the one with a condition marks $F002 like a
    // plain one.
    EXPECT_EQ(marks(0xF005), "* ");
    EXPECT_EQ(marks(0xF002), "* ");
    // Eight texts were given and three refused, so five entries remain.
    EXPECT_EQ(model.stopPoints().size(), 5u);
}

TEST_F(DebuggerWindowTest, TheChosenEntryIsChangedTurnedOffAndDeleted)
{
    std::string error;
    model.toggleBreakpoint(0xF005);
    model.addStopPoint(StopPointKind::Write, "0400:2", NumberStyle::BareHex, error);
    // Changes the list behind the window's back, to have a count other than zero on show; the
    // notification after it brings the rows up to date.
    model.stopPointList.setTimesMet(model.stopPoints().back().id, 4);
    model.notify();
    const std::uint32_t watch = model.stopPoints().back().id;
    EXPECT_EQ(lines(IDC_DEBUGGER_STOP_POINTS),
              (std::vector<std::string>{"on   breakpoint   $F005                   met 0",
                                        "on   watch write  0400:2                  met 4"}));

    const struct {
        const char* name;
        std::function<void()> act;
        Log logged;
        const char* status;
    } refusedWithoutAChoice[] = {
        {"change", [this] { click(IDC_DEBUGGER_STOP_CHANGE); }, {},
         "Choose a breakpoint or watchpoint in the list to change"},
        {"on/off", [this] { click(IDC_DEBUGGER_STOP_ENABLE); }, {},
         "Choose a breakpoint or watchpoint in the list to turn on or off"},
        {"delete", [this] { click(IDC_DEBUGGER_STOP_DELETE); }, {},
         "Choose a breakpoint or watchpoint in the list to delete"},
    };
    // With nothing chosen the window answers by itself, so the model's log has to stay empty. This
    // must come before the first click in the list, which makes a choice.
    model.log.clear();
    for (const auto& c : refusedWithoutAChoice) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(model.log, c.logged);
        EXPECT_EQ(text(IDC_DEBUGGER_STATUS), c.status);
    }

    clickIndex(IDC_DEBUGGER_STOP_POINTS, 1);
    EXPECT_EQ(text(IDC_DEBUGGER_STOP_TEXT), "0400:2") << "the chosen entry's text, to be changed";
    // The kind box follows the choice too: entry 2 is the write watchpoint.
    EXPECT_EQ(SendMessageW(item(IDC_DEBUGGER_STOP_KIND), CB_GETCURSEL, 0, 0), 2);

    const std::string id = std::to_string(watch);
    SetWindowTextW(item(IDC_DEBUGGER_STOP_TEXT), L"0400:2 if VALUE==$2A after 2");
    click(IDC_DEBUGGER_STOP_CHANGE);
    EXPECT_EQ(model.log, Log{"edit " + id + " 0400:2 if VALUE==$2A after 2"});
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "Changed to watch write 0400:2 if VALUE==$2A after 2");
    // The count was 4 before the change and is 0 after it.
    EXPECT_EQ(lineText(IDC_DEBUGGER_STOP_POINTS, 1), "on   watch write  0400:2 if VALUE==$2A after 2  met 0")
        << "a changed entry counts afresh";

    SetWindowTextW(item(IDC_DEBUGGER_STOP_TEXT), L"0400:2 if VALUE=");
    click(IDC_DEBUGGER_STOP_CHANGE);
    // The condition ends after '=', which is the 16th character of "0400:2 if VALUE=". The refused
    // change has to leave the earlier text in the row.
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS).rfind("condition: column 16, ", 0), 0u) << text(IDC_DEBUGGER_STATUS);
    EXPECT_EQ(lineText(IDC_DEBUGGER_STOP_POINTS, 1), "on   watch write  0400:2 if VALUE==$2A after 2  met 0");

    // The row is still the write watchpoint while the box now says breakpoint. The mismatch is
    // refused, since a change may alter the text but not the kind.
    SendMessageW(item(IDC_DEBUGGER_STOP_KIND), CB_SETCURSEL, 0, 0);
    click(IDC_DEBUGGER_STOP_CHANGE);
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "A changed entry keeps its kind: add a new one for a breakpoint");

    model.log.clear();
    click(IDC_DEBUGGER_STOP_ENABLE);
    EXPECT_EQ(lineText(IDC_DEBUGGER_STOP_POINTS, 1).substr(0, 5), "off  ");
    // The first click of the pair just chooses the line, so the double-click turns the entry on
    // once; toggling twice would leave it off.
    clickIndex(IDC_DEBUGGER_STOP_POINTS, 1, true);  // a double-click turns it on again
    EXPECT_EQ(lineText(IDC_DEBUGGER_STOP_POINTS, 1).substr(0, 5), "on   ");
    EXPECT_EQ(model.log, (Log{"disable " + id, "enable " + id}));

    model.log.clear();
    clickIndex(IDC_DEBUGGER_STOP_POINTS, 0);
    key(IDC_DEBUGGER_STOP_POINTS, VK_DELETE);
    // The breakpoint is gone by now, so the front entry is the watchpoint. Ids were given one
    // after another, which makes the deleted one's id the watchpoint's less one.
    EXPECT_EQ(model.log, Log{"remove " + std::to_string(model.stopPoints().front().id - 1)});
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "Deleted breakpoint $F005");
    EXPECT_EQ(marks(0xF005), "  ");
    // After the first deletion the watchpoint has moved up to index 0, so the same index now
    // removes the other entry.
    clickIndex(IDC_DEBUGGER_STOP_POINTS, 0);
    click(IDC_DEBUGGER_STOP_DELETE);
    EXPECT_EQ(lineCount(IDC_DEBUGGER_STOP_POINTS), 0);
    EXPECT_TRUE(model.stopPoints().empty());
}

TEST_F(DebuggerWindowTest, StepOutAndStepBackWorkByButtonAndByKeyFromAnyField)
{
    const struct {
        int button;
        UINT key;  // 0: the button is clicked; with Shift held
        int focus;
        const char* logged;
    } cases[] = {
        {IDC_DEBUGGER_STEP_OUT, 0, IDC_DEBUGGER_DISASSEMBLY, "stepOut"},
        {IDC_DEBUGGER_STEP_OUT, VK_F11, IDC_DEBUGGER_DISASSEMBLY, "stepOut"},
        {IDC_DEBUGGER_STEP_OUT, VK_F11, IDC_DEBUGGER_STOP_TEXT, "stepOut"},
        {IDC_DEBUGGER_STEP_OUT, VK_F11, IDC_DEBUGGER_ASSEMBLE_LINE, "stepOut"},
        {IDC_DEBUGGER_STEP_BACK, 0, IDC_DEBUGGER_DISASSEMBLY, "stepBack 1"},
        {IDC_DEBUGGER_STEP_BACK, VK_F7, IDC_DEBUGGER_HISTORY, "stepBack 1"},
        {IDC_DEBUGGER_STEP_BACK, VK_F7, IDC_DEBUGGER_TOOLS_BYTES, "stepBack 1"},
        {IDC_DEBUGGER_STEP_BACK, VK_F7, registerControl(RegisterName::X), "stepBack 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.logged) + " by key " + std::to_string(c.key) + " in " + std::to_string(c.focus));
        restart();
        // The model needs a recorded step to go back over. This one takes pc from $F000 to $F002,
        // and stepping back returns it to $F000. Its log entry is removed so that the case's own
        // command stands alone.
        if (c.button == IDC_DEBUGGER_STEP_BACK) {
            click(IDC_DEBUGGER_STEP);  // something to step back over
            model.log.clear();
        }
        if (c.key == 0) {
            click(c.button);
        } else {
            SetFocus(item(c.focus));
            shiftKey(c.focus, c.key);
        }
        EXPECT_EQ(model.log, Log{c.logged});
        const bool out = c.button == IDC_DEBUGGER_STEP_OUT;
        // The scripted step out takes the same path as a step, from $F000 to $F002; no subroutine
        // is involved.
        EXPECT_EQ(marks(out ? 0xF002 : 0xF000), " >");
        EXPECT_EQ(text(IDC_DEBUGGER_STATUS), out ? "stopped: returned to $F002" : "stepped back 1 step to $F000");
    }

    // Without Shift the same keys step.
    restart();
    // Also shows that shiftKey released Shift: had it stayed down, F7 would step back.
    key(IDC_DEBUGGER_DISASSEMBLY, VK_F7);
    EXPECT_EQ(model.log, Log{"step"});
}

TEST_F(DebuggerWindowTest, TheStatusLineSaysWhyTheProcessorStoppedWithNames)
{
    model.symbolTable = programSymbols();
    model.notify();
    click(IDC_DEBUGGER_STEP);
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "stopped: 1 step");
    click(IDC_DEBUGGER_STEP_OUT);
    // The model's stop line has plain addresses; the window adds the name after the one it knows.
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "stopped: returned to $F005 (loop)");

    // A run stops later: its stop line comes with the change that ends it.
    click(IDC_DEBUGGER_RUN);
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "");
    // Plays the end of a run by hand: the state, pc and stop line are set first and then announced
    // together. Until then the status is empty, because the run has not stopped yet.
    model.isRunning = false;
    model.state.pc = 0xF005;
    model.lastStopText = "stopped: watch write $0401 = $2A by $F002";
    model.notify();
    // Addresses get a name with an offset, $0401 as screen+1 and $F002 as start+2, while the value
    // $2A is left alone.
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "stopped: watch write $0401 (screen+1) = $2A by $F002 (start+2)");
    EXPECT_EQ(marks(0xF005), " >");

    // A stop line that comes from elsewhere (the File menu loads a state), and
    // one that names its addresses already.
    std::string error;
    ASSERT_TRUE(model.loadState("C:\\m.state", error));
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "loaded state C:\\m.state at $F005 (loop)");
    // The address already has a name in brackets, so the text has to stay as it is. The closest
    // symbol at or below $F006 is loop at $F005, so a window that named it again would add or
    // substitute something else.
    model.lastStopText = "stopped: breakpoint at $F006 (start+6)";
    model.notify();
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "stopped: breakpoint at $F006 (start+6)");

    model.symbolTable.clear();
    clickLine(IDC_DEBUGGER_DISASSEMBLY, 0xF006);
    click(IDC_DEBUGGER_RUN_TO_CURSOR);
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "stopped: at $F006") << "no names without symbols";
    // Clears the line and announces a change with no new stop. The old stop line is still in the
    // model, and showing it again would overwrite later messages at each notification.
    SetWindowTextW(item(IDC_DEBUGGER_STATUS), L"");
    model.notify();
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "") << "a stop line is shown once";
}

TEST_F(DebuggerWindowTest, TheStackPaneShowsTheModelsFramesWithNamesAndListsWhereOneReturns)
{
    model.symbolTable = programSymbols();
    StackRow jsrFrame;
    // JSR pushes the address of its own last byte and RTS adds one. The bytes 04 F0, low byte
    // first, are $F004, so the return address is $F005.
    jsrFrame.address = 0x01FE;
    jsrFrame.length = 2;
    jsrFrame.bytes = {0x04, 0xF0, std::nullopt};
    jsrFrame.frame = FrameKind::Subroutine;
    jsrFrame.source = FrameSource::Known;
    jsrFrame.returnAddress = 0xF005;
    jsrFrame.routine = 0xF000;
    StackRow pushed;
    pushed.address = 0x01FD;
    pushed.bytes = {0x2A, std::nullopt, std::nullopt};
    // The lower address comes first, as the pane lists it: the byte pushed last is on top and the
    // older frame below it.
    model.stackRows = {pushed, jsrFrame};
    model.notify();
    EXPECT_EQ(lines(IDC_DEBUGGER_STACK),
              (std::vector<std::string>{"01FD  2A",
                                        "01FE  04 F0     JSR to $F000 (start), returns to $F005 (loop) [known]"}));

    const std::uint16_t listed = lineAddress(IDC_DEBUGGER_DISASSEMBLY, 0);
    clickIndex(IDC_DEBUGGER_STACK, 0, true);
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_DISASSEMBLY, 0), listed) << "a byte no frame holds returns nowhere";
    clickIndex(IDC_DEBUGGER_STACK, 1, true);
    EXPECT_EQ(lineText(IDC_DEBUGGER_DISASSEMBLY, 0), "   loop:");
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_DISASSEMBLY, 1), 0xF005);
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "Listing from $F005 (loop), where the frame returns to");
    EXPECT_EQ(model.log, Log{}) << "looking at the stack asks for nothing";
}

TEST_F(DebuggerWindowTest, TheHistoryShowsTheLastStepsNewestLastAndStepsBackToTheChosenOne)
{
    // A start above zero lets the count be followed back. The three steps take 2 cycles each,
    // giving 106, and going back two of them leaves 102.
    model.cycles = 100;
    for (int step = 0; step < 3; ++step) {
        key(IDC_DEBUGGER_DISASSEMBLY, VK_F11);
    }
    // A row holds the registers as they were before its instruction. A stays 00 after LDA #$12 and
    // X after the steps because the scripted model moves pc and executes nothing.
    EXPECT_EQ(lines(IDC_DEBUGGER_HISTORY),
              (std::vector<std::string>{
                  "F000  A9 12     LDA #$12        A=00 X=00 Y=00 P=24 SP=01FF  2",
                  "F002  8D 00 04  STA $0400       A=00 X=00 Y=00 P=24 SP=01FF  2",
                  "F005  E8        INX             A=00 X=00 Y=00 P=24 SP=01FF  2",
              }));
    EXPECT_EQ(marks(0xF006), " >");

    model.log.clear();
    click(IDC_DEBUGGER_HISTORY_BACK);
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "Choose an instruction of the history to step back to");
    EXPECT_EQ(model.log, Log{});

    // The middle of three rows. To arrive before that instruction, it and the newer one have to be
    // undone, so the model is asked for two steps.
    clickIndex(IDC_DEBUGGER_HISTORY, 1);
    click(IDC_DEBUGGER_HISTORY_BACK);
    EXPECT_EQ(model.log, Log{"stepBack 2"});
    EXPECT_EQ(marks(0xF002), " >");
    EXPECT_EQ(text(IDC_DEBUGGER_CYCLES), "102");
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "stepped back 2 steps to $F002");
    // The undone steps leave the history, and the row for $F000 remains.
    EXPECT_EQ(lineCount(IDC_DEBUGGER_HISTORY), 1);

    model.refusal = "the processor does not answer";
    // One row is left, so index 0 is a valid choice and the refusal comes from the model, not from
    // a missing choice.
    clickIndex(IDC_DEBUGGER_HISTORY, 0);
    click(IDC_DEBUGGER_HISTORY_BACK);
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "the processor does not answer");
    EXPECT_EQ(marks(0xF002), " >");
}

TEST_F(DebuggerWindowTest, WhatTheLastStepChangedIsHighlightedInRegistersFlagsAndMemory)
{
    // The changed registers are a bit mask with the bit number taken from RegisterName. The flags
    // have a mask of their own laid out like P, so 0x02 is bit 1. P and the flag box are thus
    // highlighted from separate masks.
    model.lastChanges.registers.registers = 1u << static_cast<unsigned>(RegisterName::A);
    model.lastChanges.registers.registers |= 1u << static_cast<unsigned>(RegisterName::P);
    model.lastChanges.registers.flags = 0x02;  // Z
    model.lastChanges.memory.insert(0x0401);
    model.lastChanges.memory.insert(0x040F);
    model.notify();
    type(IDC_DEBUGGER_MEMORY_ADDRESS, "0400");

    // The message has to fit the control: an edit field asks for its colours with WM_CTLCOLOREDIT,
    // a check box with WM_CTLCOLORSTATIC.
    const struct {
        int id;
        UINT message;
        bool changed;
    } controls[] = {
        {registerControl(RegisterName::A), WM_CTLCOLOREDIT, true},
        {registerControl(RegisterName::P), WM_CTLCOLOREDIT, true},
        {registerControl(RegisterName::X), WM_CTLCOLOREDIT, false},
        {registerControl(RegisterName::Pc), WM_CTLCOLOREDIT, false},
        {flagControl(1), WM_CTLCOLORSTATIC, true},
        {flagControl(0), WM_CTLCOLORSTATIC, false},
        {flagControl(7), WM_CTLCOLORSTATIC, false},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(textColourOf(c.id, c.message) == CHANGED_TEXT, c.changed);
    }

    // Row $0400 (not the chosen one, which is drawn in the selection's colours).
    SendMessageW(item(IDC_DEBUGGER_MEMORY), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    // A row has four digits of address and two blanks, so byte n begins at column 6 + 3n: $0401 at
    // 9 and $040F at 6 + 45 = 51. The characters begin at 55, so $0401 is at 56. The unchanged
    // neighbours are there to catch a highlight that is too wide.
    const struct {
        int first;
        int count;
        bool changed;
    } cells[] = {
        {6, 2, false},   // $0400
        {9, 2, true},    // $0401
        {12, 2, false},  // $0402
        {51, 2, true},   // $040F
        {55, 1, false},  // $0400 as a character
        {56, 1, true},   // $0401 as a character
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(pixelsOf(CHANGED_BACKGROUND, IDC_DEBUGGER_MEMORY, 0, c.first, c.count) > 0, c.changed);
    }
    // Seventy-two characters cover a whole row, whose last character is in column 70.
    EXPECT_EQ(pixelsOf(CHANGED_BACKGROUND, IDC_DEBUGGER_MEMORY, 1, 0, 72), 0) << "row $0410 changed nothing";

    // With an empty set of changes the highlights have to go again, not just fail to grow.
    model.lastChanges = {};
    model.notify();
    EXPECT_NE(textColourOf(registerControl(RegisterName::A), WM_CTLCOLOREDIT), CHANGED_TEXT);
    EXPECT_EQ(pixelsOf(CHANGED_BACKGROUND, IDC_DEBUGGER_MEMORY, 0, 0, 72), 0);
}

TEST_F(DebuggerWindowTest, TheTracesStateIsShownWhileItIsWrittenAndGoneWhenItEnds)
{
    setTraceFileChooser(window, [](HWND) { return std::optional<std::string>("C:\\run.txt"); });
    // The model has a text before a trace is started, yet the field stays empty until then.
    model.traceStateText = "Tracing to C:\\run.txt: 0 lines";
    EXPECT_EQ(text(IDC_DEBUGGER_TRACE_STATE), "");
    click(IDC_DEBUGGER_TRACE);
    EXPECT_EQ(text(IDC_DEBUGGER_TRACE_STATE), "Tracing to C:\\run.txt: 0 lines");

    // Lines are written without a change call: the window looks by itself.
    model.traceStateText = "Tracing to C:\\run.txt: 1234 lines";
    // Long enough for the window's own periodic look, so it must stay above that interval if the
    // interval is changed. The pump is needed too, since without the message loop running no timer
    // message would arrive.
    machine.pump(std::chrono::milliseconds(600));
    EXPECT_EQ(text(IDC_DEBUGGER_TRACE_STATE), "Tracing to C:\\run.txt: 1234 lines");

    click(IDC_DEBUGGER_TRACE);
    EXPECT_EQ(text(IDC_DEBUGGER_TRACE_STATE), "");
}

TEST_F(DebuggerWindowTest, FillSearchAndCompareWorkOnPlainMemoryAllOrNothing)
{
    model.symbolTable = programSymbols();
    // Differs in its last byte from the pattern that the first fill puts at $0400. The search and
    // the comparison below depend on both areas.
    model.loadAt(0x0500, {0xAA, 0xBB, 0xAA, 0xBC});
    const auto fill = [this](const char* from, const char* to, const char* bytes) {
        SetWindowTextW(item(IDC_DEBUGGER_TOOLS_FROM), toWide(from).c_str());
        SetWindowTextW(item(IDC_DEBUGGER_TOOLS_TO), toWide(to).c_str());
        SetWindowTextW(item(IDC_DEBUGGER_TOOLS_BYTES), toWide(bytes).c_str());
        click(IDC_DEBUGGER_TOOLS_FILL);
    };
    const struct {
        const char* from;
        const char* to;
        const char* bytes;
        Log logged;
        const char* status;
    } fills[] = {
        {"screen", "screen+3", "AA BB", {"poke 0400=AA", "poke 0401=BB", "poke 0402=AA", "poke 0403=BB"},
         "Filled $0400..$0403 (4 bytes) with AA BB"},
        {"D00E", "D011", "00", {}, "$D010 belongs to a device: nothing written"},
        {"0403", "0400", "00", {}, "The range ends at $0400, before it begins at $0403"},
        {"0400", "", "00", {}, "To: no address given"},
        {"0400", "0401", "?? 00", {}, "a fill takes bytes, not ?" "?"},
        {"nowhere", "0401", "00", {}, "From: no symbol named 'nowhere'"},
    };
    for (const auto& c : fills) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to + " " + c.bytes);
        model.log.clear();
        fill(c.from, c.to, c.bytes);
        EXPECT_EQ(model.log, c.logged);
        EXPECT_EQ(text(IDC_DEBUGGER_STATUS), c.status);
    }
    EXPECT_EQ(model.memory[0xD00E], 0) << "nothing before the device was written either";
    type(IDC_DEBUGGER_MEMORY_ADDRESS, "0400");
    EXPECT_EQ(lineText(IDC_DEBUGGER_MEMORY, 0).substr(0, 18), "0400  AA BB AA BB ") << "the view shows the fill";

    // A search lists its matches; choosing one shows it in the memory view.
    model.log.clear();
    SetWindowTextW(item(IDC_DEBUGGER_TOOLS_FROM), L"0400");
    SetWindowTextW(item(IDC_DEBUGGER_TOOLS_TO), L"05FF");
    type(IDC_DEBUGGER_TOOLS_BYTES, "AA ??");  // Return searches
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "4 matches for AA ?? in $0400..$05FF");
    EXPECT_EQ(lines(IDC_DEBUGGER_TOOLS_RESULTS),
              (std::vector<std::string>{"$0400 (screen)", "$0402 (screen+2)", "$0500", "$0502"}));
    // The third match is $0500. The double-click moves the memory view there and puts the address
    // in its field, ready for a write.
    clickIndex(IDC_DEBUGGER_TOOLS_RESULTS, 2, true);
    EXPECT_EQ(lineAddress(IDC_DEBUGGER_MEMORY, 0), 0x0500);
    EXPECT_EQ(text(IDC_DEBUGGER_MEMORY_ADDRESS), "0500");

    // A comparison lists where the two places differ.
    SetWindowTextW(item(IDC_DEBUGGER_TOOLS_TO), L"0403");
    type(IDC_DEBUGGER_TOOLS_OTHER, "0500");
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "$0400..$0403 and $0500..$0503: 1 difference");
    EXPECT_EQ(lines(IDC_DEBUGGER_TOOLS_RESULTS), std::vector<std::string>{"$0403: BB  $0503: BC"});
    // The length comes from the first range: four bytes from $FFFE would end at $10001, so the
    // second place is refused before anything is compared.
    SetWindowTextW(item(IDC_DEBUGGER_TOOLS_OTHER), L"FFFE");
    click(IDC_DEBUGGER_TOOLS_COMPARE);
    EXPECT_EQ(text(IDC_DEBUGGER_STATUS), "4 bytes from $FFFE run past $FFFF");
    EXPECT_EQ(model.log, Log{}) << "searching and comparing write nothing";
}

TEST_F(DebuggerWindowTest, TheLineAssemblerWritesEachLineAndMovesToTheNextAddress)
{
    model.symbolTable = programSymbols();
    type(IDC_DEBUGGER_ASSEMBLE_AT, "0300");
    // The cases build on each other, as each line starts where the last accepted one ended: 2
    // bytes from $0300 lead to $0302, 3 more to $0305. The branch at $0305 counts from the next
    // instruction, $0307, so $0300 is 7 back, which is F9 as a signed byte. A refused line leaves
    // the address at $0307.
    const struct {
        const char* line;
        Log logged;
        const char* status;
        const char* nextAddress;
    } cases[] = {
        {"LDA #$20", {"poke 0300=A9", "poke 0301=20"}, "Assembled $0300: A9 20  LDA #$20", "0302"},
        {"sta screen,x", {"poke 0302=9D", "poke 0303=00", "poke 0304=04"}, "Assembled $0302: 9D 00 04  sta screen,x",
         "0305"},
        {"BNE $0300", {"poke 0305=D0", "poke 0306=F9"}, "Assembled $0305: D0 F9  BNE $0300", "0307"},
        {"LDA #$100", {}, "column 6: '$100' is $100, more than a byte", "0307"},
        {"JMP nowhere", {}, "column 5: unknown name 'nowhere'", "0307"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        model.log.clear();
        type(IDC_DEBUGGER_ASSEMBLE_LINE, c.line);
        EXPECT_EQ(model.log, c.logged);
        EXPECT_EQ(text(IDC_DEBUGGER_STATUS), c.status);
        EXPECT_EQ(text(IDC_DEBUGGER_ASSEMBLE_AT), c.nextAddress);
        // An accepted line is cleared for the next one; a refused one stays so that it can be
        // corrected.
        EXPECT_EQ(text(IDC_DEBUGGER_ASSEMBLE_LINE), c.logged.empty() ? c.line : "");
    }
    type(IDC_DEBUGGER_DISASSEMBLY_ADDRESS, "0300");
    EXPECT_EQ(lineText(IDC_DEBUGGER_DISASSEMBLY, 1), "   0302  9D 00 04  STA screen,X");

    // JMP takes three bytes, and from $FFFE the third would be at $10000. LDA $1234 from $D00F
    // covers $D00F to $D011 and so reaches the device. "zz" is looked up as a name, while "1G"
    // begins with a digit and is treated as a faulty number.
    const struct {
        const char* at;
        const char* line;
        const char* status;
    } refusals[] = {
        {"FFFE", "JMP $1234", "3 bytes at $FFFE run past $FFFF: nothing written"},
        {"D00F", "LDA $1234", "$D010 belongs to a device: nothing written"},
        {"zz", "NOP", "Assemble at: no symbol named 'zz'"},
        {"1G", "NOP", "Assemble at: '1G' is not a number"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.at);
        model.log.clear();
        SetWindowTextW(item(IDC_DEBUGGER_ASSEMBLE_AT), toWide(c.at).c_str());
        type(IDC_DEBUGGER_ASSEMBLE_LINE, c.line);
        EXPECT_EQ(model.log, Log{});
        EXPECT_EQ(text(IDC_DEBUGGER_STATUS), c.status);
    }
    // $D00F lies before the device and could have been written alone; it has to be untouched,
    // because an instruction is written whole or not at all.
    EXPECT_EQ(model.memory[0xD00F], 0);
}

}  // namespace
