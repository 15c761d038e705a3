// The last step of the execution thread on 32-bit Windows: announcing that it
// has left this library and ending, with no instruction of the library run
// after the announcement.
#pragma once

#include <windows.h>

// Decrements *threadsInModule and ends the calling thread with exit code 0.
// The decrement is done by kernel32's InterlockedDecrement, which "returns"
// straight into kernel32's ExitThread: once the count drops, the thread runs
// only system code, so the library may be unmapped at that moment (a
// FreeLibrary waiting in the library's detach for the count to reach 0).
extern "C" [[noreturn]] void __cdecl leaveModuleAndExitThread(volatile LONG* threadsInModule);
