// The debugger's own cost per step: a stepped run at the maximum clock over a
// processor port whose step does almost nothing, against the floor of calling
// that same port's step directly in a loop. And what the history adds to a
// step: the real processor core stepped over the host's memory on our
// workload program, bare, with the memory's access log, and with a history
// record per step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cpu_core.h"
#include "debugger/history.h"
#include "debugger/processor_port.h"
#include "debugger/stepping_engine.h"
#include "machine/emulated_memory.h"

namespace {

constexpr std::uint32_t MAXIMUM_CLOCK_HZ = 4294967295u;
constexpr std::uint32_t STEPS_PER_CHUNK = 10000;

// Advances pc through page $F0 and nothing else.
class IdlePort : public ProcessorPort {
public:
    bool stopAndWait() override { return true; }
    CpuRegisters* registers() override { return &record_; }
    std::uint32_t step() override
    {
        record_.pc = 0xF000 | ((record_.pc + 1) & 0xFF);
        return 2;
    }
    void start() override {}
    void irqNow() override {}
    void nmiNow() override {}
    void resetNow() override {}
    void requestReset() override {}
    void setSpeed(std::uint32_t) override {}
    bool handsOutRegisters() const override { return true; }

private:
    CpuRegisters record_{0xF000, 0, 0, 0, 0x24, 0x1FF};
};

void portStepsAlone(benchmark::State& state)
{
    IdlePort idle;
    ProcessorPort* port = &idle;
    benchmark::DoNotOptimize(port);  // keeps the call virtual, as the engine's is
    std::uint64_t steps = 0;
    for (auto _ : state) {
        for (std::uint32_t index = 0; index < STEPS_PER_CHUNK; ++index) {
            benchmark::DoNotOptimize(port->step());
        }
        steps += STEPS_PER_CHUNK;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}
BENCHMARK(portStepsAlone);

void steppedRun(benchmark::State& state)
{
    IdlePort port;
    SteppingEngine engine(port, [](std::uint16_t) -> std::optional<std::uint8_t> { return 0xEA; });
    engine.setClock(MAXIMUM_CLOCK_HZ);
    engine.addBreakpoint(0x0800);  // never reached: it only makes the run stepped
    std::uint32_t now = 0;
    engine.start(now);
    std::uint64_t steps = 0;
    for (auto _ : state) {
        steps += engine.run(++now, STEPS_PER_CHUNK).steps;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}
BENCHMARK(steppedRun);

constexpr std::uint32_t WORKLOAD_ADDRESS = 0x8000;

bool loadWorkloadIntoHostMemory()
{
    static const bool loaded = [] {
        const std::string path = std::string(CORE_PROGRAMS_DIR) + "/core_workload.bin";
        std::ifstream file(path, std::ios::binary);
        const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (image.size() != EmulatedMemory::SIZE - WORKLOAD_ADDRESS) {
            std::fprintf(stderr, "cannot read the workload image %s\n", path.c_str());
            return false;
        }
        machineMemory().clear();
        machineMemory().pokeBlock(WORKLOAD_ADDRESS, image);
        setMemoryCallbacks(hostReadMemory, hostWriteMemory);
        resetProcessor();
        return true;
    }();
    return loaded;
}

// One step as a stepped run with history makes it: the registers kept, the
// log cleared, the instruction, the record.
struct HistoryStepper {
    MemoryAccessLog log;
    std::unique_ptr<InstructionHistory> history = std::make_unique<InstructionHistory>();
    std::uint64_t cycles = 0;

    void step()
    {
        const CpuRegisters before = cpuRegisters;
        const std::uint64_t cyclesBefore = cycles;
        log.clear();
        const std::uint32_t taken = executeInstruction();
        cycles += taken;
        history->record(before, cyclesBefore, taken, log);
    }
};

enum class Recording { Nothing, AccessLog, History };

void coreSteps(benchmark::State& state, Recording recording)
{
    if (!loadWorkloadIntoHostMemory()) {
        state.SkipWithError("no workload image");
        return;
    }
    static HistoryStepper stepper;  // filled once, so that every measured record drops the oldest
    machineMemory().setAccessLog(recording == Recording::Nothing ? nullptr : &stepper.log);
    if (recording == Recording::History) {
        while (stepper.history->size() < stepper.history->capacity()) {
            stepper.step();
        }
    }
    std::uint64_t steps = 0;
    for (auto _ : state) {
        for (std::uint32_t index = 0; index < STEPS_PER_CHUNK; ++index) {
            switch (recording) {
            case Recording::Nothing:
                benchmark::DoNotOptimize(executeInstruction());
                break;
            case Recording::AccessLog:
                stepper.log.clear();
                benchmark::DoNotOptimize(executeInstruction());
                break;
            case Recording::History:
                stepper.step();
                break;
            }
        }
        steps += STEPS_PER_CHUNK;
    }
    machineMemory().setAccessLog(nullptr);
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}
BENCHMARK_CAPTURE(coreSteps, overHostMemory, Recording::Nothing);
BENCHMARK_CAPTURE(coreSteps, withAccessLog, Recording::AccessLog);
BENCHMARK_CAPTURE(coreSteps, recordingHistory, Recording::History);

}  // namespace

BENCHMARK_MAIN();
