/*
 * Serves a plug-in's memory callbacks from one active CheckerMemory, which the static functions
 * find through a global pointer. An access is cut to 16 bits, counted and noted, then goes to the
 * plain bytes or, inside the claimed range, through callDevice to the plug-in's own function. The
 * stale callbacks only count. A caller takes counts() before an action and passes it to
 * accessesSince() afterwards to see what the action did.
 */
#include "win32/checker/checker_memory.h"

#include <algorithm>

#include "checker/message_names.h"

namespace {

// The callbacks are plain functions: they find the memory of the child here.
std::atomic<CheckerMemory*> activeMemory{nullptr};

}  // namespace

CheckerMemory::CheckerMemory()
{
    activeMemory.store(this);
}

CheckerMemory::~CheckerMemory()
{
    activeMemory.store(nullptr);
}

std::uint32_t PLUGIN_CDECL CheckerMemory::read(std::uint32_t address)
{
    CheckerMemory* memory = activeMemory.load();
    if (memory == nullptr) {
        return 0;
    }
    // Addresses wrap at 64 KB, so 0x10400 reaches 0x0400 and the index stays inside bytes_.
    address &= 0xFFFF;
    memory->reads_.fetch_add(1);
    const std::uint8_t value = memory->claimed(address) ? memory->callDevice(address, 0, false)
                                   : memory->bytes_[address].load(std::memory_order_relaxed);
    // Noted only now because a device's value is known only after its call.
    memory->note(address, value, false);
    return value;
}

void PLUGIN_CDECL CheckerMemory::write(std::uint32_t address, std::uint32_t value)
{
    CheckerMemory* memory = activeMemory.load();
    if (memory == nullptr) {
        return;
    }
    address &= 0xFFFF;
    const auto byte = static_cast<std::uint8_t>(value);
    memory->writes_.fetch_add(1);
    memory->note(address, byte, true);
    if (memory->claimed(address)) {
        memory->callDevice(address, byte, true);
    } else {
        memory->bytes_[address].store(byte, std::memory_order_relaxed);
    }
}

std::uint32_t PLUGIN_CDECL CheckerMemory::staleRead(std::uint32_t)
{
    if (CheckerMemory* memory = activeMemory.load()) {
        memory->staleReads_.fetch_add(1);
    }
    return 0;
}

void PLUGIN_CDECL CheckerMemory::staleWrite(std::uint32_t, std::uint32_t)
{
    if (CheckerMemory* memory = activeMemory.load()) {
        memory->staleWrites_.fetch_add(1);
    }
}

void CheckerMemory::claim(std::uint32_t first, std::uint32_t last, const void* ioFunc, ConventionTally& tally)
{
    // The function and tally are stored before the range, so a thread that finds an address
    // claimed also finds them set.
    ioFunc_.store(ioFunc);
    ioTally_.store(&tally);
    ioLast_.store(last);
    ioFirst_.store(first);
}

std::uint8_t CheckerMemory::callDevice(std::uint32_t address, std::uint8_t value, bool isWrite)
{
    std::uint8_t data = value;
    // The device gets the address of `data`: a read starts from 0 and returns what the device left
    // there.
    const CheckedCall call = callTheCWay(ioFunc_.load(), {address, argumentWord(&data), isWrite ? 1u : 0u});
    ioTally_.load()->note(call);
    return data;
}

void CheckerMemory::note(std::uint32_t address, std::uint8_t value, bool isWrite)
{
    const std::uint32_t index = accessCount_.fetch_add(1);
    if (index < KEPT_ACCESSES) {
        // Writing 0x01 to 0x020B packs to 0x0101020B. Later accesses still raise accessCount_ but
        // are not kept.
        kept_[index].store(address | static_cast<std::uint32_t>(value) << 16 | (isWrite ? 1u << 24 : 0u));
    }
}

AccessCounts CheckerMemory::counts() const
{
    return {reads_.load(), writes_.load(), staleReads_.load(), staleWrites_.load()};
}

std::vector<std::string> CheckerMemory::accessesSince(const AccessCounts& since) const
{
    std::vector<std::string> accesses;
    // Each counted access is noted once, so the earlier total is the first new slot: 3 reads and 2
    // writes mean starting at slot 5.
    const std::uint32_t first = since.reads + since.writes;
    const std::uint32_t end = std::min<std::uint32_t>(accessCount_.load(), KEPT_ACCESSES);
    for (std::uint32_t i = first; i < end && accesses.size() < 8; ++i) {
        const std::uint32_t access = kept_[i].load();
        const bool isWrite = (access >> 24) != 0;
        accesses.push_back(std::string(isWrite ? "writeMemory(" : "readMemory(") + hexWord(access & 0xFFFF) +
                           (isWrite ? ", " + hexByte((access >> 16) & 0xFF) : std::string()) + ")");
    }
    return accesses;
}
