/*
 * Gathers what each stepped instruction did and passes it to the history, the frame record and the
 * watchpoints. followNeeds() decides whether the memory writes to the access log, and must run
 * after any change to what it depends on: being attached, keeping history, or having watches.
 * Around an instruction, beforeStep empties the log, the processor fills it, and afterStep reads
 * it.
 */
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
    // The memory holds a pointer to log_, so it must be taken back before the log is destroyed.
    detach();
}

void StepRecorder::attach()
{
    attached_ = true;
    followNeeds();
}

void StepRecorder::detach()
{
    if (attached_) {
        attached_ = false;
        followNeeds();
    }
}

void StepRecorder::followNeeds()
{
    // A run with neither logs nothing: each access costs one untaken branch.
    const bool needed = attached_ && (history_ || stopPoints_.hasWatches());
    // Plain reads only where a read watch looks.
    const AddressSet& readWatches = stopPoints_.readWatches();
    log_.noteReadsAt(readWatches.empty() ? nullptr : &readWatches);
    if (needed != logging_) {
        memory_.setAccessLog(needed ? &log_ : nullptr);
        logging_ = needed;
    }
    // Accesses logged under the former needs must not be counted towards the next step.
    log_.clear();
}

void StepRecorder::keepHistory(bool keep)
{
    if (!keep) {
        history_.reset();
    } else if (!history_) {
        // Turning history on when it is on already keeps the steps recorded so far.
        history_ = std::make_unique<InstructionHistory>();
    }
    followNeeds();
}

void StepRecorder::forgetPast()
{
    if (history_) {
        history_->clear();
    }
    frames_.clear();
}

void StepRecorder::noteInstructionLength(const CpuRegisters& registers)
{
    const std::uint32_t pc = registers.pc & 0xFFFF;
    // A device's address is not peeked for an opcode; it counts as a single byte.
    length_ = memory_.claimedByDevice(pc) ? 1 : OPCODE_TABLE[memory_.peek(pc)].length();
}

std::uint8_t StepRecorder::opcodeThatRan(const CpuRegisters& before) const
{
    const auto pc = static_cast<std::uint16_t>(before.pc);
    for (const MemoryAccess& access : log_.accesses()) {
        // An instruction can overwrite its own opcode, for instance a JSR whose pushes land on it.
        // The logged write still has the byte it replaced, while memory now holds the new one.
        if (access.isWrite && !access.device && access.address == pc) {
            return access.previous;
        }
    }
    return memory_.claimedByDevice(pc) ? 0 : memory_.peek(pc);
}

bool StepRecorder::watchStops(const CpuRegisters& before, const CpuRegisters& after)
{
    watchFault_.clear();
    watchHit_ = stopPoints_.watchHit(log_, static_cast<std::uint16_t>(before.pc), length_, after, plainMemory_,
                                     watchFault_);
    return watchHit_.has_value();
}

void StepRecorder::afterEntry(Request request, const CpuRegisters& before, std::optional<std::uint64_t> cyclesBefore,
                              const CpuRegisters& after)
{
    if (history_) {
        // An entry goes into the history with 0 cycles, marked by its event instead.
        history_->record(before, cyclesBefore, 0, log_, eventOf(request));
    }
    // After a reset the earlier frames no longer describe the stack, so none is kept.
    if (request == Request::Reset) {
        frames_.clear();
    } else if (after.pc != before.pc) {  // an IRQ while I is set enters nothing
        frames_.afterInterrupt(request == Request::Nmi ? FrameKind::Nmi : FrameKind::Irq, before, after);
    }
}
