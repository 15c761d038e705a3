/*
 * Turns what was observed of a processor plug-in into verdicts, findings and text. The functions
 * share no state: each takes recorded data and returns its result, so a caller can use them in
 * whatever order it gathers that data. entriesIn finds interrupt entries in a memory trace by
 * testing neighbouring accesses with vectorPair, and looks back with isStackWrite for the return
 * address. summarizePace reduces the speed samples to the numbers that describePace prints.
 * verdictFrom joins a caller's separate problems into one verdict.
 */
#include "checker/processor_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "checker/message_names.h"
#include "plugin_interface.h"

namespace {

constexpr std::array<std::uint32_t, 13> PROCESSOR_MESSAGES = {
    CPUM_REQUEST_NMI, CPUM_REQUEST_IRQ, CPUM_REQUEST_RESET, CPUM_SET_SPEED, CPUM_GET_REGISTERS,
    CPUM_RESERVED_1029, CPUM_STEP, CPUM_IRQ_NOW, CPUM_NMI_NOW, CPUM_RESET_NOW,
    CPUM_WAIT_STOPPED, CPUM_START, CPUM_STOP,
};

// `low` is the address of the vector's low byte; the high byte lies at low + 1.
struct Vector {
    std::uint16_t low;
    EntryKind kind;
};
constexpr std::array<Vector, 3> VECTORS = {{{0xFFFA, EntryKind::Nmi}, {0xFFFC, EntryKind::Reset},
                                            {0xFFFE, EntryKind::Irq}}};

// Gives the kind of entry only when both accesses are reads and together cover one vector. Reads
// of 0xFFFB and 0xFFFC touch two different vectors and so give nothing.
std::optional<EntryKind> vectorPair(const BusAccess& first, const BusAccess& second)
{
    if (first.isWrite || second.isWrite) {
        return std::nullopt;
    }
    for (const Vector& vector : VECTORS) {
        const bool lowHigh = first.address == vector.low && second.address == vector.low + 1;
        const bool highLow = first.address == vector.low + 1 && second.address == vector.low;
        if (lowHigh || highLow) {
            return vector.kind;
        }
    }
    return std::nullopt;
}

bool isStackWrite(const BusAccess& access)
{
    // The mask drops the low byte, so 0x0100..0x01FF match: 0x01FD & 0xFF00 is 0x0100.
    return access.isWrite && (access.address & 0xFF00) == 0x0100;
}

}  // namespace

CheckVerdict verdictFrom(const std::vector<std::string>& problems, std::vector<std::string> evidence)
{
    if (problems.empty()) {
        return CheckVerdict::pass(std::move(evidence));
    }
    std::string text;
    for (const std::string& problem : problems) {
        text += (text.empty() ? "" : "; ") + problem;
    }
    return CheckVerdict::fail(text, std::move(evidence));
}

// Order, repeats and extra messages do not affect this verdict; only an absent required message
// fails it, and all absent ones are named together.
CheckVerdict checkProcessorSubscriptions(std::span<const std::uint32_t> subscriptions)
{
    std::string missing;
    for (std::uint32_t message : PROCESSOR_MESSAGES) {
        if (std::ranges::find(subscriptions, message) == subscriptions.end()) {
            missing += (missing.empty() ? "" : ", ") + describeMessage(message);
        }
    }
    std::string list;
    for (std::uint32_t message : subscriptions) {
        list += (list.empty() ? "" : " ") + std::to_string(message);
    }
    std::vector<std::string> evidence = {"the MessageList: " + (list.empty() ? std::string("empty") : list)};
    if (missing.empty()) {
        return CheckVerdict::pass(evidence);
    }
    return CheckVerdict::fail("the MessageList lacks " + missing +
                                  ", so the host and the panel cannot reach the processor with it",
                              evidence);
}

std::string entryName(EntryKind kind)
{
    switch (kind) {
    case EntryKind::Reset:
        return "a reset";
    case EntryKind::Irq:
        return "an IRQ entry";
    case EntryKind::Nmi:
        break;
    }
    return "an NMI entry";
}

std::string describeAccesses(std::span<const BusAccess> accesses, std::size_t most)
{
    std::string text;
    for (std::size_t i = 0; i < accesses.size() && i < most; ++i) {
        const BusAccess& access = accesses[i];
        const std::string value = access.isWrite ? "=" + hexByte(access.value) : std::string();
        text += (text.empty() ? "" : ", ") + std::string(access.isWrite ? "write " : "read ") +
                hexWord(access.address) + value;
    }
    if (accesses.size() > most) {
        text += ", ...";
    }
    return text.empty() ? "no access" : text;
}

std::vector<TracedEntry> entriesIn(std::span<const BusAccess> trace)
{
    std::vector<TracedEntry> entries;
    // Written as i + 1 < size() because size() - 1 would wrap to a huge number on an empty trace.
    for (std::size_t i = 0; i + 1 < trace.size(); ++i) {
        const std::optional<EntryKind> kind = vectorPair(trace[i], trace[i + 1]);
        if (!kind) {
            continue;
        }
        TracedEntry entry{*kind, i, std::nullopt};
        // The test i >= 3 keeps the look back inside the trace. An entry without three stack
        // writes right before its vector is still reported, but with no pushedPc.
        if (*kind != EntryKind::Reset && i >= 3 && isStackWrite(trace[i - 3]) && isStackWrite(trace[i - 2]) &&
            isStackWrite(trace[i - 1])) {
            // The high byte is pushed first: writes of 0xF0 and then 0x12 give 0xF012. The third
            // write only has to be there; its value is not used.
            entry.pushedPc = static_cast<std::uint16_t>(trace[i - 3].value << 8 | trace[i - 2].value);
        }
        entries.push_back(entry);
        ++i;  // the pair's second read starts no entry of its own
    }
    return entries;
}

std::optional<std::pair<std::size_t, std::size_t>> interleavedThreads(std::span<const ThreadSpan> threads)
{
    for (std::size_t i = 0; i < threads.size(); ++i) {
        for (std::size_t j = i + 1; j < threads.size(); ++j) {
            // Spans 10..20 and 15..30 overlap, since 10 < 30 and 15 < 20; spans 10..20 and 21..30
            // do not, since 21 < 20 fails. A thread without accesses has no meaningful first and
            // last, so it is left out.
            if (threads[i].accesses != 0 && threads[j].accesses != 0 && threads[i].first < threads[j].last &&
                threads[j].first < threads[i].last) {
                return std::pair{i, j};
            }
        }
    }
    return std::nullopt;
}

PaceSummary summarizePace(std::uint32_t clockHz, std::span<const double> cyclesPerMs)
{
    PaceSummary pace;
    pace.clockHz = clockHz;
    pace.samples = cyclesPerMs.size();
    // Without samples the mean would divide by zero; the summary keeps its zeros and stays outside
    // the tolerance.
    if (cyclesPerMs.empty()) {
        return pace;
    }
    double sum = 0;
    for (double sample : cyclesPerMs) {
        sum += sample;
    }
    pace.cyclesPerMs = sum / static_cast<double>(cyclesPerMs.size());
    double squares = 0;
    for (double sample : cyclesPerMs) {
        squares += (sample - pace.cyclesPerMs) * (sample - pace.cyclesPerMs);
    }
    // Integer division drops the fraction, so 1789773 Hz expects 1789 cycles per ms. Below 1000 Hz
    // it gives 0, which the tests of `expected` below guard against.
    const double expected = static_cast<double>(clockHz / 1000);
    // The sample deviation divides by n - 1, so it needs two samples; a single one gets 0, and
    // with it a margin of 0.
    const double deviation =
        cyclesPerMs.size() > 1 ? std::sqrt(squares / static_cast<double>(cyclesPerMs.size() - 1)) : 0;
    pace.ratio = expected > 0 ? pace.cyclesPerMs / expected : 0;
    // With 9 samples, a deviation of 17.9 and 1790 expected, this is 3 * 17.9 / 3 / 1790 = 0.01.
    pace.margin = expected > 0 ? 3 * deviation / std::sqrt(static_cast<double>(cyclesPerMs.size())) / expected : 0;
    // Only the mean decides, not the margin: at 1790 expected, a mean of 1701 passes (ratio
    // 0.9503) and 1700 does not (0.9497).
    pace.withinTolerance = expected > 0 && std::abs(pace.ratio - 1) <= PACE_TOLERANCE;
    return pace;
}

std::string describePace(const PaceSummary& pace)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "at %u Hz %.1f cycles per wall ms: %.3f of the clock, +-%.3f at three standard errors of %zu "
                  "samples",
                  static_cast<unsigned>(pace.clockHz), pace.cyclesPerMs, pace.ratio, pace.margin, pace.samples);
    return text;
}
