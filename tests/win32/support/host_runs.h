// Runs of the built host.exe as a child process, and the files and lines
// that tests of its command line pass in and read back.
#pragma once

#include <string>
#include <vector>

#include "child_process.h"

// host.exe of the build with these arguments, given a minute to end.
ChildResult runHost(const std::vector<std::string>& arguments);

// Writes `contents` to `name` beside the test binaries; returns its path.
std::string writeFile(const std::string& name, const std::string& contents);

// The whole of a file, or "" when it cannot be read.
std::string readFile(const std::string& path);

// The lines of a text, ended by "\n" or "\r\n".
std::vector<std::string> linesOf(const std::string& text);
