/*
 * Turns the debugger's operations into processor control messages that PluginHost hands
 * synchronously to the subscribed plug-ins. Answers come back through a 32-bit local whose address
 * travels in lParam, so they are 0 when no plug-in fills it in.
 */
#include "win32/plugin_processor_port.h"

#include "win32/plugin_host.h"

bool PluginProcessorPort::stopAndWait()
{
    return plugins_.stopProcessor();
}

CpuRegisters* PluginProcessorPort::registers()
{
    // The slot holds the registers' address as a 32-bit number; an unanswered request leaves 0,
    // which becomes a null pointer.
    return reinterpret_cast<CpuRegisters*>(static_cast<std::uintptr_t>(ask(CPUM_GET_REGISTERS)));
}

std::uint32_t PluginProcessorPort::step()
{
    std::uint32_t cycles = 0;
    // callOnMessage narrows lParam to 32 bits, so the address of `cycles` must fit in them.
    plugins_.deliver(stepRoute_, 0, reinterpret_cast<LPARAM>(&cycles));
    return cycles;
}

void PluginProcessorPort::start()
{
    send(CPUM_START);
}

void PluginProcessorPort::irqNow()
{
    send(CPUM_IRQ_NOW);
}

void PluginProcessorPort::nmiNow()
{
    send(CPUM_NMI_NOW);
}

void PluginProcessorPort::resetNow()
{
    send(CPUM_RESET_NOW);
}

void PluginProcessorPort::setSpeed(std::uint32_t clockHz)
{
    send(CPUM_SET_SPEED, static_cast<LPARAM>(clockHz));
}

void PluginProcessorPort::requestReset()
{
    send(CPUM_REQUEST_RESET);
}

bool PluginProcessorPort::handsOutRegisters() const
{
    return plugins_.isSubscribed(CPUM_GET_REGISTERS);
}

std::uint32_t PluginProcessorPort::ask(UINT message)
{
    std::uint32_t slot = 0;
    plugins_.deliver(message, 0, reinterpret_cast<LPARAM>(&slot));
    return slot;
}

void PluginProcessorPort::send(UINT message, LPARAM lParam)
{
    plugins_.deliver(message, 0, lParam);
}
