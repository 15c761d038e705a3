// Pacing figures of the real zorvel.dll in the reference host's machine,
// running paced_loop (41 cycles per iteration): emulated cycles per wall
// second as a ratio to the clock, the longest return of CPUM_WAIT_STOPPED
// after CPUM_STOP, and the highest clock at which the pace still holds
// within 1 %. Reports figures; never fails on them.
//   execution_pacing_bench           full run (about a minute)
//   execution_pacing_bench --smoke   a short run of every measurement
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "execution_test_support.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t HIGHEST_CLOCK = 0xFFFFFFFF;
constexpr double PACE_TOLERANCE = 0.01;

struct Settings {
    std::chrono::milliseconds warmUp;
    std::chrono::milliseconds measured;
    int stopRounds;
    int searchSteps;
};

constexpr Settings FULL{500ms, 3000ms, 50, 6};
constexpr Settings SMOKE{50ms, 200ms, 3, 1};

class PacingBench {
public:
    explicit PacingBench(const Settings& settings) : settings_(settings) {}

    bool ready() { return preparePacedLoopBench(machine_); }

    // Steady-state pace: iterations counted between two readings taken
    // after a warm-up, over the measured time.
    double paceRatio(std::uint32_t clockHz)
    {
        cpu_.setSpeed(clockHz);
        cpu_.start();
        machine_.pump(settings_.warmUp);
        const std::uint32_t firstIterations = readIterations(machine_.memory());
        const std::int64_t first = performanceCounter();
        machine_.pump(settings_.measured);
        const std::uint32_t lastIterations = readIterations(machine_.memory());
        const double seconds = secondsBetween(first, performanceCounter());
        cpu_.stopAndWait();
        const double cycles = static_cast<double>(lastIterations - firstIterations) * CYCLES_PER_ITERATION;
        return cycles / seconds / clockHz;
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

}  // namespace

int main(int argc, char** argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    PacingBench bench(smoke ? SMOKE : FULL);
    if (!bench.ready()) {
        return 1;
    }
    bench.reportPace(DEFAULT_CLOCK_HZ);
    bench.reportPace(10 * DEFAULT_CLOCK_HZ);
    std::printf("longest stop and wait at %u Hz: %.3f ms\n", DEFAULT_CLOCK_HZ, bench.longestStop(DEFAULT_CLOCK_HZ));
    std::printf("longest stop and wait at %u Hz: %.3f ms\n", HIGHEST_CLOCK, bench.longestStop(HIGHEST_CLOCK));
    bench.reportHighestPacedClock();
    return 0;
}
