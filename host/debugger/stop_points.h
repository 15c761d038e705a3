// The debugger's breakpoints and watchpoints, as the session keeps them: each
// with its condition and count, enabled or not, and the sets a stepped run
// looks up on every instruction (an address set for breakpoints, one for
// read and one for write watches). Everything here runs on the window thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "debugger/stop_point.h"
#include "machine/address_set.h"
#include "machine/memory_access_log.h"
#include "machine/memory_reader.h"
#include "plugin_interface.h"

enum class StopPointKind : std::uint8_t {
    Execute,  // a breakpoint: before the instruction at the address
    Read,     // a watchpoint on the instructions' data reads
    Write,    // a watchpoint on writes
    Access,   // a watchpoint on both
};

struct StopPointEntry {
    std::uint32_t id = 0;  // stays with the entry while it lives
    StopPointKind kind = StopPointKind::Execute;
    StopPoint point;
    std::string text;  // as the person wrote it, for the list and a saved state
    bool enabled = true;
    std::uint32_t timesMet = 0;  // how often its condition held since it was set
};

// What a watchpoint saw during an instruction.
struct WatchHit {
    StopPointKind kind = StopPointKind::Write;  // Read or Write: the access that hit
    std::uint16_t address = 0;
    std::uint8_t value = 0;
    std::uint16_t instruction = 0;  // the address of the instruction that made the access
    bool device = false;            // the access went to a device
};

class StopPoints {
public:
    // Adds one as typed ("V_OUTP after 5", "0x0200:2 if VALUE==0x2A"); its id,
    // or nothing with `error` saying why.
    std::optional<std::uint32_t> add(StopPointKind kind, const std::string& text, NumberStyle style,
                                     const SymbolTable* symbols, std::string& error);
    // An unconditional breakpoint at an address, as the window's toggle sets it.
    std::uint32_t addBreakpoint(std::uint16_t address);
    bool remove(std::uint32_t id);
    void clear();
    bool setEnabled(std::uint32_t id, bool enabled);
    // As a loaded state had it.
    bool setTimesMet(std::uint32_t id, std::uint32_t timesMet);
    // A new text for an entry, same kind; refused as add() refuses.
    bool edit(std::uint32_t id, const std::string& text, NumberStyle style, const SymbolTable* symbols,
              std::string& error);

    const std::vector<StopPointEntry>& entries() const { return entries_; }
    const StopPointEntry* find(std::uint32_t id) const;
    // The entries that are breakpoints at exactly this address.
    std::vector<std::uint32_t> breakpointsAt(std::uint16_t address) const;

    // Every address where an enabled breakpoint stands (conditions aside).
    const AddressSet& breakpointAddresses() const { return breakpoints_; }
    // Addresses an enabled read or write watch covers.
    const AddressSet& readWatches() const { return readWatches_; }
    const AddressSet& writeWatches() const { return writeWatches_; }
    bool hasWatches() const { return watchCount_ != 0; }
    // Whether an access in the log falls where a watch looks: only then can
    // watchHit() find anything. Inline, for the step after step that finds
    // nothing.
    bool touchesWatches(const MemoryAccessLog& log) const
    {
        for (const MemoryAccess& access : log.accesses()) {
            if ((access.isWrite ? writeWatches_ : readWatches_).contains(access.address)) {
                return true;
            }
        }
        return false;
    }

    // pc reached an address in breakpointAddresses(): whether the run stops
    // there, its conditions and counts considered (a count goes up each
    // time its condition holds). A condition that cannot be evaluated (it
    // reads a device) stops the run, with `fault` saying why.
    bool breakpointStops(std::uint16_t pc, const CpuRegisters& registers, const ByteReader& memory,
                         std::string& fault);
    // After an instruction at `instruction` of `length` bytes, with its
    // accesses in `log`: the first access a watchpoint stops on. Reads of the
    // instruction's own bytes are its fetch, not its data, and never count.
    std::optional<WatchHit> watchHit(const MemoryAccessLog& log, std::uint16_t instruction, std::uint8_t length,
                                     const CpuRegisters& registers, const ByteReader& memory, std::string& fault);

    // Counts start again (a new run of a program from its start, a loaded state).
    void resetCounts();

private:
    StopPointEntry* entry(std::uint32_t id);
    void rebuildSets();
    // The entry's condition and count, once it was met: true when it stops.
    bool stopsOn(StopPointEntry& entry, const ConditionInputs& inputs, std::string& fault);

    std::vector<StopPointEntry> entries_;
    std::uint32_t nextId_ = 1;
    AddressSet breakpoints_;
    AddressSet readWatches_;
    AddressSet writeWatches_;
    std::size_t watchCount_ = 0;
};

// "break $3469 if A==$F0", "watch write $0200:2", for lists and stop lines.
std::string_view stopPointKindName(StopPointKind kind);
