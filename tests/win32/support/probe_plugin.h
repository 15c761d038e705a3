// A plug-in for tests: it subscribes to what the test configures, claims the
// range it is told, logs every message and I/O access in order, and can send
// a message to the host window from inside OnMessage, from inside every I/O
// access, or as it is unloaded.
#pragma once

#include <cstdint>

#include "plugin_interface.h"

enum class ProbeEventKind : std::uint32_t { Message, IoRead, IoWrite, SendReturned };

struct ProbeEvent {
    ProbeEventKind kind;
    std::uint32_t message;  // Message, SendReturned
    std::uint32_t wParam;
    std::uint32_t lParam;
    std::uint32_t address;  // IoRead, IoWrite
    std::uint32_t value;    // IoWrite: the byte written
    std::uint32_t threadId;
    std::int64_t sequence;  // performance-counter time: orders events across probes
};

struct ProbeConfig {
    static constexpr std::uint32_t MAX_SUBSCRIPTIONS = 16;
    static constexpr std::uint32_t MAX_LIST_LENGTH = 2048;
    std::uint32_t subscriptionCount;
    std::uint32_t subscriptions[MAX_SUBSCRIPTIONS];
    bool nullList;              // hand the host a null list
    std::uint32_t listLength;   // more than subscriptionCount: the last subscription repeated up to this many entries
    std::uint32_t ioFirst;
    std::uint32_t ioLast;
    std::uint8_t readValue;     // what a read of the range stores at data
    bool leaveReadsUntouched;   // a read stores nothing
    std::uint32_t relayOn;      // on receiving this message number ...
    std::uint32_t relaySend;    // ... send this one to hostWindow (0: none)
    std::uint32_t sendOnUnload; // sent to hostWindow as the library is unloaded (0: none)
    std::uint32_t sendOnAccess; // sent to hostWindow from inside every IOFunc call (0: none)
};

struct ProbeState {
    static constexpr std::uint32_t MAX_EVENTS = 4096;
    bool initialized;
    HostInfo hostInfo;          // the record InitDll was given, copied whole
    std::uint32_t eventCount;
    ProbeEvent events[MAX_EVENTS];
};

using ProbeConfigureEntry = void(PLUGIN_CDECL*)(const ProbeConfig*);
using ProbeStateEntry = ProbeState*(PLUGIN_CDECL*)();
