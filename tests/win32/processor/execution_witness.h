// A device plug-in for the execution thread's tests. It claims the address
// that the paced_loop program reads once per iteration and checks every read
// against the phase the test says the processor is in: no thread but the
// window thread may read while the processor is stopped (after the wait),
// the window thread may not read while it runs (before the stop), and no two
// threads may be inside at once; while stopping either may read. It
// also answers CPUM_STARTED and CPUM_STOPPED by asking for the registers from
// inside the notification, which shows the state the processor was in when
// it announced. Asked to, it does one thing more at the next read on the
// execution thread, as a real device might: it sends a message to the host
// window, or holds the slice for a while. It counts threads by their attach
// and detach, as Wine reuses thread ids.
#pragma once

#include <atomic>
#include <cstdint>

#include "plugin_interface.h"

constexpr std::uint32_t WITNESS_ADDRESS = 0xD0F0;

enum class WitnessPhase : std::uint32_t { Stopped, Running, Stopping };

// What the witness does at the next read on a thread other than the window
// thread, once: send `message` to the host window with SendMessageTimeout,
// giving up after `milliseconds` (WM_SETTEXT carries WITNESS_WINDOW_TEXT,
// other messages 0 and 0), or spin for `milliseconds` inside the read. While
// an action is armed or under way the notifications do not ask for the
// registers, so that only the test's own message waits for the slice.
enum class WitnessActionKind : std::uint32_t { SendToHost, HoldTheSlice };
enum class WitnessActionState : std::uint32_t { None, Armed, Inside, Done };

struct WitnessAction {
    WitnessActionKind kind;
    std::uint32_t message;
    std::uint32_t milliseconds;
};

constexpr const wchar_t* WITNESS_WINDOW_TEXT = L"set from the execution thread";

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

    // The armed action: Inside from just before it begins until it has ended.
    std::atomic<WitnessActionState> actionState;
    std::atomic<std::int64_t> actionEnd;       // performance counter
    std::atomic<std::uint32_t> sendAnswered;   // 1 when the host window handled the send in time
    // Since the library was loaded, never reset: every thread the process
    // made or ended (Wine's own as well), and of them the threads other than
    // the window thread that read, counted at their first read and when they
    // ended.
    std::atomic<std::uint32_t> threadAttaches;
    std::atomic<std::uint32_t> threadDetaches;
    std::atomic<std::uint32_t> readingThreads;
    std::atomic<std::uint32_t> readingThreadsEnded;
};

using WitnessResetEntry = void(PLUGIN_CDECL*)(std::uint32_t windowThreadId);
using WitnessSetPhaseEntry = void(PLUGIN_CDECL*)(WitnessPhase phase);
using WitnessReportEntry = const WitnessReport*(PLUGIN_CDECL*)();
using WitnessArmEntry = void(PLUGIN_CDECL*)(const WitnessAction* action);
