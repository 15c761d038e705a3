/*
 * Checks one plug-in file and prints a report, returning an exit code. The calling process only
 * reads the file's bytes and headers; the plug-in itself is run by child processes, so a crash or
 * hang there costs a child and not the report. The "plugin" session comes first because its
 * registration settles the role, which in turn decides the further sessions and the entries in the
 * report. Findings carries the results between these steps, and one deadline is shared by all
 * sessions.
 */
#include "win32/checker/plugin_checker.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>

#include "checker/check_report.h"
#include "checker/check_session.h"
#include "checker/check_table.h"
#include "checker/file_checks.h"
#include "checker/role_inference.h"
#include "win32/checker/child_runner.h"
#include "win32/windows_text.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr ChildLimits CHILD_LIMITS{milliseconds(30'000), seconds(CALL_LIMIT_SECONDS), milliseconds(60'000)};
// The whole check of one plug-in ends within three minutes.
constexpr milliseconds WHOLE_CHECK(170'000);
// Larger files are no plug-in anyone wrote.
constexpr std::uintmax_t MAX_FILE_SIZE = 256u << 20;

// The first session is the "plugin" one; settleRole and runPluginCheck reach it with front(), so
// it has to be added before either uses it.
struct Findings {
    std::optional<PeImage> image;
    std::map<std::string_view, CheckVerdict> fileVerdicts;
    std::vector<SessionOutcome> sessions;
    std::optional<PluginRole> role;
    std::string roleWhy;
    unsigned children = 0;
};

// On failure, error holds the end of a sentence that the caller begins with the plug-in's path, as
// in "plug-in 'x' not found".
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::wstring& path, std::string& error)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = "not found";
        return std::nullopt;
    }
    // Opened at its end, so the position is the size. A file that cannot be opened gives -1, and
    // the limit is tested before any memory is set aside for the contents.
    std::ifstream file(path.c_str(), std::ios::binary | std::ios::ate);
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    if (size < 0 || static_cast<std::uintmax_t>(size) > MAX_FILE_SIZE) {
        error = size < 0 ? "cannot be read" : "is larger than any plug-in (256 MB)";
        return std::nullopt;
    }
    file.seekg(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.read(reinterpret_cast<char*>(bytes.data()), size);
    if (!file) {
        error = "cannot be read";
        return std::nullopt;
    }
    return bytes;
}

// The process id in the name keeps checkers that run at the same time from sharing a report file.
std::wstring reportFilePath()
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"plugin-check-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
}

// One decimal is shown: 60000 ms becomes "60.0 s".
std::string secondsText(milliseconds duration)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(duration.count()) / 1000.0);
    return text;
}

// Gives the end of a sentence about the child. Without a kill the child ended by itself, and the
// exit code is then all there is to tell.
std::string howItEnded(const ChildEnding& ending)
{
    switch (ending.kill) {
    case ChildEnding::Kill::BetweenLines:
        return "did not return within " + std::to_string(CALL_LIMIT_SECONDS) + " s";
    case ChildEnding::Kill::BeforeFirstLine:
        return "did not start within " + secondsText(CHILD_LIMITS.untilFirstLine);
    case ChildEnding::Kill::Whole:
        return "was still running after " + secondsText(CHILD_LIMITS.whole);
    case ChildEnding::Kill::None:
        break;
    }
    return "ended the process (exit code " + std::to_string(ending.exitCode) + ")";
}

// Children run the session, each skipping the stages that crashed or hung in
// the ones before, until nothing is left for another to judge.
void runSession(SessionOutcome& outcome, std::string_view session, const std::string& path, unsigned& children,
                std::chrono::steady_clock::time_point deadline)
{
    const std::wstring report = reportFilePath();
    while (!outcome.finished() && std::chrono::steady_clock::now() < deadline) {
        std::vector<std::string> arguments = {"--check-plugin", path, "--check-child", std::string(session),
                                              "--check-report", toUtf8(report)};
        // Asked for again in every round, since a child that died may have added the stage it died
        // in.
        for (const std::string& stage : outcome.stagesToSkip()) {
            arguments.insert(arguments.end(), {"--check-skip", stage});
        }
        outcome.childStarted();
        ++children;
        // Each report line goes into the outcome as it is read, so what a child reported before a
        // crash is kept.
        const ChildEnding ending = runReportingChild(
            arguments, report, [&outcome](std::string_view line) { outcome.take(parseChildLine(line)); },
            CHILD_LIMITS);
        if (!ending.started) {
            // A child that could not be started is put in the form of a report line, so it takes
            // the same way through the outcome as a child's own message that it cannot check.
            outcome.take(parseChildLine(cannotCheckLine("the checker cannot start its child process")));
        } else if (!outcome.finished()) {
            // A child that ends while work remains counts as dead whatever its exit code, so a
            // plug-in that ends the process with code 0 is noticed too.
            outcome.childDied(howItEnded(ending));
        }
    }
    if (!outcome.finished()) {
        // Checks still open at the deadline get this text as their reason.
        outcome.giveUp("not judged: the check's " + secondsText(WHOLE_CHECK) + " ran out");
    }
    DeleteFileW(report.c_str());
}

std::string machineText(const PeImage& image)
{
    return std::string(image.pe32Plus ? "a 64-bit library" : "a library for " + peMachineName(image.machine));
}

// The role as given, or as the plug-in's registration shows it.
void settleRole(const PluginCheckOptions& options, Findings& findings)
{
    // A role given by option wins even over a registration that suggests another. With neither,
    // Device is assumed and the reason says which of the two causes hid the role.
    const std::optional<Registration>& registration = findings.sessions.front().registration();
    if (options.role) {
        findings.role = options.role;
        findings.roleWhy = "given with --role";
    } else if (registration) {
        const InferredRole inferred = inferRole(registration->subscriptions, registration->ioFirst,
                                                registration->ioLast);
        findings.role = inferred.role;
        findings.roleWhy = inferred.why;
    } else {
        findings.role = PluginRole::Device;
        findings.roleWhy = std::string("its role cannot be seen, since ") +
                           (loadsIntoThisHost(*findings.image) ? "InitDll registered nothing"
                                                               : "the library does not load into the host") +
                           ": the checks every plug-in gets";
    }
}

// The file's own checks are answered first, so a 64-bit library still gets verdicts for them while
// its session checks are skipped.
CheckVerdict verdictOf(const CheckEntry& check, const Findings& findings)
{
    if (check.source == CheckSource::FileBytes) {
        // at() throws for an unknown name, so a check whose source is FileBytes needs an entry in
        // the fileVerdicts filled by runPluginCheck.
        return findings.fileVerdicts.at(check.name);
    }
    if (!loadsIntoThisHost(*findings.image)) {
        return CheckVerdict::skip(machineText(*findings.image) + " does not load into the host's 32-bit process "
                                                                 "(see machine)");
    }
    for (const SessionOutcome& session : findings.sessions) {
        if (session.name() == check.session) {
            return session.verdictOf(check);
        }
    }
    // Reached when no session of that name was added to the findings.
    return CheckVerdict::skip("its session of checks did not run");
}

}  // namespace

int runPluginCheck(const PluginCheckOptions& options, std::ostream& out, std::ostream& err)
{
    const auto begun = std::chrono::steady_clock::now();
    const std::wstring path = fullPathOf(toWide(options.path));
    const std::string shownPath = toUtf8(path);
    std::string error;
    const auto bytes = readWholeFile(path, error);
    if (!bytes) {
        err << "host: plug-in '" << shownPath << "' " << error << "\n";
        return static_cast<int>(CheckExit::CouldNotCheck);
    }
    PeReadResult read = readPeImage(*bytes);
    if (!read.image) {
        err << "host: cannot check '" << shownPath << "': " << read.error << "\n";
        return static_cast<int>(CheckExit::CouldNotCheck);
    }
    if (const std::string why = whyNotAPlugin(*read.image); !why.empty()) {
        err << "host: cannot check '" << shownPath << "': " << why << "\n";
        return static_cast<int>(CheckExit::CouldNotCheck);
    }

    Findings findings;
    findings.image = std::move(read.image);
    findings.fileVerdicts = {{"machine", checkMachine(*findings.image)},
                             {"imports", checkImports(*findings.image)},
                             {"exports", checkExports(*findings.image)}};
    // Added even when the library cannot load, because the role and the on-message verdict are
    // read from it either way.
    findings.sessions.emplace_back("plugin");
    const auto deadline = begun + WHOLE_CHECK;
    if (loadsIntoThisHost(*findings.image)) {
        runSession(findings.sessions.front(), "plugin", shownPath, findings.children, deadline);
        // If the session could not be carried out at all, the run ends with an error and no
        // report, as for an unreadable file.
        if (!findings.sessions.front().cannotCheck().empty()) {
            err << "host: cannot check '" << shownPath << "': " << findings.sessions.front().cannotCheck() << "\n";
            return static_cast<int>(CheckExit::CouldNotCheck);
        }
    }
    settleRole(options, findings);
    // A role's checks drive the plug-in with its messages: one that crashed
    // or hung on one of them would only do so again.
    const bool driven = findings.sessions.front().verdictOf(*findCheck("on-message")).kind != VerdictKind::Fail;
    // The "plugin" session is passed over here because it has already run.
    for (std::string_view session : sessionsFor(*findings.role)) {
        if (session != "plugin" && loadsIntoThisHost(*findings.image)) {
            // The reference is used only within this round: adding the next session may move the
            // vector's elements.
            SessionOutcome& outcome = findings.sessions.emplace_back(session);
            if (driven) {
                runSession(outcome, session, shownPath, findings.children, deadline);
            } else {
                // The session is still added, so its checks carry this reason instead of the
                // general one in verdictOf.
                outcome.giveUp("not run: OnMessage crashed or hung on one of its messages (see on-message)");
            }
        }
    }

    std::vector<ReportEntry> entries;
    for (const CheckEntry& check : checkTable()) {
        // The report follows the order of the check table and holds only the checks that apply to
        // the settled role.
        if (check.roles.has(*findings.role)) {
            entries.push_back({check.name, check.rule, verdictOf(check, findings)});
        }
    }
    out << "checking " << shownPath << " as a " << pluginRoleName(*findings.role) << ": " << findings.roleWhy
        << "\n";
    if (options.verbose) {
        const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - begun);
        out << "(" << secondsText(took) << ", " << findings.children << " child process"
            << (findings.children == 1 ? "" : "es") << ")\n";
    }
    out << formatReport(entries, options.verbose);
    // The exit code is derived from the same entries that were printed, so the two cannot
    // disagree.
    return static_cast<int>(exitFor(entries));
}
