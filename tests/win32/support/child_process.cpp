#include "child_process.h"

#include <windows.h>

#include <fstream>
#include <iterator>

namespace {

std::string quoted(const std::string& argument)
{
    std::string result = "\"";
    for (char c : argument) {
        if (c == '"') {
            result += '\\';
        }
        result += c;
    }
    return result + "\"";
}

// The child writes text-mode output; line ends are compared as "\n".
std::string readTextFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string text;
    for (auto c = std::istreambuf_iterator<char>(file); c != std::istreambuf_iterator<char>(); ++c) {
        if (*c != '\r') {
            text += *c;
        }
    }
    return text;
}

HANDLE createOutputFile(const std::string& path)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments,
                     std::chrono::milliseconds timeout)
{
    // Output goes to files rather than pipes, so that a child that fills a
    // pipe can never stall the test.
    char directory[MAX_PATH];
    GetTempPathA(MAX_PATH, directory);
    const std::string stem =
        std::string(directory) + "child-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
    const std::string outPath = stem + ".out";
    const std::string errPath = stem + ".err";

    ChildResult result;
    HANDLE out = createOutputFile(outPath);
    HANDLE err = createOutputFile(errPath);
    std::string commandLine = quoted(program);
    for (const std::string& argument : arguments) {
        commandLine += " " + quoted(argument);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    result.started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                    &startup, &process) != FALSE;
    CloseHandle(out);
    CloseHandle(err);
    if (result.started) {
        if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeout.count())) == WAIT_TIMEOUT) {
            result.timedOut = true;
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    result.standardOutput = readTextFile(outPath);
    result.standardError = readTextFile(errPath);
    DeleteFileA(outPath.c_str());
    DeleteFileA(errPath.c_str());
    return result;
}
