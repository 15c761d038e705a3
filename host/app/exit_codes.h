// How a run of the host ends, as its process exit code.
#pragma once

enum class ExitCode : int {
    Done = 0,       // the run ended as asked
    NoDisplay = 1,  // Windows refused to build the window (under Wine: no X display)
    BadInput = 2,   // a refused argument, plug-in or image (nothing was run), or a file the run could not write
};

constexpr int exitCodeValue(ExitCode code)
{
    return static_cast<int>(code);
}
