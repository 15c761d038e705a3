// The reference host: a small 6502 machine built from the plug-ins.
#include <windows.h>

#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/exit_codes.h"
#include "win32/checker/check_child.h"
#include "win32/checker/plugin_checker.h"
#include "win32/host_application.h"
#include "win32/plugin_call_guard.h"
#include "win32/windows_text.h"

namespace {

// A GUI program started from a console on Windows has no standard output of
// its own; borrow the parent's console so that printed results are seen.
// The host prints UTF-8, so the console is switched to it for the run.
class ParentConsole {
public:
    ParentConsole()
    {
        const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        if (output != nullptr && output != INVALID_HANDLE_VALUE) {
            return;
        }
        if (AttachConsole(ATTACH_PARENT_PROCESS)) {
            std::freopen("CONOUT$", "w", stdout);
            std::freopen("CONOUT$", "w", stderr);
            previousCodePage_ = GetConsoleOutputCP();
            SetConsoleOutputCP(CP_UTF8);
        }
    }
    ~ParentConsole()
    {
        if (previousCodePage_ != 0) {
            SetConsoleOutputCP(previousCodePage_);
        }
    }
    ParentConsole(const ParentConsole&) = delete;
    ParentConsole& operator=(const ParentConsole&) = delete;

private:
    UINT previousCodePage_ = 0;
};

// The arguments as the user typed them, whatever the ANSI code page.
std::vector<std::string> commandLineArguments()
{
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(toUtf8(words[i]));
    }
    LocalFree(words);
    return arguments;
}

int runFromCommandLine()
{
    const ParsedCommandLine parsed = parseCommandLine(commandLineArguments());
    if (!parsed.error.empty()) {
        std::cerr << "host: " << parsed.error << "\n";
        return exitCodeValue(ExitCode::BadInput);
    }
    if (parsed.options.help) {
        std::cout << hostUsage();
        return exitCodeValue(ExitCode::Done);
    }
    if (!parsed.options.check.childSession.empty()) {
        return runCheckChild(parsed.options.check);
    }
    if (!parsed.options.check.path.empty()) {
        return runPluginCheck(parsed.options.check, std::cout, std::cerr);
    }
    return runHost(parsed.options, std::cout, std::cerr);
}

// Printed results that never reached their file (a full disk) are lost
// output, as a trace's lines are: one line says so. A window started with no
// standard output at all (from the desktop) has lost nothing.
bool standardOutputWritten()
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        return true;
    }
    errno = 0;
    std::cout.flush();
    const bool written = std::cout.good() && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    if (!written) {
        const int error = errno;
        std::cerr << "host: cannot write the standard output ("
                  << (error != 0 ? std::strerror(error) : "the write failed") << ")\n";
    }
    return written;
}

}  // namespace

int main()
{
    installFaultHandlers();
    const ParentConsole console;
    int exitCode = runFromCommandLine();
    if (!standardOutputWritten()) {
        exitCode = exitCodeValue(ExitCode::BadInput);
    }
    std::cerr.flush();
    return exitCode;
}
