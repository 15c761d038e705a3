// Why a stepped run ended, and the one line that says so: the stop line of
// a headless run and the debugger window's status after a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "debugger/stop_points.h"

// Why a stepped run ended.
enum class RunEnd : std::uint8_t {
    Breakpoint,   // before the instruction at a breakpoint
    Reached,      // where a step over or a run to an address was to stop
    StepsDone,    // a counted run executed all its steps
    Trap,         // after a trap ran once, while traps are watched
    Watch,        // after the instruction whose access a watchpoint stops on
    Returned,     // after the return that ended a step out
    Requested,    // after an instruction during which a stop was asked for
    Paused,       // the panel's Pause ended a free run, or a debugger command any run
    Refused,      // the processor refused a step of a free run: its own thread runs
    Interrupted,  // something else took the processor from a counted or goal run: interruption() says what
};

struct StopReport {
    RunEnd why = RunEnd::Paused;
    std::uint16_t pc = 0;
    std::uint32_t steps = 0;        // a counted run's, when it ended by its count
    std::optional<WatchHit> watch;  // a watchpoint's stop
    std::string fault;              // a condition that could not be evaluated
};

// "stopped: breakpoint at $3469", "stopped: watch write $0200 = $2A by
// $336A", "stopped: trap at $3469", "stopped: 2000 steps", "stopped: at
// $F010" (a run to an address or a step over reached it), "stopped: returned
// to $F010", "stopped: paused at $F010"; a condition's fault follows after
// a semicolon.
std::string describeStop(const StopReport& report);
