// What one step of a processor showed from outside: the registers after it,
// its cycle count, and the memory accesses it made, in their order.
#pragma once

#include <array>
#include <cstdint>

#include "plugin_interface.h"

struct BusAccess {
    std::uint16_t address = 0;
    std::uint8_t value = 0;
    bool isWrite = false;

    bool operator==(const BusAccess&) const = default;
};

// An instruction makes at most 7 accesses (BRK: its opcode, three pushes and
// the two vector bytes); a broken one may make more, which is noted.
class AccessList {
public:
    static constexpr std::size_t CAPACITY = 16;

    void clear()
    {
        count_ = 0;
        overflowed_ = false;
    }
    void add(const BusAccess& access)
    {
        if (count_ < CAPACITY) {
            items_[count_++] = access;
        } else {
            overflowed_ = true;
        }
    }
    std::size_t size() const { return count_; }
    bool overflowed() const { return overflowed_; }
    const BusAccess& operator[](std::size_t index) const { return items_[index]; }
    const BusAccess* begin() const { return items_.data(); }
    const BusAccess* end() const { return items_.data() + count_; }

private:
    std::array<BusAccess, CAPACITY> items_{};
    std::size_t count_ = 0;
    bool overflowed_ = false;
};

struct StepResult {
    CpuRegisters registers{};
    std::uint32_t cycles = 0;  // 0 for an entry sequence, which has none
    AccessList accesses;
};
