// The control panel's state switch: which of its commands are offered, what
// each command does, and how the processor's announcements bring the display
// into line. It knows nothing of Windows; it drives a PanelSurface.
#pragma once

#include <array>
#include <cstdint>

#include "panel_ids.h"
#include "plugin_interface.h"

// Everything the panel touches outside itself.
class PanelSurface {
public:
    virtual ~PanelSurface() = default;
    virtual void enableMenuItem(std::uint16_t command, bool enabled) = 0;
    virtual void enableButton(std::uint16_t command, bool enabled) = 0;
    // A private message to the host window, wParam = lParam = 0.
    virtual void sendToHost(std::uint32_t message) = 0;
    virtual void writeMemory(std::uint32_t address, std::uint8_t value) = 0;
    virtual void showAbout() = 0;
};

// The toolbar's buttons from left to right; button i shows the strip's image i.
constexpr std::array<std::uint16_t, 5> TOOLBAR_COMMANDS = {ID_CPU_RESUME, ID_CPU_PAUSE, ID_CPU_NMI, ID_CPU_IRQ,
                                                           ID_CPU_RESET};

// The commands offered only while the processor runs, in the order in which
// their menu items and buttons are switched.
constexpr std::array<std::uint16_t, 4> RUNNING_ONLY_COMMANDS = {ID_CPU_PAUSE, ID_CPU_RESET, ID_CPU_IRQ, ID_CPU_NMI};

struct InterruptCommand {
    std::uint16_t command;
    std::uint32_t sourceAddress;
    std::uint32_t request;
};

constexpr std::array<InterruptCommand, 3> INTERRUPT_COMMANDS = {{
    {ID_CPU_NMI, NMI_SOURCE, CPUM_REQUEST_NMI},
    {ID_CPU_IRQ, IRQ_SOURCE, CPUM_REQUEST_IRQ},
    {ID_CPU_RESET, RESET_SOURCE, CPUM_REQUEST_RESET},
}};

class ControlPanel {
public:
    explicit ControlPanel(PanelSurface& surface) : surface_(surface) {}
    ControlPanel(const ControlPanel&) = delete;
    ControlPanel& operator=(const ControlPanel&) = delete;

    // While the panel is being built: of the new buttons only Resume/Start
    // stays enabled, as in the menu resource.
    void disableRunningOnlyButtons();
    // The Stopped display is the one shown once the panel is built.
    void setStopped() { cpuRunning_ = false; }

    // Handles WM_COMMAND, CPUM_STARTED and CPUM_STOPPED; ignores the rest.
    void handleMessage(std::uint32_t message, std::uint32_t wParam);

    bool cpuRunning() const { return cpuRunning_; }

private:
    void runCommand(std::uint16_t command);
    void raiseInterrupt(const InterruptCommand& interrupt);
    void showRunningState();
    void showStoppedState();
    void showState(bool running);

    PanelSurface& surface_;
    bool cpuRunning_ = false;
};
