// What the host says, in one line, when a plug-in or the host itself faults:
// which plug-in, in which of the host's calls, and what went wrong.
#pragma once

#include <cstdint>
#include <string>

// Where a plug-in was running: inside one of the host's calls into it (its
// DllMain runs inside the host's load and unload of the library), or in code
// of its own that no call of the host's holds (a thread it started).
enum class PluginCallKind : std::uint8_t {
    Loading,
    InitDll,
    OnMessage,
    IOFuncRead,
    IOFuncWrite,
    Unloading,
    OutsideHostCalls,
};

struct PluginCall {
    PluginCallKind kind = PluginCallKind::OutsideHostCalls;
    std::uint32_t detail = 0;  // OnMessage: the message number; IOFunc: the address
};

// A structured exception, as the system hands it to a handler.
struct ExceptionFacts {
    std::uint32_t code = 0;
    std::uint32_t parameterCount = 0;
    std::uint32_t parameters[2] = {};  // access violations: the kind of access, the address touched
    std::string location;              // the instruction's "module+0xOFFSET", or empty
};

// What a plug-in did besides raising an exception.
constexpr const char* ABORT_TEXT = "it called abort(), as an uncaught C++ exception does";
constexpr const char* WINDOW_THREAD_ENDED_TEXT = "it ended the window thread";

// "access violation writing 0x00000000 (code 0xC0000005) at plugin.dll+0x1530"
std::string exceptionText(const ExceptionFacts& facts);

// "OnMessage (message 1035)", "IOFunc reading 0xD000", ...
std::string pluginCallText(const PluginCall& call);

// "plug-in 'PATH' faulted in OnMessage (message 1035): WHAT"
std::string pluginFaultLine(const std::string& pluginPath, const PluginCall& call, const std::string& what);
