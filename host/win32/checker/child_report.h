// The child's side of the checker: its report file, written a whole line at
// a time straight to the file, so that every line written before a crash or
// a hang is there for the checker; and the guard that turns a crash into one
// last line instead of Wine's debugger.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class ChildReport {
public:
    // Opens (creates) the file; false when it cannot.
    bool open(const std::string& path);
    void write(const std::string& line) const;

private:
    friend void guardAgainstCrashes(const ChildReport& report);
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// No error boxes, and an unhandled exception on any thread writes a crash
// line to `report` and ends the process at once: the plug-in's own unload
// code never runs after a crash.
void guardAgainstCrashes(const ChildReport& report);

// Where a library was before FreeLibrary: a crash there is named as a crash
// in the unloaded library, whose module no longer tells.
void rememberUnloadedLibrary(std::uintptr_t begin, std::uintptr_t end);
