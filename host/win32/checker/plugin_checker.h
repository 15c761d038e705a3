// host --check-plugin FILE: checks a plug-in against the rules of the
// interface and prints one line per check. What can be read from the file is
// checked here; everything that calls into the plug-in runs in child
// processes, so that no plug-in can crash or hang the checker.
#pragma once

#include <ostream>

#include "app/command_line.h"

// The exit code: 0 when nothing failed, 1 when something did, 2 when the
// file could not be checked (one line on `err` says why).
int runPluginCheck(const PluginCheckOptions& options, std::ostream& out, std::ostream& err);
