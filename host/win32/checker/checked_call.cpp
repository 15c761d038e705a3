#include "win32/checker/checked_call.h"

// checkedCall(entry, arguments, count, popped): pushes the arguments right to
// left, calls, and measures the stack pointer against where it stood at the
// call. The saved stack pointer lives in esi, which both conventions keep.
extern "C" std::uint32_t checkedCall(const void* entry, const std::uint32_t* arguments, std::uint32_t count,
                                     std::int32_t* popped);
asm(R"(
    .text
    .globl _checkedCall
_checkedCall:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %esp, %esi
    movl 16(%ebp), %ecx
    movl 12(%ebp), %edx
1:
    testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%edx,%ecx,4)
    jmp 1b
2:
    movl %esp, %edi
    call *8(%ebp)
    movl %esp, %ecx
    subl %edi, %ecx
    movl %esi, %esp
    movl 20(%ebp), %edx
    movl %ecx, (%edx)
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

CheckedCall callTheCWay(const void* entry, std::initializer_list<std::uint32_t> arguments)
{
    CheckedCall call;
    call.result =
        checkedCall(entry, arguments.begin(), static_cast<std::uint32_t>(arguments.size()), &call.poppedBytes);
    return call;
}
