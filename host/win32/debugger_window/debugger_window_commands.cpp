// What the debugger window's controls do, and the refresh of its panes from
// the model.
#include <algorithm>
#include <cctype>

#include "debugger/listing_text.h"
#include "machine/hex_text.h"
#include "win32/debugger_window/debugger_window_frame.h"

namespace {

// isxdigit is defined only for values of an unsigned char and EOF, so a negative char has to be
// converted first.
bool isHexDigit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

// Puts the symbol's name in brackets after each address that has one: "at $1234" becomes "at $1234
// (name)". An address is a dollar sign with exactly four hex digits, so $12 and $12345 stay as
// they are.
std::string withNames(const std::string& text, const SymbolTable& symbols)
{
    if (symbols.empty()) {
        return text;
    }
    std::string named;
    std::size_t copied = 0;
    for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + 1)) {
        const std::size_t end = at + 5;
        // The length test comes first and keeps the iterators after it within the text.
        const bool address = end <= text.size() && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                                                text.begin() + static_cast<std::ptrdiff_t>(end),
                                                                isHexDigit) &&
                             (end == text.size() || !isHexDigit(text[end]));
        if (!address) {
            continue;
        }
        if (text.compare(end, 2, " (") == 0) {
            continue;  // named already
        }
        const auto value = static_cast<std::uint16_t>(std::stoul(text.substr(at + 1, 4), nullptr, 16));
        if (const std::optional<std::string> name = addressName(symbols, value, CODE_NAME_REACH)) {
            named += text.substr(copied, end - copied) + " (" + *name + ")";
            // copied moves on only when a name is added. Addresses that are skipped stay in the
            // uncopied part and go over with the next named one or with the rest at the end.
            copied = end;
        }
    }
    return named + text.substr(copied);
}

void DebuggerWindow::setStatus(const std::string& text)
{
    setWindowText(control(IDC_DEBUGGER_STATUS), text);
}

void DebuggerWindow::showStopText()
{
    // The text is kept without names, as the model gives it, because refresh compares it with the
    // model's text to notice a new stop.
    shownStopText_ = model_.stopText();
    setStatus(withNames(shownStopText_, model_.symbols()));
}

// Registers, plain model commands, flags and the panes each get to claim the id in turn, and what
// nobody claims goes to the switch. An unknown id does nothing.
void DebuggerWindow::command(int id, int notification)
{
    if (const std::optional<RegisterName> name = registers_.registerOfControl(id)) {
        // Only a field that was typed in is committed, so moving through the registers with Tab
        // writes nothing to the machine.
        if (notification == EN_KILLFOCUS && SendMessageW(control(id), EM_GETMODIFY, 0, 0)) {
            commitRegister(*name);
        }
        return;
    }
    if (const std::optional<CommandBar::ModelCommand> modelCommand = CommandBar::modelCommandOf(id)) {
        give(*modelCommand);
        return;
    }
    if (const std::optional<int> bit = registers_.flagOfControl(id)) {
        toggleFlag(*bit);
        return;
    }
    if (paneCommand(id, notification)) {
        return;
    }
    switch (id) {
    // The dialog handling turns Return into this id when no button is the default one.
    case IDOK:
        enterPressed();
        return;
    case IDC_DEBUGGER_STEP_BACK:
        give([](DebuggerModel& model, std::string& error) { return model.stepBack(1, error); });
        return;
    case IDC_DEBUGGER_RUN_TO_CURSOR:
        runToCursor();
        return;
    case IDC_DEBUGGER_TOGGLE_BREAKPOINT:
        toggleBreakpoint();
        return;
    case IDC_DEBUGGER_TRACE:
        toggleTrace();
        return;
    case IDC_DEBUGGER_DISASSEMBLY:
        if (notification == LBN_SELCHANGE) {
            disassembly_.takeSelectionAsCursor();
        } else if (notification == LBN_DBLCLK) {
            toggleBreakpoint();
        }
        return;
    case IDC_DEBUGGER_DISASSEMBLY_GO:
        setStatus(disassembly_.listFromTyped());
        return;
    case IDC_DEBUGGER_DISASSEMBLY_SOURCE:
        disassembly_.takeSourceChoice();
        return;
    case IDC_DEBUGGER_MEMORY:
        if (notification == LBN_SELCHANGE) {
            memory_.takeSelectedRow();
        }
        return;
    case IDC_DEBUGGER_MEMORY_GO:
        setStatus(memory_.viewTyped());
        return;
    case IDC_DEBUGGER_MEMORY_WRITE:
        writeMemory();
        return;
    default:
        return;
    }
}

// The commands of the breakpoints, the stack, the history and the memory
// tools; true when `id` is one of their controls.
bool DebuggerWindow::paneCommand(int id, int notification)
{
    // The tools are asked only when the breakpoints did not know the id, so one click is not
    // answered twice.
    if (breakpointsAnswered(breakpoints_.command(id, notification)) ||
        toolsAnswered([this, id] { return tools_.command(id); })) {
        return true;
    }
    switch (id) {
    case IDC_DEBUGGER_HISTORY_BACK:
        stepBackToChosen();
        return true;
    case IDC_DEBUGGER_STACK:
        if (notification == LBN_DBLCLK) {
            listReturnAddress();
        }
        // The id is claimed whatever the notification was, which keeps the other list messages
        // from being looked up further.
        return true;
    case IDC_DEBUGGER_TOOLS_RESULTS:
        if (notification == LBN_DBLCLK) {
            showChosenResult();
        }
        return true;
    default:
        return false;
    }
}

// A change of the breakpoints shows in the listing's marks.
bool DebuggerWindow::breakpointsAnswered(const std::optional<std::string>& status)
{
    if (!status) {
        return false;
    }
    // An empty status means that the command was the pane's but has nothing to say, so the status
    // line keeps its text. No status at all means that the id was not the pane's.
    if (!status->empty()) {
        setStatus(*status);
    }
    disassembly_.show();
    return true;
}

// A tool (the memory tools, the memory view's Write) may write memory a byte
// at a time: the window refreshes once, after.
bool DebuggerWindow::toolsAnswered(const std::function<std::optional<std::string>()>& command)
{
    std::optional<std::string> status;
    {
        // The inner block ends the quiet time before the refresh below, which would otherwise
        // return without doing anything.
        const QuietRefresh quiet(*this);
        status = command();
    }
    if (!status) {
        return false;
    }
    setStatus(*status);
    refresh();
    return true;
}

// Return does what the focused field is for.
void DebuggerWindow::enterPressed()
{
    HWND focus = GetFocus();
    // A focus outside this window counts as id 0, and the default case leaves that alone.
    const int id = focus != nullptr && IsChild(window_, focus) ? GetDlgCtrlID(focus) : 0;
    if (const std::optional<RegisterName> name = registers_.registerOfControl(id)) {
        commitRegister(*name);
        return;
    }
    if (breakpointsAnswered(breakpoints_.enterPressed(id)) ||
        toolsAnswered([this, id] { return tools_.enterPressed(id); })) {
        return;
    }
    switch (id) {
    case IDC_DEBUGGER_DISASSEMBLY_ADDRESS:
        setStatus(disassembly_.listFromTyped());
        return;
    case IDC_DEBUGGER_MEMORY_ADDRESS:
        setStatus(memory_.viewTyped());
        return;
    case IDC_DEBUGGER_MEMORY_BYTES:
        writeMemory();
        return;
    case IDC_DEBUGGER_STACK:
        listReturnAddress();
        return;
    case IDC_DEBUGGER_TOOLS_RESULTS:
        showChosenResult();
        return;
    default:
        // Return on a focused push button presses it, and the control's dialog code tells whether
        // it is one.
        if (id != 0 && SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            SendMessageW(focus, BM_CLICK, 0, 0);
        }
        return;
    }
}

// Carries out a command on the model, then puts its outcome in the status line. `stops` is false
// for changes that are no stop of the processor, such as a register edit, so they do not bring up
// the stop text.
void DebuggerWindow::give(const ModelCommand& command, bool stops)
{
    std::string error;
    if (!command(model_, error)) {
        setStatus(error);
    } else if (stops && !model_.running()) {
        showStopText();
    } else {
        setStatus("");  // a run that goes on says why it stopped once it has
    }
    // This happens after a refusal as well, so a field whose value the model refused goes back to
    // the real one.
    refresh();
}

void DebuggerWindow::runToCursor()
{
    const std::optional<std::uint16_t> cursor = disassembly_.cursor();
    if (!cursor) {
        setStatus("Choose a line of the disassembly to run to");
        return;
    }
    give([cursor](DebuggerModel& model, std::string& error) { return model.runTo(*cursor, error); });
}

void DebuggerWindow::toggleBreakpoint()
{
    const std::optional<std::uint16_t> cursor = disassembly_.cursor();
    if (!cursor) {
        setStatus("Choose a line of the disassembly for the breakpoint");
        return;
    }
    model_.toggleBreakpoint(*cursor);
    // The model is asked after the toggle, so the status line tells what is really set at the
    // address.
    const bool set = model_.isBreakpoint(*cursor);
    setStatus(std::string(set ? "Breakpoint at " : "No breakpoint at ") +
              withNames(dollarHex(*cursor, 4), model_.symbols()));
    disassembly_.show();
    breakpoints_.show();
}

void DebuggerWindow::toggleTrace()
{
    if (model_.tracing()) {
        model_.stopTrace();
        setStatus("Trace ended");
    } else if (const std::optional<std::string> path = chooseTraceFile_(window_)) {
        std::string error;
        setStatus(model_.startTrace(*path, error) ? "Tracing to " + *path : error);
    }
    // The button is set from the model in each case, including a cancelled dialog and a trace that
    // failed to start.
    commands_.showTracing(model_.tracing());
    showTraceState();
}

void DebuggerWindow::stepBackToChosen()
{
    std::string error;
    // No count means that the history gave a reason in error, which is shown instead of stepping.
    const std::optional<std::uint32_t> steps = history_.stepsBackToChosen(error);
    if (!steps) {
        setStatus(error);
        return;
    }
    give([steps](DebuggerModel& model, std::string& refusal) { return model.stepBack(*steps, refusal); });
}

void DebuggerWindow::listReturnAddress()
{
    if (const std::optional<std::uint16_t> address = stack_.chosenReturnAddress()) {
        disassembly_.listFrom(*address);
        setStatus("Listing from " + addressWithName(model_.symbols(), *address, CODE_NAME_REACH) +
                  ", where the frame returns to");
    }
}

void DebuggerWindow::showChosenResult()
{
    if (const std::optional<std::uint16_t> address = tools_.chosenResult()) {
        memory_.showAddress(*address);
    }
}

void DebuggerWindow::commitRegister(RegisterName name)
{
    const ParsedRegister parsed = registers_.typed(name);
    if (!parsed.ok()) {
        setStatus(parsed.error);
        refresh();  // the register's own value replaces the refused text
        return;
    }
    setRegister(name, parsed.value);
}

void DebuggerWindow::setRegister(RegisterName name, std::uint32_t value)
{
    give([name, value](DebuggerModel& model, std::string& error) { return model.setRegister(name, value, error); },
         false);
}

void DebuggerWindow::toggleFlag(int bit)
{
    const CpuRegisters* registers = model_.registers();
    if (registers == nullptr) {
        return;
    }
    // Exclusive or flips the one bit and keeps the others: with p at 0x24, bit 1 gives 0x26.
    setRegister(RegisterName::P, registers->p ^ (1u << bit));
}

void DebuggerWindow::writeMemory()
{
    // The result is wrapped so that it holds a value even when the text is empty. toolsAnswered
    // therefore sets the status and refreshes after each write, and its answer is not needed here.
    toolsAnswered([this] { return std::optional<std::string>(memory_.writeTyped()); });
}

// Brings the panes in line with the model. It is called by the model's listener as well as after
// commands, so it has to cope with being called when nothing has changed.
void DebuggerWindow::refresh()
{
    if (closing_ || quiet_ > 0) {
        return;
    }
    const bool running = model_.running();
    // Registers are not asked for during a run; null then also stands for a machine that has none
    // to show.
    const CpuRegisters* registers = running ? nullptr : model_.registers();
    showRunningState(running, registers);
    commands_.showTracing(model_.tracing());
    showTraceState();
    breakpoints_.show();
    if (running) {
        wasRunning_ = true;
        return;  // the last state seen stays in view
    }
    // A stop, or a new stop line from elsewhere (a state loaded from the menu).
    if (wasRunning_ || model_.stopText() != shownStopText_) {
        showStopText();
    }
    registers_.showCycles(model_.cycleCount());
    registers_.showChanges(model_.changes().registers);
    if (registers != nullptr) {
        registers_.show(*registers);
        const auto pc = static_cast<std::uint16_t>(registers->pc);
        // After a run the listing moves to pc in any case. After a step it moves only when the
        // pane does not follow pc already, which keeps the view steady.
        if (wasRunning_ || !disassembly_.follows(pc)) {
            disassembly_.followPc(pc);
        }
    }
    // Cleared only here because both the stop text and the listing above depend on it.
    wasRunning_ = false;
    disassembly_.show();
    memory_.show();
    stack_.show();
    history_.show();
}

void DebuggerWindow::showRunningState(bool running, const CpuRegisters* registers)
{
    registers_.showState(running ? L"Running" : registers != nullptr ? L"Paused" : L"No registers");
    commands_.allowCommands(running);
    memory_.allowEdits(!running);
    tools_.allowEdits(!running);
    EnableWindow(control(IDC_DEBUGGER_HISTORY_BACK), !running);
    // Unlike memory and the tools, the register fields also need registers to be there, so they
    // stay closed when paused without any.
    registers_.allowEdits(!running && registers != nullptr);
    // This has to come after the enabling and disabling above, since it looks at whether the
    // focused control is still enabled.
    rescueFocus();
}

// A control that is disabled while it has the focus would leave the keyboard
// with nothing to talk to.
void DebuggerWindow::rescueFocus()
{
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(window_, focus) && !IsWindowEnabled(focus)) {
        SetFocus(control(IDC_DEBUGGER_DISASSEMBLY));
    }
}
