#include "win32/host_application.h"

#include <windows.h>

#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "app/run_addresses.h"
#include "app/run_outcome.h"
#include "app/run_plan.h"
#include "debugger/memory_view.h"
#include "debugger/register_text.h"
#include "debugger/stack_view.h"
#include "machine/emulated_memory.h"
#include "machine/hex_text.h"
#include "machine/host_port.h"
#include "machine/screen_text.h"
#include "win32/fault_report.h"
#include "win32/host_machine.h"
#include "win32/main_window.h"
#include "win32/message_loop.h"
#include "win32/plugin_call_guard.h"
#include "win32/plugin_host.h"
#include "win32/program_image_file.h"
#include "win32/windows_errors.h"
#include "win32/windows_text.h"

namespace {

std::string hostDirectory()
{
    const std::string directory = moduleFileName(nullptr);
    const std::size_t slash = directory.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : directory.substr(0, slash);
}

struct LoadedImage {
    std::string path;
    ParsedImage image;
};

// Reads and checks every image before anything is touched, so that a bad one
// leaves the machine as it was.
bool readImages(const std::vector<ImageRequest>& requests, std::vector<LoadedImage>& images, std::ostream& err)
{
    for (const ImageRequest& request : requests) {
        LoadedImage loaded{request.path, readProgramImage(request.path, request.address)};
        if (!loaded.image.ok()) {
            err << "host: " << loaded.image.error << "\n";
            return false;
        }
        images.push_back(std::move(loaded));
    }
    return true;
}

// In a headless run a message box would wait for a person: it is reported
// and closed as soon as it appears.
std::ostream* messageBoxReport = nullptr;

LRESULT CALLBACK closeMessageBoxes(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wParam);
        wchar_t className[32] = {};
        GetClassNameW(box, className, 32);
        if (std::wstring_view(className) == L"#32770") {
            wchar_t caption[256] = {};
            wchar_t text[1024] = {};
            GetWindowTextW(box, caption, 256);
            GetDlgItemTextW(box, 0xFFFF, text, 1024);
            std::string oneLine = toUtf8(text);
            for (char& c : oneLine) {
                c = c == '\n' ? '|' : c;
            }
            if (messageBoxReport != nullptr) {
                *messageBoxReport << "host: closed message box \"" << toUtf8(caption) << "\": " << oneLine << "\n";
            }
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Each range in rows of the memory view, devices shown and left unread.
void printDumps(const std::vector<MemoryRange>& dumps, const Workbench& workbench, std::ostream& out)
{
    const ByteReader plainMemory = [&workbench](std::uint16_t address) { return workbench.peek(address); };
    for (const MemoryRange& range : dumps) {
        for (std::uint32_t offset = 0; offset < range.length; offset += MEMORY_ROW_BYTES) {
            out << formatMemoryRow(plainMemory, static_cast<std::uint16_t>(range.first + offset),
                                   range.length - offset)
                << "\n";
        }
    }
}

// Every byte of the poke in plain memory, or none: the debugger writes no
// device.
bool pokeAll(const MemoryPoke& poke, Workbench& workbench, std::string& error)
{
    for (std::size_t offset = 0; offset < poke.bytes.size(); ++offset) {
        const auto address = static_cast<std::uint16_t>(poke.address + offset);
        if (!workbench.peek(address)) {
            error = dollarHex(address, 4) + " belongs to a device: nothing written";
            return false;
        }
    }
    for (std::size_t offset = 0; offset < poke.bytes.size(); ++offset) {
        if (!workbench.poke(static_cast<std::uint16_t>(poke.address + offset), poke.bytes[offset], error)) {
            return false;
        }
    }
    return true;
}

// Register settings and pokes, in that order, after the start address.
bool applySettings(const HostOptions& options, Workbench& workbench, std::ostream& err)
{
    std::string error;
    for (const RegisterSetting& setting : options.registerSettings) {
        if (!workbench.setRegister(setting.name, setting.value, error)) {
            err << "host: --set " << registerLabel(setting.name) << ": " << error << "\n";
            return false;
        }
    }
    for (const MemoryPoke& poke : options.pokes) {
        if (!pokeAll(poke, workbench, error)) {
            err << "host: --poke " << dollarHex(poke.address, 4) << ": " << error << "\n";
            return false;
        }
    }
    return true;
}

// The symbols (an image's own beside it, then --symbols), a saved state,
// the trace, breakpoints and watchpoints, a start address, register settings
// and pokes, and counted steps, in that order: a start address resets the
// processor first, and steps run from there. `startRecord` is the images'
// own start, taken where no --run-at is given.
bool prepareDebugging(const HostOptions& options, const std::vector<LoadedImage>& images,
                      std::optional<std::uint32_t> startRecord, Workbench& workbench, RunAddresses& addresses,
                      std::ostream& err)
{
    std::string error;
    for (const LoadedImage& loaded : images) {
        if (workbench.loadSymbolsBeside(loaded.path, error); !error.empty()) {
            err << "host: " << error << "\n";
            return false;
        }
    }
    for (const std::string& path : options.symbolFiles) {
        if (!workbench.loadSymbols(path, error)) {
            err << "host: --symbols: " << error << "\n";
            return false;
        }
    }
    addresses = resolveRunAddresses(options, workbench.symbols());
    if (!addresses.ok()) {
        err << "host: " << addresses.error << "\n";
        return false;
    }
    if (!options.loadStatePath.empty() && !workbench.loadState(options.loadStatePath, error)) {
        err << "host: --load-state: " << error << "\n";
        return false;
    }
    if (!options.tracePath.empty() && !workbench.startTrace(options.tracePath, error)) {
        err << "host: " << error << "\n";
        return false;
    }
    for (const StopPointRequest& request : options.stopPoints) {
        if (!workbench.addStopPoint(request.kind, request.text, NumberStyle::Prefixed, error)) {
            err << "host: " << stopPointKindName(request.kind) << " '" << request.text << "': " << error << "\n";
            return false;
        }
    }
    const std::optional<std::uint32_t> runAt =
        addresses.runAt ? std::optional<std::uint32_t>(*addresses.runAt) : startRecord;
    if (runAt && !workbench.runAt(static_cast<std::uint16_t>(*runAt), error)) {
        err << "host: --run-at: " << error << "\n";
        return false;
    }
    if (!applySettings(options, workbench, err)) {
        return false;
    }
    if (options.steps && !workbench.runSteps(*options.steps, error)) {
        err << "host: --steps: " << error << "\n";
        return false;
    }
    return true;
}

// --step-out once the run has stopped: the stepped run on to the return, in
// chunks as the message loop would run them, for at most `limitMs`; the
// messages meanwhile wait. 0 when it returned, else the exit code, said in
// one line.
int stepOutOfTheRoutine(Workbench& workbench, std::uint32_t limitMs, std::ostream& out, std::ostream& err)
{
    std::string error;
    if (!workbench.stepOut(error)) {
        err << "host: --step-out: " << error << "\n";
        return exitCodeValue(ExitCode::BadInput);
    }
    const ULONGLONG deadline = GetTickCount64() + limitMs;
    while (workbench.runInProgress() && GetTickCount64() < deadline) {
        if (workbench.runChunk() == DebugSession::ChunkResult::Wait) {
            Sleep(1);
        }
    }
    if (workbench.runInProgress()) {
        workbench.endRun();
        err << "host: --step-out: no return within " << limitMs << " ms: " << workbench.stopText() << "\n";
        return exitCodeValue(ExitCode::TimeLimit);
    }
    out << workbench.stopText() << "\n";
    return 0;
}

// After the run: the step out, the history asked for, the steps back, and a
// saved state; 0, or the exit code of the first that could not be done (said
// in its line).
int finishDebugging(const HostOptions& options, Workbench& workbench, std::ostream& out, std::ostream& err)
{
    if (options.stepOut) {
        const int code =
            stepOutOfTheRoutine(workbench, options.runMilliseconds.value_or(STEP_OUT_DEFAULT_MS), out, err);
        if (code != 0) {
            return code;
        }
    }
    if (options.historyLines) {
        for (const HistoryEntry& entry : workbench.history(*options.historyLines)) {
            out << formatHistoryLine(entry) << "\n";
        }
    }
    std::string error;
    if (options.backSteps) {
        if (!workbench.stepBack(*options.backSteps, error)) {
            err << "host: --back: " << error << "\n";
            return exitCodeValue(ExitCode::BadInput);
        }
        out << workbench.stopText() << "\n";
    }
    if (!options.saveStatePath.empty() && !workbench.saveState(options.saveStatePath, error)) {
        err << "host: --save-state: " << error << "\n";
        return exitCodeValue(ExitCode::BadInput);
    }
    return 0;
}

// The stack from SP up, innermost first, its frames named.
void printStack(const Workbench& workbench, bool hasRegisters, std::ostream& out)
{
    const std::vector<StackRow> rows = workbench.stack();
    if (rows.empty()) {
        out << (hasRegisters ? "stack: empty\n" : "stack: no processor registers\n");
    }
    for (const StackRow& row : rows) {
        out << formatStackRow(row, &workbench.symbols()) << "\n";
    }
}

}  // namespace

int runHost(const HostOptions& options, std::ostream& out, std::ostream& err)
{
    // Started before any plug-in loads, so that no plug-in sees its thread.
    const WindowThreadWatch windowThreadWatch;
    showFaultBoxes(!options.headless);
    const RunPlan plan = makeRunPlan(options, hostDirectory());
    std::vector<LoadedImage> images;
    if (!readImages(plan.images, images, err)) {
        return exitCodeValue(ExitCode::BadInput);
    }

    PluginHost plugins;
    for (const std::string& path : plan.pluginPaths) {
        std::string error;
        if (!plugins.load(path, error)) {
            err << "host: " << error << "\n";
            return exitCodeValue(ExitCode::BadInput);
        }
    }

    MainWindow mainWindow(GetModuleHandleW(nullptr), plugins);
    if (!mainWindow.create(L"6502 machine")) {
        err << "host: cannot create the main window: " << windowFailureText(mainWindow.creationError()) << "\n";
        return exitCodeValue(ExitCode::NoDisplay);
    }
    std::vector<std::string> warnings;
    plugins.initializeAll(mainWindow.window(), mainWindow.toolbar(), warnings);
    for (const std::string& warning : warnings) {
        err << "host: " << warning << "\n";
    }
    if (options.describePlugins) {
        plugins.describe(out);
        return exitCodeValue(ExitCode::Done);
    }

    HostMachine machine(mainWindow, plugins);
    if (!machine.hostPortClaimed()) {
        err << "host: a plug-in claims the host's port at " << dollarHex(HostPort::FIRST, 4) << ".."
            << dollarHex(HostPort::LAST, 4) << ": programs cannot end the run or print through it\n";
    }
    machine.sendProgramOutputTo(&out);
    Workbench& workbench = machine.workbench();
    if (options.headless) {
        machine.reportFailuresOn(err);
    }
    std::vector<LoadReport> reports;
    std::optional<std::uint32_t> startRecord;
    for (const LoadedImage& loaded : images) {
        reports.push_back(workbench.placeImage(loaded.path, loaded.image.segments));
        if (loaded.image.start) {
            startRecord = loaded.image.start;
        }
        if (!reports.back().overwritten.empty()) {
            err << "host: " << loaded.path << " overwrites " << reports.back().overwritten
                << " of an image loaded before it\n";
        }
    }
    machine.begin(options.clockHz);
    mainWindow.fitToScreen();
    mainWindow.show(SW_SHOWNORMAL);

    HHOOK messageBoxCloser = nullptr;
    if (options.headless) {
        messageBoxReport = &out;
        messageBoxCloser = SetWindowsHookExW(WH_CBT, closeMessageBoxes, nullptr, GetCurrentThreadId());
    }
    RunAddresses addresses;
    if (!prepareDebugging(options, images, startRecord, workbench, addresses, err)) {
        return exitCodeValue(ExitCode::BadInput);
    }
    for (const LoadReport& report : reports) {
        out << report.summary << "\n";
    }
    if (!options.loadStatePath.empty()) {
        out << workbench.stopText() << "\n";  // where the state starts, and how its devices differ
    }
    const bool started = addresses.runAt || startRecord || !options.loadStatePath.empty();
    const std::string_view vectorWarning = resetVectorWarning(reports);
    if (!vectorWarning.empty() && !started && !reports.empty()) {
        err << "host: " << vectorWarning << " (--run-at ADDRESS)\n";
    }
    if (options.headless) {
        machine.endAtProgramExit();
    }
    workbench.watchTraps(options.untilTrap);
    if (hasStopCondition(options)) {
        machine.expectStopCondition();
    }
    if (options.start) {
        machine.start();
    }
    if (plan.endAtRunStop) {
        machine.endAtRunStop();
    }
    machine.runScript(plan.timeline, plan.endAfterMilliseconds);
    runMessageLoop(workbench, machine.loopEnd());
    machine.noteRunOver();

    // The screen and registers are read with the processor stopped, so that
    // what is printed is one moment of the machine.
    workbench.endRun();
    machine.endTrace();
    const RunOutcome& outcome = machine.outcome();
    machine.endProgramLine(out);
    if (options.headless) {
        if (const std::string line = stopLine(outcome); !line.empty()) {
            (stopLineIsComplaint(outcome) ? err : out) << line << "\n";
        }
    }
    const int debuggingFailure = finishDebugging(options, workbench, out, err);
    const std::optional<CpuRegisters> registers = machine.registers();
    if (options.printScreen) {
        out << framedScreen(screenRows(machineMemory()));
    }
    if (options.printRegisters) {
        const ByteReader plainMemory = [&workbench](std::uint16_t address) { return workbench.peek(address); };
        out << (registers ? registersReport(*registers, workbench.cycleCount(), plainMemory)
                          : std::string("no processor registers"))
            << "\n";
    }
    if (options.printStack) {
        printStack(workbench, registers.has_value(), out);
    }
    printDumps(addresses.dumps, workbench, out);
    if (messageBoxCloser != nullptr) {
        UnhookWindowsHookEx(messageBoxCloser);
    }
    messageBoxReport = nullptr;
    if (const std::string warning = plugins.unloadAll(); !warning.empty()) {
        err << "host: " << warning << "\n";
    }
    // The run did not do what it was asked: its steps or its goal were not reached.
    if (outcome.kind == RunOutcome::Kind::Interrupted && !workbench.interruption().empty()) {
        err << "host: " << workbench.interruption() << "\n";
    }
    // The run's output is incomplete: the failure was said as it happened.
    if (debuggingFailure != 0) {
        return debuggingFailure;
    }
    if (!workbench.traceFailure().empty()) {
        return exitCodeValue(ExitCode::BadInput);
    }
    return exitCodeOf(outcome, addresses.expectTrap);
}
