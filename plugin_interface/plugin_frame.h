// What the entry points of every plug-in share: the subscription list, made
// when the plug-in's rule says and filled once however often InitDll comes;
// the HostInfo fields, taken only from a record that is there; and the
// registration, filled only when there is one. Platform-free; the library
// entry point's Windows side is plugin_library_entry.h.
#pragma once

#include <cstdint>
#include <span>

#include "message_list.h"

enum class ListCreation { AtProcessAttach, InInitDll };

// The HostInfo fields the plug-ins use, kept after InitDll returns.
struct HostLinks {
    std::uint32_t hostWindow = 0;
    std::uint32_t toolbarWindow = 0;
    ReadMemoryCallback readMemory = nullptr;
    WriteMemoryCallback writeMemory = nullptr;

    // Through the host's callback; nowhere before the host has handed one.
    void storeByte(std::uint32_t address, std::uint8_t value) const
    {
        if (writeMemory != nullptr) {
            writeMemory(address, value);
        }
    }
};

class PluginFrame {
public:
    // The list is sized for exactly these subscriptions; the table must
    // outlive the frame.
    constexpr PluginFrame(std::span<const std::uint32_t> subscriptions, ListCreation creation)
        : subscriptions_(subscriptions), creation_(creation)
    {
    }
    PluginFrame(const PluginFrame&) = delete;
    PluginFrame& operator=(const PluginFrame&) = delete;

    void processAttached()
    {
        if (creation_ == ListCreation::AtProcessAttach) {
            createList();
        }
    }
    void processDetached()
    {
        freeMessageList(list_);
        list_ = nullptr;
        subscribed_ = false;
    }

    // Append does not check the capacity, so a list is filled only once: a
    // repeated InitDll leaves it as the first one did.
    void subscribeOnce()
    {
        if (creation_ == ListCreation::InInitDll) {
            createList();
        }
        if (list_ == nullptr || subscribed_) {
            return;
        }
        for (std::uint32_t message : subscriptions_) {
            appendMessage(list_, message);
        }
        subscribed_ = true;
    }

    // Without a record the fields taken before stay; false then.
    bool takeHostInfo(const HostInfo* info)
    {
        if (info == nullptr) {
            return false;
        }
        host_ = {info->hostWindow, info->toolbarWindow, info->readMemory, info->writeMemory};
        return true;
    }
    const HostLinks& host() const { return host_; }

    void fillRegistration(PluginRegistration* registration, std::uint32_t ioFirst, std::uint32_t ioLast) const
    {
        if (registration != nullptr) {
            *registration = {list_, ioFirst, ioLast};
        }
    }

private:
    void createList()
    {
        if (list_ == nullptr) {
            createMessageList(list_, static_cast<std::uint32_t>(subscriptions_.size()));
        }
    }

    std::span<const std::uint32_t> subscriptions_;
    ListCreation creation_;
    MessageList list_ = nullptr;
    bool subscribed_ = false;
    HostLinks host_;
};
