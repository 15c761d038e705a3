// Runs the checker's child processes: the host program again, its output
// thrown away, its report file read line by line while it runs, and killed
// when it stops reporting for longer than it may.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ChildLimits {
    std::chrono::milliseconds untilFirstLine;  // the process's start and its windows
    std::chrono::milliseconds betweenLines;    // one call into the plug-in
    std::chrono::milliseconds whole;
};

struct ChildEnding {
    // Which limit of ChildLimits the child was killed at.
    enum class Kill : std::uint8_t { None, BeforeFirstLine, BetweenLines, Whole };
    bool started = false;
    Kill kill = Kill::None;
    DWORD exitCode = 0;
    std::chrono::milliseconds took{0};
};

ChildEnding runReportingChild(const std::vector<std::string>& arguments, const std::wstring& reportPath,
                              const std::function<void(std::string_view line)>& onLine, const ChildLimits& limits);
