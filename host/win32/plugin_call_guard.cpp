#include "win32/plugin_call_guard.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <type_traits>

#include "win32/fault_report.h"

// The system hands the handler the frame's address, which is the guard's.
static_assert(std::is_standard_layout_v<PluginCallGuard>);

using plugin_call_detail::threadInformation;
using plugin_call_detail::windowThreadCall;

plugin_call_detail::WindowThreadCall plugin_call_detail::windowThreadCall;

namespace {

// The end of a thread's exception chain.
const auto CHAIN_END = reinterpret_cast<EXCEPTION_REGISTRATION_RECORD*>(~std::uintptr_t{0});

// Where a thread began: a thread that a plug-in started begins in it.
const void* threadStartAddress()
{
    using QueryThread = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    constexpr int START_ADDRESS_CLASS = 9;  // ThreadQuerySetWin32StartAddress
    const auto query = reinterpret_cast<QueryThread>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    void* start = nullptr;
    if (query == nullptr || query(GetCurrentThread(), START_ADDRESS_CLASS, &start, sizeof start, nullptr) != 0) {
        return nullptr;
    }
    return start;
}

// An exception that ends the host: inside a guarded call the guard names
// the plug-in, outside any the module that holds the faulting code does.
struct FatalException {
    const PluginCallGuard* guard;  // null: outside any guarded call
    const EXCEPTION_RECORD* record;
};

[[noreturn]] void reportException(const FatalException& fatal)
{
    const EXCEPTION_RECORD& record = *fatal.record;
    const std::string what = exceptionText(exceptionFacts(record));
    if (fatal.guard != nullptr) {
        endForPluginFault(fatal.guard->pluginPath(), fatal.guard->call(), what);
    }
    if (pluginModuleAt(record.ExceptionAddress) != nullptr) {
        endForPluginFault(modulePathAt(record.ExceptionAddress), PluginCall{}, what);
    }
    endForFault(ExitCode::HostFault, "the host's own code faulted: " + what);
}

DWORD WINAPI reportExceptionThread(LPVOID fatal)
{
    reportException(*static_cast<const FatalException*>(fatal));
}

// A stack that overflowed has no room left to find the words in, nor to say
// them: a thread of its own does that, while this one waits on what is left.
[[noreturn]] void endForException(const FatalException& fatal)
{
    if (fatal.record->ExceptionCode != EXCEPTION_STACK_OVERFLOW) {
        reportException(fatal);
    }
    const HANDLE reporter = CreateThread(nullptr, 0, reportExceptionThread, const_cast<FatalException*>(&fatal), 0,
                                         nullptr);
    if (reporter != nullptr) {
        WaitForSingleObject(reporter, INFINITE);
    }
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCodeValue(ExitCode::PluginFault)));
    for (;;) {
        Sleep(INFINITE);
    }
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* pointers)
{
    endForException({nullptr, pointers->ExceptionRecord});
}

// A mingw plug-in's C++ exception does not leave the plug-in: its unwinder
// knows no frames but its own, so an exception thrown out of an entry point
// ends in the plug-in's std::terminate and abort(). The C runtime's signal
// table is the whole process's, so that abort() arrives here.
void onAbort(int)
{
    if (const PluginCallGuard* guard = PluginCallGuard::innermost()) {
        endForPluginFault(guard->pluginPath(), guard->call(), ABORT_TEXT);
    }
    const void* start = threadStartAddress();
    if (pluginModuleAt(start) != nullptr) {
        endForPluginFault(modulePathAt(start), PluginCall{}, ABORT_TEXT);
    }
    endForFault(ExitCode::HostFault, "the host's own code called abort(), as an uncaught C++ exception does");
}

void callDeviceGuarded(const MemoryDevice& device, std::uint32_t address, std::uint8_t* data,
                       std::uint32_t isWrite)
{
    const PluginCallGuard guard(reinterpret_cast<const void*>(device.ioFunc),
                                {isWrite != 0 ? PluginCallKind::IOFuncWrite : PluginCallKind::IOFuncRead, address});
    device.ioFunc(address, data, isWrite);
}

}  // namespace

void installFaultHandlers()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // The C runtime may answer abort() in a GUI program with a box of its
    // own before it raises the signal; the host's line says more.
    _set_error_mode(_OUT_TO_STDERR);
    SetUnhandledExceptionFilter(onUnhandledException);
    std::signal(SIGABRT, onAbort);
}

PluginCallGuard::PluginCallGuard(const std::string& pluginPath, PluginCall call) : PluginCallGuard(nullptr, call)
{
    pluginPath_ = &pluginPath;
}

std::string PluginCallGuard::pluginPath() const
{
    return pluginPath_ != nullptr ? *pluginPath_ : modulePathAt(pluginCode_);
}

const PluginCallGuard* PluginCallGuard::innermost()
{
    const NT_TIB& thread = threadInformation();
    const auto withinStack = [&thread](const EXCEPTION_REGISTRATION_RECORD* frame) {
        return frame >= thread.StackLimit && frame + 1 <= thread.StackBase;
    };
    for (const EXCEPTION_REGISTRATION_RECORD* frame = thread.ExceptionList; frame != CHAIN_END && withinStack(frame);
         frame = frame->Next) {
        if (frame->Handler == onException) {
            return reinterpret_cast<const PluginCallGuard*>(frame);
        }
    }
    return nullptr;
}

EXCEPTION_DISPOSITION NTAPI PluginCallGuard::onException(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*)
{
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) {
        return ExceptionContinueSearch;
    }
    endForException({static_cast<const PluginCallGuard*>(frame), record});
}

MemoryDevice guardedDevice(IOFuncEntry ioFunc)
{
    return MemoryDevice{ioFunc, callDeviceGuarded};
}

WindowThreadWatch::WindowThreadWatch()
{
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &windowThread_, SYNCHRONIZE, FALSE,
                    0);
    runEnded_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    windowThreadCall.publish(nullptr, PluginCall{});
    windowThreadCall.thread.store(&threadInformation(), std::memory_order_relaxed);
    watcher_ = CreateThread(nullptr, 0, watch, this, 0, nullptr);
}

WindowThreadWatch::~WindowThreadWatch()
{
    windowThreadCall.thread.store(nullptr, std::memory_order_relaxed);
    SetEvent(runEnded_);
    if (watcher_ != nullptr) {
        WaitForSingleObject(watcher_, INFINITE);
        CloseHandle(watcher_);
    }
    CloseHandle(runEnded_);
    CloseHandle(windowThread_);
}

DWORD WINAPI WindowThreadWatch::watch(LPVOID self)
{
    const auto& watched = *static_cast<const WindowThreadWatch*>(self);
    const HANDLE waited[] = {watched.runEnded_, watched.windowThread_};
    if (WaitForMultipleObjects(2, waited, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
        return 0;
    }
    // The thread's end orders its last stores before this read.
    const void* code = windowThreadCall.pluginCode.load(std::memory_order_relaxed);
    if (code == nullptr) {
        endForFault(ExitCode::PluginFault, "the window thread ended outside any call into a plug-in");
    }
    endForPluginFault(modulePathAt(code),
                      {windowThreadCall.kind.load(std::memory_order_relaxed),
                       windowThreadCall.detail.load(std::memory_order_relaxed)},
                      WINDOW_THREAD_ENDED_TEXT);
}
