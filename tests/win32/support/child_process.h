// Runs a program of the build (under Wine, a Windows child process) and
// collects its exit code and output.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct ChildResult {
    bool started = false;
    bool timedOut = false;
    unsigned long exitCode = 0;
    std::string standardOutput;
    std::string standardError;
};

// `whileRunning`, when given, is called every few milliseconds until the
// child ends (to answer a window of the child's, say). With an `outputPath`,
// the child's standard output goes to that file and is not read back.
ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments,
                     std::chrono::milliseconds timeout, const std::function<void()>& whileRunning = {},
                     const std::wstring& outputPath = L"");
