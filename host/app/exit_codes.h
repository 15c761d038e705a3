// How a run of the host ends, as its process exit code.
#pragma once

// A program that ends the run through the host's port gives its own code
// instead (any byte).
enum class ExitCode : int {
    Done = 0,         // the run ended as asked: its stop condition met, the expected trap reached, or none set
    NoDisplay = 1,    // Windows refused to build the window (under Wine: no X display)
    BadInput = 2,     // a refused argument, plug-in or image (nothing was run), a file the run could not
                      // write, or a headless debugging run whose steps or goal something else interrupted
    TimeLimit = 3,    // --run-ms came before any stop condition
    WrongTrap = 4,    // a trap at another address than --expect-trap
    PluginFault = 5,  // a plug-in faulted, threw or ended the window thread; the host said which
    HostFault = 6,    // the host's own code faulted or aborted
};

constexpr int exitCodeValue(ExitCode code)
{
    return static_cast<int>(code);
}
