// Linked into every Win32 test binary: a crash ends the binary at once, named,
// instead of leaving it in Wine's debugger until the test's time limit.
#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI endOnCrash(EXCEPTION_POINTERS* exception)
{
    std::fprintf(stderr, "crashed: exception 0x%08lX at %p\n", exception->ExceptionRecord->ExceptionCode,
                 exception->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    ExitProcess(3);
}

const LPTOP_LEVEL_EXCEPTION_FILTER previousCrashFilter = SetUnhandledExceptionFilter(endOnCrash);

}  // namespace
