// The host's 64 KB of emulated memory. Safe to use from the window thread and
// the processor's execution thread at once: every byte is atomic. Accesses that
// fall into a plug-in's claimed range go to that plug-in's IOFunc instead.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "machine/memory_access_log.h"
#include "plugin_exports.h"

// A device on the memory bus: its IOFunc and, where the platform layer wants
// to stand between the memory and the device (to say which plug-in faulted),
// the function that makes each call for the memory.
struct MemoryDevice {
    using Caller = void (*)(const MemoryDevice& device, std::uint32_t address, std::uint8_t* data,
                            std::uint32_t isWrite);
    IOFuncEntry ioFunc = nullptr;
    Caller caller = nullptr;  // null: the memory calls ioFunc itself
};

class EmulatedMemory {
public:
    static constexpr std::uint32_t SIZE = 0x10000;
    static constexpr std::size_t MAX_DEVICES = 16;

    enum class ClaimResult { Claimed, NoRange, Inverted, Overlaps, TooManyDevices };

    EmulatedMemory();

    std::uint8_t read(std::uint32_t address);
    void write(std::uint32_t address, std::uint8_t value);

    // Plain memory, bypassing devices: for loading images and drawing the screen.
    std::uint8_t peek(std::uint32_t address) const
    {
        return bytes_[address & (SIZE - 1)].load(std::memory_order_relaxed);
    }
    void poke(std::uint32_t address, std::uint8_t value);
    void pokeBlock(std::uint32_t address, std::span<const std::uint8_t> bytes);

    // Whether a device's IOFunc answers at this address: the debugger shows
    // such an address without reading it.
    bool claimedByDevice(std::uint32_t address) const { return deviceAt_[address & (SIZE - 1)] != 0; }

    struct ClaimedRange {
        std::uint16_t first;
        std::uint16_t last;
        bool operator==(const ClaimedRange&) const = default;
    };
    // Every device's range, lowest address first.
    std::vector<ClaimedRange> claimedRanges() const;

    // A registration of first = last = 0 claims nothing (NoRange), nor does
    // one that starts past 0xFFFF; one with first > last claims nothing either
    // and says so (Inverted). The last address is clipped to 0xFFFF. An
    // overlap with an earlier claim is refused, so the first claimant keeps
    // every address it asked for.
    ClaimResult claimRange(std::uint32_t first, std::uint32_t last, const MemoryDevice& device);
    ClaimResult claimRange(std::uint32_t first, std::uint32_t last, IOFuncEntry device)
    {
        return claimRange(first, last, MemoryDevice{device});
    }

    // Takes every device off the bus; their ranges become plain memory.
    void releaseClaims();

    // Zeroes the memory and releases every claim.
    void clear();

    // From now on read() and write() hand each access to `log` (which keeps
    // the writes, the device accesses and the plain reads it was asked for);
    // null stops it. Set and taken away by the thread that steps the
    // processor, while the processor's own thread is stopped: that thread
    // never sees a log, and pays one untaken branch per access for it.
    void setAccessLog(MemoryAccessLog* log) { accessLog_.store(log, std::memory_order_relaxed); }

private:
    void callDevice(std::uint8_t device, std::uint32_t address, std::uint8_t* data, std::uint32_t isWrite) const;
    MemoryAccessLog* accessLog() const { return accessLog_.load(std::memory_order_relaxed); }

    std::array<std::atomic<std::uint8_t>, SIZE> bytes_;
    std::array<std::uint8_t, SIZE> deviceAt_{};  // 0: plain memory, n: devices_[n - 1]
    std::array<MemoryDevice, MAX_DEVICES> devices_{};
    std::size_t deviceCount_ = 0;
    std::atomic<MemoryAccessLog*> accessLog_{nullptr};
};

// The one memory of the emulated machine, and the callbacks handed to plug-ins.
EmulatedMemory& machineMemory();
std::uint32_t PLUGIN_CDECL hostReadMemory(std::uint32_t address);
void PLUGIN_CDECL hostWriteMemory(std::uint32_t address, std::uint32_t value);
