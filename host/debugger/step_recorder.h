// What the session keeps of each instruction it steps: the accesses it made
// (through the memory's access log), the history that steps back over it, the
// stack frames it made, and the watchpoint it hit. It is the engine's step
// observer while the session holds the processor, and costs nothing while
// the processor's own thread runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "debugger/history.h"
#include "debugger/stack_view.h"
#include "debugger/stepping_engine.h"
#include "debugger/stop_points.h"
#include "machine/memory_access_log.h"
#include "machine/memory_reader.h"

class EmulatedMemory;

class StepRecorder {
public:
    StepRecorder(EmulatedMemory& memory, StopPoints& stopPoints, ByteReader plainMemory);
    ~StepRecorder();
    StepRecorder(const StepRecorder&) = delete;
    StepRecorder& operator=(const StepRecorder&) = delete;

    // The memory logs the processor's accesses for it while attached and
    // while the history or a watchpoint needs them: only while no thread but
    // the window thread runs the processor.
    void attach();
    void detach();
    // After watchpoints came or went: whether the log is needed.
    void followNeeds();

    // The history of steps, or none while it is off; on at the start.
    void keepHistory(bool keep);
    InstructionHistory* history() { return history_.get(); }
    const InstructionHistory* history() const { return history_.get(); }
    // What the processor did that no step of the session's saw: a run on
    // its own thread, a reset, an edit. Step back cannot cross it, and the
    // frames are forgotten.
    void forgetPast();

    std::span<const KnownFrame> frames() const { return frames_.frames(); }
    // After a step back: the frames it put back on the stack were not made
    // by a step the record saw.
    void forgetFrames() { frames_.clear(); }
    // The watchpoint the last instruction stopped on, and a condition that
    // could not be evaluated (it reads a device).
    const std::optional<WatchHit>& watchHit() const { return watchHit_; }
    const std::string& watchFault() const { return watchFault_; }
    void forgetWatchHit() { watchHit_.reset(); }

    // Around every step of a stepped run, so inline and brief where nothing
    // is watched: before the instruction at registers.pc ...
    void beforeStep(const CpuRegisters& registers)
    {
        // Accesses between steps (a device's own writes) belong to no step.
        log_.clear();
        watchHit_.reset();
        if (!stopPoints_.readWatches().empty()) {
            noteInstructionLength(registers);  // its own bytes are no read a watch sees
        }
    }
    // ... after it ran: true when a watchpoint stops the run ...
    bool afterStep(const CpuRegisters& before, std::optional<std::uint64_t> cyclesBefore, const CpuRegisters& after,
                   std::uint32_t cycles)
    {
        if (history_) {
            history_->record(before, cyclesBefore, cycles, log_);
        }
        // Only an instruction that moves the stack pointer makes or pops a frame.
        if (after.sp != before.sp) {
            frames_.afterStep(opcodeThatRan(before), before, after);
        }
        return stopPoints_.hasWatches() && stopPoints_.touchesWatches(log_) && watchStops(before, after);
    }
    // ... and after an entry the engine made with the request it held.
    void afterEntry(Request request, const CpuRegisters& before, std::optional<std::uint64_t> cyclesBefore,
                    const CpuRegisters& after);

private:
    void noteInstructionLength(const CpuRegisters& registers);
    // The first byte of the instruction as it was when it ran (its own
    // write may have changed it since); 0 for a device's address.
    std::uint8_t opcodeThatRan(const CpuRegisters& before) const;
    bool watchStops(const CpuRegisters& before, const CpuRegisters& after);

    EmulatedMemory& memory_;
    StopPoints& stopPoints_;
    ByteReader plainMemory_;
    MemoryAccessLog log_;
    std::unique_ptr<InstructionHistory> history_;
    FrameRecord frames_;
    std::uint8_t length_ = 1;  // of the instruction stepped, while read watches are set
    std::optional<WatchHit> watchHit_;
    std::string watchFault_;
    bool attached_ = false;
    bool logging_ = false;  // the memory has the log
};
