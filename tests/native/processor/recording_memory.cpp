/*
 * Connects the core's callbacks to one RecordingMemory object and logs each access before the
 * afterAccess hook runs. The fixture attaches its memory and sets the registers in SetUp; step
 * then clears the log, so that afterwards it holds the accesses of a single instruction.
 */
#include "recording_memory.h"

#include <iomanip>

namespace {

// The callbacks are plain functions without an object, so they find theirs here. The pointer does
// not own the memory, which must outlive every access made through it.
RecordingMemory* attachedMemory = nullptr;

std::uint32_t readAttached(std::uint32_t address)
{
    return attachedMemory->read(address);
}

void writeAttached(std::uint32_t address, std::uint32_t value)
{
    attachedMemory->write(address, value);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const MemoryAccess& access)
{
    return out << (access.kind == AccessKind::read ? "read " : "write ") << std::hex << std::setfill('0') << "0x"
               << std::setw(4) << access.address << " = 0x" << std::setw(2) << access.value << std::dec;
}

void RecordingMemory::attach()
{
    attachedMemory = this;
    setMemoryCallbacks(&readAttached, &writeAttached);
}

void RecordingMemory::place(std::uint32_t address, std::initializer_list<std::uint8_t> values)
{
    for (std::uint8_t value : values) {
        // Wraps at the top: a second value placed from 0xFFFF lands at 0x0000.
        bytes[address & 0xFFFF] = value;
        ++address;
    }
}

// An address outside 0..0xFFFF is logged as it came and does not touch the
// array, so that the log shows the fault instead of the sanitizer.
std::uint32_t RecordingMemory::read(std::uint32_t address)
{
    const std::uint32_t value = address <= 0xFFFF ? bytes[address] : 0;
    log.push_back(readOf(address, value));
    if (afterAccess) {
        afterAccess();
    }
    return value;
}

void RecordingMemory::write(std::uint32_t address, std::uint32_t value)
{
    log.push_back(writeOf(address, value));
    if (address <= 0xFFFF) {
        // The array keeps the low byte, while the log keeps the value as handed over.
        bytes[address] = static_cast<std::uint8_t>(value);
    }
    if (afterAccess) {
        afterAccess();
    }
}

void ProcessorTest::SetUp()
{
    memory.attach();
    cpuRegisters = CpuRegisters{0x0200, 0, 0, 0, FLAG_UNUSED, 0x1FF};
}

std::uint32_t ProcessorTest::step()
{
    memory.log.clear();
    return executeInstruction();
}
