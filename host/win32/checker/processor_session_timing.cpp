// The stages of the processor's threads, its wait and its pace: what only
// running it for a while shows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <tuple>

#include "checker/message_names.h"
#include "checker/processor_rules.h"
#include "win32/checker/module_threads.h"
#include "win32/checker/processor_session.h"

namespace {

using Milliseconds = std::chrono::milliseconds;
using P = CheckerProgram;

constexpr std::uint8_t P_AFTER_RESET = FLAG_I | FLAG_UNUSED;
constexpr int THREAD_ROUNDS = 5;
constexpr DWORD THREAD_END_LIMIT_MS = 1000;
// Time the armed read is held; CPUM_STOP and the wait must both come within it for the wait to be
// tested against a running slice.
constexpr std::uint32_t HOLD_MS = 100;
// Limit of the send made inside the read, and also how long the messages are pumped when the wait
// came back before that send was over.
constexpr std::uint32_t SEND_LIMIT_MS = 2000;
constexpr UINT DEVICE_MESSAGE = WM_APP + 0x101;
constexpr Milliseconds ARMED_LIMIT(2000);

// Half the default clock, so a speed change that had no effect would show as twice the expected
// pace, far outside 5 %.
constexpr std::uint32_t SECOND_CLOCK_HZ = DEFAULT_CLOCK_HZ / 2;
constexpr int PACE_SAMPLES = 10;
constexpr Milliseconds PACE_SAMPLE(100);
constexpr Milliseconds PACE_WARM_UP(200);
constexpr Milliseconds STOPPED_BEFORE_RESTART(500);
constexpr Milliseconds FIRST_STRETCH(100);
// A share of 1.0 is the exact pace. A processor that caught up 500 ms of standstill would run
// about 600 ms worth of cycles in the first 100 ms, a share near 6, so 2.0 tells the two apart and
// leaves room for jitter.
constexpr double MOST_OF_A_SHARE = 2.0;

// The two ends of the range in which no instruction may run: 999 is the highest clock that still
// gives no whole cycle per millisecond (999 / 1000 is 0 in integers), and 0 is the lowest.
constexpr std::uint32_t SLOW_CLOCKS[] = {999, 0};
constexpr Milliseconds SLOW_RUN(150);
constexpr std::uint32_t ENTRY_ACCESSES = 5;  // three pushes, two vector reads

// `from` is a raw value of performanceCounter(). The ticks are scaled in double before the
// division, so fractions of a millisecond stay: 25,000 ticks at 10,000,000 per second give 2.5.
double millisecondsSince(std::int64_t from)
{
    LARGE_INTEGER now;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - from) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

std::int64_t performanceCounter()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// The first `count` of `threads`, and "..." for the others.
std::string namedThreads(const std::vector<std::string>& threads, std::size_t count)
{
    std::string text;
    // `count` must not exceed the size of `threads`, as the index is not checked. Five threads
    // with a count of 3 give "a, b, c, ...".
    for (std::size_t i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ", ") + threads[i];
    }
    return threads.size() > count ? text + ", ..." : text;
}

}  // namespace

// Judges two checks. For one-thread it starts the processor in three situations per round and asks
// the memory witness which threads came and whether they overlapped; for stop-ends-thread it then
// waits on the handles of the threads begun in the library. The second part relies on the last
// round having ended in stopAndWait.
StageOutcome ProcessorSession::threads()
{
    if (const std::string why = missing({CPUM_START, CPUM_STOP, CPUM_WAIT_STOPPED}); !why.empty()) {
        stages_.skipChecksOf("threads", why);
        return StageOutcome::finished();
    }
    readyAtLoop(P_AFTER_RESET);
    memory_.resetWitness(true);
    for (int round = 0; round < THREAD_ROUNDS; ++round) {
        startAndAwait(20, "while stopped");
        deliverNamed(CPUM_START, "while running");
        awaitIterations(20);
        // No CPUM_WAIT_STOPPED follows this stop: the next start has to arrive while the old slice
        // may still be running, which is when a second thread could overlap the first.
        deliverNamed(CPUM_STOP, "while running");
        startAndAwait(20, "right after CPUM_STOP, while the last slice may still end");
        stopAndWait("after starts while running and while ending");
    }
    // Both results are taken before resetWitness is called again, so that the reset cannot touch
    // what is judged below.
    const std::vector<ThreadSpan> spans = memory_.threads();
    const std::uint32_t simultaneous = memory_.simultaneousAccesses();
    memory_.resetWitness(false);
    std::vector<std::string> evidence = {std::to_string(THREAD_ROUNDS) + " rounds of CPUM_START while stopped, "
                                         "while running and right after CPUM_STOP: " +
                                         std::to_string(spans.size()) + " thread(s) other than the window thread "
                                         "touched memory"};
    std::vector<std::string> problems;
    // Either sign is enough: spans that interleave, or an access that found another thread inside
    // memory. Several threads one after the other are no problem, since each start may bring a new
    // one.
    const auto interleaved = interleavedThreads(spans);
    if (interleaved || simultaneous != 0) {
        problems.push_back(std::to_string(spans.size()) + " threads ran instructions, " +
                           (interleaved ? "threads " + std::to_string(interleaved->first + 1) + " and " +
                                              std::to_string(interleaved->second + 1) + " at the same time"
                                        : std::string("two of them at the same time")) +
                           " (" + std::to_string(simultaneous) + " accesses found another thread inside memory), "
                           "where there is never more than one execution thread");
    }
    // With no thread seen there was nothing to overlap, so the check is skipped; a pass would
    // claim something that was not observed.
    if (spans.empty()) {
        stages_.judge("one-thread", CheckVerdict::skip("no thread ran the loop after CPUM_START", evidence));
    } else {
        stages_.judge("one-thread", verdictFrom(problems, evidence));
    }

    // One second for all of them together.
    const ULONGLONG deadline = GetTickCount64() + THREAD_END_LIMIT_MS;
    std::vector<std::string> left;
    for (const ModuleThread& thread : threadsStartedIn(extentOf(module_))) {
        const ULONGLONG now = GetTickCount64();
        // What is left of the shared second: if the first thread took 400 ms to end, the next gets
        // 600. The comparison keeps the unsigned difference from wrapping, and past the deadline a
        // rest of 0 merely asks whether the thread has ended.
        const DWORD rest = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        if (WaitForSingleObject(thread.handle, rest) == WAIT_TIMEOUT) {
            left.push_back(describeThread(thread));
        }
        // Each handle is closed here whether or not its thread ended, and after describeThread has
        // had its use of it.
        CloseHandle(thread.handle);
    }
    std::vector<std::string> endProblems;
    if (!left.empty()) {
        const std::size_t named = std::min<std::size_t>(left.size(), 3);
        endProblems.push_back(
            std::to_string(left.size()) + " thread(s) started in the library still ran 1 s after CPUM_STOP and "
            "CPUM_WAIT_STOPPED (" + namedThreads(left, named) + "), where the execution thread ends after a stop");
    }
    stages_.judge("stop-ends-thread",
                  verdictFrom(endProblems, {std::to_string(left.size()) + " thread(s) started in the library left 1 s "
                                                                        "after the last wait"}));
    return StageOutcome::finished();
}

// Arms `action` and waits until the execution thread is inside it; false
// when no thread came within the limit.
bool ProcessorSession::armAndAwait(ThreadAction action, std::uint32_t milliseconds, UINT message)
{
    memory_.arm(action, milliseconds, windows_.host(), message);
    const auto deadline = std::chrono::steady_clock::now() + ARMED_LIMIT;
    // Spins without handling messages. With SendToHost the message must still be unanswered when
    // CPUM_WAIT_STOPPED is delivered; a pump here would answer it too early and the check would
    // prove nothing.
    while (memory_.actionState() == ActionState::Armed && std::chrono::steady_clock::now() < deadline) {
        YieldProcessor();
    }
    // Any state but Armed counts, so an action that has already run to its end by now is also
    // taken as reached.
    return memory_.actionState() != ActionState::Armed;
}

// Stops the processor twice while its thread is caught inside a memory read. The first read merely
// lasts, which shows whether CPUM_WAIT_STOPPED outlasts the slice; the second sends to the host
// window, which shows whether the wait lets that message in. The second result means something
// only if the wait did outlast the slice, so it is skipped otherwise.
StageOutcome ProcessorSession::wait()
{
    if (const std::string why = missing({CPUM_START, CPUM_STOP, CPUM_WAIT_STOPPED}); !why.empty()) {
        stages_.skipChecksOf("wait", why);
        return StageOutcome::finished();
    }
    std::vector<std::string> evidence;
    std::vector<std::string> problems;
    // A result kept from before the first start, if there is one: an empty text means that wait
    // went well, any other text is the problem. It counts towards wait-stopped.
    if (waitBeforeStart_) {
        evidence.push_back(waitBeforeStartSeen_);
        if (!waitBeforeStart_->empty()) {
            problems.push_back(*waitBeforeStart_);
        }
    }
    readyAtLoop(P_AFTER_RESET);
    startAndAwait(20, "to stop it inside a memory read");
    if (!armAndAwait(ThreadAction::Hold, HOLD_MS, 0)) {
        stopAndWait("after a start that did not run");
        stages_.skipChecksOf("wait", "the loop did not run within 2 s of CPUM_START (see first-start-resets)");
        return StageOutcome::finished();
    }
    deliverNamed(CPUM_STOP, "while the execution thread is held inside a memory read");
    // The clock starts once CPUM_STOP has returned, so `took` covers the wait alone, at most about
    // what remains of the 100 ms hold when the wait is prompt.
    const std::int64_t begun = performanceCounter();
    deliverNamed(CPUM_WAIT_STOPPED, "after CPUM_STOP, the execution thread held inside a memory read");
    const double took = millisecondsSince(begun);
    // Read straight after the wait returns. After the pump below the hold would be over, and a
    // wait that came back too early would look like a good one.
    const bool stillInside = memory_.actionState() == ActionState::Inside;
    const std::uint32_t accessesThen = memory_.threadAccesses();
    pump(Milliseconds(50));
    // Accesses in the 50 ms after the wait; the unsigned difference stays right even if the
    // counter wraps. One access is enough to show that a slice still ran.
    const std::uint32_t accessesLater = memory_.threadAccesses() - accessesThen;
    char text[160];
    std::snprintf(text, sizeof text, "CPUM_WAIT_STOPPED returned %.1f ms after CPUM_STOP, %s the read held for %u ms",
                  took, stillInside ? "inside" : "after", static_cast<unsigned>(HOLD_MS));
    evidence.push_back(text);
    evidence.push_back(std::to_string(accessesLater) + " accesses of the execution thread in the 50 ms after it");
    // A read still held explains any later accesses as well, so they are reported as a problem of
    // their own only when the read was over.
    if (stillInside) {
        problems.push_back(std::string(text) + ", where it returns only once no slice runs");
    } else if (accessesLater != 0) {
        problems.push_back("the execution thread made " + std::to_string(accessesLater) + " accesses after "
                           "CPUM_WAIT_STOPPED returned, where it returns only once no slice runs");
    }
    stages_.judge("wait-stopped", verdictFrom(problems, evidence));

    readyAtLoop(P_AFTER_RESET);
    startAndAwait(20, "to stop it while a memory read sends to the host window");
    if (!armAndAwait(ThreadAction::SendToHost, SEND_LIMIT_MS, DEVICE_MESSAGE)) {
        stopAndWait("after a start that did not run");
        // wait-stopped has its verdict by now, so this skips the one check that is left and not
        // the whole stage.
        stages_.judge("wait-lets-messages-in", CheckVerdict::skip("the loop did not run within 2 s of CPUM_START"));
        return StageOutcome::finished();
    }
    deliverNamed(CPUM_STOP, "while a memory read of the execution thread sends to hostWindow");
    const std::int64_t waitBegun = performanceCounter();
    // The execution thread is blocked in its send until the window thread takes the message, and
    // the window thread is in this call. A wait that lets no sent message in therefore lasts until
    // the send gives up after 2000 ms.
    deliverNamed(CPUM_WAIT_STOPPED, "after CPUM_STOP, while a memory read of the execution thread sends to "
                                    "hostWindow");
    const double waited = millisecondsSince(waitBegun);
    // Done means that the send has returned, answered or given up; sendAnswered() tells which, and
    // is used only once the send is over.
    const bool sendOver = memory_.actionState() == ActionState::Done;
    const bool answered = memory_.sendAnswered();
    if (!sendOver) {
        // The wait did not wait for the slice (wait-stopped's rule); the send is answered here.
        pump(Milliseconds(SEND_LIMIT_MS));
        stages_.judge("wait-lets-messages-in",
                      CheckVerdict::skip("CPUM_WAIT_STOPPED returned while the execution thread was still inside "
                                         "the read that sends (see wait-stopped)"));
        return StageOutcome::finished();
    }
    std::snprintf(text, sizeof text,
                  "a SendMessage from inside a memory read of the execution thread was %s while CPUM_WAIT_STOPPED "
                  "waited; the wait returned after %.1f ms",
                  answered ? "answered" : "not answered", waited);
    std::vector<std::string> sendProblems;
    if (!answered) {
        sendProblems.push_back(std::string(text) + " (the send gave up after " + std::to_string(SEND_LIMIT_MS) +
                               " ms), where the wait lets in what other threads send");
    }
    stages_.judge("wait-lets-messages-in", verdictFrom(sendProblems, {text}));
    return StageOutcome::finished();
}

// Needs a processor that is already running. Each sample is cycles per wall millisecond over the
// time measured, not the time asked for, so a pump that overruns to 103 ms does not raise the
// pace. If an iteration had 5 cycles, 20,000 iterations in 100 ms would give 1000, the pace of a 1
// MHz clock.
std::vector<double> ProcessorSession::paceSamples(int count, std::chrono::milliseconds stretch)
{
    std::vector<double> samples;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t iterations = memory_.countedReads();
        const std::int64_t begun = performanceCounter();
        pump(stretch);
        const double took = millisecondsSince(begun);
        samples.push_back((memory_.countedReads() - iterations) * P::CYCLES_PER_ITERATION / took);
    }
    return samples;
}

namespace {

std::string samplesText(const std::vector<double>& samples)
{
    std::string text;
    for (double sample : samples) {
        char value[16];
        std::snprintf(value, sizeof value, "%.0f", sample);
        text += (text.empty() ? "" : " ") + std::string(value);
    }
    return text;
}

}  // namespace

// Samples the pace at a clock set while stopped and at one set while running, then has
// checkRestartPace and checkSlowClocks do their runs. The slow clocks add to the same evidence and
// problems, so the pacing verdict comes last.
StageOutcome ProcessorSession::pacing()
{
    if (const std::string why =
            missing({CPUM_START, CPUM_STOP, CPUM_WAIT_STOPPED, CPUM_SET_SPEED, CPUM_REQUEST_NMI});
        !why.empty()) {
        stages_.skipChecksOf("pacing", why);
        return StageOutcome::finished();
    }
    readyAtLoop(P_AFTER_RESET);
    deliverNamed(CPUM_SET_SPEED, "while stopped", DEFAULT_CLOCK_HZ);
    deliverNamed(CPUM_START, "at the default clock");
    // Left out of the samples, so that the start itself does not weigh on the first one; the same
    // goes for the change of clock below.
    pump(PACE_WARM_UP);
    const std::vector<double> atDefault = paceSamples(PACE_SAMPLES, PACE_SAMPLE);
    deliverNamed(CPUM_SET_SPEED, "while running", SECOND_CLOCK_HZ);
    pump(PACE_WARM_UP);
    const std::vector<double> atSecond = paceSamples(PACE_SAMPLES, PACE_SAMPLE);
    stopAndWait("after the paced runs");
    std::vector<std::string> evidence;
    std::vector<std::string> problems;
    // Only the first entry spells out std::tuple; the second takes its type from it. The samples
    // go in by pointer, so the vectors are not copied.
    for (const auto& [samples, clockHz, when] : {std::tuple{&atDefault, DEFAULT_CLOCK_HZ, "set while stopped"},
                                                 {&atSecond, SECOND_CLOCK_HZ, "set while running"}}) {
        const PaceSummary pace = summarizePace(clockHz, *samples);
        evidence.push_back(describePace(pace) + " of 100 ms (" + when + "): " + samplesText(*samples));
        if (!pace.withinTolerance) {
            problems.push_back(describePace(pace) + " of 100 ms, with the clock " + when +
                               ", where the pace is the clock / 1000 cycles per wall ms within 5 %");
        }
    }
    stages_.judge("start-no-catch-up", checkRestartPace());
    const std::vector<std::string> slow = checkSlowClocks(evidence);
    problems.insert(problems.end(), slow.begin(), slow.end());
    stages_.judge("pacing", verdictFrom(problems, evidence));
    return StageOutcome::finished();
}

// Expects the processor to be stopped, and leaves it stopped. The share is the cycles run divided
// by those the clock allows in the same time: at 1 MHz, 100,000 cycles in 100 ms are 1.0.
CheckVerdict ProcessorSession::checkRestartPace()
{
    deliverNamed(CPUM_SET_SPEED, "while stopped", DEFAULT_CLOCK_HZ);
    pump(STOPPED_BEFORE_RESTART);
    const std::uint32_t iterations = memory_.countedReads();
    // Taken before CPUM_START is delivered, so the time the start takes is part of the stretch and
    // cannot push the share up.
    const std::int64_t begun = performanceCounter();
    deliverNamed(CPUM_START, "after 500 ms stopped");
    pump(FIRST_STRETCH);
    const double took = millisecondsSince(begun);
    const double cycles = (memory_.countedReads() - iterations) * P::CYCLES_PER_ITERATION;
    stopAndWait("after the restart");
    const double share = cycles / (took * (DEFAULT_CLOCK_HZ / 1000));
    char text[200];
    std::snprintf(text, sizeof text,
                  "in the first %.0f ms after CPUM_START, after 500 ms stopped, the processor ran %.0f cycles: %.2f "
                  "times the clock's share",
                  took, cycles, share);
    if (share > MOST_OF_A_SHARE) {
        return CheckVerdict::fail(std::string(text) + ", where CPUM_START measures from its own tick count and the "
                                                      "time stopped is never caught up",
                                  {text});
    }
    return CheckVerdict::pass({text});
}

// Adds a line to `evidence` for each clock and returns the problems. Each run has an idle stretch,
// one NMI request and a short stretch after it, and the trace is read once the processor has
// stopped.
std::vector<std::string> ProcessorSession::checkSlowClocks(std::vector<std::string>& evidence)
{
    std::vector<std::string> problems;
    for (std::uint32_t clockHz : SLOW_CLOCKS) {
        readyAtLoop(P_AFTER_RESET);
        const std::string at = "at " + std::to_string(clockHz) + " Hz";
        deliverNamed(CPUM_SET_SPEED, "while stopped", clockHz);
        memory_.markTrace();
        // Taken together with the trace mark, so that the number of idle accesses is also the
        // place in the trace where those after the request begin.
        const std::uint32_t before = memory_.threadAccesses();
        deliverNamed(CPUM_START, at);
        stages_.announceCall("the processor running " + at);
        pump(SLOW_RUN);
        const std::uint32_t idle = memory_.threadAccesses() - before;
        deliverNamed(CPUM_REQUEST_NMI, "while running " + at);
        const auto deadline = std::chrono::steady_clock::now() + Milliseconds(500);
        // Ends as soon as the five accesses of an interrupt entry have come, or after 500 ms when
        // the request is not taken.
        while (memory_.threadAccesses() - before < idle + ENTRY_ACCESSES &&
               std::chrono::steady_clock::now() < deadline) {
            pump(Milliseconds(5));
        }
        // Time for a processor that goes on after the entry to show it: its further accesses make
        // the trace longer than five.
        pump(Milliseconds(50));
        stopAndWait("after the run " + at);
        const std::vector<BusAccess> trace = memory_.trace();
        const std::vector<TracedEntry> entries = entriesIn(trace);
        // The cut is held to the size of the trace, because subspan() must not begin past the end
        // and the trace may hold fewer accesses than were counted.
        const auto afterIdle = std::span(trace).subspan(std::min<std::size_t>(idle, trace.size()));
        evidence.push_back(at + ": " + std::to_string(idle) + " accesses in 150 ms with no request, then " +
                           describeAccesses(afterIdle, 8));
        // The order matters: the later branches are reached only with no idle access, so there the
        // whole trace belongs to the request, and exactly five accesses mean the entry and nothing
        // after it.
        if (idle != 0) {
            problems.push_back(at + " the processor made " + describeAccesses(trace, 4) + " with no request, where "
                               "below 1000 Hz no instruction runs");
        } else if (entries.empty() || entries.front().kind != EntryKind::Nmi) {
            problems.push_back(at + " CPUM_REQUEST_NMI led to " + describeAccesses(trace, 6) +
                               " within 500 ms, where requests are still taken below 1000 Hz");
        } else if (trace.size() != ENTRY_ACCESSES) {
            problems.push_back(at + " after the NMI entry the processor went on: " + describeAccesses(trace, 8) +
                               ", where below 1000 Hz no instruction runs");
        }
    }
    // Puts the clock back, as the last run leaves it at 0 Hz, where no later run could execute an
    // instruction.
    deliverNamed(CPUM_SET_SPEED, "back to the default clock", DEFAULT_CLOCK_HZ);
    return problems;
}
