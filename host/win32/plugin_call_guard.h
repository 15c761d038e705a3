// Every call into a plug-in runs under a guard of the host's: a fault or an
// exception that the plug-in does not handle itself, a C++ exception that
// ends in abort(), or an ExitThread on the window thread ends the host with
// one line saying which plug-in, in which call and what went wrong (exit
// code 5), instead of reaching the system's crash handling, which under Wine
// waits for ever in its debugger.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "app/fault_text.h"
#include "machine/emulated_memory.h"

// Sets, for the whole process and before any plug-in loads: no system error
// boxes, a last-chance handler for faults outside any guarded call (named by
// the module that holds the faulting code), and a handler for abort().
void installFaultHandlers();

namespace plugin_call_detail {

// The calling thread's information block, which points to itself at fs:0x18
// (read here rather than through NtCurrentTeb, whose header form trips
// -Warray-bounds).
inline NT_TIB& threadInformation()
{
    NT_TIB* self = nullptr;
    asm("movl %%fs:0x18, %0" : "=r"(self));
    return *self;
}

// The call the window thread is in, kept where the watch can read it once
// the thread is gone (its stack, and the guards on it, may be gone too).
struct WindowThreadCall {
    std::atomic<const NT_TIB*> thread{nullptr};  // the window thread's information block
    std::atomic<const void*> pluginCode{nullptr};
    std::atomic<PluginCallKind> kind{PluginCallKind::OutsideHostCalls};
    std::atomic<std::uint32_t> detail{0};

    void publish(const void* code, const PluginCall& call)
    {
        pluginCode.store(code, std::memory_order_relaxed);
        kind.store(call.kind, std::memory_order_relaxed);
        detail.store(call.detail, std::memory_order_relaxed);
    }
};

extern WindowThreadCall windowThreadCall;

}  // namespace plugin_call_detail

// A structured-exception frame of its own, linked into the calling thread's
// chain for as long as the guard lives, so that it sees exactly what the
// plug-in's own handlers let through. The chain is also the thread's stack
// of calls into plug-ins: the innermost guard names the call under way.
class PluginCallGuard {
public:
    // `pluginCode`: any address in the plug-in's module (its entry point, its
    // module handle); the module names the plug-in when it faults. Inline:
    // a stepped run makes millions of calls a second.
    PluginCallGuard(const void* pluginCode, PluginCall call) : pluginCode_(pluginCode), call_(call)
    {
        using namespace plugin_call_detail;
        NT_TIB& thread = threadInformation();
        frame_.Next = thread.ExceptionList;
        frame_.Handler = onException;
        thread.ExceptionList = &frame_;
        // Its information block tells the window thread without a system call.
        if (windowThreadCall.thread.load(std::memory_order_relaxed) == &thread) {
            published_ = true;
            outerCode_ = windowThreadCall.pluginCode.load(std::memory_order_relaxed);
            outerCall_ = {windowThreadCall.kind.load(std::memory_order_relaxed),
                          windowThreadCall.detail.load(std::memory_order_relaxed)};
            windowThreadCall.publish(pluginCode, call);
        }
    }
    // For the load of a library, which has no module yet: its path names it
    // (and must outlive the guard).
    PluginCallGuard(const std::string& pluginPath, PluginCall call);
    ~PluginCallGuard()
    {
        using namespace plugin_call_detail;
        if (published_) {
            windowThreadCall.publish(outerCode_, outerCall_);
        }
        // Whatever frames the plug-in left behind go with it.
        threadInformation().ExceptionList = frame_.Next;
    }
    PluginCallGuard(const PluginCallGuard&) = delete;
    PluginCallGuard& operator=(const PluginCallGuard&) = delete;

    const void* pluginCode() const { return pluginCode_; }
    const PluginCall& call() const { return call_; }
    std::string pluginPath() const;

    // The calling thread's innermost guard, or null.
    static const PluginCallGuard* innermost();

private:
    static EXCEPTION_DISPOSITION NTAPI onException(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                                   void* dispatcherContext);

    // First, so that the address the system hands the handler is the guard's.
    EXCEPTION_REGISTRATION_RECORD frame_;
    const void* pluginCode_;
    const std::string* pluginPath_ = nullptr;
    PluginCall call_;
    // What the window thread's watch held before this call, when on that thread.
    bool published_ = false;
    const void* outerCode_ = nullptr;
    PluginCall outerCall_{};
};

// A device whose every IOFunc call the memory makes under a guard.
MemoryDevice guardedDevice(IOFuncEntry ioFunc);

// While it lives, the thread that made it is watched as the window thread:
// should it end (a plug-in called ExitThread), the host says so in one line,
// naming the call it ended in, and ends with exit code 5. Its destruction is
// the run's normal end and stops the watch.
class WindowThreadWatch {
public:
    WindowThreadWatch();
    ~WindowThreadWatch();
    WindowThreadWatch(const WindowThreadWatch&) = delete;
    WindowThreadWatch& operator=(const WindowThreadWatch&) = delete;

private:
    static DWORD WINAPI watch(LPVOID self);

    HANDLE windowThread_ = nullptr;
    HANDLE runEnded_ = nullptr;
    HANDLE watcher_ = nullptr;
};
