// What the debugger asks of a processor plug-in, one operation per control
// message of the plug-in interface. The Windows side implements it by sending
// the messages; tests implement it with a scripted fake.
#pragma once

#include <cstdint>

#include "plugin_interface.h"

class ProcessorPort {
public:
    virtual ~ProcessorPort() = default;

    // CPUM_STOP, then CPUM_WAIT_STOPPED: true when afterwards no execution
    // thread runs.
    virtual bool stopAndWait() = 0;
    // CPUM_GET_REGISTERS: the record, or null while the processor runs. The
    // record is read and written only while stopped; its address stays the
    // same for as long as the plug-in is loaded.
    virtual CpuRegisters* registers() = 0;
    // CPUM_STEP: one instruction; its cycle count, or 0 when refused.
    virtual std::uint32_t step() = 0;
    // CPUM_START: the processor's own execution thread takes over.
    virtual void start() = 0;
    // CPUM_IRQ_NOW, CPUM_NMI_NOW, CPUM_RESET_NOW: entered at once, while
    // stopped. An IRQ while I is set does nothing.
    virtual void irqNow() = 0;
    virtual void nmiNow() = 0;
    virtual void resetNow() = 0;
    // CPUM_REQUEST_RESET: a reset the execution thread takes before its
    // next instruction.
    virtual void requestReset() = 0;
    // CPUM_SET_SPEED.
    virtual void setSpeed(std::uint32_t clockHz) = 0;
    // Whether a processor is there to answer CPUM_GET_REGISTERS at all.
    virtual bool handsOutRegisters() const = 0;
};
