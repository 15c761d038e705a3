/*
 * Ties the main window, the workbench and the host's port together, driven by window messages.
 * Once begin has installed the handler, handle follows the processor through CPUM_STARTED and
 * CPUM_STOPPED, answers menu commands and runs the script timer. Register displays and trace
 * failure boxes that arise inside a callback are posted to the window and done when the message
 * comes back. How a run ended collects in outcome_, while loopEnd_ tells the message loop to
 * finish. Call begin before start, which relies on the handler to learn whether the processor
 * runs.
 */
#include "win32/host_machine.h"

#include <commdlg.h>

#include <cstdio>
#include <cwchar>

#include "debugger/register_text.h"
#include "machine/emulated_memory.h"
#include "machine/host_port.h"
#include "machine/machine_clock.h"
#include "panel_ids.h"
#include "win32/command_ids.h"
#include "win32/debugger_window/debugger_window.h"
#include "win32/host_dialogs.h"
#include "win32/main_window.h"
#include "win32/plugin_host.h"
#include "win32/program_image_file.h"
#include "win32/windows_text.h"

namespace {

constexpr UINT_PTR SCRIPT_TIMER = 2;
// The period only sets how often due actions are looked for. Each action's time is compared with
// the tick count, so a late tick delays an action but loses none.
constexpr UINT SCRIPT_TIMER_MS = 5;
constexpr DWORD LONG_PATH_LENGTH = 32768;  // the longest path Windows knows

LPARAM keyMessageParameter(std::uint8_t virtualKey, bool pressed)
{
    // Repeat count 1, the scan code, and for a release the previous-state and
    // transition bits, as the keyboard would deliver them.
    const UINT scanCode = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    // Scan code 0x1E gives 0x001E0001 for a press and 0xC01E0001 for the release.
    LPARAM parameter = 1 | (static_cast<LPARAM>(scanCode & 0xFF) << 16);
    if (!pressed) {
        parameter |= static_cast<LPARAM>(0xC0000000u);
    }
    return parameter;
}

// A file name from the common dialog; empty when cancelled.
std::string chooseFileByDialog(HWND owner, const FileRequest& request)
{
    // The string is the dialog's whole buffer. Overwriting its first characters with the proposal
    // keeps the size at LONG_PATH_LENGTH and leaves a terminator behind the text; an empty
    // proposal changes nothing.
    std::wstring path(LONG_PATH_LENGTH, L'\0');
    path.replace(0, std::wcslen(request.proposal), request.proposal);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = request.filter;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = LONG_PATH_LENGTH;
    dialog.lpstrTitle = request.title;
    if (request.saving) {
        dialog.Flags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
        // c_str() ends the path at its first null, which drops the unused rest of the buffer. A
        // dialog that fails returns zero as a cancelled one does, so it gives an empty path too.
        return GetSaveFileNameW(&dialog) ? toUtf8(path.c_str()) : "";
    }
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    return GetOpenFileNameW(&dialog) ? toUtf8(path.c_str()) : "";
}

// Each description and each pattern ends with a null. The written one at the end and the literal's
// own terminator form the double null that closes the list.
constexpr wchar_t IMAGE_FILTER[] =
    L"Program images (*.bin;*.hex;*.ihx;*.prg)\0*.bin;*.hex;*.ihx;*.prg\0Raw images (*.bin)\0*.bin\0"
    L"Intel HEX (*.hex;*.ihx)\0*.hex;*.ihx\0Address-prefixed (*.prg)\0*.prg\0All files\0*.*\0";
constexpr wchar_t RAW_FILTER[] = L"Raw images (*.bin)\0*.bin\0All files\0*.*\0";
constexpr wchar_t TRACE_FILTER[] = L"Traces (*.txt)\0*.txt\0All files\0*.*\0";
constexpr wchar_t SYMBOL_FILTER[] =
    L"Symbol files (*.dbg;*.lbl)\0*.dbg;*.lbl\0Debug information (*.dbg)\0*.dbg\0Label files (*.lbl)\0*.lbl\0"
    L"All files\0*.*\0";
constexpr wchar_t STATE_FILTER[] = L"Machine states (*.state)\0*.state\0All files\0*.*\0";

// The menu commands that choose a file and hand it to the workbench.
struct FileCommand {
    UINT command;
    FileRequest request;
    HostMachine::FileAction action;
};

// handleCommand searches this table before its switch, so a command listed here needs no case
// there. The actions are called on the workbench through the member pointer.
constexpr FileCommand FILE_COMMANDS[] = {
    {ID_FILE_LOAD_SYMBOLS, {L"Load symbols", SYMBOL_FILTER, L"", false}, &DebuggerModel::loadSymbols},
    {ID_FILE_SAVE_STATE, {L"Save state", STATE_FILTER, L"machine.state", true}, &DebuggerModel::saveState},
    {ID_FILE_LOAD_STATE, {L"Load state", STATE_FILTER, L"", false}, &DebuggerModel::loadState},
    {ID_DEBUG_TRACE, {L"Trace to file", TRACE_FILTER, L"trace.txt", true}, &DebuggerModel::startTrace},
};

}  // namespace

HostMachine::HostMachine(MainWindow& window, PluginHost& plugins)
    : window_(window),
      chooseFile_(chooseFileByDialog),
      workbench_(window, plugins, machineMemory()),
      output_(window.window(), [this] { workbench_.requestStop(); })
{
    // A refused claim is only recorded, and construction goes on; hostPortClaimed() lets the
    // caller find out.
    hostPortClaimed_ = machineMemory().claimRange(HostPort::FIRST, HostPort::LAST, hostPortIOFunc) ==
                       EmulatedMemory::ClaimResult::Claimed;
    hostPort().reset();
    // The port lives outside this object and keeps a pointer into it, so the destructor has to
    // take the listener back.
    hostPort().setListener(&output_);
    window_.setMessageFilter([this](UINT message, WPARAM wParam, LPARAM lParam) {
        return workbench_.intercept(message, wParam, lParam);
    });
    workbench_.setHostListener([this] { requestRegisterDisplay(); });
    workbench_.setRunEndListener([this](RunEnd why, std::uint16_t pc) { runEnded(why, pc); });
    workbench_.setTraceFailureListener([this](const std::string& failure) { traceFailed(failure); });
}

HostMachine::~HostMachine()
{
    // The port and the window can outlive this object, and what they were given refers to it. A
    // window that is already gone took its timer with it.
    hostPort().setListener(nullptr);
    if (window_.window() != nullptr) {
        KillTimer(window_.window(), SCRIPT_TIMER);
    }
    window_.setHostHandler(nullptr);
    window_.setMessageFilter(nullptr);
}

void HostMachine::begin(std::uint32_t clockHz)
{
    window_.setHostHandler([this](UINT message, WPARAM wParam, LPARAM lParam) {
        return handle(message, wParam, lParam);
    });
    window_.appendHelpMenu();
    workbench_.setClock(clockHz);
    showRegisters();
}

void HostMachine::start()
{
    // Sent, not posted: a plug-in that starts the processor on this command has its CPUM_STARTED
    // handled before the call returns, so running_ is current for the test below.
    SendMessageW(window_.window(), WM_COMMAND, MAKEWPARAM(ID_CPU_RESUME, 0), 0);
    if (!running_) {
        SendMessageW(window_.window(), CPUM_START, 0, 0);
    }
}

std::optional<CpuRegisters> HostMachine::registers()
{
    return workbench_.currentRegisters();
}

bool HostMachine::loadProgram(const std::string& path, std::optional<std::uint32_t> address,
                              std::optional<std::uint32_t> start, LoadReport& report, std::string& error)
{
    // The file is read and parsed before the processor is touched, so a bad image leaves a running
    // program running.
    const ParsedImage image = readProgramImage(path, address);
    if (!image.ok()) {
        error = image.error;
        return false;
    }
    if (!workbench_.stopForLoad(error)) {
        error = "the processor does not stop; program image '" + path + "' was not loaded";
        return false;
    }
    report = workbench_.placeImage(path, image.segments);
    // Becomes the proposal the next time a raw image is loaded, and for the start address when
    // this image has no reset vector.
    lastLoadAddress_ = image.segments.front().address;
    // A start given by the caller wins over the image's own record. With neither, a warning in the
    // report means that no reset is done and true is returned all the same: the image is in
    // memory, and the caller still has to choose a start.
    if (!start && image.start) {
        start = image.start;  // the image's own start record
        report.warning.clear();
    }
    // An image without a reset vector would reset into whatever was there.
    const bool started = start ? workbench_.runAt(static_cast<std::uint16_t>(*start), error)
                               : !report.warning.empty() || workbench_.resetProcessor(error);
    showRegisters();
    return started;
}

bool HostMachine::saveMemory(const std::string& path, const MemoryRange& range, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    // The 32-bit offset can count a length of 0x10000, the whole address space, where a 16-bit one
    // would wrap to 0 and never finish.
    for (std::uint32_t offset = 0; offset < range.length; ++offset) {
        bytes.push_back(machineMemory().peek(range.first + offset));
    }
    return writeProgramImage(path, bytes, error);
}

// Replaces any earlier timeline and starts at its first action. The time limit goes to loopEnd_
// and does not depend on the timer, which stops after the last action.
void HostMachine::runScript(std::vector<TimedAction> timeline, std::optional<std::uint32_t> endAfter)
{
    timeline_ = std::move(timeline);
    nextAction_ = 0;
    scriptStart_ = GetTickCount();
    timeLimit_ = endAfter;
    if (endAfter) {
        loopEnd_.endAt(scriptStart_ + *endAfter);
    }
    SetTimer(window_.window(), SCRIPT_TIMER, SCRIPT_TIMER_MS, nullptr);
}

void HostMachine::runDueActions()
{
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100 it
    // gives 0x200, or 512 ms.
    const DWORD elapsed = GetTickCount() - scriptStart_;
    HWND window = window_.window();
    // Stops at the first action that is not due, so the timeline must be in order of time. With
    // actions at 0, 100 and 250 ms, a first tick at 104 ms posts two and leaves nextAction_ at 2.
    // Posting returns at once, so a command that opens a box does not hold up the others.
    for (; nextAction_ < timeline_.size() && timeline_[nextAction_].atMilliseconds <= elapsed; ++nextAction_) {
        const TimedAction& action = timeline_[nextAction_];
        if (action.kind == TimedAction::Kind::Key) {
            PostMessageW(window, action.key.pressed ? WM_KEYDOWN : WM_KEYUP, action.key.virtualKey,
                         keyMessageParameter(action.key.virtualKey, action.key.pressed));
        } else {
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(action.command, 0), 0);
        }
    }
    if (nextAction_ == timeline_.size()) {
        KillTimer(window, SCRIPT_TIMER);
    }
}

void HostMachine::runEnded(RunEnd why, std::uint16_t)
{
    // Every ending sets the note for the status bar, also those that do not count as an outcome;
    // completed steps read as plain "Stopped".
    stopNote_ = why == RunEnd::Breakpoint ? L"Breakpoint"
                : why == RunEnd::Trap     ? L"Trap"
                : why == RunEnd::Watch    ? L"Watchpoint"
                                          : L"Stopped";
    const bool metItsCondition = why == RunEnd::Breakpoint || why == RunEnd::Trap || why == RunEnd::StepsDone ||
                                 why == RunEnd::Watch;
    // Kind::Ended stands for no outcome recorded yet, so the first one is kept: a breakpoint
    // followed by an interrupted run stays a breakpoint. Endings that neither met a condition nor
    // were interrupted leave the message loop running.
    if ((!metItsCondition && why != RunEnd::Interrupted) || outcome_.kind != RunOutcome::Kind::Ended) {
        return;
    }
    outcome_ = metItsCondition ? RunOutcome::stopped(workbench_.lastStop()) : RunOutcome::interrupted();
    if (endAtRunStop_) {
        // Keeps the remaining scripted actions from being posted while the loop ends.
        KillTimer(window_.window(), SCRIPT_TIMER);
        loopEnd_.endNow();
    }
}

void HostMachine::noteRunOver()
{
    // With a limit of 2000 ms and a breakpoint never met, the outcome becomes the time limit. A
    // window closed after 500 ms has not reached the loop's end time, so its outcome stays as it
    // was.
    if (stopConditionSet_ && outcome_.kind == RunOutcome::Kind::Ended && timeLimit_ &&
        loopEnd_.reached(GetTickCount())) {
        outcome_ = RunOutcome::timeLimit(*timeLimit_);
    }
}

void HostMachine::programExited(std::uint8_t code)
{
    std::string error;
    // Comes before the assignments below because pausing may report a run's end through runEnded,
    // which writes the same note and outcome. The program's exit has the last word, even over an
    // outcome recorded earlier.
    workbench_.pause(error);  // a processor that does not stop keeps running; the run ends all the same
    stopNote_ = L"program ended with code " + std::to_wstring(code);
    outcome_ = RunOutcome::programExit(code);
    showRegisters();
    if (endAtProgramExit_) {
        KillTimer(window_.window(), SCRIPT_TIMER);
        loopEnd_.endNow();
    }
}

void HostMachine::showStatus(const std::wstring& text)
{
    window_.setStatusText(text.c_str());
}

void HostMachine::showRegisters()
{
    // Cleared before the early return: left set while the processor runs, it would block every
    // later request.
    registerDisplayPosted_ = false;
    if (running_) {
        return;
    }
    const std::optional<CpuRegisters> record = registers();
    showStatus(record ? stopNote_ + L"   " + toWide(formatRegisters(*record, workbench_.cycleCount()))
                      : L"Stopped (no processor registers)");
}

// After a change the status bar follows once the window thread is free again,
// not from inside the processor's call or the workbench's.
void HostMachine::requestRegisterDisplay()
{
    // One message at a time is enough, since the registers are read when it is handled. The flag
    // is set only if posting worked, so a failed post can be tried again by the next request.
    if (!registerDisplayPosted_ && window_.window() != nullptr) {
        registerDisplayPosted_ = PostMessageW(window_.window(), WM_HOST_SHOW_REGISTERS, 0, 0) != FALSE;
    }
}

void HostMachine::warn(const wchar_t* caption, const std::string& text)
{
    MessageBoxW(window_.window(), toWide(text).c_str(), caption, MB_OK | MB_ICONWARNING);
}

// The session may notice inside a stepped run's chunk: the box waits until
// the window thread is free again.
void HostMachine::traceFailed(const std::string& failure)
{
    // With a stream set, the failure is written at once and no box is ever shown, so a headless
    // run does not wait for a person.
    if (failureStream_ != nullptr) {
        *failureStream_ << "host: " << failure << "\n";
        return;
    }
    unshownTraceFailure_ = failure;
    PostMessageW(window_.window(), WM_HOST_SHOW_TRACE_FAILURE, 0, 0);
}

void HostMachine::showTraceFailure()
{
    if (!unshownTraceFailure_.empty()) {
        // Taken out before the box opens, because the box dispatches messages and a second
        // WM_HOST_SHOW_TRACE_FAILURE must find nothing to show. The clear is needed as a
        // moved-from string may hold anything.
        const std::string failure = std::move(unshownTraceFailure_);
        unshownTraceFailure_.clear();
        warn(L"Trace", failure);
    }
}

void HostMachine::endTrace()
{
    workbench_.stopTrace();
    // Shown directly, since a message posted as the run ends may have no loop left to dispatch it.
    // If it is dispatched after all, the text is already gone and no second box appears.
    showTraceFailure();
}

void HostMachine::chooseAndLoadProgram()
{
    const std::string path = chooseFile_(window_.window(), {L"Load program", IMAGE_FILTER, L"", false});
    if (path.empty()) {
        return;
    }
    // Starts from the last load address and an empty start field, which means the reset vector.
    // Formats that carry their own address skip the dialog and so keep the empty start.
    LoadAddressChoice choice{lastLoadAddress_, std::nullopt};
    if (!formatCarriesAddress(imageFormatForPath(path)) && !askLoadAddress(window_.window(), choice)) {
        return;
    }
    // Without a value, the addresses come from the file and choice.address goes unused.
    const std::optional<std::uint32_t> address =
        formatCarriesAddress(imageFormatForPath(path)) ? std::nullopt : std::optional<std::uint32_t>(choice.address);
    LoadReport report;
    std::string error;
    if (!loadProgram(path, address, choice.start, report, error)) {
        warn(L"Load program", error);
        return;
    }
    // loadProgram leaves the warning in place when the start came from the caller, so choice.start
    // is tested as well: the processor already has its start then.
    if (report.warning.empty() || choice.start) {
        MessageBoxW(window_.window(), toWide(report.summary).c_str(), L"Load program", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // loadProgram has just set this to the first segment's address, so an image placed at 0x0800
    // proposes 0x0800. Cancelling the question leaves the image in memory without a start.
    std::uint32_t start = lastLoadAddress_;
    if (askStartAddress(window_.window(), report.summary + ".\n" + report.warning + ".", start) &&
        !workbench_.runAt(static_cast<std::uint16_t>(start), error)) {
        warn(L"Load program", error);
    }
}

void HostMachine::chooseAndSaveMemory()
{
    MemoryRange range = lastSaved_;
    if (!askMemoryRange(window_.window(), range)) {
        return;
    }
    const std::string path = chooseFile_(window_.window(), {L"Save memory", RAW_FILTER, L"memory.bin", true});
    if (path.empty()) {
        return;
    }
    // Kept only once both questions are answered, but before writing, so after a failed write the
    // same range is proposed again.
    lastSaved_ = range;
    std::string error;
    if (!saveMemory(path, range, error)) {
        warn(L"Save memory", error);
    }
}

void HostMachine::chooseFileAndGive(const FileRequest& request, FileAction action)
{
    const std::string path = chooseFile_(window_.window(), request);
    std::string error;
    // A cancelled dialog ends quietly; only a refusal by the workbench opens a box, with the
    // request's title as its caption.
    if (!path.empty() && !(workbench_.*action)(path, error)) {
        warn(request.title, error);
    }
}

void HostMachine::showAbout()
{
    const std::wstring text = L"6502 machine reference host\n" + toWide(HOST_PRODUCT_NAME) + L" " +
                              toWide(HOST_VERSION) + L"\nRuns the processor, panel and keyboard plug-ins, with a "
                                                     L"debugger that works through the plug-in interface.";
    MessageBoxW(window_.window(), text.c_str(), L"About the reference host", MB_OK | MB_ICONINFORMATION);
}

// Items that do nothing in the present state are grayed as the menu opens.
void HostMachine::updateMenu(HMENU popup)
{
    // An item that is not in the opened popup is not found and nothing happens, so the same calls
    // serve every menu.
    const auto enable = [popup](UINT command, bool enabled) {
        EnableMenuItem(popup, command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    };
    enable(ID_DEBUG_TRACE, !workbench_.tracing());
    enable(ID_DEBUG_STOP_TRACE, workbench_.tracing());
    enable(ID_DEBUG_REMOVE_BREAKPOINTS, workbench_.breakpointCount() != 0);
}

// False means that the command is not the host's and others may handle it. A command that was
// refused still returns true, after its box.
bool HostMachine::handleCommand(UINT command)
{
    for (const FileCommand& file : FILE_COMMANDS) {
        if (file.command == command) {
            chooseFileAndGive(file.request, file.action);
            return true;
        }
    }
    std::string error;
    // Only the step, step-over and toggle commands can clear this; the other cases report their
    // own failures or have none.
    bool done = true;
    switch (command) {
    case ID_FILE_LOAD_PROGRAM:
        chooseAndLoadProgram();
        break;
    case ID_FILE_SAVE_MEMORY:
        chooseAndSaveMemory();
        break;

    case ID_FILE_EXIT:
        PostQuitMessage(0);
        break;
    case ID_DEBUG_WINDOW:
        showDebuggerWindow(GetModuleHandleW(nullptr), window_.window(), workbench_);
        break;
    case ID_DEBUG_STEP:
        done = workbench_.step(error);
        break;
    case ID_DEBUG_STEP_OVER:
        done = workbench_.stepOver(error);
        break;
    case ID_DEBUG_TOGGLE_BREAKPOINT:
        done = workbench_.toggleBreakpointAtPc(error);
        break;
    case ID_DEBUG_REMOVE_BREAKPOINTS:
        workbench_.removeAllBreakpoints();
        break;
    case ID_DEBUG_STOP_TRACE:
        workbench_.stopTrace();
        break;
    case ID_HELP_ABOUT:
        showAbout();
        break;
    default:
        return false;
    }
    if (!done) {
        warn(L"Debug", error);
    }
    return true;
}

// True ends the handling of a message here, false lets it travel on. The processor's notifications
// return false, so that others see them after running_ has been updated.
bool HostMachine::handle(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case CPUM_STARTED:
        running_ = true;
        // Drops the note of the previous stop, so an old "Breakpoint" does not label the next one.
        stopNote_ = L"Stopped";
        showStatus((workbench_.runInProgress() ? L"Running by steps at " : L"Running at ") + toWide(formatClock(workbench_.clock())));
        return false;
    case CPUM_STOPPED:
        running_ = false;
        // While the workbench is carrying out a stop, no display is requested from here;
        // loadProgram, for one, shows the registers itself when it is done.
        if (!workbench_.stopInProgress()) {
            // Not from inside the processor's own call: read them once it returned.
            requestRegisterDisplay();
        }
        return false;
    case WM_HOST_SHOW_REGISTERS:
        showRegisters();
        return true;
    case WM_HOST_PROGRAM_OUTPUT:
        window_.setOutputText(output_.takeLine());
        return true;
    case WM_HOST_PROGRAM_EXIT:
        // The exit code travels in the message's wParam, and its low byte is kept.
        programExited(static_cast<std::uint8_t>(wParam));
        return true;
    case WM_HOST_SHOW_TRACE_FAILURE:
        showTraceFailure();
        return true;
    case WM_TIMER:
        // Other timers of the window are not the host's and pass through.
        if (wParam == SCRIPT_TIMER) {
            runDueActions();
            return true;
        }
        return false;
    case WM_INITMENUPOPUP:
        updateMenu(reinterpret_cast<HMENU>(wParam));
        return false;
    case WM_COMMAND:
        // Menu commands have zero in the high word, as do those that start and runDueActions
        // build. Accelerators put 1 there, so they are passed on.
        return HIWORD(wParam) == 0 && handleCommand(LOWORD(wParam));
    default:
        return false;
    }
}
