// Runs a program of the build (under Wine, a Windows child process) and
// collects its exit code and output.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct ChildResult {
    bool started = false;
    bool timedOut = false;
    unsigned long exitCode = 0;
    std::string standardOutput;
    std::string standardError;
};

// With an `outputPath`, the child's standard output goes to that file and is
// not read back.
ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments,
                     std::chrono::milliseconds timeout, const std::wstring& outputPath = L"");
