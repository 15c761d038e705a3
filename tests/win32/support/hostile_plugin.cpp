// A plug-in that misbehaves on purpose, in the entry point and the way that
// HOSTILE_PLUGIN names ("WHERE DEED", read when the library loads, so that
// a host started as a child takes it from its environment):
//   WHERE  Load | Unload (its DllMain) | InitDll | OnMessage (on CPUM_START) |
//          IOFunc (any access of 0xD000..0xD00F) | OwnThread (a thread of
//          its own, 100 ms after InitDll)
//   DEED   throw (a C++ exception) | read-null | write-null | msvc-throw (the
//          exception code a compiler with SEH-based C++ exceptions raises) |
//          exit-thread | overflow (of the stack) | bad-record (OnMessage only: CPUM_GET_REGISTERS is
//          answered with a register record at an address nobody may read,
//          which faults in the host's code when the host reads it) |
//          bad-list (InitDll only: a message list at such an address)
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "plugin_exports.h"

namespace {

enum class Where { Nowhere, Load, Unload, InitDll, OnMessage, IOFunc, OwnThread };
enum class Deed { Nothing, Throw, ReadNull, WriteNull, MsvcThrow, ExitThread, Overflow, BadRecord, BadList };

struct Named {
    const char* name;
    int value;
};

constexpr Named PLACES[] = {{"Load", static_cast<int>(Where::Load)},
                            {"Unload", static_cast<int>(Where::Unload)},
                            {"InitDll", static_cast<int>(Where::InitDll)},
                            {"OnMessage", static_cast<int>(Where::OnMessage)},
                            {"IOFunc", static_cast<int>(Where::IOFunc)},
                            {"OwnThread", static_cast<int>(Where::OwnThread)}};
constexpr Named DEEDS[] = {{"throw", static_cast<int>(Deed::Throw)},
                           {"read-null", static_cast<int>(Deed::ReadNull)},
                           {"write-null", static_cast<int>(Deed::WriteNull)},
                           {"msvc-throw", static_cast<int>(Deed::MsvcThrow)},
                           {"exit-thread", static_cast<int>(Deed::ExitThread)},
                           {"overflow", static_cast<int>(Deed::Overflow)},
                           {"bad-record", static_cast<int>(Deed::BadRecord)},
                           {"bad-list", static_cast<int>(Deed::BadList)}};

constexpr std::uint32_t IO_FIRST = 0xD000;
constexpr std::uint32_t IO_LAST = 0xD00F;
constexpr DWORD OWN_THREAD_DELAY_MS = 100;
constexpr DWORD MSVC_EXCEPTION_CODE = 0xE06D7363;
constexpr std::uint32_t UNREADABLE_ADDRESS = 0x10;

Where where = Where::Nowhere;
Deed deed = Deed::Nothing;
std::uint32_t messageList[] = {CPUM_START, CPUM_GET_REGISTERS, MESSAGE_LIST_END};

int lookUp(const char* word, std::size_t length, const Named* table, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (std::strlen(table[i].name) == length && std::strncmp(table[i].name, word, length) == 0) {
            return table[i].value;
        }
    }
    return 0;
}

void readConfiguration()
{
    const char* text = std::getenv("HOSTILE_PLUGIN");
    if (text == nullptr) {
        return;
    }
    const char* space = std::strchr(text, ' ');
    if (space == nullptr) {
        return;
    }
    where = static_cast<Where>(lookUp(text, static_cast<std::size_t>(space - text), PLACES, std::size(PLACES)));
    deed = static_cast<Deed>(lookUp(space + 1, std::strlen(space + 1), DEEDS, std::size(DEEDS)));
}

// Every call takes more stack, and none returns while the flag holds.
volatile bool recursing = true;

[[gnu::noinline]] int recurse(int depth)
{
    volatile char room[256];
    room[0] = static_cast<char>(depth);
    return recursing ? recurse(depth + 1) + room[0] : 0;
}

// Not inlined into its callers, so that the fault's address lies in this
// library's code whatever the optimiser does.
[[gnu::noinline]] void misbehave()
{
    volatile int* nowhere = nullptr;
    switch (deed) {
    case Deed::Nothing:
    case Deed::BadRecord:
    case Deed::BadList:
        break;
    case Deed::Throw:
        throw std::runtime_error("hostile plug-in");
    case Deed::ReadNull:
        static_cast<void>(*nowhere);
        break;
    case Deed::WriteNull:
        *nowhere = 1;
        break;
    case Deed::MsvcThrow: {
        // The magic number, the object and its throw information, as such a
        // compiler's runtime hands them over; nothing of it is read here.
        const ULONG_PTR parameters[] = {0x19930520, 0, 0};
        RaiseException(MSVC_EXCEPTION_CODE, EXCEPTION_NONCONTINUABLE, 3, parameters);
        break;
    }
    case Deed::ExitThread:
        ExitThread(0);
    case Deed::Overflow:
        recurse(0);
        break;
    }
}

void misbehaveIn(Where place)
{
    if (where == place) {
        misbehave();
    }
}

DWORD WINAPI ownThread(LPVOID)
{
    Sleep(OWN_THREAD_DELAY_MS);
    misbehave();
    return 0;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        readConfiguration();
        misbehaveIn(Where::Load);
    }
    if (reason == DLL_PROCESS_DETACH) {
        misbehaveIn(Where::Unload);
    }
    return TRUE;
}

extern "C" void PLUGIN_CDECL IOFunc(std::uint32_t, std::uint8_t* data, std::uint32_t isWrite)
{
    misbehaveIn(Where::IOFunc);
    if (isWrite == 0) {
        *data = 0;
    }
}

extern "C" void PLUGIN_CDECL InitDll(HostInfo*, PluginRegistration* registration)
{
    misbehaveIn(Where::InitDll);
    registration->messages = where == Where::InitDll && deed == Deed::BadList
                                 ? reinterpret_cast<MessageList>(static_cast<std::uintptr_t>(UNREADABLE_ADDRESS))
                                 : messageList;
    registration->ioFirst = IO_FIRST;
    registration->ioLast = IO_LAST;
    if (where == Where::OwnThread) {
        CloseHandle(CreateThread(nullptr, 0, ownThread, nullptr, 0, nullptr));
    }
}

extern "C" std::uint32_t PLUGIN_CDECL OnMessage(PluginMessage* message)
{
    if (message->message == CPUM_START) {
        misbehaveIn(Where::OnMessage);
    }
    if (message->message == CPUM_GET_REGISTERS && where == Where::OnMessage && deed == Deed::BadRecord) {
        *reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(message->lParam)) = UNREADABLE_ADDRESS;
    }
    return 0;
}
