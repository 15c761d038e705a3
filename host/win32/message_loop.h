// The window thread's message loop, which also runs the debugger's stepped
// runs a chunk at a time: between two chunks every waiting message is
// handled, so the window stays alive (painting, keys, menus). When a run's
// cycles are spent, the loop waits for a message or a millisecond.
//
// Windows makes WM_TIMER and WM_QUIT only while no posted message waits, so a
// plug-in that keeps posting would starve a timer or a quit that was to end
// the run: what ends a run is looked at before every message instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class DebugSession;

// When the loop ends, besides WM_QUIT.
class LoopEnd {
public:
    // Once the tick count (GetTickCount's, which wraps) reaches `tick`.
    void endAt(std::uint32_t tick) { deadline_ = tick; }
    // Before the next message.
    void endNow() { endNow_ = true; }

    bool reached(std::uint32_t now) const;
    // How long the loop may wait for a message at `now`: `wait`, or less so
    // as to wake at the deadline.
    std::uint32_t waitAtMost(std::uint32_t now, std::uint32_t wait) const;

private:
    std::optional<std::uint32_t> deadline_;
    bool endNow_ = false;
};

// Until WM_QUIT or `end`; returns WM_QUIT's exit code, or 0.
int runMessageLoop(DebugSession& session, const LoopEnd& end);

// Until `done` holds (looked at before every message and after each round) or
// the time is up; true when it held. For tests and benchmarks.
bool runMessagesUntil(DebugSession& session, const std::function<bool()>& done, std::chrono::milliseconds timeout);
