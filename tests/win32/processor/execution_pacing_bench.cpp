// Pacing figures of the real zorvel.dll in the reference host's machine,
// running paced_loop (41 cycles per iteration): emulated cycles per wall
// second as a ratio to the clock, the longest return of CPUM_WAIT_STOPPED
// after CPUM_STOP, the highest clock at which the pace still holds within
// 1 %, and what a device costs whose IOFunc sends a message to the host
// window at every access. Reports figures; never fails on them.
//   execution_pacing_bench           full run (about a minute)
//   execution_pacing_bench --smoke   a short run of every measurement
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "execution_test_support.h"
#include "probe_library.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t HIGHEST_CLOCK = 0xFFFFFFFF;
constexpr double PACE_TOLERANCE = 0.01;

struct Settings {
    std::chrono::milliseconds warmUp;
    std::chrono::milliseconds measured;
    int stopRounds;
    int searchSteps;
    std::chrono::milliseconds deviceMeasured;
};

constexpr Settings FULL{500ms, 3000ms, 50, 6, 1500ms};
constexpr Settings SMOKE{50ms, 200ms, 3, 1, 100ms};

// Any message the window does not handle: the cost is the send itself.
constexpr UINT DEVICE_MESSAGE = WM_APP + 0x100;

// paced_loop's iterations per wall second at `clockHz`: counted between two
// readings taken after a warm-up, over the measured time; the processor is
// stopped afterwards.
double iterationsPerSecond(TestMachine& machine, ProcessorControls& cpu, std::uint32_t clockHz,
                           std::chrono::milliseconds warmUp, std::chrono::milliseconds measured)
{
    cpu.setSpeed(clockHz);
    cpu.start();
    machine.pump(warmUp);
    const std::uint32_t firstIterations = readIterations(machine.memory());
    const std::int64_t first = performanceCounter();
    machine.pump(measured);
    const std::uint32_t lastIterations = readIterations(machine.memory());
    const double seconds = secondsBetween(first, performanceCounter());
    cpu.stopAndWait();
    return (lastIterations - firstIterations) / seconds;
}

class PacingBench {
public:
    explicit PacingBench(const Settings& settings) : settings_(settings) {}

    bool ready() { return preparePacedLoopBench(machine_); }

    // Steady-state pace.
    double paceRatio(std::uint32_t clockHz)
    {
        const double iterations = iterationsPerSecond(machine_, cpu_, clockHz, settings_.warmUp, settings_.measured);
        return iterations * CYCLES_PER_ITERATION / clockHz;
    }

    // The longest CPUM_STOP -> CPUM_WAIT_STOPPED, in milliseconds, after runs
    // of varying length.
    double longestStop(std::uint32_t clockHz)
    {
        cpu_.setSpeed(clockHz);
        double longest = 0;
        for (int round = 0; round < settings_.stopRounds; ++round) {
            cpu_.start();
            machine_.pump(std::chrono::milliseconds(10 + (round * 7) % 90));
            const std::int64_t before = performanceCounter();
            cpu_.stopAndWait();
            longest = std::max(longest, secondsBetween(before, performanceCounter()) * 1000);
        }
        return longest;
    }

    void reportPace(std::uint32_t clockHz)
    {
        const double ratio = paceRatio(clockHz);
        std::printf("pace at %10u Hz: %.0f cycles per wall second over %.1f s, ratio %.5f\n", clockHz,
                    ratio * clockHz, settings_.measured.count() / 1000.0, ratio);
    }

    // Doubles the clock until the pace strays by more than the tolerance
    // (near the interpreter's limit the lag behind the clock varies, so the
    // ratio strays both ways), then halves the interval between the last
    // clock that held and the first that did not.
    void reportHighestPacedClock()
    {
        double held = 0;
        double failed = 0;
        for (double clock = 17900000; clock < HIGHEST_CLOCK; clock *= 2) {
            const double ratio = paceRatio(static_cast<std::uint32_t>(clock));
            std::printf("  probe %10.0f Hz: ratio %.5f\n", clock, ratio);
            if (!withinTolerance(ratio)) {
                failed = clock;
                break;
            }
            held = clock;
        }
        if (failed == 0) {
            std::printf("pace holds within 1 %% up to the highest probed clock, %.0f Hz\n", held);
            return;
        }
        for (int step = 0; step < settings_.searchSteps && held > 0; ++step) {
            const double middle = (held + failed) / 2;
            const double ratio = paceRatio(static_cast<std::uint32_t>(middle));
            std::printf("  probe %10.0f Hz: ratio %.5f\n", middle, ratio);
            (withinTolerance(ratio) ? held : failed) = middle;
        }
        std::printf("highest clock paced within 1 %%: %.0f Hz (%.0f Hz did not hold)\n", held, failed);
    }

private:
    static bool withinTolerance(double ratio) { return std::abs(ratio - 1) <= PACE_TOLERANCE; }

    Settings settings_;
    TestMachine machine_{{"zorvel.dll"}};
    ProcessorControls cpu_{machine_};
};

// paced_loop at `clockHz` with the probe device on the address it reads
// once per iteration, its IOFunc sending `message` to the host window at
// every access (0: sending nothing). Handler calls per second, or -1 when the
// machine is not ready.
double deviceCallsPerSecond(const Settings& settings, std::uint32_t clockHz, UINT message)
{
    ProbeLibrary probe("probe_plugin.dll");
    ProbeConfig config{};
    config.ioFirst = WITNESS_ADDRESS;
    config.ioLast = WITNESS_ADDRESS;
    config.sendOnAccess = message;
    probe.configure(config);
    TestMachine machine({"zorvel.dll", "probe_plugin.dll"});
    if (!preparePacedLoopBench(machine)) {
        return -1;
    }
    ProcessorControls cpu(machine);
    return iterationsPerSecond(machine, cpu, clockHz, settings.warmUp, settings.deviceMeasured);
}

bool reportSendingDevice(const Settings& settings, std::uint32_t clockHz)
{
    const double quiet = deviceCallsPerSecond(settings, clockHz, 0);
    const double sending = deviceCallsPerSecond(settings, clockHz, DEVICE_MESSAGE);
    if (quiet <= 0 || sending <= 0) {
        return false;
    }
    std::printf("device handler calls per second at %10u Hz: %.0f sending nothing, %.0f with a SendMessage each "
                "(%.1f times fewer; %.1f us per send)\n",
                clockHz, quiet, sending, quiet / sending, 1e6 / sending - 1e6 / quiet);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const Settings& settings = smoke ? SMOKE : FULL;
    {
        PacingBench bench(settings);
        if (!bench.ready()) {
            return 1;
        }
        bench.reportPace(DEFAULT_CLOCK_HZ);
        bench.reportPace(10 * DEFAULT_CLOCK_HZ);
        std::printf("longest stop and wait at %u Hz: %.3f ms\n", DEFAULT_CLOCK_HZ, bench.longestStop(DEFAULT_CLOCK_HZ));
        std::printf("longest stop and wait at %u Hz: %.3f ms\n", HIGHEST_CLOCK, bench.longestStop(HIGHEST_CLOCK));
        bench.reportHighestPacedClock();
    }
    // One machine at a time: they share the host's one memory.
    return reportSendingDevice(settings, DEFAULT_CLOCK_HZ) && reportSendingDevice(settings, HIGHEST_CLOCK) ? 0 : 1;
}
