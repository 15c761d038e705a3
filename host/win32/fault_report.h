// How the host ends when a plug-in or its own code faults: one line on
// standard error (and, in the window, a message box saying the same), then
// the process ends at once with its exit code. Nothing of the faulty code
// runs again: no library's detach code, no further message.
#pragma once

#include <windows.h>

#include <string>

#include "app/exit_codes.h"
#include "app/fault_text.h"

// Whether a message box repeats the line before the host ends (not in a
// headless run, where nobody would close it).
void showFaultBoxes(bool shown);

// Says `line` (without the "host: " in front) and ends the process with `code`.
// A second fault while the line is said ends the process at once.
[[noreturn]] void endForFault(ExitCode code, const std::string& line);

// Names the plug-in, with the call and what went wrong.
[[noreturn]] void endForPluginFault(const std::string& pluginPath, const PluginCall& call, const std::string& what);

// The full path of the module that holds `codeAddress`.
std::string modulePathAt(const void* codeAddress);

// The loaded plug-in (a module other than the program that exports the three
// entry points) that holds `address`, or null.
HMODULE pluginModuleAt(const void* address);

// The exception's code, parameters and where it was raised ("file.dll+0x1530").
ExceptionFacts exceptionFacts(const EXCEPTION_RECORD& record);
