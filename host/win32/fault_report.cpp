/*
 * Turns a fault into one line of text and ends the process, and finds which module an address
 * belongs to. Both ending functions meet in endForFault, where the first thread to arrive claims
 * the report; it writes the line, shows the box if enabled, then terminates. The lookups build on
 * moduleAt, which gives null for an address in no module.
 */
#include "win32/fault_report.h"

#include <atomic>
#include <cstdio>

#include "win32/windows_text.h"

namespace {

constexpr wchar_t FAULT_BOX_CAPTION[] = L"6502 machine: fault";

std::atomic<bool> faultBoxesShown{false};
// The id of the thread that is reporting, or 0 while none is; Windows gives no thread the id 0.
std::atomic<DWORD> reportingThread{0};

DWORD WINAPI faultBoxThread(LPVOID text)
{
    MessageBoxW(nullptr, static_cast<const wchar_t*>(text), FAULT_BOX_CAPTION,
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
    return 0;
}

// On a thread of its own: the faulting thread may be the window thread, whose
// windows the box's message loop would otherwise keep serving, plug-in calls
// and all.
void showFaultBox(const std::string& line)
{
    std::wstring text = toWide(line + "\n\nThe host ends now.");
    HANDLE thread = CreateThread(nullptr, 0, faultBoxThread, text.data(), 0, nullptr);
    if (thread != nullptr) {
        // The box's thread reads `text` from this stack frame, so the wait also keeps the string
        // alive. If no thread could be created, the box is skipped and the process still ends.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

[[noreturn]] void endProcess(ExitCode code)
{
    // Not ExitProcess: that would run every library's detach code, the
    // faulty plug-in's too.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCodeValue(code)));
    // Keeps the promise of [[noreturn]] should the call above ever come back.
    for (;;) {
        Sleep(INFINITE);
    }
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

HMODULE moduleAt(const void* address)
{
    HMODULE module = nullptr;
    // UNCHANGED_REFCOUNT takes no reference, so callers have nothing to free, and the handle does
    // not keep the module loaded.
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    return GetModuleHandleExW(flags, static_cast<LPCWSTR>(address), &module) ? module : nullptr;
}

std::string locationOf(const void* address)
{
    char text[32];
    const HMODULE module = moduleAt(address);
    if (module == nullptr) {
        std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(address)));
        return text;
    }
    // An offset from the load address stays the same wherever the module is loaded: 0x10001530 in
    // a module at 0x10000000 gives "+0x1530".
    const auto offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(module);
    std::snprintf(text, sizeof text, "+0x%X", static_cast<unsigned>(offset));
    return fileNameOf(moduleFileName(module)) + text;
}

}  // namespace

void showFaultBoxes(bool shown)
{
    faultBoxesShown.store(shown);
}

void endForFault(ExitCode code, const std::string& line)
{
    DWORD none = 0;
    // When the exchange fails, `none` receives the id of the thread already reporting. If that is
    // this thread, the reporting itself faulted and must not be tried again; any other thread
    // sleeps, so that it neither returns into faulty code nor cuts the report short.
    if (!reportingThread.compare_exchange_strong(none, GetCurrentThreadId())) {
        if (none == GetCurrentThreadId()) {
            endProcess(code);  // saying it faulted in turn
        }
        for (;;) {
            Sleep(INFINITE);  // the first report ends the process
        }
    }
    // TerminateProcess does not flush the C streams, so output still buffered would be lost.
    std::fflush(stdout);
    std::fprintf(stderr, "host: %s\n", line.c_str());
    std::fflush(stderr);
    if (faultBoxesShown.load()) {
        showFaultBox(line);
    }
    endProcess(code);
}

void endForPluginFault(const std::string& pluginPath, const PluginCall& call, const std::string& what)
{
    endForFault(ExitCode::PluginFault, pluginFaultLine(pluginPath, call, what));
}

std::string modulePathAt(const void* codeAddress)
{
    const HMODULE module = moduleAt(codeAddress);
    return module != nullptr ? moduleFileName(module) : std::string("an unknown module");
}

HMODULE pluginModuleAt(const void* address)
{
    const HMODULE module = moduleAt(address);
    // The program itself is ruled out first, whatever it exports.
    if (module == nullptr || module == GetModuleHandleW(nullptr)) {
        return nullptr;
    }
    for (const char* entry : {"IOFunc", "InitDll", "OnMessage"}) {
        if (GetProcAddress(module, entry) == nullptr) {
            return nullptr;
        }
    }
    return module;
}

ExceptionFacts exceptionFacts(const EXCEPTION_RECORD& record)
{
    ExceptionFacts facts;
    facts.code = record.ExceptionCode;
    facts.parameterCount = record.NumberParameters;
    // Bounded by the array as well as by the record; parameterCount still carries the record's own
    // number, so it may exceed what was copied.
    for (DWORD i = 0; i < record.NumberParameters && i < std::size(facts.parameters); ++i) {
        facts.parameters[i] = static_cast<std::uint32_t>(record.ExceptionInformation[i]);
    }
    facts.location = locationOf(record.ExceptionAddress);
    return facts;
}
