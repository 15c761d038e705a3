// A device plug-in for the execution thread's tests. It claims the address
// that the paced_loop program reads once per iteration and checks every read
// against the phase the test says the processor is in: no thread but the
// window thread may read while the processor is stopped (after the wait),
// the window thread may not read while it runs (before the stop), and no two
// threads may be inside at once; while stopping either may read. It
// also answers CPUM_STARTED and CPUM_STOPPED by asking for the registers from
// inside the notification, which shows the state the processor was in when
// it announced.
#pragma once

#include <atomic>
#include <cstdint>

#include "plugin_interface.h"

constexpr std::uint32_t WITNESS_ADDRESS = 0xD0F0;

enum class WitnessPhase : std::uint32_t { Stopped, Running, Stopping };

// One entry each time the reading thread differs from the previous reader.
struct WitnessHandover {
    std::uint32_t threadId;
    WitnessPhase phase;
    std::int64_t time;  // performance counter
};

struct WitnessNotification {
    std::uint32_t message;
    std::uint32_t threadId;
    std::uint32_t registersAnswer;  // what CPUM_GET_REGISTERS put in the slot from inside
    std::int64_t time;
};

// Counters are atomic: the reading threads change them while the test may
// look. The entries are written once each, by the thread that took the index.
struct WitnessReport {
    static constexpr std::uint32_t MAX_HANDOVERS = 16384;
    static constexpr std::uint32_t MAX_NOTIFICATIONS = 64;
    std::atomic<std::uint32_t> windowThreadReads;
    std::atomic<std::uint32_t> otherThreadReads;
    std::atomic<std::uint32_t> otherThreadReadsWhileStopped;
    std::atomic<std::uint32_t> windowThreadReadsWhileRunning;
    std::atomic<std::uint32_t> overlaps;
    std::atomic<std::uint32_t> lastReader;
    std::atomic<std::uint32_t> handoverCount;
    WitnessHandover handovers[MAX_HANDOVERS];
    std::atomic<std::uint32_t> notificationCount;
    WitnessNotification notifications[MAX_NOTIFICATIONS];
};

using WitnessResetEntry = void(PLUGIN_CDECL*)(std::uint32_t windowThreadId);
using WitnessSetPhaseEntry = void(PLUGIN_CDECL*)(WitnessPhase phase);
using WitnessReportEntry = const WitnessReport*(PLUGIN_CDECL*)();
