// Speed of the debugger's stepped runs against the processor's own thread,
// with the real zorvel.dll running paced_loop (41 cycles per iteration) in
// the reference host's machine: a breakpoint that is never reached, with and
// without the history, and with an idle watchpoint besides; each at the
// highest clock and at the default one; and what one step costs through the
// plug-in delivery and through a SendMessage. Reports figures; never fails on
// them.
//   workbench_speed_bench           full run (about half a minute)
//   workbench_speed_bench --smoke   a short run of every measurement
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "execution_test_support.h"
#include "win32/message_loop.h"
#include "win32/plugin_call_guard.h"
#include "win32/workbench.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t HIGHEST_CLOCK = 0xFFFFFFFF;
constexpr std::uint16_t NEVER_REACHED = 0x0300;  // paced_loop keeps to its code and page 0
constexpr const char* NEVER_WRITTEN = "0x0400";

// What a stepped run carries besides its breakpoint.
struct RunKind {
    const char* name;
    bool history;
    bool watch;
};

constexpr RunKind STEPPED_RUNS[] = {
    {"breakpoint", false, false},
    {"breakpoint, history", true, false},
    {"breakpoint, idle watch", false, true},
    {"breakpoint, history, idle watch", true, true},
};

struct Settings {
    std::chrono::milliseconds warmUp;
    std::chrono::milliseconds measured;
    int rounds;           // of the thread and every stepped run, one after the other
    std::uint32_t steps;  // for the cost of one step
};

constexpr Settings FULL{300ms, 1000ms, 7, 2000000};
constexpr Settings SMOKE{50ms, 200ms, 1, 20000};

class SpeedBench {
public:
    explicit SpeedBench(const Settings& settings) : settings_(settings)
    {
        machine_.mainWindow().setMessageFilter(
            [this](UINT message, WPARAM wParam, LPARAM lParam) { return workbench_.intercept(message, wParam, lParam); });
    }
    ~SpeedBench() { machine_.mainWindow().setMessageFilter(nullptr); }
    SpeedBench(const SpeedBench&) = delete;
    SpeedBench& operator=(const SpeedBench&) = delete;

    bool ready() { return preparePacedLoopBench(machine_); }

    // Emulated cycles per wall second: the processor's own thread when no
    // run kind is given, else a stepped run with a breakpoint that is never
    // reached.
    double cyclesPerSecond(std::uint32_t clockHz, const RunKind* kind)
    {
        workbench_.setClock(clockHz);
        std::string error;
        std::optional<std::uint32_t> watch;
        if (kind != nullptr) {
            workbench_.addBreakpoint(NEVER_REACHED);
            workbench_.keepHistory(kind->history);
            if (kind->watch) {
                watch = workbench_.addStopPoint(StopPointKind::Write, NEVER_WRITTEN, NumberStyle::Prefixed, error);
            }
        }
        if (!workbench_.resume(error)) {
            std::fprintf(stderr, "cannot start: %s\n", error.c_str());
            return 0;
        }
        pump(settings_.warmUp);
        const std::uint32_t firstIterations = readIterations(machine_.memory());
        const std::int64_t first = performanceCounter();
        pump(settings_.measured);
        const std::uint32_t lastIterations = readIterations(machine_.memory());
        const double seconds = secondsBetween(first, performanceCounter());
        workbench_.pause(error);
        workbench_.removeAllBreakpoints();
        if (watch) {
            workbench_.removeStopPoint(*watch);
        }
        return static_cast<double>(lastIterations - firstIterations) * CYCLES_PER_ITERATION / seconds;
    }

    // Nanoseconds per CPUM_STEP, with the processor stopped: delivered as
    // the debugger's stepped runs deliver it, through the general delivery
    // that looks through every plug-in's list, and by a SendMessage.
    enum class StepDelivery { Route, Lists, SendMessage };
    double stepCost(StepDelivery delivery)
    {
        std::string error;
        workbench_.pause(error);
        MessageRoute route(CPUM_STEP);
        const std::int64_t first = performanceCounter();
        for (std::uint32_t index = 0; index < settings_.steps; ++index) {
            std::uint32_t slot = 0;
            const LPARAM lParam = reinterpret_cast<LPARAM>(&slot);
            switch (delivery) {
            case StepDelivery::Route:
                machine_.plugins().deliver(route, 0, lParam);
                break;
            case StepDelivery::Lists:
                machine_.plugins().deliver(CPUM_STEP, 0, lParam);
                break;
            case StepDelivery::SendMessage:
                SendMessageW(machine_.window(), CPUM_STEP, 0, lParam);
                break;
            }
        }
        return secondsBetween(first, performanceCounter()) * 1e9 / settings_.steps;
    }

    // Where a delivered step's time goes: the guard around every call into a
    // plug-in, the plug-in's OnMessage for a message it ignores, and
    // CPUM_STEP called without the host's delivery.
    void stepParts()
    {
        const LoadedPlugin& processor = machine_.plugins().plugins().front();
        const std::uint32_t count = settings_.steps;
        std::int64_t first = performanceCounter();
        for (std::uint32_t index = 0; index < count; ++index) {
            const PluginCallGuard guard(processor.module, {PluginCallKind::OnMessage, CPUM_STEP});
            asm volatile("" ::: "memory");
        }
        const double guardNs = secondsBetween(first, performanceCounter()) * 1e9 / count;
        first = performanceCounter();
        for (std::uint32_t index = 0; index < count; ++index) {
            PluginMessage message{CPUM_STEP + 500, 0, 0};
            processor.onMessage(&message);
        }
        const double ignoredNs = secondsBetween(first, performanceCounter()) * 1e9 / count;
        first = performanceCounter();
        for (std::uint32_t index = 0; index < count; ++index) {
            std::uint32_t slot = 0;
            PluginMessage message{CPUM_STEP, 0, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&slot))};
            processor.onMessage(&message);
        }
        const double stepNs = secondsBetween(first, performanceCounter()) * 1e9 / count;
        std::printf("parts of a step: the guard %.1f ns, OnMessage of a message it ignores %.1f ns, CPUM_STEP by "
                    "OnMessage %.1f ns\n",
                    guardNs, ignoredNs, stepNs);
    }

private:
    void pump(std::chrono::milliseconds duration)
    {
        runMessagesUntil(workbench_, [] { return false; }, duration);
    }

    Settings settings_;
    TestMachine machine_{{"zorvel.dll"}};
    Workbench workbench_{machine_.mainWindow(), machine_.plugins(), machine_.memory()};
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    SpeedBench bench(smoke ? SMOKE : FULL);
    if (!bench.ready()) {
        return 1;
    }
    // Side by side: in every round the thread and then each stepped run, so
    // that the machine's load of the moment is in both sides of a ratio;
    // the medians of the rounds.
    const int rounds = smoke ? SMOKE.rounds : FULL.rounds;
    constexpr std::size_t KINDS = std::size(STEPPED_RUNS);
    std::vector<double> threads;
    std::array<std::vector<double>, KINDS> stepped, ratios, costs;
    for (int round = 0; round < rounds; ++round) {
        threads.push_back(bench.cyclesPerSecond(HIGHEST_CLOCK, nullptr));
        for (std::size_t kind = 0; kind < KINDS; ++kind) {
            stepped[kind].push_back(bench.cyclesPerSecond(HIGHEST_CLOCK, &STEPPED_RUNS[kind]));
            ratios[kind].push_back(stepped[kind].back() / threads.back());
            costs[kind].push_back(stepped[0].back() / stepped[kind].back());
        }
    }
    std::printf("at %u Hz, medians of %d rounds: own thread %.1f MHz\n", HIGHEST_CLOCK, rounds, median(threads) / 1e6);
    for (std::size_t kind = 0; kind < KINDS; ++kind) {
        std::printf("  %-32s %6.1f MHz, ratio to the thread %.3f, cost %.2f x a breakpoint run\n",
                    STEPPED_RUNS[kind].name, median(stepped[kind]) / 1e6, median(ratios[kind]), median(costs[kind]));
    }
    std::printf("at %u Hz, cycles per wall second against the clock:\n", DEFAULT_CLOCK_HZ);
    for (const RunKind& kind : STEPPED_RUNS) {
        const double paced = bench.cyclesPerSecond(DEFAULT_CLOCK_HZ, &kind);
        std::printf("  %-32s %9.0f, ratio %.5f\n", kind.name, paced, paced / DEFAULT_CLOCK_HZ);
    }
    bench.stepParts();
    using Delivery = SpeedBench::StepDelivery;
    std::printf("one CPUM_STEP: %.1f ns as a stepped run delivers it, %.1f ns looked up in every plug-in's list, "
                "%.1f ns by SendMessage\n",
                bench.stepCost(Delivery::Route), bench.stepCost(Delivery::Lists), bench.stepCost(Delivery::SendMessage));
    return 0;
}
