// What the execution thread's tests and benchmark share: the paced_loop
// program and its counters, the witness device, and the processor's controls
// as the host sends them.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "cpu_core.h"
#include "execution_state.h"
#include "execution_witness.h"
#include "test_machine.h"

// paced_loop's fixed addresses (programs/processor_tests/paced_loop.s).
constexpr std::uint32_t PACED_LOOP_BASE = 0xF000;
constexpr std::uint32_t ITERATIONS = 0x10;
constexpr std::uint32_t IRQ_COUNT = 0x14;
constexpr std::uint32_t NMI_COUNT = 0x15;
constexpr std::uint32_t RESET_COUNT = 0x16;
constexpr std::uint32_t LAST_IRQ_SOURCE = 0x17;
constexpr std::uint32_t LAST_NMI_SOURCE = 0x18;
constexpr std::uint32_t CYCLES_PER_ITERATION = 41;

struct PacedLoopEntries {
    std::uint32_t loop;
    std::uint32_t irq;
    std::uint32_t nmi;
    std::uint32_t reset;
};

// Places the program image (next to the test binary) in memory; false when
// it cannot be read.
bool loadPacedLoop(EmulatedMemory& memory, PacedLoopEntries& entries);

// A benchmark's machine ready to run paced_loop: its plug-ins loaded and the
// image in memory. Otherwise says why on standard error and returns false.
bool preparePacedLoopBench(TestMachine& machine);

// The iteration counter, read until two readings agree (the processor may be
// changing it byte by byte).
std::uint32_t readIterations(const EmulatedMemory& memory);

std::int64_t performanceCounter();
double secondsBetween(std::int64_t from, std::int64_t to);

// The processor's controls, sent to the host window as the host sends them.
class ProcessorControls {
public:
    explicit ProcessorControls(TestMachine& machine) : machine_(machine) {}

    void start() { machine_.send(CPUM_START); }
    void stop() { machine_.send(CPUM_STOP); }
    void waitStopped() { machine_.send(CPUM_WAIT_STOPPED); }
    void stopAndWait()
    {
        stop();
        waitStopped();
    }
    void setSpeed(std::uint32_t clockHz) { machine_.send(CPUM_SET_SPEED, 0, static_cast<LPARAM>(clockHz)); }
    // The slot's content after CPUM_GET_REGISTERS / CPUM_STEP; it starts out
    // holding `sentinel`.
    std::uint32_t registersAnswer(std::uint32_t sentinel = 0xDEADBEEF) { return ask(CPUM_GET_REGISTERS, sentinel); }
    std::uint32_t step(std::uint32_t sentinel = 0xDEADBEEF) { return ask(CPUM_STEP, sentinel); }
    // Only while stopped.
    CpuRegisters& registers() { return *reinterpret_cast<CpuRegisters*>(static_cast<std::uintptr_t>(registersAnswer())); }
    // Stores the source byte, then sends the request, as a requester does.
    void request(std::uint32_t message, std::uint32_t sourceAddress, std::uint8_t source = SOURCE_USER)
    {
        hostWriteMemory(sourceAddress, source);
        machine_.send(message);
    }

private:
    std::uint32_t ask(UINT message, std::uint32_t sentinel)
    {
        std::uint32_t slot = sentinel;
        machine_.send(message, 0, reinterpret_cast<LPARAM>(&slot));
        return slot;
    }

    TestMachine& machine_;
};

inline void PrintTo(WitnessActionState state, std::ostream* out)
{
    constexpr const char* NAMES[] = {"None", "Armed", "Inside", "Done"};
    *out << NAMES[static_cast<std::uint32_t>(state)];
}

// The witness plug-in, loaded by the test before the machine loads it, so
// that its state outlives the machine.
class Witness {
public:
    Witness();
    ~Witness();
    void reset() { reset_(GetCurrentThreadId()); }
    void setPhase(WitnessPhase phase) { setPhase_(phase); }
    const WitnessReport& report() const { return *report_(); }
    void arm(const WitnessAction& action) { arm_(&action); }
    // Spins, without letting any message in, until the execution thread has
    // begun the armed action; false when it has not within the time.
    bool spinUntilActionBegun(std::chrono::milliseconds timeout) const;

private:
    HMODULE module_;
    WitnessResetEntry reset_;
    WitnessSetPhaseEntry setPhase_;
    WitnessReportEntry report_;
    WitnessArmEntry arm_;
};

constexpr const char* WITNESS_FILE = "execution_witness.dll";
