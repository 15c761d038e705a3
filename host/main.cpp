// The reference host: a small 6502 machine built from the plug-ins.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "host_application.h"

namespace {

// A GUI program started from a console on Windows has no standard output of
// its own; borrow the parent's console so that printed results are seen.
void attachParentConsole()
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output != nullptr && output != INVALID_HANDLE_VALUE) {
        return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    attachParentConsole();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.error.empty()) {
        std::cerr << "host: " << parsed.error << "\n";
        return 2;
    }
    if (parsed.options.help) {
        std::cout << HOST_USAGE;
        return 0;
    }
    const int exitCode = runHost(parsed.options, std::cout, std::cerr);
    std::cout.flush();
    std::cerr.flush();
    return exitCode;
}
