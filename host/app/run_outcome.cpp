/*
 * Puts the outcome of a run into the line and the exit code the host ends with. Each function goes
 * by the outcome's kind first and reads just the fields which that kind fills.
 */
#include "app/run_outcome.h"

std::string stopLine(const RunOutcome& outcome)
{
    using enum RunOutcome::Kind;
    switch (outcome.kind) {
    case Ended:
    case Interrupted:
        return "";
    case Stopped:
        return describeStop(outcome.stop);
    case ProgramExit:
        return "stopped: program ended with code " + std::to_string(outcome.exitCode);
    case TimeLimit:
        return "stopped: time limit of " + std::to_string(outcome.milliseconds) + " ms, no stop condition met";
    }
    return "";
}

bool stopLineIsComplaint(const RunOutcome& outcome)
{
    return outcome.kind == RunOutcome::Kind::TimeLimit;
}

int exitCodeOf(const RunOutcome& outcome, std::optional<std::uint16_t> expectedTrap)
{
    using enum RunOutcome::Kind;
    switch (outcome.kind) {
    case ProgramExit:
        return outcome.exitCode;
    case Interrupted:
        return exitCodeValue(ExitCode::BadInput);
    case TimeLimit:
        return exitCodeValue(ExitCode::TimeLimit);
    case Stopped:
        // Only a trap can be the wrong one. With $3469 expected, a trap at $336A gives WrongTrap;
        // a breakpoint at $336A, or a trap when no address was expected, gives Done.
        return outcome.stop.why == RunEnd::Trap && expectedTrap && *expectedTrap != outcome.stop.pc
                   ? exitCodeValue(ExitCode::WrongTrap)
                   : exitCodeValue(ExitCode::Done);
    case Ended:
        return exitCodeValue(ExitCode::Done);
    }
    return exitCodeValue(ExitCode::Done);
}
