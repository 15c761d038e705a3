// What the debugger window shows and what it asks for. The workbench
// implements it over the processor plug-in's messages; the window knows
// nothing of plug-ins, and its tests drive it with a model of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "debugger/register_text.h"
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
};
