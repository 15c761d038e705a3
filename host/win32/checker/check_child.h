// The checker's child process: the host program started again by the
// checker, with the hidden options that name a session of checks and the
// report file its lines go to.
#pragma once

#include "app/command_line.h"

// Runs the session and ends the process; returns only when it could not begin
// (exit code 2).
int runCheckChild(const PluginCheckOptions& options);
