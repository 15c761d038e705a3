// The debugger's own cost per step: a stepped run at the maximum clock over a
// processor port whose step does almost nothing, against the floor of calling
// that same port's step directly in a loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "debugger/processor_port.h"
#include "debugger/stepping_engine.h"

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

}  // namespace

BENCHMARK_MAIN();
