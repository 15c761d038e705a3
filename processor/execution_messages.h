// The thirteen private messages the processor handles, on the host's window
// thread. Platform-free: the platform type sends the notifications, writes a
// result slot and creates the thread; the core type runs instructions and the
// entry sequences and names the register record's address.
#pragma once

#include <array>
#include <cstdint>

#include "execution_control.h"
#include "plugin_interface.h"

// Core: executeInstruction(), enterIrq(), enterNmi(), resetProcessor() and
// registersAddress(), all static.
// Platform: tickCount(), createExecutionThread(), notifyHost(message) and
// writeSlot(address, value), the slot address as lParam carried it; and
// handleSentMessages() where the window thread has a message queue.
template <typename Core, typename Platform>
class ProcessorMessages {
public:
    // Numbers outside CPUM_REQUEST_NMI..CPUM_STOP are ignored.
    static void handle(ExecutionState& state, Platform& platform, const PluginMessage& message)
    {
        const std::uint32_t index = message.message - CPUM_REQUEST_NMI;  // wraps for numbers below
        if (index < HANDLERS.size()) {
            HANDLERS[index](state, platform, message.lParam);
        }
    }

private:
    using Handler = void (*)(ExecutionState&, Platform&, std::uint32_t lParam);

    static void requestNmi(ExecutionState& state, Platform&, std::uint32_t) { state.pendingRequest.store(PENDING_NMI); }
    static void requestIrq(ExecutionState& state, Platform&, std::uint32_t) { state.pendingRequest.store(PENDING_IRQ); }
    static void requestReset(ExecutionState& state, Platform&, std::uint32_t)
    {
        state.pendingRequest.store(PENDING_RESET);
    }

    static void setSpeed(ExecutionState& state, Platform&, std::uint32_t clockHz)
    {
        state.clockHz.store(clockHz);
        state.cyclesPerMs.store(clockHz / MILLISECONDS_PER_SECOND);
    }

    // A slot address of 0 gets nothing written.
    static void answer(Platform& platform, std::uint32_t slot, std::uint32_t value)
    {
        if (slot != 0) {
            platform.writeSlot(slot, value);
        }
    }

    // The window thread touches the registers only while stopped, and then
    // only once a thread still finishing its last slice has left it: a host
    // that skips the wait after a stop gets the wait done for it.
    static bool registersAreFree(const ExecutionState& state, Platform& platform)
    {
        if (state.running.load() != 0) {
            return false;
        }
        waitUntilSlicesEnded(state, platform);
        return true;
    }

    static void getRegisters(ExecutionState& state, Platform& platform, std::uint32_t slot)
    {
        answer(platform, slot, registersAreFree(state, platform) ? Core::registersAddress() : 0);
    }

    static void nothing(ExecutionState&, Platform&, std::uint32_t) {}

    // A step never takes the latched request. It runs its instruction even
    // when there is no slot for the cycle count.
    static void step(ExecutionState& state, Platform& platform, std::uint32_t slot)
    {
        answer(platform, slot, registersAreFree(state, platform) ? Core::executeInstruction() : 0);
    }

    // While running, the entry sequences belong to the execution thread (a
    // request message latches one for it); the immediate ones are ignored.
    static void irqNow(ExecutionState& state, Platform& platform, std::uint32_t)
    {
        if (registersAreFree(state, platform)) {
            Core::enterIrq();
        }
    }
    static void nmiNow(ExecutionState& state, Platform& platform, std::uint32_t)
    {
        if (registersAreFree(state, platform)) {
            Core::enterNmi();
        }
    }
    static void resetNow(ExecutionState& state, Platform& platform, std::uint32_t)
    {
        if (registersAreFree(state, platform)) {
            Core::resetProcessor();
        }
    }

    static void waitStopped(ExecutionState& state, Platform& platform, std::uint32_t)
    {
        waitUntilSlicesEnded(state, platform);
    }

    // The notifications go out once the state has changed, so a subscriber
    // that asks back from inside them sees the new state.
    static void start(ExecutionState& state, Platform& platform, std::uint32_t)
    {
        startExecution(state, platform);
        platform.notifyHost(CPUM_STARTED);
    }
    static void stop(ExecutionState& state, Platform& platform, std::uint32_t)
    {
        stopExecution(state);
        platform.notifyHost(CPUM_STOPPED);
    }

    // Indexed by message number - CPUM_REQUEST_NMI.
    static constexpr std::array<Handler, CPUM_STOP - CPUM_REQUEST_NMI + 1> HANDLERS = {
        &requestNmi,    // 1024 CPUM_REQUEST_NMI
        &requestIrq,    // 1025 CPUM_REQUEST_IRQ
        &requestReset,  // 1026 CPUM_REQUEST_RESET
        &setSpeed,      // 1027 CPUM_SET_SPEED
        &getRegisters,  // 1028 CPUM_GET_REGISTERS
        &nothing,       // 1029 CPUM_RESERVED_1029
        &step,          // 1030 CPUM_STEP
        &irqNow,        // 1031 CPUM_IRQ_NOW
        &nmiNow,        // 1032 CPUM_NMI_NOW
        &resetNow,      // 1033 CPUM_RESET_NOW
        &waitStopped,   // 1034 CPUM_WAIT_STOPPED
        &start,         // 1035 CPUM_START
        &stop,          // 1036 CPUM_STOP
    };
};

// The subscriptions, in the order the host is handed them.
constexpr std::array<std::uint32_t, 13> PROCESSOR_SUBSCRIPTIONS = {
    CPUM_REQUEST_NMI, CPUM_REQUEST_IRQ, CPUM_REQUEST_RESET, CPUM_SET_SPEED, CPUM_GET_REGISTERS,
    CPUM_RESERVED_1029, CPUM_STEP, CPUM_WAIT_STOPPED, CPUM_IRQ_NOW, CPUM_NMI_NOW,
    CPUM_RESET_NOW, CPUM_START, CPUM_STOP,
};
