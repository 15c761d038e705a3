// The reference host as a program: loads the plug-ins and images named on the
// command line, builds the main window and runs it.
#pragma once

#include <ostream>

#include "app/command_line.h"

// Returns the process exit code (app/exit_codes.h).
int runHost(const HostOptions& options, std::ostream& out, std::ostream& err);
