// A processor behind the debugger's port, small enough to follow by hand: a
// few opcodes with real stack effects (JSR, RTS, RTI, JMP, CLI, SEI), every
// other byte a one-byte instruction, the interrupt entries, a log of every
// port call, and the notifications a processor sends to the host window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "debugger/processor_port.h"
#include "machine/hex_text.h"
#include "machine/memory_reader.h"

class FakeProcessorPort final : public ProcessorPort {
public:
    static constexpr std::uint16_t NMI_HANDLER = 0xE000;
    static constexpr std::uint16_t RESET_START = 0xE100;
    static constexpr std::uint16_t IRQ_HANDLER = 0xE200;

    std::array<std::uint8_t, 0x10000> memory{};
    CpuRegisters record{};
    bool threadRunning = false;
    bool withholdRecord = false;  // CPUM_GET_REGISTERS answers 0 even when stopped
    std::vector<std::string> log;
    // Cycles of the one-byte instructions, by address; 2 elsewhere.
    std::map<std::uint16_t, std::uint32_t> cyclesAt;
    bool resetRequested = false;  // CPUM_REQUEST_RESET, for the thread's next start
    // Called as each step begins, before the instruction runs: as its
    // memory accesses would reach the host.
    std::function<void()> onStep;
    bool sliceNeverRuns = false;  // the thread is stopped before its first slice: it takes no pending reset
    // What reaches the host window: the processor's CPUM_STARTED and
    // CPUM_STOPPED, and whatever other threads send while it waits to stop.
    std::function<void(std::uint32_t message)> notifyHost;
    std::function<void()> whileWaiting;

    FakeProcessorPort()
    {
        memory.fill(0xEA);  // NOP
        record.pc = 0xF000;
        record.p = 0x20;
        record.sp = 0x1FF;
    }

    ByteReader reader()
    {
        return [this](std::uint16_t address) -> std::optional<std::uint8_t> { return memory[address]; };
    }

    // Places bytes at an address.
    void place(std::uint16_t address, std::initializer_list<std::uint8_t> bytes)
    {
        for (std::uint8_t value : bytes) {
            memory[address++] = value;
        }
    }

    bool stopAndWait() override
    {
        log.push_back("stop");
        threadRunning = false;
        notify(CPUM_STOPPED);
        if (whileWaiting) {
            whileWaiting();
        }
        return true;
    }
    CpuRegisters* registers() override
    {
        log.push_back("registers");
        return threadRunning || withholdRecord ? nullptr : &record;
    }
    std::uint32_t step() override
    {
        if (threadRunning) {
            log.push_back("step refused");
            return 0;
        }
        log.push_back("step " + hexText(record.pc, 4));
        if (onStep) {
            onStep();
        }
        return execute();
    }
    void start() override
    {
        log.push_back("start");
        threadRunning = true;
        if (resetRequested && !sliceNeverRuns) {
            resetRequested = false;  // the thread takes it before its first instruction
            resetNow();
        }
        notify(CPUM_STARTED);
    }
    void irqNow() override
    {
        if (record.p & FLAG_I) {
            log.push_back("irq ignored");
            return;
        }
        log.push_back("irq");
        enter(IRQ_HANDLER);
    }
    void nmiNow() override
    {
        log.push_back("nmi");
        enter(NMI_HANDLER);
    }
    void resetNow() override
    {
        log.push_back("reset");
        record.pc = RESET_START;
        record.sp = 0x1FF;
        record.p = 0x24;
    }
    void requestReset() override
    {
        log.push_back("request reset");
        resetRequested = true;
    }
    void setSpeed(std::uint32_t clockHz) override { log.push_back("speed " + std::to_string(clockHz)); }
    bool handsOutRegisters() const override { return true; }

private:
    void notify(std::uint32_t message)
    {
        if (notifyHost) {
            notifyHost(message);
        }
    }

    std::uint16_t pc() const { return static_cast<std::uint16_t>(record.pc); }
    std::uint8_t at(std::uint32_t address) const { return memory[address & 0xFFFF]; }
    std::uint16_t wordAt(std::uint32_t address) const
    {
        return static_cast<std::uint16_t>(at(address) | at(address + 1) << 8);
    }

    void push(std::uint8_t value)
    {
        memory[record.sp] = value;
        record.sp = record.sp == 0x100 ? 0x1FF : record.sp - 1;
    }
    std::uint8_t pull()
    {
        record.sp = record.sp == 0x1FF ? 0x100 : record.sp + 1;
        return memory[record.sp];
    }

    void enter(std::uint16_t handler)
    {
        push(static_cast<std::uint8_t>(record.pc >> 8));
        push(static_cast<std::uint8_t>(record.pc));
        push(record.p);
        record.p |= FLAG_I;
        record.pc = handler;
    }

    std::uint32_t execute()
    {
        switch (at(pc())) {
        case 0x20: {  // JSR
            const std::uint16_t returnAddress = static_cast<std::uint16_t>(pc() + 2);
            push(static_cast<std::uint8_t>(returnAddress >> 8));
            push(static_cast<std::uint8_t>(returnAddress));
            record.pc = wordAt(pc() + 1);
            return 6;
        }
        case 0x60: {  // RTS
            const std::uint8_t low = pull();
            record.pc = static_cast<std::uint16_t>((low | pull() << 8) + 1);
            return 6;
        }
        case 0x40: {  // RTI
            record.p = pull();
            const std::uint8_t low = pull();
            record.pc = static_cast<std::uint16_t>(low | pull() << 8);
            return 6;
        }
        case 0x4C:  // JMP absolute
            record.pc = wordAt(pc() + 1);
            return 3;
        case 0x58:  // CLI
            record.p &= static_cast<std::uint8_t>(~FLAG_I);
            break;
        case 0x78:  // SEI
            record.p |= FLAG_I;
            break;
        default:
            break;
        }
        const auto cycles = cyclesAt.find(pc());
        record.pc = static_cast<std::uint16_t>(pc() + 1);
        return cycles == cyclesAt.end() ? 2 : cycles->second;
    }
};
