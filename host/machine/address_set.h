// A set of emulated addresses as 64 K bits: breakpoints, and the addresses
// that loaded images cover. A test is one shift and one mask in the machine's
// own word (a 64-bit word costs a 32-bit host a double shift), so the
// stepping loop can ask it before every instruction and the memory on every
// access it logs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class AddressSet {
public:
    static constexpr std::uint32_t SIZE = 0x10000;

    bool contains(std::uint16_t address) const
    {
        return (words_[address / WORD_BITS] >> (address % WORD_BITS)) & 1;
    }

    void insert(std::uint16_t address)
    {
        if (!contains(address)) {
            words_[address / WORD_BITS] |= bit(address);
            ++count_;
        }
    }

    void erase(std::uint16_t address)
    {
        if (contains(address)) {
            words_[address / WORD_BITS] &= ~bit(address);
            --count_;
        }
    }

    // `count` addresses from `first` on, wrapping past 0xFFFF.
    void insertRange(std::uint16_t first, std::size_t count)
    {
        for (std::size_t offset = 0; offset < count && offset < SIZE; ++offset) {
            insert(static_cast<std::uint16_t>(first + offset));
        }
    }

    void clear()
    {
        words_.fill(0);
        count_ = 0;
    }

    bool empty() const { return count_ == 0; }
    std::uint32_t size() const { return count_; }

private:
    using Word = std::uintptr_t;
    static constexpr std::uint32_t WORD_BITS = sizeof(Word) * 8;
    static constexpr Word bit(std::uint16_t address) { return Word{1} << (address % WORD_BITS); }

    std::array<Word, SIZE / WORD_BITS> words_{};
    std::uint32_t count_ = 0;
};
