/*
 * Makes the report's text and the checker's exit code from the same list of entries, whose order
 * it keeps. Both the summary and the exit code rest on countOf, so they cannot disagree about
 * whether something failed.
 */
#include "checker/check_report.h"

#include <algorithm>

namespace {

std::size_t countOf(const std::vector<ReportEntry>& entries, VerdictKind kind)
{
    return static_cast<std::size_t>(
        std::ranges::count_if(entries, [kind](const ReportEntry& entry) { return entry.verdict.kind == kind; }));
}

}  // namespace

std::string checkLine(const ReportEntry& entry)
{
    // A pass shows the rule that was kept; the verdict's own text is used only for the other
    // kinds.
    const std::string_view text = entry.verdict.kind == VerdictKind::Pass ? entry.rule : entry.verdict.text;
    return std::string(verdictWord(entry.verdict.kind)) + " " + std::string(entry.name) + ": " + std::string(text);
}

std::string summaryLine(const std::vector<ReportEntry>& entries)
{
    // Skipped checks are in neither number: one pass, one failure and two skips read "1 passed, 1
    // failed".
    return std::to_string(countOf(entries, VerdictKind::Pass)) + " passed, " +
           std::to_string(countOf(entries, VerdictKind::Fail)) + " failed";
}

std::string formatReport(const std::vector<ReportEntry>& entries, bool verbose)
{
    std::string report;
    for (const ReportEntry& entry : entries) {
        report += checkLine(entry) + "\n";
        if (verbose) {
            for (const std::string& evidence : entry.verdict.evidence) {
                report += "    " + evidence + "\n";
            }
        }
    }
    return report + summaryLine(entries) + "\n";
}

CheckExit exitFor(const std::vector<ReportEntry>& entries)
{
    // Skips do not count against the plug-in, so a list of skips alone, or an empty one, gives
    // NothingFailed.
    return countOf(entries, VerdictKind::Fail) == 0 ? CheckExit::NothingFailed : CheckExit::SomethingFailed;
}
