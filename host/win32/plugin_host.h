// Loads the plug-ins, hands them HostInfo and delivers window messages to
// their subscribers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "machine/emulated_memory.h"
#include "plugin_exports.h"

struct LoadedPlugin {
    std::string path;  // full path, UTF-8
    HMODULE module = nullptr;
    IOFuncEntry ioFunc = nullptr;
    InitDllEntry initDll = nullptr;
    OnMessageEntry onMessage = nullptr;
    PluginRegistration registration{};
    std::vector<std::uint32_t> subscriptions;  // copied from the list after InitDll
    EmulatedMemory::ClaimResult ioClaim = EmulatedMemory::ClaimResult::NoRange;  // what its range got
    bool initialized = false;
};

// The plug-ins subscribed to one message, as PluginHost::deliver found them
// last; found again only once a plug-in was loaded, initialised or unloaded.
// A stepped run hands CPUM_STEP over millions of times a second.
struct MessageRoute {
    explicit MessageRoute(UINT message) : message(message) {}
    UINT message;
    std::uint32_t generation = 0;  // the host's generation it was found in; 0: never
    std::vector<std::size_t> plugins;
};

class PluginHost {
public:
    PluginHost() = default;
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;
    ~PluginHost();

    // Loads the library at the full path of `path` (UTF-8; a relative path is
    // taken from the current folder) and binds its three entry points by
    // name. A library already loaded as a plug-in is refused. On failure
    // `error` says what went wrong in one line and nothing stays loaded.
    bool load(const std::string& path, std::string& error);

    // Calls InitDll of every loaded plug-in not yet initialised, in load order,
    // then takes its subscriptions and claims its I/O range in machine memory.
    // A list cut at the longest the host reads, and a range that claims
    // nothing though it asks for addresses, are one line each in `warnings`.
    void initializeAll(HWND hostWindow, HWND toolbarWindow, std::vector<std::string>& warnings);

    // Hands the message to OnMessage of every plug-in subscribed to it; true
    // when at least one was.
    bool deliver(UINT message, WPARAM wParam, LPARAM lParam);
    // The same for the route's message, without looking through every
    // plug-in's list while the plug-ins stay as they were.
    bool deliver(MessageRoute& route, WPARAM wParam, LPARAM lParam);
    bool isSubscribed(UINT message) const;

    const std::vector<LoadedPlugin>& plugins() const { return plugins_; }

    // One block per plug-in: its file, its message list and the I/O range it
    // claimed (with the one it asked for, when that was refused or clipped).
    void describe(std::ostream& out) const;

    // CPUM_STOP, then CPUM_WAIT_STOPPED, again if the processor announced a
    // start meanwhile: true when afterwards no execution thread runs.
    bool stopProcessor();

    // Stops execution, releases the I/O claims and frees the libraries in
    // reverse load order. A processor that does not stop keeps its thread in
    // its library, and may call any device through memory: then every
    // plug-in leaves the delivery list but no library is freed, and the
    // returned line says so; otherwise it is empty.
    std::string unloadAll();

private:
    // The first plug-in that waits for an execution thread.
    std::string processorPath() const;
    void callOnMessage(std::size_t index, UINT message, WPARAM wParam, LPARAM lParam);
    // The list or a subscription changed: every route is found again.
    void pluginsChanged() { ++generation_; }

    std::vector<LoadedPlugin> plugins_;
    std::uint32_t generation_ = 1;
    std::uint32_t startsAnnounced_ = 0;  // CPUM_STARTED delivered so far
};
