// The scripted part of a run: keys and commands given on the command line,
// turned into a timeline of actions the host performs on its window.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "machine/key_script.h"

struct ScriptStep {
    enum class Kind { Keys, Command };
    Kind kind = Kind::Keys;
    std::vector<KeyEvent> keys;
    std::uint32_t command = 0;
};

struct TimedAction {
    enum class Kind { Key, Command };
    std::uint32_t atMilliseconds;
    Kind kind;
    KeyEvent key;
    std::uint32_t command;
};

// The processor latches one interrupt request at a time and a newer request
// replaces one not yet taken, so presses and releases are spaced far enough
// apart for the emulated program's handler to take and finish each IRQ. At
// the default clock an IRQ is taken within a millisecond and a key handler
// runs in well under one; 50 ms leaves room for a slow host and for Windows'
// 16 ms tick.
constexpr std::uint32_t KEY_EVENT_SPACING_MS = 50;
// Time for the program to start up, or to answer a command (a reset prints
// its banner again), before the next step.
constexpr std::uint32_t SETTLE_MS = 500;

// Steps run one after another from SETTLE_MS on.
std::vector<TimedAction> buildTimeline(const std::vector<ScriptStep>& steps);

// When a headless run ends without --run-ms: after the last action has had
// time to show.
std::uint32_t scriptedRunLength(const std::vector<TimedAction>& timeline);
