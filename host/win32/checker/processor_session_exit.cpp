// The last stages: the process ending while the processor runs, watched in
// child processes of this one, and the library unloaded while it runs.
#include <chrono>
#include <cstdio>

#include "checker/child_protocol.h"
#include "checker/message_names.h"
#include "win32/checker/child_runner.h"
#include "win32/checker/module_threads.h"
#include "win32/checker/processor_session.h"
#include "win32/windows_text.h"

namespace {

using Milliseconds = std::chrono::milliseconds;

// Both stages start the loop with this status. FLAG_I is set, so a maskable interrupt request does
// not take the processor out of the loop.
constexpr std::uint8_t P_AFTER_RESET = FLAG_I | FLAG_UNUSED;
// Within this child's own limit of 5 s of silence, so that it is this child
// that tells how its child ended.
constexpr ChildLimits EXITING_CHILD_LIMITS{Milliseconds(4000), Milliseconds(4000), Milliseconds(4500)};
// The evidence and the comments of the unload stage spell out these 300 ms, so a new value has to
// be changed there too.
constexpr Milliseconds AFTER_UNLOAD(300);
// This wait is spent on one thread after another, so it adds up: three threads that do not end
// cost 1500 ms.
constexpr DWORD THREAD_END_WAIT_MS = 500;

// The session name goes to the child as the value of --check-child and also into the name of its
// report file. The other text is for people: announcements, problems and evidence.
struct ExitWay {
    const char* session;
    const char* what;
};
// The order matters, because runExiting picks its entry by a bool: 0 is the window thread, 1 the
// execution thread.
constexpr ExitWay EXIT_WAYS[] = {
    {"processor-exit-window", "ExitProcess on the window thread while the processor runs"},
    {"processor-exit-thread", "ExitProcess on the execution thread, inside a memory read, while the processor runs"},
};

// The process id keeps two checkers running at once from sharing a file, and the session name
// keeps the children of one checker apart. Process 1234 with processor-exit-window gives
// plugin-check-1234-processor-exit-window.txt in the temporary folder.
std::wstring exitReportPath(const char* session)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"plugin-check-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           toWide(session) + L".txt";
}


}  // namespace

// This is the child's side of exitWhileRunning. When it works it does not return, because the
// process ends inside it; each way out by return has therefore first written a line telling why
// the check could not be made.
void ProcessorSession::runExiting(bool onExecutionThread)
{
    prepareMemory();
    stages_.announceCall("the processor loaded, to end the process while it runs");
    if (setup().state != StageOutcome::State::Finished || !takes(CPUM_START)) {
        report_.write(cannotCheckLine("the processor cannot be started"));
        return;
    }
    readyAtLoop(P_AFTER_RESET);
    if (!startAndAwait(100, "before the process ends")) {
        report_.write(cannotCheckLine("the loop did not run within 2 s of CPUM_START"));
        return;
    }
    // This has to be announced before the exit, since nothing after it can be. The parent keeps
    // the last call line it received and names that call when the ending goes wrong.
    stages_.announceCall(EXIT_WAYS[onExecutionThread ? 1 : 0].what);
    if (!onExecutionThread) {
        // ExitProcess ends the other threads before the libraries get their detach call, so the
        // plug-in is told to detach when its execution thread is already gone. A library that
        // waits there for an answer from that thread hangs, which the parent sees as a child that
        // does not end.
        ExitProcess(ProcessorMemory::EXIT_CODE);
    }
    // Here the exit is left to the execution thread's own memory access, while this thread goes on
    // pumping messages. Getting past the pump means that no such access came.
    memory_.arm(ThreadAction::ExitProcess, 0);
    pump(Milliseconds(2000));
    report_.write(cannotCheckLine("the execution thread touched no memory within 2 s"));
}

// Each way gets a child of its own, as a process can end only once. The outcome is judged from the
// lines the child reported and from how it ended, and both ways share one verdict.
StageOutcome ProcessorSession::exitWhileRunning()
{
    if (const std::string why = missing({CPUM_START}); !why.empty()) {
        stages_.skipChecksOf("exit", why);
        return StageOutcome::finished();
    }
    std::vector<std::string> evidence;
    std::vector<std::string> problems;
    // This one outlives the loop because it decides between a skip and a real verdict, while the
    // crash and the last call belong to a single child and start empty for each.
    std::string cannot;
    for (const ExitWay& way : EXIT_WAYS) {
        stages_.announceCall("a child process that ends with " + std::string(way.what));
        const std::wstring report = exitReportPath(way.session);
        std::string crash;
        std::string last;
        const ChildEnding ending = runReportingChild(
            {"--check-plugin", options_.path, "--check-child", way.session, "--check-report", toUtf8(report)}, report,
            [&](std::string_view text) {
                const ChildLine line = parseChildLine(text);
                if (line.kind == ChildLineKind::Crash) {
                    crash = line.text;
                } else if (line.kind == ChildLineKind::CannotCheck) {
                    cannot = line.text;
                } else if (line.kind == ChildLineKind::Call) {
                    // Each call line replaces the one before, so what remains is the call during
                    // which the child ended.
                    last = line.text;
                }
            },
            EXITING_CHILD_LIMITS);
        DeleteFileW(report.c_str());
        const std::string took = std::to_string(ending.took.count()) + " ms";
        if (!ending.started || !cannot.empty()) {
            break;
        }
        // The most telling cause comes first. A reported crash wins over a kill, and a kill over
        // the exit code, since the code of a killed child is not one it chose.
        if (!crash.empty()) {
            problems.push_back(last + " crashed with " + crash);
        } else if (ending.kill != ChildEnding::Kill::None) {
            // The 4 s repeat the 4000 ms of EXITING_CHILD_LIMITS and have to change with them.
            problems.push_back("the process did not end within 4 s of " + last);
        } else if (ending.exitCode != ProcessorMemory::EXIT_CODE) {
            problems.push_back("after " + last + " the process ended with exit code " +
                               std::to_string(ending.exitCode) + ", not the " +
                               std::to_string(ProcessorMemory::EXIT_CODE) + " it was given");
        }
        evidence.push_back(std::string(way.what) + ": the child ended with exit code " +
                           std::to_string(ending.exitCode) + " after " + took);
    }
    if (!cannot.empty()) {
        stages_.judge("exit-while-running", CheckVerdict::skip("the processor could not be run in a child: " + cannot,
                                                               evidence));
    } else {
        // Only the first problem becomes the verdict's text; the evidence still has a line for
        // each way that was run.
        stages_.judge("exit-while-running", problems.empty() ? CheckVerdict::pass(evidence)
                                                             : CheckVerdict::fail(problems.front(), evidence));
    }
    return StageOutcome::finished();
}

StageOutcome ProcessorSession::unloadWhileRunning()
{
    if (const std::string why = missing({CPUM_START}); !why.empty()) {
        stages_.skipChecksOf("unload-running", why);
        return StageOutcome::finished();
    }
    readyAtLoop(P_AFTER_RESET);
    if (!startAndAwait(50, "before FreeLibrary")) {
        stages_.skipChecksOf("unload-running", "the loop did not run within 2 s of CPUM_START");
        return StageOutcome::finished();
    }
    // The extent and the threads have to be taken while the library is still loaded, as a module
    // that is gone can no longer be asked for them. The open handles let the threads be waited for
    // even after they end.
    const ModuleExtent extent = extentOf(module_);
    const std::vector<ModuleThread> threads = threadsStartedIn(extent);
    stages_.announceCall("FreeLibrary(the library) while the processor runs");
    const ULONGLONG begun = GetTickCount64();
    const BOOL freed = FreeLibrary(module_);
    const ULONGLONG took = GetTickCount64() - begun;
    module_ = nullptr;
    rememberUnloadedLibrary(extent.begin, extent.end);
    // A thread left running now runs code that is gone, and crashes.
    stages_.announceCall("FreeLibrary returned while the processor ran, but a thread of the library");
    // The count is taken after FreeLibrary returned, so accesses made during the unload are not
    // held against the library. A count of 1000 here and 1012 after the pump gives 12 late
    // accesses.
    const std::uint32_t accesses = memory_.threadAccesses();
    pump(AFTER_UNLOAD);
    const std::uint32_t later = memory_.threadAccesses() - accesses;
    std::vector<std::string> remaining;
    for (const ModuleThread& thread : threads) {
        // The wait returns at once for a thread that has ended; only a timeout marks it as still
        // running.
        if (WaitForSingleObject(thread.handle, THREAD_END_WAIT_MS) == WAIT_TIMEOUT) {
            remaining.push_back(describeThread(thread));
        }
        CloseHandle(thread.handle);
    }
    std::vector<std::string> evidence = {
        "FreeLibrary returned after " + std::to_string(took) + " ms; " + std::to_string(threads.size()) +
        " thread(s) started in the library ran before it; " + std::to_string(later) +
        " memory accesses by other threads in the 300 ms after it"};
    std::string problem;
    // A failed FreeLibrary is reported first, because the library is then still loaded and running
    // threads prove nothing about an unload.
    if (!freed) {
        problem = "FreeLibrary failed while the processor ran";
    } else if (later != 0) {
        problem = "a thread made " + std::to_string(later) + " memory accesses after FreeLibrary returned while the "
                  "processor ran, where no thread of the library runs after it";
    } else if (!remaining.empty()) {
        problem = remaining.front() + " still ran after FreeLibrary returned, where no thread of the library "
                                      "outlives it";
    }
    stages_.judge("unload-running",
                  problem.empty() ? CheckVerdict::pass(evidence) : CheckVerdict::fail(problem, evidence));
    return StageOutcome::finished();
}
