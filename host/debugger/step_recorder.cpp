#include "debugger/step_recorder.h"

#include "debugger/opcode_table.h"
#include "machine/emulated_memory.h"

namespace {

HistoryEvent eventOf(Request request)
{
    switch (request) {
    case Request::Irq:
        return HistoryEvent::Irq;
    case Request::Nmi:
        return HistoryEvent::Nmi;
    case Request::Reset:
    case Request::None:
        break;
    }
    return HistoryEvent::Reset;
}

}  // namespace

StepRecorder::StepRecorder(EmulatedMemory& memory, StopPoints& stopPoints, ByteReader plainMemory)
    : memory_(memory),
      stopPoints_(stopPoints),
      plainMemory_(std::move(plainMemory)),
      history_(std::make_unique<InstructionHistory>())
{
}

StepRecorder::~StepRecorder()
{
    detach();
}

void StepRecorder::attach()
{
    log_.noteReadsAt(&stopPoints_.readWatches());
    memory_.setAccessLog(&log_);
    attached_ = true;
}

void StepRecorder::detach()
{
    if (attached_) {
        memory_.setAccessLog(nullptr);
        attached_ = false;
    }
}

void StepRecorder::keepHistory(bool keep)
{
    if (!keep) {
        history_.reset();
    } else if (!history_) {
        history_ = std::make_unique<InstructionHistory>();
    }
}

void StepRecorder::forgetPast()
{
    if (history_) {
        history_->clear();
    }
    frames_.clear();
}

void StepRecorder::beforeStep(const CpuRegisters& registers)
{
    // Accesses between steps (a device's own writes) belong to no step.
    log_.clear();
    watchHit_.reset();
    // The memory itself, not plainMemory_: this runs before every step.
    const std::uint32_t pc = registers.pc & 0xFFFF;
    if (memory_.claimedByDevice(pc)) [[unlikely]] {
        opcode_ = 0;
        length_ = 1;
        return;
    }
    opcode_ = memory_.peek(pc);
    length_ = OPCODE_TABLE[opcode_].length();
}

bool StepRecorder::afterStep(const CpuRegisters& before, std::optional<std::uint64_t> cyclesBefore,
                             const CpuRegisters& after, std::uint32_t cycles)
{
    if (history_) {
        history_->record(before, cyclesBefore, cycles, log_);
    }
    frames_.afterStep(opcode_, before, after);
    if (!stopPoints_.hasWatches()) {
        return false;
    }
    watchFault_.clear();
    watchHit_ = stopPoints_.watchHit(log_, static_cast<std::uint16_t>(before.pc), length_, after, plainMemory_,
                                     watchFault_);
    return watchHit_.has_value();
}

void StepRecorder::afterEntry(Request request, const CpuRegisters& before, std::optional<std::uint64_t> cyclesBefore,
                              const CpuRegisters& after)
{
    if (history_) {
        history_->record(before, cyclesBefore, 0, log_, eventOf(request));
    }
    if (request == Request::Reset) {
        frames_.clear();
    } else if (after.pc != before.pc) {  // an IRQ while I is set enters nothing
        frames_.afterInterrupt(request == Request::Nmi ? FrameKind::Nmi : FrameKind::Irq, before, after);
    }
}
