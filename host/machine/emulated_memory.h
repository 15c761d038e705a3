// The host's 64 KB of emulated memory. Safe to use from the window thread and
// the processor's execution thread at once: every byte is atomic. Accesses that
// fall into a plug-in's claimed range go to that plug-in's IOFunc instead.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "plugin_exports.h"

class EmulatedMemory {
public:
    static constexpr std::uint32_t SIZE = 0x10000;
    static constexpr std::size_t MAX_DEVICES = 16;

    enum class ClaimResult { Claimed, NoRange, Inverted, Overlaps, TooManyDevices };

    EmulatedMemory();

    std::uint8_t read(std::uint32_t address);
    void write(std::uint32_t address, std::uint8_t value);

    // Plain memory, bypassing devices: for loading images and drawing the screen.
    std::uint8_t peek(std::uint32_t address) const;
    void poke(std::uint32_t address, std::uint8_t value);
    void pokeBlock(std::uint32_t address, std::span<const std::uint8_t> bytes);

    // Whether a device's IOFunc answers at this address: the debugger shows
    // such an address without reading it.
    bool claimedByDevice(std::uint32_t address) const;

    // A registration of first = last = 0 claims nothing (NoRange), nor does
    // one that starts past 0xFFFF; one with first > last claims nothing either
    // and says so (Inverted). The last address is clipped to 0xFFFF. An
    // overlap with an earlier claim is refused, so the first claimant keeps
    // every address it asked for.
    ClaimResult claimRange(std::uint32_t first, std::uint32_t last, IOFuncEntry device);

    // Takes every device off the bus; their ranges become plain memory.
    void releaseClaims();

    // Zeroes the memory and releases every claim.
    void clear();

private:
    std::array<std::atomic<std::uint8_t>, SIZE> bytes_;
    std::array<std::uint8_t, SIZE> deviceAt_{};  // 0: plain memory, n: devices_[n - 1]
    std::array<IOFuncEntry, MAX_DEVICES> devices_{};
    std::size_t deviceCount_ = 0;
};

// The one memory of the emulated machine, and the callbacks handed to plug-ins.
EmulatedMemory& machineMemory();
std::uint32_t PLUGIN_CDECL hostReadMemory(std::uint32_t address);
void PLUGIN_CDECL hostWriteMemory(std::uint32_t address, std::uint32_t value);
