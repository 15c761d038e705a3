/*
 * Alternates between handling window messages and running the debug session in chunks, in rounds
 * made by serviceOnce(). The two public loops differ in their end condition and in how long an
 * idle round may sleep.
 */
#include "win32/message_loop.h"

#include <windows.h>

#include <algorithm>

#include "debugger/debug_session.h"

namespace {

constexpr DWORD RUN_WAIT_MS = 1;

using Over = std::function<bool()>;

// Handles the waiting messages until none is left or the loop is over;
// false once WM_QUIT came, with its code.
bool handleWaitingMessages(int& exitCode, const Over& over)
{
    MSG message;
    // The end is tested before PeekMessageW, so a message is not removed once the loop is over.
    while (!over() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            exitCode = static_cast<int>(message.wParam);
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

// One round: the waiting messages, then a chunk of the run or a wait.
bool serviceOnce(DebugSession& session, int& exitCode, const Over& over, DWORD idleWaitMs)
{
    if (!handleWaitingMessages(exitCode, over)) {
        return false;
    }
    // A message just handled may have ended the loop, and then no further chunk may run.
    if (over()) {
        return true;
    }
    const DebugSession::ChunkResult chunk = session.runChunk();
    if (chunk != DebugSession::ChunkResult::Continue) {
        const DWORD wait = chunk == DebugSession::ChunkResult::Wait ? RUN_WAIT_MS : idleWaitMs;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
    }
    return true;
}

}  // namespace

bool LoopEnd::reached(std::uint32_t now) const
{
    // The signed difference survives the tick count's wrap: with a deadline of 5 and now at
    // 0xFFFFFFFE it is -7, not yet reached. waitAtMost() then gives 7.
    return endNow_ || (deadline_ && static_cast<std::int32_t>(now - *deadline_) >= 0);
}

std::uint32_t LoopEnd::waitAtMost(std::uint32_t now, std::uint32_t wait) const
{
    if (reached(now)) {
        return 0;
    }
    return deadline_ ? std::min(wait, *deadline_ - now) : wait;
}

int runMessageLoop(DebugSession& session, const LoopEnd& end)
{
    int exitCode = 0;
    const Over over = [&end] { return end.reached(GetTickCount()); };
    while (!over() && serviceOnce(session, exitCode, over, end.waitAtMost(GetTickCount(), INFINITE))) {
    }
    return exitCode;
}

bool runMessagesUntil(DebugSession& session, const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const Over over = [&] { return done() || std::chrono::steady_clock::now() >= deadline; };
    int exitCode = 0;
    for (;;) {
        if (!serviceOnce(session, exitCode, over, RUN_WAIT_MS)) {
            // The quit message has been removed from the queue, so it is posted again.
            PostQuitMessage(exitCode);  // for the loop outside
            return done();
        }
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
    }
}
