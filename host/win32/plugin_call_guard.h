// Every call into a plug-in runs under a guard of the host's: a fault or an
// exception that the plug-in does not handle itself, a C++ exception that
// ends in abort(), or an ExitThread on the window thread ends the host with
// one line saying which plug-in, in which call and what went wrong (exit
// code 5), instead of reaching the system's crash handling, which under Wine
// waits for ever in its debugger.
#pragma once

#include <windows.h>

#include <string>

#include "app/fault_text.h"
#include "machine/emulated_memory.h"

// Sets, for the whole process and before any plug-in loads: no system error
// boxes, a last-chance handler for faults outside any guarded call (named by
// the module that holds the faulting code), and a handler for abort().
void installFaultHandlers();

// A structured-exception frame of its own, linked into the calling thread's
// chain for as long as the guard lives, so that it sees exactly what the
// plug-in's own handlers let through. The chain is also the thread's stack
// of calls into plug-ins: the innermost guard names the call under way.
class PluginCallGuard {
public:
    // `pluginCode`: any address in the plug-in's module (its entry point, its
    // module handle); the module names the plug-in when it faults.
    PluginCallGuard(const void* pluginCode, PluginCall call);
    // For the load of a library, which has no module yet: its path names it
    // (and must outlive the guard).
    PluginCallGuard(const std::string& pluginPath, PluginCall call);
    ~PluginCallGuard();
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
