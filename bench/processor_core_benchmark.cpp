// Emulated clock rate of the processor core on our mixed workload program,
// one executeInstruction call at a time and through the slice runner,
// against the floor: the same window's exact access stream, recorded once
// and replayed through the same callbacks without any decoding. Prints the
// ratios of the times at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cpu_core.h"

namespace {

constexpr std::uint32_t IMAGE_ADDRESS = 0x8000;
constexpr int WARM_UP_INSTRUCTIONS = 10'000;  // past the program's set-up
constexpr int WINDOW_INSTRUCTIONS = 200'000;

std::uint8_t memory[0x10000];

std::uint32_t readFlat(std::uint32_t address)
{
    return memory[address];
}

void writeFlat(std::uint32_t address, std::uint32_t value)
{
    memory[address] = static_cast<std::uint8_t>(value);
}

struct RecordedAccess {
    std::uint32_t address;
    std::uint32_t value;  // the byte written; unused for reads
    bool isWrite;
};

// The state at the start of the measured window and that window's accesses.
struct Workload {
    std::uint8_t memoryAtStart[0x10000];
    CpuRegisters registersAtStart;
    std::vector<RecordedAccess> accesses;
    std::uint64_t cycles = 0;
    bool loaded = false;
};

Workload workload;

std::uint32_t readRecording(std::uint32_t address)
{
    workload.accesses.push_back({address, 0, false});
    return readFlat(address);
}

void writeRecording(std::uint32_t address, std::uint32_t value)
{
    workload.accesses.push_back({address, value, true});
    writeFlat(address, value);
}

bool loadWorkload()
{
    if (workload.loaded) {
        return true;
    }
    const std::string path = std::string(CORE_PROGRAMS_DIR) + "/core_workload.bin";
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (image.size() != 0x10000 - IMAGE_ADDRESS) {
        std::fprintf(stderr, "cannot read the workload image %s\n", path.c_str());
        return false;
    }
    std::memset(memory, 0, sizeof memory);
    std::memcpy(memory + IMAGE_ADDRESS, image.data(), image.size());
    setMemoryCallbacks(&readFlat, &writeFlat);
    resetProcessor();
    for (int i = 0; i < WARM_UP_INSTRUCTIONS; ++i) {
        executeInstruction();
    }
    std::memcpy(workload.memoryAtStart, memory, sizeof memory);
    workload.registersAtStart = cpuRegisters;

    setMemoryCallbacks(&readRecording, &writeRecording);
    for (int i = 0; i < WINDOW_INSTRUCTIONS; ++i) {
        workload.cycles += executeInstruction();
    }
    setMemoryCallbacks(&readFlat, &writeFlat);
    workload.loaded = true;
    return true;
}

void restoreWindowStart()
{
    std::memcpy(memory, workload.memoryAtStart, sizeof memory);
    cpuRegisters = workload.registersAtStart;
}

void reportRates(benchmark::State& state)
{
    const double cycles = static_cast<double>(workload.cycles) * static_cast<double>(state.iterations());
    // Shown as e.g. "390M/s": emulated cycles per second, so M/s reads as MHz.
    state.counters["emulated_clock"] = benchmark::Counter(cycles, benchmark::Counter::kIsRate);
    state.counters["accesses_per_cycle"] =
        static_cast<double>(workload.accesses.size()) / static_cast<double>(workload.cycles);
}

void Interpreter(benchmark::State& state)
{
    if (!loadWorkload()) {
        state.SkipWithError("no workload image");
        return;
    }
    setMemoryCallbacks(&readFlat, &writeFlat);
    for (auto _ : state) {
        state.PauseTiming();
        restoreWindowStart();
        state.ResumeTiming();
        std::uint64_t cycles = 0;
        for (int i = 0; i < WINDOW_INSTRUCTIONS; ++i) {
            cycles += executeInstruction();
        }
        benchmark::DoNotOptimize(cycles);
    }
    reportRates(state);
}

// The whole window as one slice whose budget is the window's cycles: the
// runner stops exactly after its last instruction.
void SliceRunner(benchmark::State& state)
{
    if (!loadWorkload()) {
        state.SkipWithError("no workload image");
        return;
    }
    setMemoryCallbacks(&readFlat, &writeFlat);
    const SharedWord pendingRequest{PENDING_NONE};
    const SharedWord running{1};
    const auto budget = static_cast<std::uint32_t>(workload.cycles);
    for (auto _ : state) {
        state.PauseTiming();
        restoreWindowStart();
        state.ResumeTiming();
        const std::uint64_t cycles = runSliceInstructions(pendingRequest, running, budget);
        if (cycles != workload.cycles) {
            state.SkipWithError("the slice runner ran another number of cycles than the window's");
            break;
        }
    }
    reportRates(state);
}

// The same reads and writes through the same kind of function pointers,
// with nothing decoded in between: the cost of the callbacks alone.
void Floor(benchmark::State& state)
{
    if (!loadWorkload()) {
        state.SkipWithError("no workload image");
        return;
    }
    ReadMemoryCallback read = &readFlat;
    WriteMemoryCallback write = &writeFlat;
    for (auto _ : state) {
        state.PauseTiming();
        restoreWindowStart();
        state.ResumeTiming();
        // The pointers are opaque to the optimiser, as the core's are.
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(write);
        std::uint32_t sink = 0;
        for (const RecordedAccess& access : workload.accesses) {
            if (access.isWrite) {
                write(access.address, access.value);
            } else {
                sink += read(access.address);
            }
        }
        benchmark::DoNotOptimize(sink);
    }
    reportRates(state);
}

BENCHMARK(Interpreter)->Unit(benchmark::kMillisecond);
BENCHMARK(SliceRunner)->Unit(benchmark::kMillisecond);
BENCHMARK(Floor)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so that main can print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> timePerIteration;

    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!run.error_occurred && (single || median)) {
                timePerIteration[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto floor = reporter.timePerIteration.find("Floor");
    if (floor != reporter.timePerIteration.end() && floor->second > 0) {
        constexpr std::pair<const char*, const char*> MEASURED[] = {{"Interpreter", "interpreter"},
                                                                    {"SliceRunner", "slice runner"}};
        for (const auto& [name, label] : MEASURED) {
            const auto measured = reporter.timePerIteration.find(name);
            if (measured != reporter.timePerIteration.end()) {
                std::printf("%s time / floor time: %.2f\n", label, measured->second / floor->second);
            }
        }
        std::printf("(%d instructions, %llu cycles, %zu accesses per window)\n", WINDOW_INSTRUCTIONS,
                    static_cast<unsigned long long>(workload.cycles), workload.accesses.size());
    }
    benchmark::Shutdown();
    return 0;
}
