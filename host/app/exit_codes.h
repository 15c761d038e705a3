// How a run of the host ends, as its process exit code.
#pragma once

enum class ExitCode : int {
    Done = 0,         // the run ended as asked
    NoDisplay = 1,    // Windows refused to build the window (under Wine: no X display)
    BadInput = 2,     // a refused argument, plug-in or image; nothing was run
    PluginFault = 5,  // a plug-in faulted, threw or ended the window thread; the host said which
    HostFault = 6,    // the host's own code faulted or aborted
};

constexpr int exitCodeValue(ExitCode code)
{
    return static_cast<int>(code);
}
