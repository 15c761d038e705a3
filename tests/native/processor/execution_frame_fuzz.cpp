// libFuzzer target of the execution frame: the slice budget, the request
// latch, the thirteen messages and starting and stopping the thread, all on
// one thread over a tick count and a core of its own. The input is a script
// of the window thread's turns (tick count moves of any size, backwards and
// across the wrap; messages 1023..1038 with any lParam, slots of our own or
// 0; clocks of 0, below 1000 Hz and above; letting the execution thread run)
// and, inside the execution thread, the cycle counts of its instructions and
// the window thread's turns between them and between slices. A model of the
// frame follows the script, and the run aborts where the frame parts from it:
// - a slice whose budget is not elapsed ms x cyclesPerMs (32-bit), or that
//   runs anything when the tick count lies before the reference;
// - a reference moved past the tick count by other than the whole seconds
//   in the budget;
// - an instruction run while a request is latched, or a slice that ends with
//   a request latched or enters another than the one latched;
// - CPUM_GET_REGISTERS or CPUM_STEP answering other than 0 while running, or
//   the address or the cycle count while stopped;
// - other than one CPUM_STARTED per CPUM_START and one CPUM_STOPPED per
//   CPUM_STOP, or any other message doing more than its own part;
// - a second thread while one owns the right to run slices.
// A division by zero aborts through UBSan.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "execution_messages.h"

namespace {

constexpr std::uint32_t REGISTERS_ADDRESS = 0x0040A000;
// Slots the host hands over with CPUM_GET_REGISTERS and CPUM_STEP: the
// platform below resolves them into `slots`.
constexpr std::array<std::uint32_t, 2> SLOT_ADDRESSES = {0x00002000, 0xFFFFFFFC};
constexpr std::uint32_t UNWRITTEN = 0xA5A5A5A5;

// The tick count's range split in halves: a tick this far past the reference
// or further lies before it.
constexpr std::uint32_t BEFORE_THE_REFERENCE = 0x80000000u;

// A budget can reach 2^32 cycles. Past this many cycles in one slice the
// window thread latches a request, which ends the slice at the next
// instruction, so that every input runs in a moment.
constexpr std::uint64_t CYCLES_BEFORE_A_REQUEST = 1 << 15;

[[noreturn]] void fail(const char* what, std::uint32_t value)
{
    std::fprintf(stderr, "frame invariant broken: %s (0x%X)\n", what, static_cast<unsigned>(value));
    std::abort();
}

void require(bool holds, const char* what, std::uint32_t value = 0)
{
    if (!holds) {
        fail(what, value);
    }
}

// The input, read front to back; zeros once it is used up.
class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool exhausted() const { return at_ == size_; }
    std::uint32_t byte() { return exhausted() ? 0 : data_[at_++]; }
    std::uint32_t word()
    {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            value |= byte() << shift;
        }
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class Harness;

struct ScriptedCore {
    static inline Harness* harness = nullptr;

    static std::uint32_t executeInstruction();
    // Entries are named by the request that calls for them.
    static void enterIrq();
    static void enterNmi();
    static void resetProcessor();
    static std::uint32_t registersAddress() { return REGISTERS_ADDRESS; }
};

struct ScriptedPlatform {
    Harness& harness;

    std::uint32_t tickCount();
    bool createExecutionThread();
    void notifyHost(std::uint32_t message);
    void writeSlot(std::uint32_t address, std::uint32_t value);
};

using Messages = ProcessorMessages<ScriptedCore, ScriptedPlatform>;

// What the frame's words must hold, as the script has driven them.
struct Model {
    std::uint32_t running = 0;
    std::uint32_t pending = PENDING_RESET;  // as InitDll leaves it
    std::uint32_t clockHz = DEFAULT_CLOCK_HZ;
    std::uint32_t cyclesPerMs = DEFAULT_CLOCK_HZ / 1000;
    std::uint32_t referenceTick = 0;
    // After a slice that found the tick count before the reference, the
    // reference may lie anywhere from that tick count up to where it was.
    bool referenceInRange = false;
    std::uint32_t rangeFrom = 0;
    std::uint32_t rangeTo = 0;
    std::uint32_t threadState = THREAD_NEVER_STARTED;
    bool threadCreated = false;  // created, not yet begun
    bool threadInLoop = false;

    bool threadOwnsTheRight() const { return threadCreated || threadInLoop; }
};

struct MessageInProgress {
    std::uint32_t number;
    std::uint32_t lParam;
    bool stopped;  // running read 0 when it arrived
    int creationsExpected;
    int instructions = 0;
    std::uint32_t cycles = 0;
    int entries = 0;
    int notifications = 0;
    int creations = 0;
    int slotWrites = 0;
};

struct SliceInProgress {
    std::uint32_t budget;
    std::uint64_t executed = 0;
    int instructions = 0;
    // A request latched or a stop before the budget was reached: the slice
    // may end short of it.
    bool cutShort;
    std::uint32_t entered = PENDING_NONE;
};

// SLOT_ADDRESSES.size() for an address that is not one of them.
std::size_t slotIndexOf(std::uint32_t address)
{
    return static_cast<std::size_t>(std::ranges::find(SLOT_ADDRESSES, address) - SLOT_ADDRESSES.begin());
}

// Entries and requests are both named by the request code.
struct MessageRequest {
    std::uint32_t message;
    std::uint32_t request;
};

using MessageRequests = std::array<MessageRequest, 3>;

constexpr MessageRequests LATCHED_REQUESTS = {{
    {CPUM_REQUEST_NMI, PENDING_NMI},
    {CPUM_REQUEST_IRQ, PENDING_IRQ},
    {CPUM_REQUEST_RESET, PENDING_RESET},
}};

constexpr MessageRequests IMMEDIATE_ENTRIES = {{
    {CPUM_IRQ_NOW, PENDING_IRQ},
    {CPUM_NMI_NOW, PENDING_NMI},
    {CPUM_RESET_NOW, PENDING_RESET},
}};

// PENDING_NONE for a message the table does not hold.
std::uint32_t requestIn(const MessageRequests& table, std::uint32_t message)
{
    const auto found = std::ranges::find(table, message, &MessageRequest::message);
    return found == table.end() ? PENDING_NONE : found->request;
}

std::uint32_t immediateEntryOf(std::uint32_t message)
{
    return requestIn(IMMEDIATE_ENTRIES, message);
}

std::uint32_t requestOf(std::uint32_t message)
{
    return requestIn(LATCHED_REQUESTS, message);
}

// Messages after which the host touches the registers, or waits to: sent
// after a stop while the thread is still in its loop, they wait for it.
bool waitsForTheThread(std::uint32_t message)
{
    return message == CPUM_GET_REGISTERS || message == CPUM_STEP || message == CPUM_WAIT_STOPPED ||
           immediateEntryOf(message) != PENDING_NONE;
}

class Harness {
public:
    explicit Harness(Script& script) : script_(script)
    {
        state_.pendingRequest.store(PENDING_RESET);
        ScriptedCore::harness = this;
    }
    ~Harness() { ScriptedCore::harness = nullptr; }

    void run()
    {
        tick_ = script_.word();
        while (!script_.exhausted()) {
            if (windowEvent() && model_.threadCreated) {
                letTheThreadRun();
            }
        }
        if (model_.running != 0) {
            send(CPUM_STOP, 0);
        }
        if (model_.threadCreated) {
            letTheThreadRun();
        }
        checkFrame();
    }

    std::uint32_t instruction()
    {
        if (message_ != nullptr) {
            return stepInstruction();
        }
        require(slice_.has_value(), "an instruction outside a slice and a step");
        checkFrame();
        require(model_.pending == PENDING_NONE, "an instruction ran while a request was latched", model_.pending);
        require(slice_->entered == PENDING_NONE, "an instruction ran after the request was taken");
        require(slice_->executed < slice_->budget, "an instruction ran past the budget", slice_->budget);
        const std::uint32_t choice = script_.byte();
        const std::uint32_t cycles = 2 + choice % 6;
        slice_->executed += cycles;
        ++slice_->instructions;
        if (choice >= 0xC0) {
            windowTurn();
        }
        if (slice_->executed < slice_->budget &&
            (script_.exhausted() || slice_->executed >= CYCLES_BEFORE_A_REQUEST)) {
            send(CPUM_REQUEST_NMI + choice % 3, 0);
        }
        slice_->cutShort = slice_->cutShort || model_.pending != PENDING_NONE || model_.running == 0;
        return cycles;
    }

    void entry(std::uint32_t request)
    {
        if (message_ != nullptr) {
            require(immediateEntryOf(message_->number) == request, "an entry other than the message's own",
                    message_->number);
            require(message_->stopped, "an immediate entry while running", request);
            ++message_->entries;
            return;
        }
        require(slice_.has_value(), "an entry outside a slice and a message", request);
        require(slice_->entered == PENDING_NONE, "two entries in one slice", request);
        slice_->entered = request;
    }

    std::uint32_t tickCount()
    {
        if (message_ != nullptr) {
            return tick_;
        }
        require(model_.threadInLoop, "the tick count read outside a message and the thread");
        return sliceBegins();
    }

    bool createThread()
    {
        require(message_ != nullptr && message_->number == CPUM_START, "a thread created outside a start");
        require(!model_.threadOwnsTheRight(), "a second thread while one owns the right to run slices");
        ++message_->creations;
        return !threadCreationFails_;
    }

    void notification(std::uint32_t notified)
    {
        require(message_ != nullptr, "a notification outside a message", notified);
        const bool started = message_->number == CPUM_START && notified == CPUM_STARTED;
        const bool stopped = message_->number == CPUM_STOP && notified == CPUM_STOPPED;
        require(started || stopped, "a notification that is not the message's own", notified);
        require(state_.running.load() == (started ? 1u : 0u), "notified before running was set", notified);
        require(message_->creations == message_->creationsExpected, "started announced before the thread was made");
        ++message_->notifications;
    }

    void slotWrite(std::uint32_t address, std::uint32_t value)
    {
        require(message_ != nullptr && (message_->number == CPUM_GET_REGISTERS || message_->number == CPUM_STEP),
                "a slot written by a message without one", address);
        require(address == message_->lParam, "a slot written other than the one handed over", address);
        const std::size_t index = slotIndexOf(address);
        require(index < SLOT_ADDRESSES.size(), "a slot written at an address the host never handed over", address);
        slots_[index] = value;
        ++message_->slotWrites;
    }

private:
    Script& script_;
    ExecutionState state_;
    ScriptedPlatform platform_{*this};
    Model model_;
    std::uint32_t tick_ = 0;
    bool threadCreationFails_ = false;
    std::array<std::uint32_t, SLOT_ADDRESSES.size()> slots_{};
    MessageInProgress* message_ = nullptr;
    std::optional<SliceInProgress> slice_;
    // The window thread waits inside a message for the thread to leave its
    // loop; the message completes once it has.
    bool windowWaits_ = false;
    std::optional<PluginMessage> waitingMessage_;

    // One event of the window thread; true when it lets the execution
    // thread go on (or begin, at the top).
    bool windowEvent()
    {
        switch (script_.byte() % 8) {
        case 0:
            tick_ += script_.byte();
            break;
        case 1:
            tick_ -= script_.byte() + 1;
            break;
        case 2:
            tick_ += script_.word();
            break;
        case 3:
        case 4:
        case 5:
            sendScripted();
            break;
        case 6:
            return true;
        default:
            threadCreationFails_ = !threadCreationFails_;
            break;
        }
        return false;
    }

    // The window thread's turn while the execution thread is in its loop.
    // Once the script is used up it stops the processor, so the loop ends.
    void windowTurn()
    {
        while (!windowWaits_) {
            if (script_.exhausted()) {
                if (model_.running != 0) {
                    send(CPUM_STOP, 0);
                }
                return;
            }
            if (windowEvent()) {
                return;
            }
        }
    }

    std::uint32_t scriptedClock()
    {
        switch (script_.byte() % 4) {
        case 0:
            return 0;
        case 1:
            return script_.word() % 1000;
        case 2:
            return 1000 * (script_.byte() + 1);
        default:
            return script_.word();
        }
    }

    std::uint32_t scriptedSlot()
    {
        const std::uint32_t choice = script_.byte() % (SLOT_ADDRESSES.size() + 1);
        return choice == 0 ? 0 : SLOT_ADDRESSES[choice - 1];
    }

    void sendScripted()
    {
        const std::uint32_t number = CPUM_REQUEST_NMI - 1 + script_.byte() % 16;
        std::uint32_t lParam = 0;
        if (number == CPUM_GET_REGISTERS || number == CPUM_STEP) {
            lParam = scriptedSlot();
        } else if (number == CPUM_SET_SPEED) {
            lParam = scriptedClock();
        } else {
            lParam = script_.word();
        }
        if (model_.threadInLoop && waitsForTheThread(number)) {
            if (model_.running == 0) {
                windowWaits_ = true;
                waitingMessage_ = PluginMessage{number, 0, lParam};
                return;
            }
            if (number == CPUM_WAIT_STOPPED) {
                return;  // the host waits only after a stop: this wait would never end
            }
        }
        send(number, lParam);
    }

    void send(std::uint32_t number, std::uint32_t lParam)
    {
        checkFrame();
        MessageInProgress message{number, lParam, model_.running == 0,
                                  number == CPUM_START && !model_.threadOwnsTheRight() ? 1 : 0};
        slots_.fill(UNWRITTEN);
        MessageInProgress* outer = message_;
        message_ = &message;
        Messages::handle(state_, platform_, PluginMessage{number, 0, lParam});
        message_ = outer;
        expectEffects(message);
        checkFrame();
    }

    void expectEffects(const MessageInProgress& message)
    {
        int instructions = 0;
        int entries = 0;
        int notifications = 0;
        if (requestOf(message.number) != PENDING_NONE) {
            model_.pending = requestOf(message.number);
        } else if (immediateEntryOf(message.number) != PENDING_NONE) {
            entries = message.stopped ? 1 : 0;
        }
        switch (message.number) {
        case CPUM_SET_SPEED:
            model_.clockHz = message.lParam;
            model_.cyclesPerMs = message.lParam / 1000;
            break;
        case CPUM_GET_REGISTERS:
            expectAnswer(message, message.stopped ? REGISTERS_ADDRESS : 0);
            break;
        case CPUM_STEP:
            instructions = message.stopped ? 1 : 0;
            expectAnswer(message, message.stopped ? message.cycles : 0);
            break;
        case CPUM_START:
            model_.running = 1;
            model_.referenceTick = tick_;
            model_.referenceInRange = false;
            model_.threadCreated = model_.threadCreated || (message.creationsExpected == 1 && !threadCreationFails_);
            notifications = 1;
            break;
        case CPUM_STOP:
            model_.running = 0;
            notifications = 1;
            break;
        default:
            break;
        }
        require(message.instructions == instructions, "instructions run by a message", message.number);
        require(message.entries == entries, "entries run by a message", message.number);
        require(message.notifications == notifications, "notifications sent by a message", message.number);
        require(message.creations == message.creationsExpected, "threads created by a message", message.number);
        if (message.number != CPUM_GET_REGISTERS && message.number != CPUM_STEP) {
            require(message.slotWrites == 0, "a slot written by a message without one", message.number);
        }
    }

    // A slot of 0 gets nothing; any other gets 0 while running and a
    // non-zero answer while stopped.
    void expectAnswer(const MessageInProgress& message, std::uint32_t answer)
    {
        if (message.lParam == 0) {
            require(message.slotWrites == 0, "a slot of 0 written", message.number);
            return;
        }
        require(message.slotWrites == 1, "a slot not written exactly once", message.number);
        const std::uint32_t written = slots_[slotIndexOf(message.lParam)];
        require(written == answer, message.stopped ? "a wrong answer while stopped" : "not 0 while running", written);
        require(!message.stopped || written != 0, "0 answered while stopped", message.number);
    }

    void letTheThreadRun()
    {
        model_.threadCreated = false;
        model_.threadInLoop = true;
        model_.threadState = THREAD_RUNNING;
        runExecutionThread<ScriptedCore>(state_, platform_);
        closeSlice();
        model_.threadInLoop = false;
        model_.threadState = THREAD_ENDED;
        require(model_.running == 0, "the thread left its loop while running");
        windowWaits_ = false;
        checkFrame();
        if (waitingMessage_.has_value()) {
            const PluginMessage waiting = *waitingMessage_;
            waitingMessage_.reset();
            send(waiting.message, waiting.lParam);
        }
    }

    // The thread reads the tick count as a slice begins: the end of the
    // previous slice, the window thread's turn, then the new slice's budget.
    std::uint32_t sliceBegins()
    {
        closeSlice();
        checkFrame();
        require(model_.running != 0, "a slice began while stopped");
        windowTurn();
        const std::uint32_t now = tick_;
        const std::uint32_t elapsed = now - model_.referenceTick;
        SliceInProgress slice{0, 0, 0, model_.pending != PENDING_NONE || model_.running == 0};
        if (elapsed >= BEFORE_THE_REFERENCE) {
            model_.referenceInRange = true;
            model_.rangeFrom = now;
            model_.rangeTo = model_.referenceTick;
        } else {
            slice.budget = elapsed * model_.cyclesPerMs;
            model_.referenceTick = now + (model_.clockHz == 0 ? 0 : slice.budget / model_.clockHz);
        }
        slice_ = slice;
        return now;
    }

    void closeSlice()
    {
        if (!slice_.has_value()) {
            return;
        }
        const SliceInProgress slice = *slice_;
        slice_.reset();
        require(slice.entered == model_.pending, "the slice's entry is not the latched request's", slice.entered);
        model_.pending = PENDING_NONE;
        require(state_.pendingRequest.load() == PENDING_NONE, "a request left latched after a slice",
                state_.pendingRequest.load());
        require(slice.cutShort || slice.executed >= slice.budget, "a slice ended short of its budget", slice.budget);
    }

    void checkFrame()
    {
        require(state_.running.load() == model_.running, "running", state_.running.load());
        require(state_.pendingRequest.load() == model_.pending, "the latched request", state_.pendingRequest.load());
        require(state_.clockHz.load() == model_.clockHz, "clockHz", state_.clockHz.load());
        require(state_.cyclesPerMs.load() == model_.cyclesPerMs, "cyclesPerMs", state_.cyclesPerMs.load());
        require(state_.threadState.load() == model_.threadState, "threadState", state_.threadState.load());
        require(state_.threadActive.load() == (model_.threadOwnsTheRight() ? 1u : 0u), "threadActive",
                state_.threadActive.load());
        const std::uint32_t reference = state_.referenceTick.load();
        if (model_.referenceInRange) {
            require(reference - model_.rangeFrom <= model_.rangeTo - model_.rangeFrom,
                    "the reference moved behind the tick count or ahead of where it was", reference);
            model_.referenceTick = reference;
            model_.referenceInRange = false;
        } else {
            require(reference == model_.referenceTick, "the reference tick", reference);
        }
    }

    std::uint32_t stepInstruction()
    {
        require(message_->number == CPUM_STEP, "an instruction run by a message other than a step",
                message_->number);
        require(message_->stopped, "a step ran an instruction while running");
        ++message_->instructions;
        message_->cycles = 2 + script_.byte() % 6;
        return message_->cycles;
    }
};

std::uint32_t ScriptedCore::executeInstruction()
{
    return harness->instruction();
}
void ScriptedCore::enterIrq()
{
    harness->entry(PENDING_IRQ);
}
void ScriptedCore::enterNmi()
{
    harness->entry(PENDING_NMI);
}
void ScriptedCore::resetProcessor()
{
    harness->entry(PENDING_RESET);
}

std::uint32_t ScriptedPlatform::tickCount()
{
    return harness.tickCount();
}
bool ScriptedPlatform::createExecutionThread()
{
    return harness.createThread();
}
void ScriptedPlatform::notifyHost(std::uint32_t message)
{
    harness.notification(message);
}
void ScriptedPlatform::writeSlot(std::uint32_t address, std::uint32_t value)
{
    harness.slotWrite(address, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Script script(data, size);
    Harness harness(script);
    harness.run();
    return 0;
}
