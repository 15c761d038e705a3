// A debugger model of the tests' own: registers, 64 KB of memory with one
// device range, breakpoints and watchpoints, a step table with the history
// of the steps it made, and a log of every command given.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "debugger/debugger_model.h"
#include "debugger/disassembler.h"
#include "machine/hex_text.h"

// Plays the debugger behind the DebuggerModel interface without a processor: tests set the public
// fields, call the interface, and read the log and the fields afterwards. Most commands go through
// command(), which logs, honours a refusal, applies the effect and then tells the listener. Steps
// share stepOnce(), which moves pc by the table and adds the history that stepBack() takes away
// again. Stop points are kept in a real StopPoints list, and those calls log, act and notify by
// themselves.
class ScriptedDebuggerModel final : public DebuggerModel {
public:
    CpuRegisters state{};
    std::array<std::uint8_t, 0x10000> memory{};
    // Both ends belong to the device, so these defaults cover sixteen addresses. A first address
    // above the last one leaves no device at all.
    std::uint16_t deviceFirst = 0xD010;
    std::uint16_t deviceLast = 0xD01F;
    bool isRunning = false;
    bool hasRegisters = true;  // false: no processor hands out a record
    // Empty means that no count is known, and stepping then leaves it empty.
    std::optional<std::uint64_t> cycles;
    // Where a step or a step over from pc ends; pc + 1 where none is given.
    std::map<std::uint16_t, std::uint16_t> nextPc;
    // When set, every command is refused with this line.
    std::string refusal;
    bool tracingNow = false;
    // "step", "runTo F006", "set A=7F", "poke 0400=A9", "startTrace PATH", ...
    std::vector<std::string> log;
    // What the window shows of the debugger's other tools, as a test sets it.
    SymbolTable symbolTable;
    std::map<std::pair<std::string, std::uint32_t>, std::string> sourceLines;  // by file name and line
    StopPoints stopPointList;
    std::vector<HistoryEntry> historyEntries;  // each step adds one; oldest first
    std::string lastStopText;
    MachineChanges lastChanges;
    std::vector<StackRow> stackRows;
    std::string traceStateText;  // while a trace is written

    // Writes straight into memory with no log entry and no notification, even inside the device
    // range. Addresses wrap at the top: two bytes loaded at 0xFFFF land at 0xFFFF and 0x0000.
    void loadAt(std::uint16_t address, const std::vector<std::uint8_t>& bytes)
    {
        for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
            memory[static_cast<std::uint16_t>(address + offset)] = bytes[offset];
        }
    }
    bool isDevice(std::uint16_t address) const { return address >= deviceFirst && address <= deviceLast; }
    // Calls the listener directly, so it has returned before the command does. Does nothing when
    // no listener is set.
    void notify() const
    {
        if (listener_) {
            listener_();
        }
    }

    bool running() const override { return isRunning; }
    // Points at the live record and not a copy, so a pointer kept by the caller shows later steps
    // too. It is null while running, and callers must check for that.
    const CpuRegisters* registers() const override { return isRunning || !hasRegisters ? nullptr : &state; }
    std::optional<std::uint64_t> cycleCount() const override { return cycles; }
    // A device address gives no value, even though the array has a byte there, so a reader cannot
    // take that byte for the device's contents.
    std::optional<std::uint8_t> peek(std::uint16_t address) const override
    {
        if (isDevice(address)) {
            return std::nullopt;
        }
        return memory[address];
    }

    bool isBreakpoint(std::uint16_t address) const override
    {
        return stopPointList.breakpointAddresses().contains(address);
    }
    void toggleBreakpoint(std::uint16_t address) override
    {
        log.push_back("toggle " + hexText(address, 4));
        // A copy taken before any change. When it is empty a breakpoint is added and the loop
        // below has nothing to remove; otherwise the loop removes every breakpoint at the address.
        const std::vector<std::uint32_t> here = stopPointList.breakpointsAt(address);
        if (here.empty()) {
            stopPointList.addBreakpoint(address);
        }
        for (std::uint32_t id : here) {
            stopPointList.remove(id);
        }
        notify();
    }

    bool pause(std::string& error) override
    {
        return command("pause", error, [this] { isRunning = false; });
    }
    // Only sets the flag: no instruction runs, and pc stays put until a test or another command
    // changes it.
    bool resume(std::string& error) override
    {
        return command("resume", error, [this] { isRunning = true; });
    }
    bool step(std::string& error) override
    {
        return command("step", error, [this] { stepOnce("stopped: 1 step"); });
    }
    // Moves exactly as step() does and differs only in the log. To step over a call, a test puts
    // the address after it in nextPc.
    bool stepOver(std::string& error) override
    {
        return command("stepOver", error, [this] { stepOnce("stopped: 1 step"); });
    }
    // Puts pc at the target at once. Nothing is added to the history and no cycles are counted, so
    // stepBack() cannot undo it.
    bool runTo(std::uint16_t address, std::string& error) override
    {
        return command("runTo " + hexText(address, 4), error, [this, address] {
            state.pc = address;
            lastStopText = "stopped: at " + dollarHex(address, 4);
        });
    }
    bool setRegister(RegisterName name, std::uint32_t value, std::string& error) override
    {
        // Pc and Sp are logged with four hex digits, the other registers with two.
        const bool wide = name == RegisterName::Pc || name == RegisterName::Sp;
        const std::string entry = "set " + std::string(registerLabel(name)) + "=" + hexText(value, wide ? 4 : 2);
        return command(entry, error, [this, name, value] { store(name, value); });
    }
    // Does not go through command(): only a device address makes it fail, and the listener is not
    // called. The log entry is made even when the write fails.
    bool poke(std::uint16_t address, std::uint8_t value, std::string& error) override
    {
        log.push_back("poke " + hexText(address, 4) + "=" + hexText(value, 2));
        if (isDevice(address)) {
            error = "a device claims " + dollarHex(address, 4);
            return false;
        }
        memory[address] = value;
        return true;
    }

    // No file is written; the path only appears in the log.
    bool startTrace(const std::string& path, std::string& error) override
    {
        return command("startTrace " + path, error, [this] { tracingNow = true; });
    }
    void stopTrace() override
    {
        log.push_back("stopTrace");
        tracingNow = false;
    }
    bool tracing() const override { return tracingNow; }

    void setChangeListener(std::function<void()> listener) override { listener_ = std::move(listener); }
    bool hasListener() const { return static_cast<bool>(listener_); }

    const SymbolTable& symbols() const override { return symbolTable; }
    std::optional<std::string> sourceLine(const SourceFile& file, std::uint32_t line) override
    {
        const auto found = sourceLines.find({file.name, line});
        return found == sourceLines.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    // Leaves symbolTable as it is. A test that wants symbols after the load sets them itself.
    bool loadSymbols(const std::string& path, std::string& error) override
    {
        return command("loadSymbols " + path, error, [] {});
    }
    const std::vector<StopPointEntry>& stopPoints() const override { return stopPointList.entries(); }
    std::optional<std::uint32_t> addStopPoint(StopPointKind kind, const std::string& text, NumberStyle style,
                                              std::string& error) override
    {
        log.push_back(std::string(stopPointKindName(kind)) + " " + text);
        // The symbol table is passed along so that the text may use symbol names. The listener is
        // called afterwards whether or not the text was accepted.
        const std::optional<std::uint32_t> id = stopPointList.add(kind, text, style, &symbolTable, error);
        notify();
        return id;
    }
    bool editStopPoint(std::uint32_t id, const std::string& text, NumberStyle style, std::string& error) override
    {
        log.push_back("edit " + std::to_string(id) + " " + text);
        const bool edited = stopPointList.edit(id, text, style, &symbolTable, error);
        notify();
        return edited;
    }
    void enableStopPoint(std::uint32_t id, bool enabled) override
    {
        log.push_back((enabled ? "enable " : "disable ") + std::to_string(id));
        stopPointList.setEnabled(id, enabled);
        notify();
    }
    void removeStopPoint(std::uint32_t id) override
    {
        log.push_back("remove " + std::to_string(id));
        stopPointList.remove(id);
        notify();
    }
    const AddressSet& breakpointAddresses() const override { return stopPointList.breakpointAddresses(); }
    bool stepOut(std::string& error) override
    {
        return command("stepOut", error, [this] {
            stepOnce("");
            // Set after the step, because the address returned to is known only once pc has moved.
            lastStopText = "stopped: returned to " + dollarHex(state.pc, 4);
        });
    }
    // Undoes the newest steps of the history, as far as it goes.
    bool stepBack(std::uint32_t count, std::string& error) override
    {
        log.push_back("stepBack " + std::to_string(count));
        // A refusal takes precedence over an empty history when both apply, and in both cases
        // nothing changes and nobody is notified.
        if (!refusal.empty() || historyEntries.empty()) {
            error = refusal.empty() ? "nothing to step back over" : refusal;
            return false;
        }
        std::uint32_t undone = 0;
        // Stops at the count or at the end of the history, whichever comes first: asked for 5 with
        // 2 steps recorded, it undoes 2 and says so.
        for (; undone < count && !historyEntries.empty(); ++undone) {
            // Registers and cycle count come back, but memory is not part of an entry. Both must
            // be read before pop_back() destroys the entry.
            state = historyEntries.back().before;
            cycles = historyEntries.back().cyclesBefore;
            historyEntries.pop_back();
        }
        lastStopText = "stepped back " + std::to_string(undone) + (undone == 1 ? " step" : " steps") + " to " +
                       dollarHex(state.pc, 4);
        notify();
        return true;
    }
    std::vector<HistoryEntry> history(std::size_t count) const override
    {
        // Skips the older entries: with 5 recorded and 3 asked for, it starts at index 2. The
        // comparison keeps the unsigned subtraction from wrapping when fewer are recorded.
        const std::size_t first = historyEntries.size() > count ? historyEntries.size() - count : 0;
        return {historyEntries.begin() + static_cast<std::ptrdiff_t>(first), historyEntries.end()};
    }
    std::string stopText() const override { return lastStopText; }
    const MachineChanges& changes() const override { return lastChanges; }
    std::vector<StackRow> stack() const override { return stackRows; }
    std::string traceState() const override { return tracingNow ? traceStateText : ""; }
    bool saveState(const std::string& path, std::string& error) override
    {
        return command("saveState " + path, error, [] {});
    }
    bool loadState(const std::string& path, std::string& error) override
    {
        // Registers and memory stay as they are, so the address in the text is the current pc.
        return command("loadState " + path, error,
                       [this, path] { lastStopText = "loaded state " + path + " at " + dollarHex(state.pc, 4); });
    }

private:
    // The order matters to the tests: a refused command still appears in the log, and the listener
    // runs after the effect, so it sees the new state.
    bool command(const std::string& entry, std::string& error, const std::function<void()>& effect)
    {
        log.push_back(entry);
        if (!refusal.empty()) {
            error = refusal;
            return false;
        }
        effect();
        notify();
        return true;
    }

    // One step to next(), recorded as the session records it: the registers
    // and the cycle count before it, and the instruction it ran.
    void stepOnce(const std::string& stopText)
    {
        const auto pc = static_cast<std::uint16_t>(state.pc);
        HistoryEntry entry;
        // Has to be copied before pc and cycles change below, or stepBack() would restore the
        // state after the step.
        entry.before = state;
        entry.cyclesBefore = cycles;
        // A fixed cost for every instruction, whatever it is: a count of 10 becomes 12 after one
        // step.
        entry.cycles = 2;
        // Reads through peek(), so the disassembler gets no bytes from the device range.
        entry.instruction = disassemble([this](std::uint16_t address) { return peek(address); }, pc);
        historyEntries.push_back(entry);
        if (cycles) {
            *cycles += entry.cycles;
        }
        // next() looks up the old pc, which is still in place while the right-hand side is
        // evaluated.
        state.pc = next();
        lastStopText = stopText;
    }

    std::uint16_t next() const
    {
        const auto pc = static_cast<std::uint16_t>(state.pc);
        const auto found = nextPc.find(pc);
        // The cast makes the default step wrap from 0xFFFF to 0x0000.
        return found != nextPc.end() ? found->second : static_cast<std::uint16_t>(pc + 1);
    }

    // The 8-bit registers keep only the low byte, so 0x17F stored in A becomes 0x7F. Pc and Sp
    // take the value as given.
    void store(RegisterName name, std::uint32_t value)
    {
        switch (name) {
        case RegisterName::Pc:
            state.pc = value;
            break;
        case RegisterName::A:
            state.a = static_cast<std::uint8_t>(value);
            break;
        case RegisterName::X:
            state.x = static_cast<std::uint8_t>(value);
            break;
        case RegisterName::Y:
            state.y = static_cast<std::uint8_t>(value);
            break;
        case RegisterName::P:
            state.p = static_cast<std::uint8_t>(value);
            break;
        case RegisterName::Sp:
            state.sp = value;
            break;
        }
    }

    std::function<void()> listener_;
};
