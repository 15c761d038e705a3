// CRC-32 (the reflected polynomial 0xEDB88320, initial and final value
// 0xFFFFFFFF), the check value of files the host writes: one table lookup
// per byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace crc32_detail {

constexpr std::uint32_t POLYNOMIAL = 0xEDB88320u;

constexpr std::array<std::uint32_t, 256> makeTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t index = 0; index < table.size(); ++index) {
        std::uint32_t value = index;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) != 0 ? (value >> 1) ^ POLYNOMIAL : value >> 1;
        }
        table[index] = value;
    }
    return table;
}

inline constexpr std::array<std::uint32_t, 256> TABLE = makeTable();

}  // namespace crc32_detail

constexpr std::uint32_t crc32(std::span<const std::uint8_t> bytes)
{
    std::uint32_t value = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes) {
        value = crc32_detail::TABLE[(value ^ byte) & 0xFF] ^ (value >> 8);
    }
    return value ^ 0xFFFFFFFFu;
}
