// What the debugger keeps of each step it makes, to step back exactly: the
// registers before it, the cycle count before it, its cycles, and the byte
// that each of its writes to plain memory replaced. The stepping loop clears
// the memory's access log before a step and hands it here afterwards; an
// interrupt entry the debugger makes between steps is recorded the same way.
//
// Memory is bounded and taken once, at construction: a ring of fixed records
// and a ring of overwritten bytes, sized so that `capacity` steps always fit
// (no instruction or entry writes more than three bytes; a device handler
// that writes memory during a step takes its room from the oldest steps).
// Recording allocates nothing. Past the capacity the oldest records drop out.
//
// What a device did is not the host's to undo: stepping back over a step that
// read or wrote a device address restores the host's side only and says so.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "debugger/disassembler.h"
#include "machine/memory_access_log.h"
#include "machine/memory_reader.h"
#include "plugin_interface.h"

enum class HistoryEvent : std::uint8_t { Instruction, Irq, Nmi, Reset };

// What stepping back changes: the register record, plain memory (never a
// device) and the debugger's cycle count.
class HistoryTarget {
public:
    virtual ~HistoryTarget() = default;
    virtual void setRegisters(const CpuRegisters& registers) = 0;
    virtual void pokePlain(std::uint16_t address, std::uint8_t value) = 0;
    virtual void setCycleCount(std::optional<std::uint64_t> cycles) = 0;
};

// One recorded step as `--history` and the history pane show it.
struct HistoryEntry {
    HistoryEvent event = HistoryEvent::Instruction;
    CpuRegisters before{};
    std::optional<std::uint64_t> cyclesBefore;
    std::uint32_t cycles = 0;
    bool touchedDevice = false;
    // The instruction at pc as its bytes stood when it ran; for an interrupt
    // entry, no bytes and the entry's name.
    Disassembly instruction;
};

struct StepBackResult {
    std::size_t undone = 0;          // fewer than asked once the oldest record is reached
    std::size_t touchingDevice = 0;  // of those, the steps that read or wrote a device
};

class InstructionHistory {
public:
    static constexpr std::size_t DEFAULT_CAPACITY = 1'000'000;
    // BRK and the interrupt entries push three bytes; nothing writes more.
    static constexpr std::size_t WRITES_PER_STEP = 3;

    explicit InstructionHistory(std::size_t capacity = DEFAULT_CAPACITY);

    // Memory the history holds at most, whatever is recorded: its two rings;
    // 36,000,000 bytes at the default capacity.
    static std::size_t memoryFor(std::size_t capacity);

    // After a step (or an entry) the debugger made: the registers and the
    // cycle count before it, its cycles, and the access log of just that
    // step (a step the processor refused changed nothing: it is no step). A
    // log that overflowed leaves the step's writes unknown: nothing before it
    // can be undone exactly, so the history starts afresh after it. Inline:
    // it runs after every step of a stepped run.
    void record(const CpuRegisters& before, std::optional<std::uint64_t> cyclesBefore, std::uint32_t cycles,
                const MemoryAccessLog& log, HistoryEvent event = HistoryEvent::Instruction)
    {
        if (log.overflowed()) [[unlikely]] {
            clear();
            return;
        }
        if (recordCount_ == capacity_) {
            dropOldest();
        }
        // A step writes no more bytes than the log holds accesses: room for
        // that many is room enough, and nearly always there.
        const std::span<const MemoryAccess> accesses = log.accesses();
        if (writeCount_ + accesses.size() > writeCapacity_ && !makeRoomForWritesOf(log)) [[unlikely]] {
            clear();
            return;
        }
        std::uint8_t writes = 0;
        bool touchedDevice = false;
        for (const MemoryAccess& access : accesses) {
            touchedDevice |= access.device;
            if (access.isWrite && !access.device) {
                writes_[writeTop_] = access.address | WriteEntry{access.previous} << 16;
                writeTop_ = nextIndex(writeTop_, writeCapacity_);
                ++writes;
            }
        }
        writeCount_ += writes;
        records_[recordTop_] = Record{cyclesBefore.value_or(UNKNOWN_CYCLES),
                                      before,
                                      static_cast<std::uint8_t>(std::min<std::uint32_t>(cycles, 0xFF)),
                                      writes,
                                      event,
                                      touchedDevice};
        recordTop_ = nextIndex(recordTop_, capacity_);
        ++recordCount_;
    }

    // Undoes the newest `count` steps, newest first: every byte they wrote
    // back into plain memory, then the registers and the cycle count as they
    // were before the oldest of them.
    StepBackResult stepBack(std::size_t count, HistoryTarget& target);

    // The newest `count` steps (all, when fewer are held), oldest first.
    // `memoryNow` reads plain memory as it is now; the instructions' bytes
    // are taken from it with the later writes undone.
    std::vector<HistoryEntry> latest(std::size_t count, const ByteReader& memoryNow) const;

    // After anything changed the machine outside a step (an edit, a load):
    // stepping back across it could not be exact.
    void clear();

    std::size_t size() const { return recordCount_; }
    std::size_t capacity() const { return capacity_; }

private:
    struct Record {
        std::uint64_t cyclesBefore;  // UNKNOWN_CYCLES when not known
        CpuRegisters before;
        std::uint8_t cycles;
        std::uint8_t writes;  // old bytes this step left on the write ring
        HistoryEvent event;
        bool touchedDevice;
    };
    static_assert(sizeof(Record) == 24, "the history's memory figure counts 24 bytes a record");

    // An overwritten byte: its address in the low 16 bits, the old value above.
    using WriteEntry = std::uint32_t;
    static constexpr std::uint64_t UNKNOWN_CYCLES = ~std::uint64_t{0};

    static std::size_t nextIndex(std::size_t index, std::size_t size) { return index + 1 == size ? 0 : index + 1; }
    void dropOldest()
    {
        // No division: once the ring is full this runs on every step.
        const std::size_t oldest =
            recordTop_ >= recordCount_ ? recordTop_ - recordCount_ : recordTop_ + capacity_ - recordCount_;
        writeCount_ -= records_[oldest].writes;
        --recordCount_;
    }
    // Drops the oldest steps until the log's writes fit; false when they
    // could not fit at all.
    bool makeRoomForWritesOf(const MemoryAccessLog& log);
    std::size_t newestIndex() const { return recordTop_ == 0 ? capacity_ - 1 : recordTop_ - 1; }
    static std::optional<std::uint64_t> cyclesOf(const Record& record);

    std::size_t capacity_;
    std::vector<Record> records_;
    std::size_t recordTop_ = 0;  // where the next record goes
    std::size_t recordCount_ = 0;

    std::size_t writeCapacity_;
    std::vector<WriteEntry> writes_;
    std::size_t writeTop_ = 0;
    std::size_t writeCount_ = 0;
};

// A trace line: "F000  A9 12     LDA #$12        A=00 X=00 Y=00 P=24 SP=01FF  2",
// and for an interrupt entry "F000            (IRQ)           A=...  0".
std::string formatHistoryLine(const HistoryEntry& entry);
