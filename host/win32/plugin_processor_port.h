// The debugger's processor port over the plug-in interface: each operation is
// one of the processor's control messages, handed to the subscribed plug-ins
// directly, as the window procedure would hand them, without a SendMessage
// per step. The host links no processor code: any plug-in that keeps the
// interface can be debugged.
#pragma once

#include <windows.h>

#include <cstdint>

#include "debugger/processor_port.h"
#include "win32/plugin_host.h"

class PluginProcessorPort final : public ProcessorPort {
public:
    explicit PluginProcessorPort(PluginHost& plugins) : plugins_(plugins) {}

    bool stopAndWait() override;
    CpuRegisters* registers() override;
    std::uint32_t step() override;
    void start() override;
    void irqNow() override;
    void nmiNow() override;
    void resetNow() override;
    void requestReset() override;
    void setSpeed(std::uint32_t clockHz) override;
    bool handsOutRegisters() const override;

private:
    // The 32-bit slot of CPUM_GET_REGISTERS and CPUM_STEP; 0 when refused.
    std::uint32_t ask(UINT message);
    void send(UINT message, LPARAM lParam = 0);

    PluginHost& plugins_;
    MessageRoute stepRoute_{CPUM_STEP};
};
