/*
 * Wraps runChild for host.exe and moves test files as raw bytes, leaving line ends alone until
 * linesOf splits a text.
 */
#include "host_runs.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "test_machine.h"
#include "win32/windows_text.h"

namespace {

constexpr std::chrono::milliseconds HOST_RUN_TIMEOUT(60000);

}  // namespace

ChildResult runHost(const std::vector<std::string>& arguments)
{
    return runChild(binaryPath("host.exe"), arguments, HOST_RUN_TIMEOUT);
}

std::string writeFile(const std::string& name, const std::string& contents)
{
    const std::string path = binaryPath(name);
    // The temporary stream closes at the end of this statement, so the contents are written out
    // before the path is returned.
    std::ofstream(toWide(path).c_str(), std::ios::binary) << contents;
    return path;
}

std::string readFile(const std::string& path)
{
    std::ifstream file(toWide(path).c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // "a\r\nb\n" gives "a" and "b": the final line end adds no empty line, while an empty line in
    // between is kept.
    for (std::string line; std::getline(stream, line);) {
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}
