// How a run ended, as the host says it in one line and as its exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/exit_codes.h"
#include "debugger/stop_report.h"

struct RunOutcome {
    enum class Kind : std::uint8_t {
        Ended,        // no stop condition: the run ended by its time or its window
        Stopped,      // a stop condition was met: `stop` says which
        ProgramExit,  // the program wrote `exitCode` to the host's port
        TimeLimit,    // `milliseconds` went by before any stop condition was met
        Interrupted,  // something else took the processor from counted steps or a goal; the session says what
    };
    Kind kind = Kind::Ended;
    StopReport stop;
    std::uint32_t milliseconds = 0;
    std::uint8_t exitCode = 0;

    static RunOutcome stopped(StopReport stop) { return {Kind::Stopped, std::move(stop), 0, 0}; }
    static RunOutcome programExit(std::uint8_t code) { return {Kind::ProgramExit, {}, 0, code}; }
    static RunOutcome timeLimit(std::uint32_t milliseconds) { return {Kind::TimeLimit, {}, milliseconds, 0}; }
    static RunOutcome interrupted() { return {Kind::Interrupted, {}, 0, 0}; }
};

// The stop's own line ("stopped: breakpoint at $3469", "stopped: watch write
// $0200 = $2A by $336A", "stopped: trap at $3469", "stopped: 2000 steps"),
// "stopped: program ended with code 3", or "stopped: time limit of 500 ms,
// no stop condition met"; empty for a run that had no stop condition, or was
// interrupted (the session's own line says by what).
std::string stopLine(const RunOutcome& outcome);

// The time limit's line is a complaint, for standard error; the others say
// what was asked, for standard output.
bool stopLineIsComplaint(const RunOutcome& outcome);

// 0 for a run that ended as asked, 2 for one interrupted before its end, 3
// when its time ran out first, 4 for a trap at another address than
// `expectedTrap`, the program's own code when it ended itself.
int exitCodeOf(const RunOutcome& outcome, std::optional<std::uint16_t> expectedTrap);
