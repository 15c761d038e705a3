// The lines a checker's child process writes to its report file, one fact
// each, and their reading by the checker. Every line is written whole before
// the next step, so that what a child reported survives its crash or hang.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checker/check_verdict.h"

enum class ChildLineKind : std::uint8_t {
    Stage,         // a stage begins
    Call,          // a call into the plug-in begins: what is called
    Verdict,       // a check's outcome
    Evidence,      // what a check saw
    Registration,  // the range and subscriptions InitDll registered
    Crash,         // the child's exception filter: what crashed where
    CannotCheck,   // the child cannot check at all, and why
    Done,          // the session ran to its end
    Other,         // not a line of the protocol
};

struct ChildLine {
    ChildLineKind kind = ChildLineKind::Other;
    std::string name;  // the stage's or the check's
    VerdictKind verdict = VerdictKind::Skip;
    std::string text;
    std::uint32_t ioFirst = 0;
    std::uint32_t ioLast = 0;
    std::vector<std::uint32_t> subscriptions;
};

std::string stageLine(std::string_view stage);
std::string callLine(std::string_view what);
std::string verdictLine(std::string_view check, const CheckVerdict& verdict);
std::string evidenceLine(std::string_view check, std::string_view text);
std::string registrationLine(std::uint32_t ioFirst, std::uint32_t ioLast, std::span<const std::uint32_t> subscriptions);
std::string crashLine(std::string_view what);
std::string cannotCheckLine(std::string_view why);
std::string doneLine();

ChildLine parseChildLine(std::string_view line);
