// A saved machine: what the host needs to come back to a run exactly where it
// was (the 64 KB as the host holds them, the registers, the cycle count, the
// clock, breakpoints and watchpoints), and its file format.
//
// The file, little-endian throughout, written and read field by field:
//   header   "6502STAT", u16 format version, u16 header size, u32 file size,
//            u32 memory size, u16 device ranges, u16 stop points   (24 bytes)
//   registers  u32 pc, u32 sp, u8 a, x, y, p
//   cycles     u8 known (0 or 1), u64 count
//   clock      u32 Hz
//   memory     the memory size's bytes of plain memory
//   devices    per range: u16 first, u16 last
//   stops      per stop point: u8 kind, u8 enabled, u16 first, u32 length,
//              u32 stop after, u32 times met, u32 condition length, its bytes
//   check      u32 CRC-32 of every byte before it
// The mark and the version keep their places in every version, so that a
// host can tell a newer state from a foreign file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "machine/emulated_memory.h"
#include "plugin_interface.h"

constexpr std::uint16_t MACHINE_STATE_VERSION = 1;

// A breakpoint or a watchpoint as the debugger holds it; its condition as
// the person wrote it, parsed again when the state is loaded.
struct SavedStopPoint {
    enum class Kind : std::uint8_t { Execute, Read, Write, Access };

    Kind kind = Kind::Execute;
    std::uint16_t first = 0;
    std::uint32_t length = 1;  // 1..0x10000 - first
    bool enabled = true;
    std::uint32_t stopAfter = 0;  // stops the N-th time it is met; 0 and 1 the first time
    std::uint32_t timesMet = 0;   // how often it was met so far
    std::string condition;        // empty: none

    bool operator==(const SavedStopPoint&) const = default;
};

struct MachineState {
    static constexpr std::size_t MEMORY_SIZE = EmulatedMemory::SIZE;

    CpuRegisters registers{};
    std::optional<std::uint64_t> cycles;  // nothing while the count is not known
    std::uint32_t clockHz = DEFAULT_CLOCK_HZ;
    // Plain memory: at a device's address, whatever plain byte lies under it.
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(MEMORY_SIZE);
    std::vector<EmulatedMemory::ClaimedRange> devices;
    std::vector<SavedStopPoint> stopPoints;
};

std::vector<std::uint8_t> encodeMachineState(const MachineState& state);

// Nothing, with one line in `error` saying why, for a file that is empty,
// foreign, from a newer version, truncated or corrupted.
std::optional<MachineState> decodeMachineState(std::span<const std::uint8_t> file, std::string& error);

// The memory's plain bytes and its devices' ranges into the state.
void captureMemory(const EmulatedMemory& memory, MachineState& state);
// The state's bytes into plain memory; no device is called.
void restoreMemory(const MachineState& state, EmulatedMemory& memory);
// Empty when the memory's devices claim the ranges the state recorded;
// otherwise one line saying how they differ.
std::string describeDeviceDifference(const MachineState& state, const EmulatedMemory& memory);
