// i686 only. Builds, on the thread's stack, the frames that a call of
// InterlockedDecrement(threadsInModule) returning into ExitThread(0) would
// have, and jumps into InterlockedDecrement; both are stdcall and are reached
// through the import table, so the code they run lies in kernel32.
//
//   [esp]     return address of InterlockedDecrement = ExitThread
//   [esp+4]   its argument, threadsInModule
//   [esp+8]   return address of ExitThread (never used)
//   [esp+12]  its argument, exit code 0
#include "execution_thread_exit.h"

static_assert(sizeof(void*) == 4, "the exit trampoline is written for 32-bit x86");

asm(R"(
    .text
    .globl _leaveModuleAndExitThread
    .def _leaveModuleAndExitThread; .scl 2; .type 32; .endef
_leaveModuleAndExitThread:
    movl 4(%esp), %eax
    pushl $0
    pushl $0
    pushl %eax
    pushl __imp__ExitThread@4
    jmp *__imp__InterlockedDecrement@4
)");
