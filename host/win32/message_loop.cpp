#include "win32/message_loop.h"

#include <windows.h>

#include "debugger/debug_session.h"

namespace {

constexpr DWORD RUN_WAIT_MS = 1;

// Handles every waiting message; false once WM_QUIT came, with its code.
bool handleWaitingMessages(int& exitCode)
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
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
bool serviceOnce(DebugSession& session, int& exitCode, DWORD idleWaitMs)
{
    if (!handleWaitingMessages(exitCode)) {
        return false;
    }
    const DebugSession::ChunkResult chunk = session.runChunk();
    if (chunk != DebugSession::ChunkResult::Continue) {
        const DWORD wait = chunk == DebugSession::ChunkResult::Wait ? RUN_WAIT_MS : idleWaitMs;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
    }
    return true;
}

}  // namespace

int runMessageLoop(DebugSession& session)
{
    int exitCode = 0;
    while (serviceOnce(session, exitCode, INFINITE)) {
    }
    return exitCode;
}

bool runMessagesUntil(DebugSession& session, const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int exitCode = 0;
    for (;;) {
        if (!serviceOnce(session, exitCode, RUN_WAIT_MS)) {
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
