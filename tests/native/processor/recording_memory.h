// A flat 64 KB emulated memory behind the processor core's callbacks that
// logs every access in order, so that tests can check what the host would
// see, not only the results.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "cpu_core.h"

enum class AccessKind : std::uint8_t { read, write };

struct MemoryAccess {
    AccessKind kind;
    std::uint32_t address;  // as handed to the callback, unmasked
    std::uint32_t value;    // the byte returned, or the value handed to writeMemory

    bool operator==(const MemoryAccess&) const = default;
};

inline MemoryAccess readOf(std::uint32_t address, std::uint32_t value)
{
    return {AccessKind::read, address, value};
}

inline MemoryAccess writeOf(std::uint32_t address, std::uint32_t value)
{
    return {AccessKind::write, address, value};
}

std::ostream& operator<<(std::ostream& out, const MemoryAccess& access);

class RecordingMemory {
public:
    std::array<std::uint8_t, 0x10000> bytes{};
    std::vector<MemoryAccess> log;
    // Called after every access, once it is logged: what another thread or
    // a device might do at that moment.
    std::function<void()> afterAccess;

    // Routes the core's callbacks to this memory until another one is attached.
    void attach();
    void place(std::uint32_t address, std::initializer_list<std::uint8_t> values);
    std::uint32_t read(std::uint32_t address);
    void write(std::uint32_t address, std::uint32_t value);
};

// Every test starts from memory of zeros, an empty log, the callbacks routed
// to that memory, and registers a = x = y = 0, p = bit 5 only, sp = 0x1FF,
// pc = 0x0200.
class ProcessorTest : public testing::Test {
protected:
    RecordingMemory memory;

    void SetUp() override;

    // Executes one instruction with an empty log and returns its cycle count.
    std::uint32_t step();
    void place(std::uint32_t address, std::initializer_list<std::uint8_t> values)
    {
        memory.place(address, values);
    }
    const std::vector<MemoryAccess>& accesses() const { return memory.log; }
};
