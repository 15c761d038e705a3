// The threads a library started: those whose start address lies inside the
// module's image, found by the process's thread list.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct ModuleThread {
    HANDLE handle = nullptr;  // open for waiting; the caller closes it
    DWORD id = 0;
    std::uint32_t startOffset = 0;  // from the module's base
};

// The first and one past the last address of the module's image.
struct ModuleExtent {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};
ModuleExtent extentOf(HMODULE module);

std::vector<ModuleThread> threadsStartedIn(const ModuleExtent& extent);

// "thread 1234 (started at the library's +0x1530)".
std::string describeThread(const ModuleThread& thread);
