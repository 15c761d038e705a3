// The frame of the processor's session: loading and initialising the
// plug-in, talking to it as a host does, and the checker's program. The
// stages are in processor_session_*.cpp.
#include "win32/checker/processor_session.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "checker/message_names.h"
#include "checker/processor_rules.h"
#include "checker/subscription_checks.h"
#include "win32/checker/checked_call.h"
#include "win32/windows_errors.h"
#include "win32/windows_text.h"

namespace {

constexpr std::string_view SESSION = "processor";
constexpr std::chrono::milliseconds AWAIT_LIMIT(2000);
// How long the window's messages are handled between two looks at the iteration count.
constexpr std::chrono::milliseconds AWAIT_ROUND(2);

std::uint32_t windowWord(HWND window)
{
    // Window handles carry no more than 32 significant bits, also in a 64-bit process, so the
    // narrowing loses nothing.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
}

std::optional<std::uint32_t> readOwnWord(std::uint32_t address)
{
    std::uint32_t word = 0;
    SIZE_T read = 0;
    // Reading through the system makes a bad address from the plug-in a failed call, and so an
    // empty result, where a plain dereference would crash the checker.
    if (!ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)),
                           &word, sizeof word, &read) ||
        read != sizeof word) {
        return std::nullopt;
    }
    return word;
}

// The member pointer is bound to a session only when the stage runs, which lets the table be a
// constant.
struct StageFunction {
    std::string_view name;
    StageOutcome (ProcessorSession::*run)();
};

}  // namespace

ProcessorSession::ProcessorSession(const PluginCheckOptions& options, const ChildReport& report,
                                   CheckerWindows& windows)
    : options_(options), report_(report), windows_(windows), stages_(SESSION, options, report)
{
}

void ProcessorSession::run()
{
    // Must come before any stage: until the thread id is set, accesses made on this thread would
    // count as another thread's.
    prepareMemory();
    stages_.run([this](std::string_view stage) { return runStage(stage); });
}

void ProcessorSession::prepareMemory()
{
    memory_.setWindowThread(GetCurrentThreadId());
    // The loop reads this address once an iteration, so countedReads() serves as the iteration
    // count that the waits below compare.
    memory_.countReadsOf(CheckerProgram::LOOP_READ);
}

StageOutcome ProcessorSession::runStage(std::string_view stage)
{
    static constexpr std::array<StageFunction, 14> STAGE_FUNCTIONS{{
        {"setup", &ProcessorSession::setup},
        {"wait-before-start", &ProcessorSession::waitBeforeStart},
        {"first-start", &ProcessorSession::firstStart},
        {"stopped-controls", &ProcessorSession::stoppedControls},
        {"instructions", &ProcessorSession::instructions},
        {"entries", &ProcessorSession::entries},
        {"notifications", &ProcessorSession::notifications},
        {"refusals", &ProcessorSession::refusals},
        {"latch", &ProcessorSession::latch},
        {"threads", &ProcessorSession::threads},
        {"wait", &ProcessorSession::wait},
        {"pacing", &ProcessorSession::pacing},
        {"exit", &ProcessorSession::exitWhileRunning},
        {"unload-running", &ProcessorSession::unloadWhileRunning},
    }};
    const auto function = std::ranges::find(STAGE_FUNCTIONS, stage, &StageFunction::name);
    // A name that is not in the table finishes without a verdict.
    return function == STAGE_FUNCTIONS.end() ? StageOutcome::finished() : (this->*function->run)();
}

StageOutcome ProcessorSession::setup()
{
    const std::wstring path = fullPathOf(toWide(options_.path));
    stages_.announceCall("LoadLibrary(" + toUtf8(path) + ")");
    // This flag makes the loader look for the plug-in's own dependencies in the plug-in's
    // directory. It needs an absolute path, hence fullPathOf above.
    module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module_ != nullptr) {
        initDll_ = reinterpret_cast<const void*>(GetProcAddress(module_, "InitDll"));
        onMessage_ = reinterpret_cast<const void*>(GetProcAddress(module_, "OnMessage"));
    }
    // Also covers a failed load, since both pointers are then still null.
    if (initDll_ == nullptr || onMessage_ == nullptr) {
        const std::string why = module_ == nullptr ? "the library did not load (see loads)"
                                                   : "InitDll and OnMessage cannot be bound by name (see exports)";
        stages_.skipChecksOf("setup", why);
        return StageOutcome::notRun(why);
    }
    info_ = {};
    info_.hostWindow = windowWord(windows_.host());
    info_.toolbarWindow = windowWord(windows_.toolbar());
    // The callbacks carry no context argument; they reach memory_ because its constructor has
    // registered it.
    info_.readMemory = ProcessorMemory::read;
    info_.writeMemory = ProcessorMemory::write;
    PluginRegistration registration{};
    stages_.announceCall("InitDll(info, registration)");
    // info_ is a member and not a local, so the address passed here still holds after setup
    // returns.
    callTheCWay(initDll_, {argumentWord(&info_), argumentWord(&registration)});
    const ListReading list = readMessageList(argumentWord(registration.messages), readOwnWord);
    // A list whose end was not found leaves subscriptions_ empty. takes() then answers false for
    // every message, and the stages that need one skip their checks.
    if (list.ended()) {
        subscriptions_ = list.entries;
    }
    stages_.judge("cpu-subscriptions", checkProcessorSubscriptions(subscriptions_));
    // Set once the subscriptions are known, because onHostMessage uses them to decide what to hand
    // on to the plug-in.
    windows_.hostRecord().setForward(
        [this](UINT message, WPARAM wParam, LPARAM lParam) { onHostMessage(message, wParam, lParam); });
    if (takes(CPUM_GET_REGISTERS)) {
        firstRecordAddress_ = askSlot(CPUM_GET_REGISTERS, 0);
    }
    return StageOutcome::finished();
}

std::uint32_t ProcessorSession::deliver(std::uint32_t message, std::uint32_t lParam, std::uint32_t wParam)
{
    PluginMessage pluginMessage{message, wParam, lParam};
    // Deliveries nest: if call 5 sends a notification that is handed back to the plug-in as call
    // 6, the number must be 5 again once call 6 returns. Outside any call it goes back to 0.
    const std::uint32_t outer = currentDelivery_;
    currentDelivery_ = ++deliveries_;
    const CheckedCall call = callTheCWay(onMessage_, {argumentWord(&pluginMessage)});
    currentDelivery_ = outer;
    return call.result;
}

std::uint32_t ProcessorSession::deliverNamed(std::uint32_t message, const std::string& when, std::uint32_t lParam)
{
    stages_.announceCall("OnMessage(" + describeMessage(message) + ", 0, " + std::to_string(lParam) + ") " + when);
    return deliver(message, lParam);
}

std::uint32_t ProcessorSession::askSlot(std::uint32_t message, std::uint32_t sentinel)
{
    // A plug-in that writes nothing leaves the sentinel, so the caller picks a value that it can
    // tell from a real answer.
    std::uint32_t slot = sentinel;
    deliver(message, argumentWord(&slot));
    return slot;
}

bool ProcessorSession::takes(std::uint32_t message) const
{
    return std::ranges::find(subscriptions_, message) != subscriptions_.end();
}

std::string ProcessorSession::missing(std::initializer_list<std::uint32_t> needed) const
{
    std::string names;
    for (std::uint32_t message : needed) {
        if (!takes(message)) {
            names += (names.empty() ? "" : ", ") + std::string(interfaceMessageName(message));
        }
    }
    return names.empty() ? "" : "the plug-in does not take " + names + " (see cpu-subscriptions)";
}

void ProcessorSession::stopAndWait(const std::string& when)
{
    // Stopping and waiting are two messages. The wait comes before the caller reads the trace or
    // the record, which the execution thread may still be changing until then.
    deliverNamed(CPUM_STOP, when);
    deliverNamed(CPUM_WAIT_STOPPED, "after CPUM_STOP " + when);
}

bool ProcessorSession::startAndAwait(std::uint32_t iterations, const std::string& when)
{
    // Taken before the start, because the execution thread may run iterations before the call
    // returns.
    const std::uint32_t before = memory_.countedReads();
    deliverNamed(CPUM_START, when);
    const auto deadline = std::chrono::steady_clock::now() + AWAIT_LIMIT;
    // The unsigned difference stays right when the counter wraps: from 0xFFFFFFFE to 3 is 5
    // iterations.
    while (memory_.countedReads() - before < iterations && std::chrono::steady_clock::now() < deadline) {
        // Handling messages while waiting lets a message sent from the execution thread to the
        // host window be answered; otherwise that thread could block and the loop stand still.
        pump(AWAIT_ROUND);
    }
    return memory_.countedReads() - before >= iterations;
}

bool ProcessorSession::awaitIterations(std::uint32_t iterations)
{
    // Counts from this call on, so iterations already run do not help to reach the number.
    const std::uint32_t before = memory_.countedReads();
    const auto deadline = std::chrono::steady_clock::now() + AWAIT_LIMIT;
    while (memory_.countedReads() - before < iterations && std::chrono::steady_clock::now() < deadline) {
        pump(AWAIT_ROUND);
    }
    return memory_.countedReads() - before >= iterations;
}

void ProcessorSession::onHostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    HostNotification seen{message, static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam), true,
                          currentDelivery_, std::nullopt};
    const bool notification = message == CPUM_STARTED || message == CPUM_STOPPED;
    if (askInsideNotifications_ && notification && takes(CPUM_GET_REGISTERS)) {
        // Asked at once, while the plug-in is still inside its send. The question is a delivery of
        // its own, but seen already holds the number of the outer one.
        seen.registersInside = askSlot(CPUM_GET_REGISTERS, 0xDEADBEEF);
    }
    // Recorded before it is handed on, so that notifications caused by that delivery come after it
    // in the list.
    notifications_.push_back(seen);
    // As a host hands its window's messages to their subscribers.
    if (takes(message)) {
        deliver(message, static_cast<std::uint32_t>(lParam), static_cast<std::uint32_t>(wParam));
    }
}

CpuRegisters ProcessorSession::readRecord() const
{
    CpuRegisters registers{};
    // Needs recordUsable(), as does writeRecord; both go straight to the plug-in's own object.
    std::memcpy(&registers, record_, sizeof registers);
    return registers;
}

void ProcessorSession::writeRecord(const CpuRegisters& registers)
{
    std::memcpy(record_, &registers, sizeof registers);
}

void ProcessorSession::placeProgram()
{
    using P = CheckerProgram;
    // Operands are stored low byte first: 0x0380 goes in as 0x80, 0x03.
    const auto low = [](std::uint32_t address) { return static_cast<std::uint8_t>(address); };
    const auto high = [](std::uint32_t address) { return static_cast<std::uint8_t>(address >> 8); };
    // loop: LDA LOOP_READ; JMP loop
    memory_.place(P::LOOP, {0xAD, low(P::LOOP_READ), high(P::LOOP_READ), 0x4C, low(P::LOOP), high(P::LOOP)});
    // STA, STX, STY into NOTED; PHP; TSX; STX NOTED+3; JMP loop
    memory_.place(P::NOTE_REGISTERS, {0x85, low(P::NOTED), 0x86, low(P::NOTED + 1), 0x84, low(P::NOTED + 2), 0x08,
                                      0xBA, 0x86, low(P::NOTED + 3), 0x4C, low(P::LOOP), high(P::LOOP)});
    // Three vectors of two bytes each, at 0xFFFA, 0xFFFC and 0xFFFE, so an NMI, a reset and an IRQ
    // all land in the same routine.
    for (std::uint32_t vector = 0xFFFA; vector < 0x10000; vector += 2) {
        memory_.place(vector, {low(P::NOTE_REGISTERS), high(P::NOTE_REGISTERS)});
    }
}

void ProcessorSession::readyAtLoop(std::uint8_t p)
{
    placeProgram();
    if (takes(CPUM_RESET_NOW)) {
        // Before the record is written, because the reset sets pc, p and sp itself and would undo
        // the values below.
        deliver(CPUM_RESET_NOW);
    }
    if (recordUsable()) {
        CpuRegisters registers = readRecord();
        registers.pc = CheckerProgram::LOOP;
        registers.p = p;
        // The full address of the stack's top: the first push goes to 0x01FF.
        registers.sp = 0x1FF;
        writeRecord(registers);
    }
}
