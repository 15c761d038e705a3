// What the debugger window shows and what it asks for. The workbench
// implements it over the processor plug-in's messages; the window knows
// nothing of plug-ins, and its tests drive it with a model of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "debugger/address_text.h"
#include "debugger/history.h"
#include "debugger/machine_changes.h"
#include "debugger/register_text.h"
#include "debugger/source_text.h"
#include "debugger/stack_view.h"
#include "debugger/stop_points.h"
#include "debugger/symbols.h"
#include "plugin_interface.h"

class DebuggerModel {
public:
    virtual ~DebuggerModel() = default;

    // True while the processor runs, on its own thread or by steps; the
    // registers can be read only while it does not.
    virtual bool running() const = 0;
    // The register record while paused; null while running or when no
    // processor hands one out.
    virtual const CpuRegisters* registers() const = 0;
    // Cycles executed since the processor was started or pc was set; empty
    // while that is not known (the processor's own thread ran in between).
    virtual std::optional<std::uint64_t> cycleCount() const = 0;
    // Plain memory. Nothing for an address a device claims: the debugger
    // never reads a device.
    virtual std::optional<std::uint8_t> peek(std::uint16_t address) const = 0;

    virtual bool isBreakpoint(std::uint16_t address) const = 0;
    virtual void toggleBreakpoint(std::uint16_t address) = 0;

    // Commands. Each returns false, with one line in `error`, when refused.
    virtual bool pause(std::string& error) = 0;
    // As the panel's Resume/Start: by steps while breakpoints are set (or a
    // trace is written), on the processor's own thread otherwise.
    virtual bool resume(std::string& error) = 0;
    virtual bool step(std::string& error) = 0;
    virtual bool stepOver(std::string& error) = 0;
    virtual bool runTo(std::uint16_t address, std::string& error) = 0;
    // While paused. Setting pc is "run from here": it restarts the cycle count.
    virtual bool setRegister(RegisterName name, std::uint32_t value, std::string& error) = 0;
    // Plain memory only; refused on an address a device claims.
    virtual bool poke(std::uint16_t address, std::uint8_t value, std::string& error) = 0;

    // A trace of every executed instruction to a file, one line each.
    virtual bool startTrace(const std::string& path, std::string& error) = 0;
    virtual void stopTrace() = 0;
    virtual bool tracing() const = 0;

    // Called on the window thread after anything the window shows may have
    // changed: a stop, a step, a breakpoint reached, a load, an edit.
    virtual void setChangeListener(std::function<void()> listener) = 0;

    // Names and source lines, from the linker's label and debug files.
    virtual const SymbolTable& symbols() const = 0;
    // The text of a source line, when its file is as it was assembled.
    virtual std::optional<std::string> sourceLine(const SourceFile& file, std::uint32_t line) = 0;
    virtual bool loadSymbols(const std::string& path, std::string& error) = 0;

    // Breakpoints and watchpoints with their conditions and counts, typed as
    // "ADDRESS[:LENGTH] [if CONDITION] [after N]" in numbers of `style`.
    virtual const std::vector<StopPointEntry>& stopPoints() const = 0;
    virtual std::optional<std::uint32_t> addStopPoint(StopPointKind kind, const std::string& text, NumberStyle style,
                                                      std::string& error) = 0;
    virtual bool editStopPoint(std::uint32_t id, const std::string& text, NumberStyle style, std::string& error) = 0;
    virtual void enableStopPoint(std::uint32_t id, bool enabled) = 0;
    virtual void removeStopPoint(std::uint32_t id) = 0;
    // Every address where an enabled breakpoint stands.
    virtual const AddressSet& breakpointAddresses() const = 0;

    // Until the subroutine or interrupt handler pc is in returns.
    virtual bool stepOut(std::string& error) = 0;
    // Undoes the last `count` stepped instructions exactly (registers, plain
    // memory, the cycle count); what a device did stays done.
    virtual bool stepBack(std::uint32_t count, std::string& error) = 0;
    // The last `count` stepped instructions, oldest first.
    virtual std::vector<HistoryEntry> history(std::size_t count) const = 0;

    // Why the processor last stopped, in one line ("stopped: watch write
    // $0200 = $2A by $336A"); empty before any stop the debugger made.
    virtual std::string stopText() const = 0;
    // What the last step or run changed.
    virtual const MachineChanges& changes() const = 0;
    // The stack above SP, its frames decoded; empty without registers.
    virtual std::vector<StackRow> stack() const = 0;
    // "Tracing to FILE: N lines", or empty while no trace is written.
    virtual std::string traceState() const = 0;

    // The machine in a file (memory, registers, cycles, clock, breakpoints and
    // watchpoints), and back.
    virtual bool saveState(const std::string& path, std::string& error) = 0;
    virtual bool loadState(const std::string& path, std::string& error) = 0;
};
