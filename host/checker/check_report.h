// The checker's report: one line per check, the evidence under it with
// --verbose, and the count of passes and failures alone on the last line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "checker/check_verdict.h"

// The checker's exit codes.
enum class CheckExit : int {
    NothingFailed = 0,
    SomethingFailed = 1,
    CouldNotCheck = 2,  // no file, not a DLL, not a plug-in, or no display
};

struct ReportEntry {
    std::string_view name;
    std::string_view rule;
    CheckVerdict verdict;
};

// "PASS name: rule", "FAIL name: what was seen", "SKIP name: why".
std::string checkLine(const ReportEntry& entry);

// "N passed, M failed".
std::string summaryLine(const std::vector<ReportEntry>& entries);

// Every check's line, its evidence indented under it when `verbose`, and
// the summary line.
std::string formatReport(const std::vector<ReportEntry>& entries, bool verbose);

CheckExit exitFor(const std::vector<ReportEntry>& entries);
