/*
 * Picks out, from the threads of the current process, those that began inside one module. extentOf
 * reads the module's address range from its mapped headers, threadsStartedIn holds each thread's
 * start address against that range, and describeThread words a match for a report.
 */
#include "win32/checker/module_threads.h"

#include <tlhelp32.h>

#include <cstdio>

namespace {

// NtQueryInformationThread's class for a thread's start address.
constexpr ULONG THREAD_START_ADDRESS_CLASS = 9;
using QueryThread = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);

// Looked up by name at run time. The result is null when either the library or the function is not
// found, so a caller tests it before use.
QueryThread threadQuery()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll == nullptr ? nullptr
                            : reinterpret_cast<QueryThread>(
                                  reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationThread")));
}

}  // namespace

ModuleExtent extentOf(HMODULE module)
{
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + static_cast<std::uintptr_t>(dos->e_lfanew));
    // The end is exclusive: a base of 0x10000000 and an image size of 0x8000 give 0x10000000 to
    // 0x10008000.
    return {base, base + headers->OptionalHeader.SizeOfImage};
}

std::vector<ModuleThread> threadsStartedIn(const ModuleExtent& extent)
{
    std::vector<ModuleThread> threads;
    const QueryThread query = threadQuery();
    // A thread snapshot covers the whole system whatever process id is given, hence the owner test
    // in the loop.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (query == nullptr || snapshot == INVALID_HANDLE_VALUE) {
        return threads;
    }
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is filled in.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId()) {
            continue;
        }
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ThreadID);
        if (thread == nullptr) {
            continue;
        }
        void* start = nullptr;
        // A failed query gives 0, which lies in no module's image, so the handle is closed below.
        const auto address = query(thread, THREAD_START_ADDRESS_CLASS, &start, sizeof start, nullptr) == 0
                                 ? reinterpret_cast<std::uintptr_t>(start)
                                 : 0;
        if (address >= extent.begin && address < extent.end) {
            threads.push_back({thread, entry.th32ThreadID, static_cast<std::uint32_t>(address - extent.begin)});
        } else {
            CloseHandle(thread);
        }
    }
    CloseHandle(snapshot);
    return threads;
}

std::string describeThread(const ModuleThread& thread)
{
    char text[96];
    std::snprintf(text, sizeof text, "thread %lu (started at the library's +0x%X)", thread.id,
                  static_cast<unsigned>(thread.startOffset));
    return text;
}
