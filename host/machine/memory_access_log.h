// The accesses that reached the host's memory since the log was last cleared:
// what one stepped instruction wrote, the device addresses it touched, and
// the plain reads it made at the addresses asked for. The debugger sets a log
// on the memory while it steps the processor, clears it before each step and
// reads it afterwards (the history takes the bytes a step overwrote,
// watchpoints the addresses and values). Fixed capacity: an instruction makes
// at most eight accesses, so the log never allocates; a step that makes more
// (a device handler writing memory in bulk) marks the log overflowed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "machine/address_set.h"

struct MemoryAccess {
    std::uint16_t address = 0;
    std::uint8_t value = 0;     // the byte read, or the byte written
    std::uint8_t previous = 0;  // a write: the byte plain memory held before it
    bool isWrite = false;
    bool device = false;  // the address belongs to a device: its handler saw the access
};

class MemoryAccessLog {
public:
    static constexpr std::size_t CAPACITY = 32;

    void clear()
    {
        count_ = 0;
        overflowed_ = false;
    }

    // Plain reads are noted only at these addresses (reads a watchpoint
    // watches); none while null. Most of an instruction's accesses are plain
    // reads, and what step back needs is in the writes.
    void noteReadsAt(const AddressSet* addresses) { readAddresses_ = addresses; }

    void noteRead(std::uint16_t address, std::uint8_t value, bool device)
    {
        if (device || (readAddresses_ != nullptr && readAddresses_->contains(address))) {
            append({address, value, value, false, device});
        }
    }

    void noteWrite(std::uint16_t address, std::uint8_t previous, std::uint8_t value, bool device)
    {
        append({address, value, previous, true, device});
    }

    std::span<const MemoryAccess> accesses() const { return {entries_.data(), count_}; }
    // More accesses came than the log holds; the later ones are not in it.
    bool overflowed() const { return overflowed_; }

private:
    void append(const MemoryAccess& access)
    {
        if (count_ == CAPACITY) {
            overflowed_ = true;
            return;
        }
        entries_[count_++] = access;
    }

    std::array<MemoryAccess, CAPACITY> entries_{};
    std::size_t count_ = 0;
    bool overflowed_ = false;
    const AddressSet* readAddresses_ = nullptr;
};
