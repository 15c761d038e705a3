/*
 * Starts a program with its output redirected to files, waits for it within a time limit and
 * returns how it ended and what it wrote. runChild creates the files, passes their handles to the
 * child and leaves the waiting to waitForProcess. The files are read back only once the child has
 * ended or been terminated, and the temporary ones are then deleted.
 */
#include "child_process.h"

#include <windows.h>

#include <fstream>
#include <iterator>

#include "win32/windows_text.h"

namespace {

// The child writes text-mode output; line ends are compared as "\n".
std::string readTextFile(const std::wstring& path)
{
    // A file that cannot be opened reads as an empty text.
    std::ifstream file(path.c_str(), std::ios::binary);
    std::string text;
    for (auto c = std::istreambuf_iterator<char>(file); c != std::istreambuf_iterator<char>(); ++c) {
        if (*c != '\r') {
            text += *c;
        }
    }
    return text;
}

constexpr DWORD POLL_MS = 20;

// True when the process ended within the time.
bool waitForProcess(HANDLE process, std::chrono::milliseconds timeout, const std::function<void()>& whileRunning)
{
    if (!whileRunning) {
        // With nothing to call in between, a single wait covers the whole time.
        return WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) != WAIT_TIMEOUT;
    }
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout.count());
    // The process is looked at before the deadline, so a child that ends while whileRunning works
    // still counts as ended. The timeout is checked between waits and can be overrun by a poll or
    // a slow callback.
    while (WaitForSingleObject(process, POLL_MS) == WAIT_TIMEOUT) {
        if (GetTickCount64() >= deadline) {
            return false;
        }
        whileRunning();
    }
    return true;
}

HANDLE createOutputFile(const std::wstring& path)
{
    // TRUE makes the handle inheritable; without it the child could not write to the file.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments,
                     std::chrono::milliseconds timeout, const std::function<void()>& whileRunning,
                     const std::wstring& outputPath)
{
    // Output goes to files rather than pipes, so that a child that fills a
    // pipe can never stall the test.
    wchar_t directory[MAX_PATH];
    GetTempPathW(MAX_PATH, directory);
    // The process id keeps apart the files of test binaries that run at the same time.
    const std::wstring stem = std::wstring(directory) + L"child-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount());
    const bool outputCollected = outputPath.empty();
    const std::wstring outPath = outputCollected ? stem + L".out" : outputPath;
    const std::wstring errPath = stem + L".err";

    ChildResult result;
    HANDLE out = createOutputFile(outPath);
    HANDLE err = createOutputFile(errPath);
    std::string commandLine = quotedArgument(program);
    for (const std::string& argument : arguments) {
        commandLine += " " + quotedArgument(argument);
    }
    // CreateProcessW may write into the command line, so it needs a modifiable buffer of its own.
    std::wstring wideCommandLine = toWide(commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    result.started = CreateProcessW(nullptr, wideCommandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                    &startup, &process) != FALSE;
    // The child holds its own inherited handles by now, so the parent's copies can go. Closing
    // them before CreateProcessW would leave nothing to inherit.
    CloseHandle(out);
    CloseHandle(err);
    if (result.started) {
        if (!waitForProcess(process.hProcess, timeout, whileRunning)) {
            result.timedOut = true;
            // A child stopped here reports exit code 99, with timedOut set to tell it from one
            // that chose 99 itself.
            TerminateProcess(process.hProcess, 99);
            // Termination is asynchronous; this wait lets the process end before its exit code and
            // files are read.
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (outputCollected) {
        result.standardOutput = readTextFile(outPath);
        DeleteFileW(outPath.c_str());
    }
    result.standardError = readTextFile(errPath);
    DeleteFileW(errPath.c_str());
    return result;
}
