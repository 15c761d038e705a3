#include "control_panel.h"

void ControlPanel::disableRunningOnlyButtons()
{
    for (std::uint16_t command : RUNNING_ONLY_COMMANDS) {
        surface_.enableButton(command, false);
    }
}

void ControlPanel::handleMessage(std::uint32_t message, std::uint32_t wParam)
{
    switch (message) {
    case PLUGIN_WM_COMMAND:
        // The high word is the notification code; the id alone decides.
        runCommand(static_cast<std::uint16_t>(wParam & 0xFFFF));
        break;
    case CPUM_STARTED:
        if (!cpuRunning_) {
            showRunningState();
        }
        break;
    case CPUM_STOPPED:
        if (cpuRunning_) {
            showStoppedState();
        }
        break;
    default:
        break;
    }
}

void ControlPanel::runCommand(std::uint16_t command)
{
    // The display is switched before the processor is asked, so that its
    // answer, delivered inside sendToHost, finds the display already right.
    switch (command) {
    case ID_CPU_RESUME:
        showRunningState();
        surface_.sendToHost(CPUM_START);
        return;
    case ID_CPU_PAUSE:
        showStoppedState();
        surface_.sendToHost(CPUM_STOP);
        return;
    case ID_ABOUT:
        surface_.showAbout();
        return;
    default:
        break;
    }
    for (const InterruptCommand& interrupt : INTERRUPT_COMMANDS) {
        if (interrupt.command == command) {
            raiseInterrupt(interrupt);
            return;
        }
    }
}

void ControlPanel::raiseInterrupt(const InterruptCommand& interrupt)
{
    // The request must find its source byte already in place.
    surface_.writeMemory(interrupt.sourceAddress, SOURCE_USER);
    surface_.sendToHost(interrupt.request);
}

void ControlPanel::showRunningState()
{
    showState(true);
}

void ControlPanel::showStoppedState()
{
    showState(false);
}

void ControlPanel::showState(bool running)
{
    cpuRunning_ = running;
    surface_.enableMenuItem(ID_CPU_RESUME, !running);
    for (std::uint16_t command : RUNNING_ONLY_COMMANDS) {
        surface_.enableMenuItem(command, running);
    }
    surface_.enableButton(ID_CPU_RESUME, !running);
    for (std::uint16_t command : RUNNING_ONLY_COMMANDS) {
        surface_.enableButton(command, running);
    }
}
