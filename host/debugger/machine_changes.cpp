/*
 * Copies the registers and readable memory into snapshots, compares two of them and writes the
 * differences as one line. A snapshot keeps the bytes together with the set of addresses that
 * could be read, and the comparison needs both to tell a real change from a filler value.
 * changesBetween() joins neighbouring changed addresses into runs, which addRun() counts in full
 * but lists only up to a limit. formatChanges() works from that result alone.
 */
#include "debugger/machine_changes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "machine/hex_text.h"

namespace {

// As the register line shows them.
constexpr RegisterName SHOWN_ORDER[] = {RegisterName::A, RegisterName::X, RegisterName::Y, RegisterName::P,
                                        RegisterName::Sp};
// Bit 7 comes first, so the letter at `place` belongs to bit 7 - place.
constexpr std::string_view FLAG_LETTERS = "NV-BDIZC";
// Has to divide AddressSet::SIZE evenly, or the last block would be compared past the end of the
// bytes.
constexpr std::uint32_t COMPARED_BLOCK = 64;
// Larger than any address, so std::min() with the first changed address opens a run there.
constexpr std::uint32_t NO_RUN = UINT32_MAX;

RegisterChanges registerChanges(const CpuRegisters& before, const CpuRegisters& after)
{
    RegisterChanges changes;
    // PC is compared too, so any() is true after a step that moved nothing else, although
    // formatChanges() does not print it.
    for (RegisterName name : {RegisterName::Pc, RegisterName::A, RegisterName::X, RegisterName::Y, RegisterName::P,
                              RegisterName::Sp}) {
        if (registerValue(before, name) != registerValue(after, name)) {
            changes.registers |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(name));
        }
    }
    changes.flags = static_cast<std::uint8_t>(before.p ^ after.p);
    return changes;
}

// "(N Z)"
std::string flagList(std::uint8_t flags)
{
    std::string text = "(";
    for (std::size_t place = 0; place < FLAG_LETTERS.size(); ++place) {
        // If P goes from $20 to $A2, the changed bits are $82: place 0 tests bit 7 and gives N,
        // place 6 tests bit 1 and gives Z.
        if ((flags >> (7 - place) & 1) != 0) {
            text += text.size() > 1 ? " " : "";
            text += FLAG_LETTERS[place];
        }
    }
    return text + ")";
}

std::string rangeText(const MemoryRange& range)
{
    const std::string first = dollarHex(range.first, 4);
    return range.length == 1 ? first : first + ".." + dollarHex(range.first + range.length - 1, 4);
}

// `end` is the address after the last changed one. Runs beyond the limit still raise the count,
// from which formatChanges() works out how many are left unlisted.
void addRun(MachineChanges& changes, std::uint32_t first, std::uint32_t end)
{
    ++changes.rangeCount;
    if (changes.ranges.size() < MachineChanges::LISTED_RANGES) {
        changes.ranges.push_back({first, end - first});
    }
}

}  // namespace

void MachineSnapshot::take(const CpuRegisters& registers, const ByteReader& memory)
{
    registers_ = registers;
    bytes_.resize(AddressSet::SIZE);
    // The set is reused between takes, so addresses that can no longer be read must be dropped
    // first.
    plain_.clear();
    for (std::uint32_t address = 0; address < AddressSet::SIZE; ++address) {
        const std::optional<std::uint8_t> value = memory(static_cast<std::uint16_t>(address));
        // The 0 is a filler that keeps the array complete; plain_ records whether the byte was
        // really read.
        bytes_[address] = value.value_or(0);
        if (value) {
            plain_.insert(static_cast<std::uint16_t>(address));
        }
    }
}

std::optional<std::uint8_t> MachineSnapshot::byteAt(std::uint16_t address) const
{
    if (!taken() || !plain_.contains(address)) {
        return std::nullopt;
    }
    return bytes_[address];
}

MachineChanges changesBetween(const MachineSnapshot& before, const MachineSnapshot& after)
{
    MachineChanges changes;
    changes.registers = registerChanges(before.registers(), after.registers());
    // Before a first take the byte arrays are empty and cannot be indexed, so only the registers
    // are compared.
    if (!before.taken() || !after.taken()) {
        return changes;
    }
    std::uint32_t runStart = NO_RUN;
    const auto endRun = [&](std::uint32_t end) {
        if (runStart != NO_RUN) {
            addRun(changes, runStart, end);
            runStart = NO_RUN;
        }
    };
    // Most of memory is as it was: blocks that hold the same bytes are
    // passed over whole.
    for (std::uint32_t block = 0; block < AddressSet::SIZE; block += COMPARED_BLOCK) {
        // An unchanged block must also close a run that reached the end of the block before.
        // Between two changed blocks the run stays open: changes at $023F and $0240 make one
        // range.
        if (std::memcmp(&before.bytes_[block], &after.bytes_[block], COMPARED_BLOCK) == 0) {
            endRun(block);
            continue;
        }
        for (std::uint32_t address = block; address < block + COMPARED_BLOCK; ++address) {
            const auto at = static_cast<std::uint16_t>(address);
            // The bytes alone are not enough: an address readable in just one snapshot would set a
            // real value against the filler 0.
            const bool changed = before.bytes_[address] != after.bytes_[address] && before.plain_.contains(at) &&
                                 after.plain_.contains(at);
            if (changed) {
                changes.memory.insert(at);
                runStart = std::min(runStart, address);
            } else {
                endRun(address);
            }
        }
    }
    // A run that includes $FFFF has no unchanged byte after it to close it.
    endRun(AddressSet::SIZE);
    return changes;
}

std::string formatChanges(const MachineChanges& changes)
{
    std::string text = "changed:";
    for (RegisterName name : SHOWN_ORDER) {
        if (changes.registers.changed(name)) {
            text += " ";
            text += registerLabel(name);
            text += name == RegisterName::P ? flagList(changes.registers.flags) : "";
        }
    }
    for (const MemoryRange& range : changes.ranges) {
        text += " " + rangeText(range);
    }
    // With 19 runs, 16 are listed and `more` is 3. The byte count covers every changed address,
    // those in the listed ranges included.
    if (changes.rangeCount > changes.ranges.size()) {
        const std::uint32_t more = changes.rangeCount - static_cast<std::uint32_t>(changes.ranges.size());
        text += " and " + std::to_string(more) + (more == 1 ? " more range (" : " more ranges (") +
                byteCountText(changes.memory.size()) + " in all)";
    }
    return text == "changed:" ? "changed: nothing" : text;
}
