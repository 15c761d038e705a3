// Windows error codes said in plain words, in one line each.
#pragma once

#include <windows.h>

#include <string>

// The system's text for `error`, or "Windows error N" where that text has
// places for names that Windows did not fill in.
std::string windowsErrorText(DWORD error);

// Why LoadLibrary refused a plug-in (the error it left).
std::string loadFailureText(DWORD error);

// Why the main window could not be created (the error CreateWindowEx left);
// under Wine without an X display, says that.
std::string windowFailureText(DWORD error);
