// 64 KB of plain memory for the debugger's readers, with an optional range
// that a device claims and that therefore reads as nothing.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "machine/memory_reader.h"

struct DebuggerMemory {
    std::array<std::uint8_t, 0x10000> bytes{};
    std::uint32_t deviceFirst = 1;  // first > last: no device
    std::uint32_t deviceLast = 0;

    void place(std::uint16_t address, std::initializer_list<std::uint8_t> values)
    {
        for (std::uint8_t value : values) {
            bytes[address++] = value;
        }
    }

    ByteReader reader() const
    {
        return [this](std::uint16_t address) -> std::optional<std::uint8_t> {
            if (address >= deviceFirst && address <= deviceLast) {
                return std::nullopt;
            }
            return bytes[address];
        };
    }
};
