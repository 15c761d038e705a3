/*
 * Undoes recorded steps and lists them, working on two rings that wrap by index: one of step
 * records, one of overwritten bytes. Each record says how many bytes it owns on the write ring, so
 * both rings must be walked together, newest first, or bytes would be credited to the wrong step.
 * Stepping back moves the ring tops and changes the target; listing walks local copies of the tops
 * and undoes writes in a scratch copy of memory.
 */
#include "debugger/history.h"

#include <algorithm>
#include <array>
#include <span>

#include "debugger/trace.h"

namespace {

// The name an interrupt entry shows where an instruction shows its text.
constexpr std::array<const char*, 4> EVENT_TEXT = {"", "(IRQ)", "(NMI)", "(reset)"};

std::size_t previousIndex(std::size_t index, std::size_t size)
{
    return index == 0 ? size - 1 : index - 1;
}

// Counts by the same test that record() uses to store a byte, so the room made matches the room
// used.
std::size_t plainWrites(const MemoryAccessLog& log)
{
    std::size_t count = 0;
    for (const MemoryAccess& access : log.accesses()) {
        count += access.isWrite && !access.device ? 1 : 0;
    }
    return count;
}

Disassembly eventLine(HistoryEvent event, std::uint16_t pc)
{
    Disassembly line;
    line.address = pc;
    line.length = 0;
    line.text = EVENT_TEXT[static_cast<std::size_t>(event)];
    return line;
}

}  // namespace

// A capacity of 0 becomes 1, so the index arithmetic always has a slot. Later members are sized
// from capacity_ and writeCapacity_, so these must stay declared before them.
InstructionHistory::InstructionHistory(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)),
      records_(capacity_),
      writeCapacity_(capacity_ * WRITES_PER_STEP),
      writes_(writeCapacity_)
{
}

std::size_t InstructionHistory::memoryFor(std::size_t capacity)
{
    return capacity * (sizeof(Record) + WRITES_PER_STEP * sizeof(WriteEntry));
}

void InstructionHistory::clear()
{
    recordTop_ = 0;
    recordCount_ = 0;
    writeTop_ = 0;
    writeCount_ = 0;
}

bool InstructionHistory::makeRoomForWritesOf(const MemoryAccessLog& log)
{
    const std::size_t writes = plainWrites(log);
    // With 6 slots, 5 used and 3 writes to come, dropping an oldest step that owns 3 leaves 2 + 3
    // = 5, which fits. False is left only when the log alone exceeds the ring.
    while (recordCount_ > 0 && writeCount_ + writes > writeCapacity_) {
        dropOldest();
    }
    return writeCount_ + writes <= writeCapacity_;
}

std::optional<std::uint64_t> InstructionHistory::cyclesOf(const Record& record)
{
    return record.cyclesBefore == UNKNOWN_CYCLES ? std::nullopt : std::optional<std::uint64_t>(record.cyclesBefore);
}

StepBackResult InstructionHistory::stepBack(std::size_t count, HistoryTarget& target)
{
    StepBackResult result;
    const Record* oldestUndone = nullptr;
    while (result.undone < count && recordCount_ > 0) {
        recordTop_ = newestIndex();
        const Record& record = records_[recordTop_];
        for (std::uint8_t index = 0; index < record.writes; ++index) {
            // Newest write first: an address written twice in a step ends with the value it had
            // before the first write.
            writeTop_ = previousIndex(writeTop_, writeCapacity_);
            const WriteEntry entry = writes_[writeTop_];
            // The entry 0x00120200 puts $12 back at $0200.
            target.pokePlain(static_cast<std::uint16_t>(entry), static_cast<std::uint8_t>(entry >> 16));
        }
        writeCount_ -= record.writes;
        --recordCount_;
        ++result.undone;
        result.touchingDevice += record.touchedDevice ? 1 : 0;
        oldestUndone = &record;
    }
    // Registers and cycles are set once, from the oldest step undone; when nothing was undone the
    // target is left untouched.
    if (oldestUndone != nullptr) {
        target.setRegisters(oldestUndone->before);
        target.setCycleCount(cyclesOf(*oldestUndone));
    }
    return result;
}

std::vector<HistoryEntry> InstructionHistory::latest(std::size_t count, const ByteReader& memoryNow) const
{
    count = std::min(count, recordCount_);
    // Plain memory as it is now, taken back write by write to what each
    // step saw.
    std::vector<std::optional<std::uint8_t>> memory(0x10000);
    // The counter is wider than 16 bits because it must reach 0x10000 to end the loop.
    for (std::uint32_t address = 0; address < memory.size(); ++address) {
        memory[address] = memoryNow(static_cast<std::uint16_t>(address));
    }
    const ByteReader memoryThen = [&memory](std::uint16_t address) { return memory[address]; };

    std::vector<HistoryEntry> entries(count);
    std::size_t recordIndex = recordTop_;
    std::size_t writeIndex = writeTop_;
    for (std::size_t done = 0; done < count; ++done) {
        recordIndex = previousIndex(recordIndex, capacity_);
        const Record& record = records_[recordIndex];
        // The step's own writes are undone before disassembling, so an instruction that overwrote
        // itself shows the bytes that ran.
        for (std::uint8_t index = 0; index < record.writes; ++index) {
            writeIndex = previousIndex(writeIndex, writeCapacity_);
            const WriteEntry entry = writes_[writeIndex];
            std::optional<std::uint8_t>& byte = memory[static_cast<std::uint16_t>(entry)];
            // An address that reads as nothing now stays that way.
            if (byte) {
                byte = static_cast<std::uint8_t>(entry >> 16);
            }
        }
        // Filled from the back: of 3 entries, the newest goes to index 2.
        HistoryEntry& entry = entries[count - 1 - done];
        entry.event = record.event;
        entry.before = record.before;
        entry.cyclesBefore = cyclesOf(record);
        entry.cycles = record.cycles;
        entry.touchedDevice = record.touchedDevice;
        entry.instruction = record.event == HistoryEvent::Instruction ? disassemble(memoryThen, static_cast<std::uint16_t>(record.before.pc))
                                                                      : eventLine(record.event, static_cast<std::uint16_t>(record.before.pc));
    }
    return entries;
}

std::string formatHistoryLine(const HistoryEntry& entry)
{
    return formatTraceLine(entry.instruction, entry.before, entry.cycles);
}
