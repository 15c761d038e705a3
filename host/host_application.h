// The reference host as a program: loads the plug-ins and images named on the
// command line, builds the main window and runs it.
#pragma once

#include <ostream>

#include "command_line.h"

// Returns the process exit code: 0 after a normal run, 1 when Windows refused
// to build the window, 2 for bad input (a missing plug-in or image, a library
// that is not a plug-in).
int runHost(const HostOptions& options, std::ostream& out, std::ostream& err);
