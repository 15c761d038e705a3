// The probe plug-in as a test drives it: configured before a machine loads
// it (loading an already loaded library gives the same module, so the
// settings stay), its log read back afterwards.
#pragma once

#include <windows.h>

#include <vector>

#include "probe_plugin.h"
#include "test_machine.h"
#include "win32/windows_text.h"

class ProbeLibrary {
public:
    explicit ProbeLibrary(const char* file) : module_(LoadLibraryW(toWide(binaryPath(file)).c_str()))
    {
        configure_ = reinterpret_cast<ProbeConfigureEntry>(reinterpret_cast<void*>(GetProcAddress(module_, "ProbeConfigure")));
        state_ = reinterpret_cast<ProbeStateEntry>(reinterpret_cast<void*>(GetProcAddress(module_, "ProbeGetState")))();
    }
    ~ProbeLibrary() { FreeLibrary(module_); }
    ProbeLibrary(const ProbeLibrary&) = delete;
    ProbeLibrary& operator=(const ProbeLibrary&) = delete;

    void configure(const ProbeConfig& config)
    {
        configure_(&config);
        *state_ = ProbeState{};
    }
    const ProbeState& state() const { return *state_; }
    std::vector<ProbeEvent> events() const
    {
        return std::vector<ProbeEvent>(state_->events, state_->events + state_->eventCount);
    }
    std::vector<std::uint32_t> messagesSeen() const
    {
        std::vector<std::uint32_t> messages;
        for (const ProbeEvent& event : events()) {
            if (event.kind == ProbeEventKind::Message) {
                messages.push_back(event.message);
            }
        }
        return messages;
    }

private:
    HMODULE module_;
    ProbeConfigureEntry configure_;
    ProbeState* state_;
};
