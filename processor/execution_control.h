// Starting and stopping the execution thread, and the thread's own loop.
// Platform-free: the platform type supplies the tick count and creates a
// thread that calls runExecutionThread.
//
// At most one thread runs slices. The right to run them is threadActive:
// startExecution creates a thread only when it turns the word from 0 to 1,
// and a thread gives the right up only after it has stored THREAD_ENDED. A
// thread that gives it up and then finds running set again (a start came
// while it was finishing, saw threadActive still 1 and relied on it) takes it
// back and goes on. Every access here is sequentially consistent, which the
// argument below relies on.
//
// Why stop followed by waitUntilSlicesEnded leaves no thread running slices:
// only the owner stores threadState, and it stores THREAD_RUNNING before it
// loads running for its first slice. If the wait reads THREAD_ENDED (or
// THREAD_NEVER_STARTED), a thread that has not yet stored THREAD_RUNNING
// stores it after that read, hence after the stop's store of running = 0, so
// its load of running reads 0 and it runs no slice. A thread that had stored
// THREAD_RUNNING is still the owner and stores THREAD_ENDED only once it has
// left its last slice, so the wait does not end before that.
#pragma once

#include <cstdint>

#include "execution_pacing.h"

inline void pauseWhileSpinning()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();  // eases the spin on the core; the thread keeps it
#endif
}

// Platform: tickCount() and createExecutionThread(), true when the thread was
// created; the new thread calls runExecutionThread.
template <typename Platform>
void startExecution(ExecutionState& state, Platform& platform)
{
    state.referenceTick.store(platform.tickCount());
    state.running.store(1);
    if (state.threadActive.exchange(1) != 0) {
        return;  // a thread still owns the right; it sees running and goes on
    }
    if (!platform.createExecutionThread()) {
        // Nothing reports the failure: running stays 1 until the next stop,
        // and the next start tries again.
        state.threadActive.store(0);
    }
}

inline void stopExecution(ExecutionState& state)
{
    state.running.store(0);
}

// The thread procedure's body, for the thread that owns threadActive.
template <typename Core, typename Platform>
void runExecutionThread(ExecutionState& state, Platform& platform)
{
    do {
        state.threadState.store(THREAD_RUNNING);
        while (state.running.load() != 0) {
            runSlice<Core>(state, platform.tickCount());
        }
        state.threadState.store(THREAD_ENDED);
        state.threadActive.store(0);
    } while (state.running.load() != 0 && state.threadActive.exchange(1) == 0);
}

// A platform whose window thread can be sent messages from other threads
// names handleSentMessages(); one without a message queue need not.
template <typename Platform>
void handleSentMessages(Platform& platform)
{
    if constexpr (requires { platform.handleSentMessages(); }) {
        platform.handleSentMessages();
    }
}

// Window thread: returns once no thread runs slices, or at once while
// running is 1 (waiting then would never end; the host waits only after a
// stop). Spins without sleeping; after a stop the slice in progress ends at
// its next instruction boundary. The slice may be inside a device that sends
// to the host window from the execution thread (an interrupt request, a
// window text) and waits for this thread to handle it, so every round lets
// such messages in.
template <typename Platform>
void waitUntilSlicesEnded(const ExecutionState& state, Platform& platform)
{
    while (state.threadState.load() == THREAD_RUNNING && state.running.load() == 0) {
        handleSentMessages(platform);
        pauseWhileSpinning();
    }
}
