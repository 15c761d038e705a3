/*
 * Puts a fault into one line of text. exceptionText words the exception itself, pluginCallText the
 * place the plug-in was in, and pluginFaultLine joins that place with a reason it gets as finished
 * text. The functions only format what they are given: they ask the system nothing and keep no
 * state between calls.
 */
#include "app/fault_text.h"

#include <cstdio>

namespace {

struct ExceptionName {
    std::uint32_t code;
    const char* name;
};

// The system's exception codes a plug-in is likely to raise by accident.
constexpr ExceptionName EXCEPTION_NAMES[] = {
    {0x80000002, "misaligned data access"},
    {0x80000003, "breakpoint"},
    {0x80000004, "single step"},
    {0xC0000005, "access violation"},
    {0xC0000006, "page that could not be read in"},
    {0xC000001D, "illegal instruction"},
    {0xC0000025, "continued a non-continuable exception"},
    {0xC000008C, "array bounds exceeded"},
    {0xC000008D, "floating-point denormal operand"},
    {0xC000008E, "floating-point division by zero"},
    {0xC000008F, "floating-point inexact result"},
    {0xC0000090, "invalid floating-point operation"},
    {0xC0000091, "floating-point overflow"},
    {0xC0000092, "floating-point stack check"},
    {0xC0000093, "floating-point underflow"},
    {0xC0000094, "integer division by zero"},
    {0xC0000095, "integer overflow"},
    {0xC0000096, "privileged instruction"},
    {0xC00000FD, "stack overflow"},
    {0xC0000409, "stack buffer overrun"},
    {0xE06D7363, "C++ exception"},  // how compilers with SEH-based C++ exceptions throw
};

// These two codes have parameters of the same form: the kind of access, then the address. For
// other codes exceptionText leaves the parameters out.
constexpr std::uint32_t ACCESS_VIOLATION = 0xC0000005;
constexpr std::uint32_t IN_PAGE_ERROR = 0xC0000006;

const char* exceptionName(std::uint32_t code)
{
    for (const ExceptionName& entry : EXCEPTION_NAMES) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    // A code outside the table still gives a usable line: 0x12345678 becomes "exception (code
    // 0x12345678)".
    return "exception";
}

// The first parameter of an access violation says what the access was.
const char* accessText(std::uint32_t access)
{
    switch (access) {
    case 0:
        return "reading";
    case 1:
        return "writing";
    case 8:
        return "executing";
    default:
        return "accessing";
    }
}

std::string hex(std::uint32_t value, int digits)
{
    // digits is the least width, not a limit: 0x12 with 4 digits gives 0x0012, and a larger value
    // keeps all its digits. With the widths used here the longest result is 10 characters, which
    // fits.
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

}  // namespace

std::string exceptionText(const ExceptionFacts& facts)
{
    std::string text = exceptionName(facts.code);
    // With fewer than two parameters the array may hold only its initial zeros, which would come
    // out as "reading 0x00000000", so the access is left out.
    if ((facts.code == ACCESS_VIOLATION || facts.code == IN_PAGE_ERROR) && facts.parameterCount >= 2) {
        text += std::string(" ") + accessText(facts.parameters[0]) + " " + hex(facts.parameters[1], 8);
    }
    text += " (code " + hex(facts.code, 8) + ")";
    if (!facts.location.empty()) {
        text += " at " + facts.location;
    }
    return text;
}

std::string pluginCallText(const PluginCall& call)
{
    // There is no default case, so a compiler can warn about a kind added to the enum but not
    // here.
    switch (call.kind) {
    case PluginCallKind::Loading:
        return "DllMain, as the library was loaded";
    case PluginCallKind::Unloading:
        return "DllMain, as the library was unloaded";
    case PluginCallKind::InitDll:
        return "InitDll";
    case PluginCallKind::OnMessage:
        return "OnMessage (message " + std::to_string(call.detail) + ")";
    case PluginCallKind::IOFuncRead:
        return "IOFunc reading " + hex(call.detail, 4);
    case PluginCallKind::IOFuncWrite:
        return "IOFunc writing " + hex(call.detail, 4);
    case PluginCallKind::OutsideHostCalls:
        break;
    }
    return "its own code, outside any call of the host's";
}

std::string pluginFaultLine(const std::string& pluginPath, const PluginCall& call, const std::string& what)
{
    // The sentence runs on from "faulted in", so a text added to pluginCallText has to fit after
    // those words.
    return "plug-in '" + pluginPath + "' faulted in " + pluginCallText(call) + ": " + what;
}
