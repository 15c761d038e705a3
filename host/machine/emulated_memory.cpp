#include "machine/emulated_memory.h"

#include <algorithm>

namespace {

constexpr std::uint32_t ADDRESS_MASK = EmulatedMemory::SIZE - 1;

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
        return bytes_[address].load(std::memory_order_relaxed);
    }
    // A device that does not store a value leaves the byte of plain memory.
    std::uint8_t value = bytes_[address].load(std::memory_order_relaxed);
    devices_[device - 1](address, &value, 0);
    return value;
}

void EmulatedMemory::write(std::uint32_t address, std::uint8_t value)
{
    address &= ADDRESS_MASK;
    const std::uint8_t device = deviceAt_[address];
    if (device == 0) {
        bytes_[address].store(value, std::memory_order_relaxed);
        return;
    }
    devices_[device - 1](address, &value, 1);
}

std::uint8_t EmulatedMemory::peek(std::uint32_t address) const
{
    return bytes_[address & ADDRESS_MASK].load(std::memory_order_relaxed);
}

void EmulatedMemory::poke(std::uint32_t address, std::uint8_t value)
{
    bytes_[address & ADDRESS_MASK].store(value, std::memory_order_relaxed);
}

void EmulatedMemory::pokeBlock(std::uint32_t address, std::span<const std::uint8_t> bytes)
{
    for (std::uint8_t value : bytes) {
        poke(address++, value);
    }
}

bool EmulatedMemory::claimedByDevice(std::uint32_t address) const
{
    return deviceAt_[address & ADDRESS_MASK] != 0;
}

EmulatedMemory::ClaimResult EmulatedMemory::claimRange(std::uint32_t first, std::uint32_t last, IOFuncEntry device)
{
    if ((first == 0 && last == 0) || device == nullptr || first >= SIZE) {
        return ClaimResult::NoRange;
    }
    if (first > last) {
        return ClaimResult::Inverted;
    }
    if (deviceCount_ == MAX_DEVICES) {
        return ClaimResult::TooManyDevices;
    }
    // Address by address up to `last`: no range can reach outside the table.
    last = std::min(last, ADDRESS_MASK);
    for (std::uint32_t address = first; address <= last; ++address) {
        if (deviceAt_[address] != 0) {
            return ClaimResult::Overlaps;
        }
    }
    devices_[deviceCount_++] = device;
    for (std::uint32_t address = first; address <= last; ++address) {
        deviceAt_[address] = static_cast<std::uint8_t>(deviceCount_);
    }
    return ClaimResult::Claimed;
}

void EmulatedMemory::releaseClaims()
{
    deviceAt_.fill(0);
    devices_.fill(nullptr);
    deviceCount_ = 0;
}

void EmulatedMemory::clear()
{
    for (auto& byte : bytes_) {
        byte.store(0, std::memory_order_relaxed);
    }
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
