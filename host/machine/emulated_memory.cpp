/*
 * Routes each access to the 64 KB memory either to a plain byte or to the device that claimed the
 * address. The table deviceAt_ decides: zero means plain memory, any other number is a device's
 * slot plus one. Claims fill that table, reads and writes consult it, and poke and pokeBlock go
 * past it. The two functions at the end put the single shared memory behind the calling convention
 * used for plug-ins.
 */
#include "machine/emulated_memory.h"

#include <algorithm>

namespace {

// SIZE is a power of two, so this mask wraps an address: 0x10005 becomes 0x0005.
constexpr std::uint32_t ADDRESS_MASK = EmulatedMemory::SIZE - 1;

// Out of line, so that the plain read path stays short enough to inline.
[[gnu::noinline]] void noteDeviceRead(MemoryAccessLog& log, std::uint32_t address, std::uint8_t value)
{
    log.noteRead(static_cast<std::uint16_t>(address), value, true);
}

}  // namespace

EmulatedMemory::EmulatedMemory()
{
    clear();
}

std::uint8_t EmulatedMemory::read(std::uint32_t address)
{
    address &= ADDRESS_MASK;
    const std::uint8_t device = deviceAt_[address];
    if (device == 0) {
        const std::uint8_t value = bytes_[address].load(std::memory_order_relaxed);
        if (MemoryAccessLog* log = accessLog(); log != nullptr) [[unlikely]] {
            log->noteRead(static_cast<std::uint16_t>(address), value, false);
        }
        return value;
    }
    // A device that does not store a value leaves the byte of plain memory.
    std::uint8_t value = bytes_[address].load(std::memory_order_relaxed);
    callDevice(device, address, &value, 0);
    if (MemoryAccessLog* log = accessLog(); log != nullptr) [[unlikely]] {
        noteDeviceRead(*log, address, value);
    }
    return value;
}

void EmulatedMemory::write(std::uint32_t address, std::uint8_t value)
{
    address &= ADDRESS_MASK;
    const std::uint8_t device = deviceAt_[address];
    // The log entry comes before the store, because it needs the byte that is about to be
    // replaced.
    if (MemoryAccessLog* log = accessLog(); log != nullptr) [[unlikely]] {
        log->noteWrite(static_cast<std::uint16_t>(address), bytes_[address].load(std::memory_order_relaxed), value,
            device != 0);
    }
    if (device == 0) {
        bytes_[address].store(value, std::memory_order_relaxed);
        return;
    }
    // The byte of plain memory beneath the device is not stored to here.
    callDevice(device, address, &value, 1);
}

void EmulatedMemory::callDevice(std::uint8_t device, std::uint32_t address, std::uint8_t* data,
                                std::uint32_t isWrite) const
{
    // The caller must have ruled out device 0, which would index before the array.
    const MemoryDevice& claimant = devices_[device - 1];
    if (claimant.caller != nullptr) {
        claimant.caller(claimant, address, data, isWrite);
    } else {
        claimant.ioFunc(address, data, isWrite);
    }
}

void EmulatedMemory::poke(std::uint32_t address, std::uint8_t value)
{
    bytes_[address & ADDRESS_MASK].store(value, std::memory_order_relaxed);
}

void EmulatedMemory::pokeBlock(std::uint32_t address, std::span<const std::uint8_t> bytes)
{
    // Poke masks each address, so a block that runs past 0xFFFF continues at 0x0000.
    for (std::uint8_t value : bytes) {
        poke(address++, value);
    }
}

std::vector<EmulatedMemory::ClaimedRange> EmulatedMemory::claimedRanges() const
{
    std::vector<ClaimedRange> ranges;
    for (std::uint32_t address = 0; address < SIZE;) {
        const std::uint8_t owner = deviceAt_[address];
        const std::uint32_t first = address;
        // A run ends where the owner changes, so two devices on neighbouring addresses stay two
        // ranges.
        while (address < SIZE && deviceAt_[address] == owner) {
            ++address;
        }
        if (owner != 0) {
            ranges.push_back({static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(address - 1)});
        }
    }
    return ranges;
}

EmulatedMemory::ClaimResult EmulatedMemory::claimRange(std::uint32_t first, std::uint32_t last,
                                                       const MemoryDevice& device)
{
    if ((first == 0 && last == 0) || device.ioFunc == nullptr || first >= SIZE) {
        return ClaimResult::NoRange;
    }
    // Tested before `last` is clipped; first 0x9000 with last 0x20000 passes and becomes 0x9000 to
    // 0xFFFF.
    if (first > last) {
        return ClaimResult::Inverted;
    }
    if (deviceCount_ == MAX_DEVICES) {
        return ClaimResult::TooManyDevices;
    }
    // Address by address up to `last`: no range can reach outside the table.
    last = std::min(last, ADDRESS_MASK);
    // The whole range is checked before anything is written, so a refused claim leaves the table
    // as it was.
    for (std::uint32_t address = first; address <= last; ++address) {
        if (deviceAt_[address] != 0) {
            return ClaimResult::Overlaps;
        }
    }
    // The count is raised first and then used as the mark: the first device sits in slot 0 and
    // marks its addresses with 1.
    devices_[deviceCount_++] = device;
    for (std::uint32_t address = first; address <= last; ++address) {
        deviceAt_[address] = static_cast<std::uint8_t>(deviceCount_);
    }
    return ClaimResult::Claimed;
}

void EmulatedMemory::releaseClaims()
{
    deviceAt_.fill(0);
    devices_.fill(MemoryDevice{});
    deviceCount_ = 0;
}

void EmulatedMemory::clear()
{
    for (auto& byte : bytes_) {
        byte.store(0, std::memory_order_relaxed);
    }
    // An access log that has been set stays in place.
    releaseClaims();
}

EmulatedMemory& machineMemory()
{
    static EmulatedMemory memory;
    return memory;
}

std::uint32_t PLUGIN_CDECL hostReadMemory(std::uint32_t address)
{
    return machineMemory().read(address);
}

void PLUGIN_CDECL hostWriteMemory(std::uint32_t address, std::uint32_t value)
{
    machineMemory().write(address, static_cast<std::uint8_t>(value));
}
