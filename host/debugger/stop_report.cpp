/*
 * Turns a StopReport into its one status line. describeStop writes the prefix, whatStopped picks
 * the wording from `why` and the fields that go with it, and a non-empty fault is appended
 * whatever the reason was.
 */
#include "debugger/stop_report.h"

#include "machine/hex_text.h"

namespace {

std::string watchText(const WatchHit& hit)
{
    std::string text = hit.kind == StopPointKind::Read ? "watch read " : "watch write ";
    text += dollarHex(hit.address, 4) + " = " + dollarHex(hit.value, 2) + " by " + dollarHex(hit.instruction, 4);
    if (hit.device) {
        text += " (a device's address)";
    }
    return text;
}

std::string whatStopped(const StopReport& report)
{
    switch (report.why) {
    case RunEnd::Breakpoint:
        return "breakpoint at " + dollarHex(report.pc, 4);
    case RunEnd::Watch:
        // A Watch end can come without its hit, so the optional is tested before it is
        // dereferenced; without one the line gives only the pc.
        return report.watch ? watchText(*report.watch) : "watch at " + dollarHex(report.pc, 4);
    case RunEnd::Trap:
        return "trap at " + dollarHex(report.pc, 4);
    case RunEnd::StepsDone:
        return std::to_string(report.steps) + (report.steps == 1 ? " step" : " steps");
    case RunEnd::Reached:
        return "at " + dollarHex(report.pc, 4);
    case RunEnd::Returned:
        return "returned to " + dollarHex(report.pc, 4);
    // These four ends share the "paused at" text after the switch.
    case RunEnd::Requested:
    case RunEnd::Paused:
    case RunEnd::Refused:
    case RunEnd::Interrupted:
        break;
    }
    return "paused at " + dollarHex(report.pc, 4);
}

}  // namespace

std::string describeStop(const StopReport& report)
{
    std::string line = "stopped: " + whatStopped(report);
    if (!report.fault.empty()) {
        line += "; " + report.fault;
    }
    return line;
}
