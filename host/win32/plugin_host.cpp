#include "win32/plugin_host.h"

#include <algorithm>
#include <cstdio>

#include "machine/emulated_memory.h"
#include "win32/plugin_call_guard.h"
#include "win32/windows_errors.h"
#include "win32/windows_text.h"

namespace {

// Subscription lists are ended by a terminator; a list that is not ended
// within this many entries is taken as broken and cut there.
constexpr std::size_t MAX_SUBSCRIPTIONS = 1024;

// A processor restarted by every stop of its own is left running after this
// many stops.
constexpr int MAX_STOP_ROUNDS = 8;

// The list up to its end, or its first MAX_SUBSCRIPTIONS entries when it
// goes on past them (`cut` then says so).
std::vector<std::uint32_t> readSubscriptions(MessageList list, bool& cut)
{
    std::vector<std::uint32_t> subscriptions;
    cut = false;
    if (list == nullptr) {
        return subscriptions;
    }
    std::size_t i = 0;
    for (; i < MAX_SUBSCRIPTIONS && list[i] != MESSAGE_LIST_END; ++i) {
        subscriptions.push_back(list[i]);
    }
    cut = i == MAX_SUBSCRIPTIONS && list[i] != MESSAGE_LIST_END;
    return subscriptions;
}

std::uint32_t handleWord(HWND window)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
}

std::string hex4(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

std::string rangeText(std::uint32_t first, std::uint32_t last)
{
    return hex4(first) + ".." + hex4(last);
}

bool asksForRange(const PluginRegistration& registration)
{
    return registration.ioFirst != 0 || registration.ioLast != 0;
}

// Why a range that asks for addresses got none; empty when it got them.
std::string refusalOf(EmulatedMemory::ClaimResult claim, const PluginRegistration& registration)
{
    using Claim = EmulatedMemory::ClaimResult;
    switch (claim) {
    case Claim::Claimed:
        return "";
    case Claim::NoRange:
        return asksForRange(registration) ? "starts past 0xFFFF" : "";
    case Claim::Inverted:
        return "ends before it begins";
    case Claim::Overlaps:
        return "overlaps an earlier plug-in's";
    case Claim::TooManyDevices:
        return "comes after " + std::to_string(EmulatedMemory::MAX_DEVICES) + " devices, the most the host takes";
    }
    return "";
}

// What the plug-in's range claimed, and what it asked for where that differs.
std::string claimText(const LoadedPlugin& plugin)
{
    const PluginRegistration& asked = plugin.registration;
    if (!asksForRange(asked)) {
        return "none";
    }
    const std::string askedText = rangeText(asked.ioFirst, asked.ioLast);
    if (plugin.ioClaim != EmulatedMemory::ClaimResult::Claimed) {
        return "none (asked for " + askedText + ", which " + refusalOf(plugin.ioClaim, asked) + ")";
    }
    const std::uint32_t last = std::min<std::uint32_t>(asked.ioLast, EmulatedMemory::SIZE - 1);
    const std::string claimed = rangeText(asked.ioFirst, last);
    return last == asked.ioLast ? claimed : claimed + " (asked for " + askedText + ")";
}

}  // namespace

PluginHost::~PluginHost()
{
    unloadAll();
}

bool PluginHost::load(const std::string& path, std::string& error)
{
    // A relative path names a file in the current folder: the check and the
    // load both take its full path, which the DLL search order cannot bend.
    const std::wstring fullPath = fullPathOf(toWide(path));
    const std::string shownPath = toUtf8(fullPath);
    const DWORD attributes = GetFileAttributesW(fullPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = "plug-in '" + shownPath + "' not found";
        return false;
    }
    // Its own imports are looked up beside it first.
    HMODULE module = nullptr;
    {
        const PluginCallGuard guard(shownPath, {PluginCallKind::Loading});
        module = LoadLibraryExW(fullPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (module == nullptr) {
        error = "cannot load plug-in '" + shownPath + "': " + loadFailureText(GetLastError());
        return false;
    }
    // Loading a file again hands back the same module, which would then
    // get its InitDll twice and every message twice.
    const auto loaded = std::find_if(plugins_.begin(), plugins_.end(),
                                     [module](const LoadedPlugin& plugin) { return plugin.module == module; });
    if (loaded != plugins_.end()) {
        FreeLibrary(module);
        error = "plug-in '" + shownPath + "' is already loaded, as '" + loaded->path + "'";
        return false;
    }
    LoadedPlugin plugin;
    plugin.path = shownPath;
    plugin.module = module;
    plugin.ioFunc = reinterpret_cast<IOFuncEntry>(reinterpret_cast<void*>(GetProcAddress(module, "IOFunc")));
    plugin.initDll = reinterpret_cast<InitDllEntry>(reinterpret_cast<void*>(GetProcAddress(module, "InitDll")));
    plugin.onMessage = reinterpret_cast<OnMessageEntry>(reinterpret_cast<void*>(GetProcAddress(module, "OnMessage")));
    const char* missing = plugin.ioFunc == nullptr      ? "IOFunc"
                          : plugin.initDll == nullptr   ? "InitDll"
                          : plugin.onMessage == nullptr ? "OnMessage"
                                                        : nullptr;
    if (missing != nullptr) {
        FreeLibrary(module);
        error = "'" + shownPath + "' is not a plug-in: it does not export " + missing;
        return false;
    }
    plugins_.push_back(std::move(plugin));
    pluginsChanged();
    return true;
}

void PluginHost::initializeAll(HWND hostWindow, HWND toolbarWindow, std::vector<std::string>& warnings)
{
    for (std::size_t i = 0; i < plugins_.size(); ++i) {
        if (plugins_[i].initialized) {
            continue;
        }
        HostInfo info{};
        info.hostWindow = handleWord(hostWindow);
        info.toolbarWindow = handleWord(toolbarWindow);
        info.readMemory = hostReadMemory;
        info.writeMemory = hostWriteMemory;
        PluginRegistration registration{};
        LoadedPlugin& plugin = plugins_[i];
        bool cut = false;
        {
            // The list is the plug-in's memory: reading it may fault too.
            const PluginCallGuard guard(plugin.module, {PluginCallKind::InitDll});
            plugin.initDll(&info, &registration);
            plugin.subscriptions = readSubscriptions(registration.messages, cut);
        }
        pluginsChanged();
        plugin.initialized = true;
        plugin.registration = registration;
        if (cut) {
            warnings.push_back("the message list of '" + plugin.path + "' does not end within " +
                               std::to_string(MAX_SUBSCRIPTIONS) + " entries: it is cut there");
        }
        plugin.ioClaim =
            machineMemory().claimRange(registration.ioFirst, registration.ioLast, guardedDevice(plugin.ioFunc));
        if (const std::string refusal = refusalOf(plugin.ioClaim, registration); !refusal.empty()) {
            warnings.push_back("I/O range " + rangeText(registration.ioFirst, registration.ioLast) + " of '" +
                               plugin.path + "' " + refusal + ": it gets no range");
        }
    }
}

bool PluginHost::isSubscribed(UINT message) const
{
    return std::any_of(plugins_.begin(), plugins_.end(), [message](const LoadedPlugin& plugin) {
        return std::find(plugin.subscriptions.begin(), plugin.subscriptions.end(), message) !=
               plugin.subscriptions.end();
    });
}

bool PluginHost::deliver(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == CPUM_STARTED) {
        ++startsAnnounced_;
    }
    bool delivered = false;
    // By index: a plug-in's OnMessage may re-enter deliver through SendMessage.
    for (std::size_t i = 0; i < plugins_.size(); ++i) {
        const std::vector<std::uint32_t>& subscriptions = plugins_[i].subscriptions;
        if (std::find(subscriptions.begin(), subscriptions.end(), message) == subscriptions.end()) {
            continue;
        }
        callOnMessage(i, message, wParam, lParam);
        delivered = true;
    }
    return delivered;
}

bool PluginHost::deliver(MessageRoute& route, WPARAM wParam, LPARAM lParam)
{
    if (route.message == CPUM_STARTED) {
        ++startsAnnounced_;
    }
    if (route.generation != generation_) {
        route.plugins.clear();
        for (std::size_t i = 0; i < plugins_.size(); ++i) {
            const std::vector<std::uint32_t>& subscriptions = plugins_[i].subscriptions;
            if (std::find(subscriptions.begin(), subscriptions.end(), route.message) != subscriptions.end()) {
                route.plugins.push_back(i);
            }
        }
        route.generation = generation_;
    }
    const std::uint32_t generation = generation_;
    for (const std::size_t index : route.plugins) {
        if (generation_ != generation) {
            break;  // a plug-in's call loaded or unloaded plug-ins: the indices are stale
        }
        callOnMessage(index, route.message, wParam, lParam);
    }
    return !route.plugins.empty();
}

void PluginHost::callOnMessage(std::size_t index, UINT message, WPARAM wParam, LPARAM lParam)
{
    PluginMessage pluginMessage{static_cast<std::uint32_t>(message), static_cast<std::uint32_t>(wParam),
                                static_cast<std::uint32_t>(lParam)};
    const PluginCallGuard guard(plugins_[index].module, {PluginCallKind::OnMessage, message});
    plugins_[index].onMessage(&pluginMessage);
}

void PluginHost::describe(std::ostream& out) const
{
    for (const LoadedPlugin& plugin : plugins_) {
        out << "plug-in " << plugin.path << "\n";
        out << "  messages (" << plugin.subscriptions.size() << "):";
        if (plugin.registration.messages == nullptr) {
            out << " none (no list)";
        }
        for (std::uint32_t message : plugin.subscriptions) {
            out << ' ' << message;
        }
        out << "\n";
        out << "  I/O range: " << claimText(plugin) << "\n";
    }
}

bool PluginHost::stopProcessor()
{
    // The wait lets in messages that other threads send to the window; one
    // of them may start the processor again, and the wait then returns with
    // a thread running. Such a start is stopped in turn.
    for (int round = 0; round < MAX_STOP_ROUNDS; ++round) {
        const std::uint32_t startsBefore = startsAnnounced_;
        deliver(CPUM_STOP, 0, 0);
        deliver(CPUM_WAIT_STOPPED, 0, 0);
        if (startsAnnounced_ == startsBefore) {
            return true;
        }
    }
    return false;
}

std::string PluginHost::unloadAll()
{
    if (plugins_.empty()) {
        return "";
    }
    // Nothing may run plug-in code once its library is gone: stop execution
    // and take the devices off the memory bus first.
    const bool stopped = stopProcessor();
    if (!stopped) {
        // Freeing the library would unmap the code its thread runs.
        const std::string processor = processorPath();
        plugins_.clear();
        pluginsChanged();
        return "the processor in '" + processor + "' does not stop: no plug-in library is freed while its thread runs";
    }
    machineMemory().releaseClaims();
    // Each leaves the list before its library goes, so that a message sent
    // meanwhile (by a plug-in as it is unloaded, say) reaches only those
    // still loaded.
    while (!plugins_.empty()) {
        const HMODULE module = plugins_.back().module;
        plugins_.pop_back();
        pluginsChanged();
        const PluginCallGuard guard(module, {PluginCallKind::Unloading});
        FreeLibrary(module);
    }
    return "";
}

std::string PluginHost::processorPath() const
{
    const auto processor = std::find_if(plugins_.begin(), plugins_.end(), [](const LoadedPlugin& plugin) {
        return std::find(plugin.subscriptions.begin(), plugin.subscriptions.end(), CPUM_WAIT_STOPPED) !=
               plugin.subscriptions.end();
    });
    return processor != plugins_.end() ? processor->path : std::string("a plug-in");
}
