// The session's tools beyond stepping and running: names and source lines,
// breakpoints and watchpoints with conditions, step out and step back, what
// a step changed, the stack, the trace's state, and machine states in files.
#include "debugger/debug_session.h"

#include "debugger/listing_text.h"
#include "debugger/symbol_files.h"
#include "machine/emulated_memory.h"
#include "machine/hex_text.h"
#include "machine/machine_state.h"

namespace {

// A state holds 64 KB of memory and a few stop points: far less than this.
constexpr std::size_t LARGEST_STATE_FILE = 4u << 20;

// Maps each kind by name instead of casting, so the enumerators of the two types need not keep the
// same order or values. The return after the switch answers a value that matches no enumerator.
SavedStopPoint::Kind savedKindOf(StopPointKind kind)
{
    switch (kind) {
    case StopPointKind::Execute:
        return SavedStopPoint::Kind::Execute;
    case StopPointKind::Read:
        return SavedStopPoint::Kind::Read;
    case StopPointKind::Write:
        return SavedStopPoint::Kind::Write;
    case StopPointKind::Access:
        return SavedStopPoint::Kind::Access;
    }
    return SavedStopPoint::Kind::Execute;
}

// The inverse of savedKindOf: a kind passed through both comes back unchanged, so a new kind has
// to be added to both switches.
StopPointKind kindOfSaved(SavedStopPoint::Kind kind)
{
    switch (kind) {
    case SavedStopPoint::Kind::Execute:
        return StopPointKind::Execute;
    case SavedStopPoint::Kind::Read:
        return StopPointKind::Read;
    case SavedStopPoint::Kind::Write:
        return StopPointKind::Write;
    case SavedStopPoint::Kind::Access:
        return StopPointKind::Access;
    }
    return StopPointKind::Execute;
}

// Flattens an entry into what a state file keeps. The condition goes in as its text, not its
// parsed code, so loadState parses it again and any names in it are looked up in the symbols
// loaded at that time.
SavedStopPoint savedStopPoint(const StopPointEntry& entry)
{
    SavedStopPoint saved;
    saved.kind = savedKindOf(entry.kind);
    saved.first = static_cast<std::uint16_t>(entry.point.range.first);
    saved.length = entry.point.range.length;
    saved.enabled = entry.enabled;
    saved.stopAfter = entry.point.stopOnHit;
    saved.timesMet = entry.timesMet;
    // No condition becomes an empty text, which stopPointText takes as the sign to leave out the
    // "if" part.
    saved.condition = entry.point.condition ? entry.point.condition->text() : "";
    return saved;
}

// The text a saved stop point is set again from, in the command line's numbers.
std::string stopPointText(const SavedStopPoint& saved)
{
    // A write watch on two bytes from $0200 with the condition VALUE == $2A and stopAfter 3
    // becomes "$0200:2 if VALUE == $2A after 3". The order address, length, condition, count is
    // the one the command line's text has.
    std::string text = dollarHex(saved.first, 4);
    // A length is written only for a watch on more than one byte; an execute breakpoint gets its
    // address alone, whatever length was saved.
    if (saved.kind != SavedStopPoint::Kind::Execute && saved.length != 1) {
        text += ":" + std::to_string(saved.length);
    }
    if (!saved.condition.empty()) {
        text += " if " + saved.condition;
    }
    // A count of 0 or 1 adds nothing to the text.
    if (saved.stopAfter > 1) {
        text += " after " + std::to_string(saved.stopAfter);
    }
    return text;
}

std::string withoutExtension(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    const std::size_t separator = path.find_last_of("/\\");
    // A dot counts only when it stands in the last part of the path: "out/game.prg" gives
    // "out/game", while "build.d/game" has its dot before the separator and is returned whole.
    return dot == std::string::npos || (separator != std::string::npos && dot < separator) ? path
                                                                                           : path.substr(0, dot);
}

// Stepping back: the register record, plain memory and the cycle count.
class SessionHistoryTarget final : public HistoryTarget {
public:
    // Keeps references only, so the record, memory and engine must outlive it; stepBack makes one
    // on its own stack for a single call.
    SessionHistoryTarget(CpuRegisters& record, EmulatedMemory& memory, SteppingEngine& engine)
        : record_(record), memory_(memory), engine_(engine)
    {
    }
    // Assigns the whole record through the reference, so the history's registers land directly in
    // the record that stepBack got from the port.
    void setRegisters(const CpuRegisters& registers) override { record_ = registers; }
    void pokePlain(std::uint16_t address, std::uint8_t value) override { memory_.poke(address, value); }
    void setCycleCount(std::optional<std::uint64_t> cycles) override { engine_.setCycleCount(cycles); }

private:
    CpuRegisters& record_;
    EmulatedMemory& memory_;
    SteppingEngine& engine_;
};

}  // namespace

std::optional<std::string> DebugSession::sourceLine(const SourceFile& file, std::uint32_t line)
{
    const std::optional<std::string_view> text = sources_.line(file, line);
    // The view is copied into a string of its own, so the caller's text does not depend on what
    // sources_ holds later.
    return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

// Reads and parses before touching anything: on either failure the symbols and sources stay as
// they were and no listener is called.
bool DebugSession::loadSymbols(const std::string& path, std::string& error)
{
    const std::optional<std::string> text = platform_.textFiles().read(path);
    if (!text) {
        error = "cannot read the symbol file '" + path + "'";
        return false;
    }
    SymbolFileRead read = readSymbolFile(path, *text);
    if (!read.ok()) {
        error = read.error;
        return false;
    }
    symbols_.add(std::move(read.contents));
    sources_.forget();
    notifyChanged();
    return true;
}

// Tries the image's path with .dbg and then .lbl in place of its extension, and stops at the first
// file that can be read. An empty result with `error` untouched means that neither was there; an
// empty result with `error` set means that one was found but could not be parsed.
std::vector<std::string> DebugSession::loadSymbolsBeside(const std::string& imagePath, std::string& error)
{
    const std::string stem = withoutExtension(imagePath);
    std::vector<std::string> loaded;
    // The debug file names everything the label file does, and the lines.
    for (const char* extension : {".dbg", ".lbl"}) {
        const std::string path = stem + extension;
        const std::optional<std::string> text = platform_.textFiles().read(path);
        if (!text) {
            // A file that cannot be read is no error here, for an image need not have symbols
            // beside it.
            continue;
        }
        SymbolFileRead read = readSymbolFile(path, *text);
        if (!read.ok()) {
            error = read.error;
            // A debug file that fails to parse ends the search, with no fallback to the label
            // file. Nothing has been added by then, so there is no change to announce.
            return {};
        }
        symbols_.add(std::move(read.contents));
        loaded.push_back(path);
        // One file is enough, so the result holds at most one path.
        break;
    }
    sources_.forget();
    notifyChanged();
    return loaded;
}

std::optional<std::uint32_t> DebugSession::addStopPoint(StopPointKind kind, const std::string& text, NumberStyle style,
                                                        std::string& error)
{
    const std::optional<std::uint32_t> id = engine_.stopPoints().add(kind, text, style, &symbols_, error);
    if (id) {
        // How the processor is run depends on the stop points that are set, so the run mode is
        // brought into line before listeners look at the session. Editing, enabling and removing
        // keep the same order.
        followRunMode();
        notifyChanged();
    }
    return id;
}

bool DebugSession::editStopPoint(std::uint32_t id, const std::string& text, NumberStyle style, std::string& error)
{
    if (!engine_.stopPoints().edit(id, text, style, &symbols_, error)) {
        // A refused edit leaves the run mode alone and tells no listener; the reason is in
        // `error`.
        return false;
    }
    followRunMode();
    notifyChanged();
    return true;
}

void DebugSession::enableStopPoint(std::uint32_t id, bool enabled)
{
    engine_.stopPoints().setEnabled(id, enabled);
    followRunMode();
    notifyChanged();
}

void DebugSession::removeStopPoint(std::uint32_t id)
{
    engine_.stopPoints().remove(id);
    followRunMode();
    notifyChanged();
}

bool DebugSession::stepOut(std::string& error)
{
    if (!takeControl(error)) {
        return false;
    }
    // The snapshot has to come before the engine starts on the step out, so that endChange
    // compares against the machine as it was when the command was given.
    beginChange();
    if (!engine_.stepOut(platform_.tickCount())) {
        error = noControlText();
        return false;
    }
    beginRun(RunKind::Goal);
    return true;
}

// Undoes up to `count` recorded steps. Having fewer is not a failure: it undoes what there is and
// says so in the stop text. Only an empty or absent history is refused.
bool DebugSession::stepBack(std::uint32_t count, std::string& error)
{
    if (running()) {
        error = "the processor runs: pause it to step back";
        return false;
    }
    if (!takeControl(error)) {
        return false;
    }
    InstructionHistory* history = recorder_.history();
    if (history == nullptr || history->size() == 0) {
        error = "nothing to step back over: no instruction was stepped since the last run on the processor's own "
                "thread, reset, load or edit";
        return false;
    }
    CpuRegisters* record = port_.registers();
    if (record == nullptr) {
        error = noControlText();
        return false;
    }
    // This and endChange below enclose the undoing, so changes() shows what stepping back altered,
    // just as it does for a forward step.
    beginChange();
    SessionHistoryTarget target(*record, memory_, engine_);
    const StepBackResult result = history->stepBack(count, target);
    // The recorder's frames describe calls as they stood before the undoing; kept, they would make
    // stack() decode the older stack with frames that no longer fit it.
    recorder_.forgetFrames();
    // The pc was moved here without executing an instruction, as it is in loadState, so the engine
    // is told about the breakpoint that may stand at the new address.
    engine_.passBreakpointOnPc();
    endChange();
    // The record already holds the restored registers, so its pc is the address reached. Asking
    // for 5 with 3 recorded gives "stepped back 3 steps to $C012 (the oldest the history holds)".
    stopText_ = "stepped back " + std::to_string(result.undone) + (result.undone == 1 ? " step" : " steps") +
                " to " + dollarHex(record->pc, 4);
    if (result.undone < count) {
        stopText_ += " (the oldest the history holds)";
    }
    if (result.touchingDevice != 0) {
        stopText_ += "; " + std::to_string(result.touchingDevice) +
                     " of them reached a device, whose own state is not stepped back";
    }
    notifyChanged();
    return true;
}

std::vector<HistoryEntry> DebugSession::history(std::size_t count) const
{
    const InstructionHistory* history = recorder_.history();
    if (history == nullptr) {
        return {};
    }
    // The instruction bytes are read through peek, which yields nothing for a device address, so
    // listing the history touches no device.
    std::vector<HistoryEntry> entries = history->latest(count, [this](std::uint16_t address) { return peek(address); });
    if (!symbols_.empty()) {
        for (HistoryEntry& entry : entries) {
            // Only instruction entries have operands to write with names. The renaming is done on
            // this returned copy, so the recorded history keeps its plain form and later symbols
            // can apply to it.
            if (entry.event == HistoryEvent::Instruction) {
                entry.instruction.text = namedText(entry.instruction, symbols_);
            }
        }
    }
    return entries;
}

std::vector<StackRow> DebugSession::stack() const
{
    const CpuRegisters* record = registers();
    if (record == nullptr) {
        return {};
    }
    // Reads memory from the record's current SP and pairs it with the recorder's frames, which may
    // have been forgotten by a step back or a load.
    return decodeStack([this](std::uint16_t address) { return peek(address); }, record->sp, recorder_.frames());
}

std::string DebugSession::traceState() const
{
    if (!trace_.isOpen()) {
        return "";
    }
    return "Tracing to " + trace_.path() + ": " + std::to_string(trace_.lines()) +
           (trace_.lines() == 1 ? " line" : " lines");
}

bool DebugSession::saveState(const std::string& path, std::string& error)
{
    // Control is taken before anything is captured, so that memory, registers and cycle count
    // belong to the same moment.
    if (!takeControl(error)) {
        return false;
    }
    MachineState state;
    captureMemory(memory_, state);
    state.registers = *engine_.registers();
    state.cycles = engine_.cycleCount();
    state.clockHz = engine_.clock();
    for (const StopPointEntry& entry : engine_.stopPoints().entries()) {
        state.stopPoints.push_back(savedStopPoint(entry));
    }
    return platform_.writeBinaryFile(path, encodeMachineState(state), error);
}

// Works in two halves. The first reads, decodes and tries out everything that can be refused; the
// second, after control is taken and the record is found, overwrites the machine and rebuilds the
// stop points.
bool DebugSession::loadState(const std::string& path, std::string& error)
{
    const std::optional<std::vector<std::uint8_t>> file = platform_.readBinaryFile(path, LARGEST_STATE_FILE, error);
    if (!file) {
        return false;
    }
    std::string refusal;
    const std::optional<MachineState> state = decodeMachineState(*file, refusal);
    if (!state) {
        error = "state '" + path + "': " + refusal;
        return false;
    }
    // Every stop point is set again before anything changes, so that a
    // refused one leaves the machine as it was.
    StopPoints restored;
    // A trial run into a scratch set that is thrown away at the end. It can fail although the file
    // is sound, for instance when a condition uses a name that the symbols loaded now do not have.
    for (const SavedStopPoint& saved : state->stopPoints) {
        const std::optional<std::uint32_t> id =
            restored.add(kindOfSaved(saved.kind), stopPointText(saved), NumberStyle::Prefixed, &symbols_, refusal);
        if (!id) {
            error = "state '" + path + "': a stop point cannot be set again: " + refusal;
            return false;
        }
        restored.setEnabled(*id, saved.enabled);
    }
    if (!takeControl(error)) {
        return false;
    }
    CpuRegisters* record = port_.registers();
    if (record == nullptr) {
        error = noControlText();
        return false;
    }
    restoreMemory(*state, memory_);
    *record = state->registers;
    setClock(state->clockHz);
    engine_.setCycleCount(state->cycles);
    engine_.passBreakpointOnPc();
    StopPoints& points = engine_.stopPoints();
    // The present stop points are dropped, not merged with the saved ones.
    points.clear();
    for (std::size_t index = 0; index < state->stopPoints.size(); ++index) {
        const SavedStopPoint& saved = state->stopPoints[index];
        std::string ignored;
        // The same text and symbols have just passed the trial above, so the message goes unused;
        // a point that gave no id would simply be left out.
        const std::optional<std::uint32_t> id =
            points.add(kindOfSaved(saved.kind), stopPointText(saved), NumberStyle::Prefixed, &symbols_, ignored);
        if (id) {
            points.setEnabled(*id, saved.enabled);
            // Restores how often the point had been met, which the trial set did not need.
            points.setTimesMet(*id, saved.timesMet);
        }
    }
    // The recorded steps belong to the machine before the load; undoing them now would write old
    // bytes and registers into the loaded one.
    leaveThePastBehind();
    followRunMode();
    stopText_ = "loaded state " + path + " at " + dollarHex(record->pc, 4);
    // A difference in devices does not stop the load; it is only added to the stop text.
    if (const std::string devices = describeDeviceDifference(*state, memory_); !devices.empty()) {
        stopText_ += "; " + devices;
    }
    notifyChanged();
    return true;
}

void DebugSession::leaveThePastBehind()
{
    recorder_.forgetPast();
}

// Forgets the past as well as detaching, because instructions run on the processor's own thread
// are not recorded and the older steps would no longer join up with the machine's state.
void DebugSession::releaseToTheThread()
{
    recorder_.detach();
    recorder_.forgetPast();
}

void DebugSession::beginChange()
{
    if (const CpuRegisters* record = engine_.registers(); record != nullptr) {
        // Memory is taken through peek, so device addresses hold no value in the snapshot and are
        // never read for it.
        before_.take(*record, [this](std::uint16_t address) { return peek(address); });
    }
}

// Compares the machine with the snapshot from beginChange. Without a record or an earlier snapshot
// it leaves the last changes_ standing.
void DebugSession::endChange()
{
    const CpuRegisters* record = engine_.registers();
    if (record == nullptr || !before_.taken()) {
        return;
    }
    after_.take(*record, [this](std::uint16_t address) { return peek(address); });
    changes_ = changesBetween(before_, after_);
}

void DebugSession::reportStop(RunEnd why, std::uint32_t steps)
{
    const CpuRegisters* record = engine_.registers();
    // With no record the pc is given as 0. The watch hit and the fault start out empty and are
    // filled below only for the reasons that have them.
    lastStop_ = {why, static_cast<std::uint16_t>(record != nullptr ? record->pc : 0), steps, std::nullopt, ""};
    if (why == RunEnd::Watch) {
        lastStop_.watch = recorder_.watchHit();
        lastStop_.fault = recorder_.watchFault();
    } else if (why == RunEnd::Breakpoint) {
        lastStop_.fault = engine_.breakpointFault();
    }
    stopText_ = describeStop(lastStop_);
    // Closes the comparison that beginChange opened when the step or run was started.
    endChange();
}
