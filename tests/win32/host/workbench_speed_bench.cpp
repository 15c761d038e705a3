// Speed of the debugger's stepped runs against the processor's own thread,
// with the real zorvel.dll running paced_loop (41 cycles per iteration) in
// the reference host's machine, and what one step costs through the plug-in
// delivery and through a SendMessage. Reports figures; never fails on them.
//   workbench_speed_bench           full run (about half a minute)
//   workbench_speed_bench --smoke   a short run of every measurement
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "execution_test_support.h"
#include "win32/message_loop.h"
#include "win32/workbench.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t HIGHEST_CLOCK = 0xFFFFFFFF;
constexpr std::uint16_t NEVER_REACHED = 0x0300;  // paced_loop keeps to its code and page 0

struct Settings {
    std::chrono::milliseconds warmUp;
    std::chrono::milliseconds measured;
    std::uint32_t steps;  // for the cost of one step
};

constexpr Settings FULL{500ms, 3000ms, 2000000};
constexpr Settings SMOKE{50ms, 200ms, 20000};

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
    // breakpoint is set, a stepped run with one that is never reached.
    double cyclesPerSecond(std::uint32_t clockHz, bool withBreakpoint)
    {
        workbench_.setClock(clockHz);
        if (withBreakpoint) {
            workbench_.addBreakpoint(NEVER_REACHED);
        }
        std::string error;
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
        return static_cast<double>(lastIterations - firstIterations) * CYCLES_PER_ITERATION / seconds;
    }

    // Nanoseconds per CPUM_STEP, with the processor stopped.
    double stepCost(bool bySendMessage)
    {
        std::string error;
        workbench_.pause(error);
        const std::int64_t first = performanceCounter();
        for (std::uint32_t index = 0; index < settings_.steps; ++index) {
            std::uint32_t slot = 0;
            const LPARAM lParam = reinterpret_cast<LPARAM>(&slot);
            if (bySendMessage) {
                SendMessageW(machine_.window(), CPUM_STEP, 0, lParam);
            } else {
                machine_.plugins().deliver(CPUM_STEP, 0, lParam);
            }
        }
        return secondsBetween(first, performanceCounter()) * 1e9 / settings_.steps;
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

}  // namespace

int main(int argc, char** argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    SpeedBench bench(smoke ? SMOKE : FULL);
    if (!bench.ready()) {
        return 1;
    }
    const double thread = bench.cyclesPerSecond(HIGHEST_CLOCK, false);
    const double stepped = bench.cyclesPerSecond(HIGHEST_CLOCK, true);
    std::printf("at %u Hz: own thread %.1f MHz, breakpoint run %.1f MHz, ratio %.3f\n", HIGHEST_CLOCK, thread / 1e6,
                stepped / 1e6, stepped / thread);
    const double paced = bench.cyclesPerSecond(DEFAULT_CLOCK_HZ, true);
    std::printf("at %u Hz: breakpoint run %.0f cycles per wall second, ratio to the clock %.5f\n", DEFAULT_CLOCK_HZ,
                paced, paced / DEFAULT_CLOCK_HZ);
    std::printf("one CPUM_STEP: %.1f ns delivered to the plug-ins, %.1f ns by SendMessage\n", bench.stepCost(false),
                bench.stepCost(true));
    return 0;
}
