// What a step or a run changed: the registers and plain memory in a snapshot
// taken before it, against a snapshot taken after. The window highlights the
// changes; the scripted mode prints them in one line. Device addresses are
// never read (the reader gives nothing for them), so they are in neither the
// snapshots nor the changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "debugger/register_text.h"
#include "machine/address_set.h"
#include "machine/memory_range.h"
#include "machine/memory_reader.h"
#include "plugin_interface.h"

struct MachineChanges;

class MachineSnapshot {
public:
    // Copies the registers and every address of memory the reader gives.
    // The 64 KB are allocated by the first take and reused by the next ones,
    // so two snapshots swapped after each step allocate nothing more.
    void take(const CpuRegisters& registers, const ByteReader& memory);

    bool taken() const { return !bytes_.empty(); }
    const CpuRegisters& registers() const { return registers_; }
    // Nothing for an address a device claimed, or before the first take.
    std::optional<std::uint8_t> byteAt(std::uint16_t address) const;

private:
    friend MachineChanges changesBetween(const MachineSnapshot& before, const MachineSnapshot& after);

    CpuRegisters registers_{};
    std::vector<std::uint8_t> bytes_;
    AddressSet plain_;
};

struct RegisterChanges {
    std::uint8_t registers = 0;  // a bit for each RegisterName that changed
    std::uint8_t flags = 0;      // the bits of P that changed

    bool changed(RegisterName name) const { return (registers >> static_cast<unsigned>(name) & 1) != 0; }
    bool any() const { return registers != 0; }
};

struct MachineChanges {
    // The ranges the line lists at most; the window highlights from `memory`.
    static constexpr std::size_t LISTED_RANGES = 16;

    RegisterChanges registers;
    AddressSet memory;                // every changed address of plain memory
    std::vector<MemoryRange> ranges;  // the first LISTED_RANGES runs of them, in address order
    std::uint32_t rangeCount = 0;     // all the runs

    bool any() const { return registers.any() || !memory.empty(); }
};

// The changes from `before` to `after`, over the addresses that both hold
// (plain memory in both).
MachineChanges changesBetween(const MachineSnapshot& before, const MachineSnapshot& after);

// "changed: A X P(N Z) $0200 $0400..$0403": the registers in the order
// the register line gives them, with the flags of P that changed, then the
// ranges; past the listed ranges, "and 3 more ranges (520 bytes in all)".
// PC is left out, as every step moves it and the stop line says where it
// is. "changed: nothing" when nothing else changed.
std::string formatChanges(const MachineChanges& changes);
