// The emulated memory a checker's child gives a plug-in: 64 KB of plain
// bytes, the plug-in's claimed range passed to its IOFunc and no other
// address, every access counted; and the stale callbacks that replace the
// real ones in HostInfo once InitDll has returned.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin_interface.h"
#include "win32/checker/checked_call.h"

struct AccessCounts {
    std::uint32_t reads = 0;
    std::uint32_t writes = 0;
    std::uint32_t staleReads = 0;
    std::uint32_t staleWrites = 0;

    std::uint32_t live() const { return reads + writes; }
    std::uint32_t stale() const { return staleReads + staleWrites; }
};

class CheckerMemory {
public:
    // The callbacks reach this memory from any thread while it is active.
    CheckerMemory();
    ~CheckerMemory();
    CheckerMemory(const CheckerMemory&) = delete;
    CheckerMemory& operator=(const CheckerMemory&) = delete;

    static std::uint32_t PLUGIN_CDECL read(std::uint32_t address);
    static void PLUGIN_CDECL write(std::uint32_t address, std::uint32_t value);
    static std::uint32_t PLUGIN_CDECL staleRead(std::uint32_t address);
    static void PLUGIN_CDECL staleWrite(std::uint32_t address, std::uint32_t value);

    // From now on the range's accesses go to `ioFunc`, noted in `tally`.
    void claim(std::uint32_t first, std::uint32_t last, const void* ioFunc, ConventionTally& tally);
    // One access of a claimed address, as the host makes it.
    std::uint8_t callDevice(std::uint32_t address, std::uint8_t value, bool isWrite);

    // The checker's own look at a plain byte, and its own store there: neither is counted.
    std::uint8_t peek(std::uint32_t address) const { return bytes_[address & 0xFFFF].load(); }
    void poke(std::uint32_t address, std::uint8_t value) { bytes_[address & 0xFFFF].store(value); }

    AccessCounts counts() const;
    // "write 0x020B = 0x01", the first few accesses since the counts were `since`.
    std::vector<std::string> accessesSince(const AccessCounts& since) const;

private:
    static constexpr std::size_t KEPT_ACCESSES = 64;
    void note(std::uint32_t address, std::uint8_t value, bool isWrite);
    bool claimed(std::uint32_t address) const { return address >= ioFirst_.load() && address <= ioLast_.load(); }

    std::array<std::atomic<std::uint8_t>, 0x10000> bytes_{};
    std::atomic<std::uint32_t> reads_{0};
    std::atomic<std::uint32_t> writes_{0};
    std::atomic<std::uint32_t> staleReads_{0};
    std::atomic<std::uint32_t> staleWrites_{0};
    // Each access packed in a word: the address, the value from bit 16, bit 24 for a write.
    std::array<std::atomic<std::uint32_t>, KEPT_ACCESSES> kept_{};
    std::atomic<std::uint32_t> accessCount_{0};
    std::atomic<std::uint32_t> ioFirst_{1};  // no range until one is claimed
    std::atomic<std::uint32_t> ioLast_{0};
    std::atomic<const void*> ioFunc_{nullptr};
    std::atomic<ConventionTally*> ioTally_{nullptr};
};
