/*
 * Writes report lines straight to a file with WriteFile and turns an unhandled exception into one
 * last such line. ChildReport::open has to come before guardAgainstCrashes, which copies the file
 * handle as it stands into a process-wide variable for the exception filter. The filter places the
 * crash by module and offset, or by the range that rememberUnloadedLibrary stored when no module
 * holds the address, and then ends the process.
 */
#include "win32/checker/child_report.h"

#include <atomic>
#include <cstdio>

#include "checker/crash_text.h"
#include "win32/windows_text.h"

namespace {

// The filter has no other way to reach the report: it runs on whichever
// thread crashed, with nothing but the exception.
HANDLE crashReportFile = INVALID_HANDLE_VALUE;
// A half-open range, atomic because the filter may run on another thread. Both ends start at zero,
// so no address matches before a library is remembered.
std::atomic<std::uintptr_t> unloadedBegin{0};
std::atomic<std::uintptr_t> unloadedEnd{0};

constexpr UINT CRASH_EXIT_CODE = 3;

void writeRaw(HANDLE file, const char* text, DWORD length)
{
    DWORD written = 0;
    WriteFile(file, text, length, &written, nullptr);
}

// Formats without the heap, which the crash may have broken.
LONG WINAPI reportCrashAndEnd(EXCEPTION_POINTERS* exception)
{
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    const auto address = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
    char where[MAX_PATH + 32] = "";
    HMODULE module = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(record.ExceptionAddress), &module)) {
        char path[MAX_PATH] = "";
        GetModuleFileNameA(module, path, MAX_PATH);
        const char* name = path;
        // Keeps what follows the last separator of either kind: C:\a\b.dll gives b.dll.
        for (const char* c = path; *c != '\0'; ++c) {
            name = *c == '\\' || *c == '/' ? c + 1 : name;
        }
        // An offset survives relocation: a module at 0x10000000 that crashes at 0x10001234 is
        // reported as +0x1234.
        std::snprintf(where, sizeof where, " in %s+0x%X", name,
                      static_cast<unsigned>(address - reinterpret_cast<std::uintptr_t>(module)));
    } else if (address >= unloadedBegin.load() && address < unloadedEnd.load()) {
        std::snprintf(where, sizeof where, " in the unloaded library's +0x%X",
                      static_cast<unsigned>(address - unloadedBegin.load()));
    }
    char line[MAX_PATH + 160];
    const int length = std::snprintf(line, sizeof line, "crash exception 0x%08lX (%s) at 0x%08X%s\n",
                                     record.ExceptionCode, exceptionName(record.ExceptionCode).data(),
                                     static_cast<unsigned>(address), where);
    writeRaw(crashReportFile, line, static_cast<DWORD>(length > 0 ? length : 0));
    TerminateProcess(GetCurrentProcess(), CRASH_EXIT_CODE);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

bool ChildReport::open(const std::string& path)
{
    file_ = CreateFileW(toWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file_ != INVALID_HANDLE_VALUE;
}

void ChildReport::write(const std::string& line) const
{
    // Text and newline go out in one WriteFile call, so a crash on this thread cannot fall between
    // them.
    const std::string whole = line + "\n";
    writeRaw(file_, whole.data(), static_cast<DWORD>(whole.size()));
}

void rememberUnloadedLibrary(std::uintptr_t begin, std::uintptr_t end)
{
    unloadedEnd.store(end);
    unloadedBegin.store(begin);
}

void guardAgainstCrashes(const ChildReport& report)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    crashReportFile = report.file_;
    SetUnhandledExceptionFilter(reportCrashAndEnd);
}
