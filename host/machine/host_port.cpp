/*
 * Answers accesses to the port's addresses: reads give zero, a byte written to HOST_PUTC goes to
 * the listener, and one written to HOST_EXIT is kept as the exit code.
 */
#include "machine/host_port.h"

static_assert(HOST_PUTC == HOST_EXIT + 1, "the port is one range");

std::optional<std::uint8_t> HostPort::exitCode() const
{
    const std::uint32_t code = exitCode_.load();
    return code == NO_EXIT ? std::nullopt : std::optional<std::uint8_t>(static_cast<std::uint8_t>(code));
}

void HostPort::access(std::uint32_t address, std::uint8_t* byte, bool isWrite)
{
    if (!isWrite) {
        *byte = 0;
        return;
    }
    HostPortListener* listener = listener_.load();
    if (address == HOST_PUTC) {
        if (listener != nullptr) {
            listener->programWrote(*byte);
        }
        return;
    }
    // The exchange succeeds only while NO_EXIT, which no byte can equal, is stored; later exit
    // codes change nothing until reset.
    std::uint32_t none = NO_EXIT;
    if (address == HOST_EXIT && exitCode_.compare_exchange_strong(none, *byte) && listener != nullptr) {
        listener->programExited(*byte);
    }
}

HostPort& hostPort()
{
    static HostPort port;
    return port;
}

void PLUGIN_CDECL hostPortIOFunc(std::uint32_t address, std::uint8_t* byte, std::uint32_t isWrite)
{
    hostPort().access(address, byte, isWrite != 0);
}
