// The rules of a processor plug-in judged on what the checker saw of it: its
// subscriptions, the interrupt entries among an execution thread's memory
// accesses, the threads that ran its instructions, and the pace it kept.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "checker/check_verdict.h"
#include "checker/step_result.h"

// A PASS with `evidence` when nothing is wrong, else a FAIL naming every problem.
CheckVerdict verdictFrom(const std::vector<std::string>& problems, std::vector<std::string> evidence);

// The 13 messages a host and a panel send a processor, 1024..1036.
CheckVerdict checkProcessorSubscriptions(std::span<const std::uint32_t> subscriptions);

enum class EntryKind : std::uint8_t { Reset, Irq, Nmi };
std::string entryName(EntryKind kind);  // "a reset", "an IRQ entry", "an NMI entry"

struct TracedEntry {
    EntryKind kind = EntryKind::Reset;
    std::size_t at = 0;  // the first of its two vector reads
    // What an IRQ or NMI entry pushed as the return address: the two
    // writes into page 1 three accesses before its vector.
    std::optional<std::uint16_t> pushedPc;
};

// "read 0xFFFD, read 0xFFFC, read 0x0400, write 0x00F0=0x00", the first
// `most` of them.
std::string describeAccesses(std::span<const BusAccess> accesses, std::size_t most);

// Every pair of reads of one vector's two bytes, one right after the other
// in either order, is an entry (a BRK reads the IRQ vector too).
std::vector<TracedEntry> entriesIn(std::span<const BusAccess> trace);

// The accesses of one thread that ran instructions, numbered in the order
// all threads made them.
struct ThreadSpan {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint32_t accesses = 0;
};

// Two threads whose accesses interleave ran at the same time; the first
// such pair, by index.
std::optional<std::pair<std::size_t, std::size_t>> interleavedThreads(std::span<const ThreadSpan> threads);

// How far the pace may stray from the clock: far more than the tick
// count's grain over a 100 ms sample, far less than a pace set wrong.
constexpr double PACE_TOLERANCE = 0.05;

struct PaceSummary {
    std::uint32_t clockHz = 0;
    std::size_t samples = 0;
    double cyclesPerMs = 0;  // the mean of the samples
    double ratio = 0;        // to clockHz / 1000
    double margin = 0;       // three standard errors of the ratio
    bool withinTolerance = false;
};

// One sample is the cycles run per wall millisecond over a stretch of time.
PaceSummary summarizePace(std::uint32_t clockHz, std::span<const double> cyclesPerMs);

// "at 1790000 Hz 1789.6 cycles per wall ms: 1.000 of the clock, +-0.002 at
// three standard errors of 10 samples"
std::string describePace(const PaceSummary& pace);
