/*
 * Lays the steps out on one running clock, which moves on after each action, and takes the run's
 * length from the last entry.
 */
#include "machine/run_script.h"

std::vector<TimedAction> buildTimeline(const std::vector<ScriptStep>& steps)
{
    std::vector<TimedAction> timeline;
    std::uint32_t now = SETTLE_MS;
    for (const ScriptStep& step : steps) {
        if (step.kind == ScriptStep::Kind::Command) {
            timeline.push_back({now, TimedAction::Kind::Command, {}, step.command});
            now += SETTLE_MS;
            continue;
        }
        for (const KeyEvent& key : step.keys) {
            timeline.push_back({now, TimedAction::Kind::Key, key, 0});
            // Two key events and then a command land at 500, 550 and 600 ms; scriptedRunLength
            // then gives 1100.
            now += KEY_EVENT_SPACING_MS;
        }
    }
    return timeline;
}

std::uint32_t scriptedRunLength(const std::vector<TimedAction>& timeline)
{
    return timeline.empty() ? SETTLE_MS : timeline.back().atMilliseconds + SETTLE_MS;
}
