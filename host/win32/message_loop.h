// The window thread's message loop, which also runs the debugger's stepped
// runs a chunk at a time: between two chunks every waiting message is
// handled, so the window stays alive (painting, keys, menus). When a run's
// cycles are spent, the loop waits for a message or a millisecond.
#pragma once

#include <chrono>
#include <functional>

class DebugSession;

// Until WM_QUIT; returns its exit code.
int runMessageLoop(DebugSession& session);

// Until `done` holds (looked at after each round) or the time is up; true
// when it held. For tests and benchmarks.
bool runMessagesUntil(DebugSession& session, const std::function<bool()>& done, std::chrono::milliseconds timeout);
