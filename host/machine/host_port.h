// The host's own port in the demo machine's map, claimed like a device: a
// program ends the run with an exit code of its choice (HOST_EXIT) and prints
// (HOST_PUTC), as test programs in CI want. Writes may come from the
// processor's execution thread or from the window thread, never from both at
// once; the listener hears of them on that thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "machine/machine_map.h"
#include "plugin_exports.h"

class HostPortListener {
public:
    virtual ~HostPortListener() = default;
    virtual void programWrote(std::uint8_t byte) = 0;
    // Once per run: the first exit code written.
    virtual void programExited(std::uint8_t code) = 0;
};

class HostPort {
public:
    // The addresses it claims.
    static constexpr std::uint32_t FIRST = HOST_EXIT;
    static constexpr std::uint32_t LAST = HOST_PUTC;

    void setListener(HostPortListener* listener) { listener_.store(listener); }
    // Forgets an exit code written before, for a new run.
    void reset() { exitCode_.store(NO_EXIT); }
    std::optional<std::uint8_t> exitCode() const;

    void access(std::uint32_t address, std::uint8_t* byte, bool isWrite);

private:
    static constexpr std::uint32_t NO_EXIT = 0x100;

    std::atomic<HostPortListener*> listener_{nullptr};
    std::atomic<std::uint32_t> exitCode_{NO_EXIT};
};

// The one port of the machine, and its memory handler.
HostPort& hostPort();
void PLUGIN_CDECL hostPortIOFunc(std::uint32_t address, std::uint8_t* byte, std::uint32_t isWrite);
