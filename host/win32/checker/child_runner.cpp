/*
 * Starts the running executable again with other arguments and follows the report file that the
 * child fills. runReportingChild creates the file, launches the child with its standard handles on
 * NUL, then alternates between a short wait on the process and a read of new lines, which go to
 * onLine on the calling thread. Too long a silence or too long a run ends the child by force. In
 * either case a last read collects what was written before the end.
 */
#include "win32/checker/child_runner.h"

#include "win32/windows_text.h"

namespace {

constexpr UINT KILLED_EXIT_CODE = 99;
constexpr DWORD POLL_MS = 20;

HANDLE openNul(DWORD access)
{
    // CreateProcessW is told to inherit handles, but passes on just those marked inheritable, as
    // these are. The report handle is opened without that mark and stays with the parent.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}

// The whole lines of the report that arrived since the last call.
class ReportLines {
public:
    explicit ReportLines(HANDLE file) : file_(file) {}

    bool readNew(const std::function<void(std::string_view)>& onLine)
    {
        bool any = false;
        char buffer[4096];
        DWORD read = 0;
        // At the end of the file ReadFile succeeds with zero bytes. The file position stays there,
        // so the next call picks up where this one stopped.
        while (ReadFile(file_, buffer, sizeof buffer, &read, nullptr) && read > 0) {
            pending_.append(buffer, read);
        }
        for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            // The view points into pending_ and dies with the erase below, so onLine must copy
            // what it keeps. From "ab\ncd" it gets "ab", while "cd" waits for its newline.
            onLine(std::string_view(pending_).substr(0, end));
            pending_.erase(0, end + 1);
            any = true;
        }
        return any;
    }

private:
    HANDLE file_;
    std::string pending_;
};

}  // namespace

ChildEnding runReportingChild(const std::vector<std::string>& arguments, const std::wstring& reportPath,
                              const std::function<void(std::string_view line)>& onLine, const ChildLimits& limits)
{
    ChildEnding ending;
    HANDLE report = CreateFileW(reportPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (report == INVALID_HANDLE_VALUE) {
        return ending;
    }
    std::string commandLine = quotedArgument(moduleFileName(nullptr));
    for (const std::string& argument : arguments) {
        commandLine += " " + quotedArgument(argument);
    }
    // CreateProcessW may write into its command line, so it needs a modifiable buffer.
    std::wstring wideCommandLine = toWide(commandLine);
    HANDLE input = openNul(GENERIC_READ);
    HANDLE output = openNul(GENERIC_WRITE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    const ULONGLONG begun = GetTickCount64();
    ending.started = CreateProcessW(nullptr, wideCommandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                    &startup, &process) != FALSE;
    CloseHandle(input);
    CloseHandle(output);
    if (!ending.started) {
        CloseHandle(report);
        return ending;
    }
    ReportLines lines(report);
    bool anyLine = false;
    ULONGLONG lastLine = begun;
    while (WaitForSingleObject(process.hProcess, POLL_MS) == WAIT_TIMEOUT) {
        const ULONGLONG now = GetTickCount64();
        if (lines.readNew(onLine)) {
            anyLine = true;
            lastLine = now;
        }
        const auto silence = std::chrono::milliseconds(now - lastLine);
        if (std::chrono::milliseconds(now - begun) > limits.whole) {
            ending.kill = ChildEnding::Kill::Whole;
        } else if (silence > (anyLine ? limits.betweenLines : limits.untilFirstLine)) {
            ending.kill = anyLine ? ChildEnding::Kill::BetweenLines : ChildEnding::Kill::BeforeFirstLine;
        }
        if (ending.kill != ChildEnding::Kill::None) {
            TerminateProcess(process.hProcess, KILLED_EXIT_CODE);
            // TerminateProcess returns before the process is gone. Without this wait the exit code
            // could still read as running.
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
    }
    // Fetches lines written between the last poll and the end of the process.
    lines.readNew(onLine);
    GetExitCodeProcess(process.hProcess, &ending.exitCode);
    ending.took = std::chrono::milliseconds(GetTickCount64() - begun);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(report);
    return ending;
}
