// Stand-ins for the processor core and the platform, for tests of the
// execution frame: a core that logs what the frame asks of it and takes its
// cycle counts from a script, and a platform with a hand-set tick count that
// records notifications, slot writes, thread creations and the rounds of a
// wait.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "execution_state.h"

enum class CoreEvent { Instruction, Irq, Nmi, Reset };

inline std::ostream& operator<<(std::ostream& out, CoreEvent event)
{
    constexpr const char* NAMES[] = {"Instruction", "Irq", "Nmi", "Reset"};
    return out << NAMES[static_cast<int>(event)];
}

struct FakeCoreScript {
    std::vector<CoreEvent> events;
    // Cycle counts of the instructions in order; 2 once the list is used up.
    std::vector<std::uint32_t> cycles;
    std::size_t instructionsRun = 0;
    // Called inside the n-th instruction (counted from 1) and inside every
    // entry sequence: what another thread might do at that moment.
    std::function<void(std::size_t instruction)> duringInstruction;
    std::function<void(CoreEvent entry)> duringEntry;
};

struct FakeCore {
    static inline FakeCoreScript* script = nullptr;
    static constexpr std::uint32_t REGISTERS_ADDRESS = 0x00C0FFEE;

    static std::uint32_t executeInstruction()
    {
        const std::size_t index = script->instructionsRun++;
        script->events.push_back(CoreEvent::Instruction);
        if (script->duringInstruction) {
            script->duringInstruction(index + 1);
        }
        return index < script->cycles.size() ? script->cycles[index] : 2;
    }
    static void enterIrq() { entry(CoreEvent::Irq); }
    static void enterNmi() { entry(CoreEvent::Nmi); }
    static void resetProcessor() { entry(CoreEvent::Reset); }
    static std::uint32_t registersAddress() { return REGISTERS_ADDRESS; }

private:
    static void entry(CoreEvent event)
    {
        script->events.push_back(event);
        if (script->duringEntry) {
            script->duringEntry(event);
        }
    }
};

struct Notification {
    std::uint32_t message;
    std::uint32_t runningWhenSent;

    bool operator==(const Notification&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Notification& notification)
{
    return out << "{" << notification.message << ", running " << notification.runningWhenSent << "}";
}

struct SlotWrite {
    std::uint32_t address;
    std::uint32_t value;

    bool operator==(const SlotWrite&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const SlotWrite& write)
{
    return out << "{slot " << write.address << " <- " << write.value << "}";
}

// Creating a thread only counts it: tests that need the thread's loop run it
// themselves.
struct FakePlatform {
    explicit FakePlatform(const ExecutionState& observed) : state(observed) {}

    const ExecutionState& state;
    std::uint32_t tick = 0;
    std::uint32_t tickStep = 0;  // added after every reading
    bool threadCreationSucceeds = true;
    int threadsCreated = 0;
    std::vector<Notification> notifications;
    std::vector<SlotWrite> slotWrites;

    std::uint32_t tickCount()
    {
        const std::uint32_t now = tick;
        tick += tickStep;
        return now;
    }
    bool createExecutionThread()
    {
        ++threadsCreated;
        return threadCreationSucceeds;
    }
    void notifyHost(std::uint32_t message) { notifications.push_back({message, state.running.load()}); }
    void writeSlot(std::uint32_t address, std::uint32_t value) { slotWrites.push_back({address, value}); }

    // Every round of a wait for the last slice comes here; a test ends the
    // wait from duringWait, as the execution thread would.
    int waitRounds = 0;
    std::function<void()> duringWait;
    void handleSentMessages()
    {
        ++waitRounds;
        if (duringWait) {
            duringWait();
        }
    }
};
