/*
 * Drives a keyboard plug-in through named stages and hands what it observed to check functions,
 * whose results go to judge. The init stage has to come first: it loads the plug-in, installs the
 * forwarder on the host window, finds out whether the registers can be reached and keeps the first
 * random draws. The key stages deliver key messages and note, through recording_, what reaches the
 * host window during the call. The random stages read RNG_VALUE from this thread, from new threads
 * and after a second initialization.
 */
#include "win32/checker/keyboard_session.h"

#include <array>
#include <memory>

#include "checker/keyboard_rules.h"
#include "checker/message_names.h"
#include "key_table.h"
#include "win32/checker/role_session.h"

namespace {

// What the checker stores where it wants to see a write.
constexpr std::uint8_t UNWRITTEN = 0x00;
// What the checker passes as data to see that IOFunc leaves it alone.
constexpr std::uint8_t WRITE_PROBE = 0x5A;
constexpr std::uint8_t READ_PROBE = 0xA7;
constexpr std::uint32_t CONCURRENT_READS = 20'000;
// GetTickCount64 usually advances in steps of 10 to 16 ms, so this spans several of them and a
// seed taken from it has changed.
constexpr ULONGLONG SEED_APART_MS = 50;
constexpr std::uint8_t VK_A = 0x41;

// A thread of the checker's that reads RNG_VALUE, as the execution thread would.
struct RandomReader {
    // Each reader fills its own vector, so two threads share just the memory object. The reader
    // must outlive its thread, and its values may be read once that thread has ended.
    CheckerMemory* memory = nullptr;
    std::uint32_t reads = 0;
    std::vector<std::uint8_t> values;

    static DWORD WINAPI run(LPVOID reader)
    {
        auto& self = *static_cast<RandomReader*>(reader);
        for (std::uint32_t i = 0; i < self.reads; ++i) {
            self.values.push_back(self.memory->callDevice(KEYBOARD_RANDOM_REGISTER, 0, false));
        }
        return 0;
    }
};

// The plug-in keeps its key state from one stage to the next, so each stage that presses keys
// calls releaseEverything first.
class KeyboardSession final : public RoleSession {
public:
    KeyboardSession(const PluginCheckOptions& options, const ChildReport& report, CheckerWindows& windows)
        : RoleSession("keyboard", options, report, windows)
    {
    }

private:
    using Stage = StageOutcome (KeyboardSession::*)();
    struct StageFunction {
        std::string_view name;
        Stage run;
    };

    StageOutcome runStage(std::string_view stage) override
    {
        // Three names share script(), which tells them apart by stage_. A name that is not in the
        // table finishes without judging anything.
        static constexpr std::array<StageFunction, 9> STAGES{{
            {"init", &KeyboardSession::init},
            {"keys", &KeyboardSession::keys},
            {"repeat", &KeyboardSession::script},
            {"one-key", &KeyboardSession::script},
            {"modifiers", &KeyboardSession::script},
            {"registers", &KeyboardSession::registers},
            {"random", &KeyboardSession::random},
            {"random-threads", &KeyboardSession::randomThreads},
            {"random-seed", &KeyboardSession::randomSeed},
        }};
        stage_ = stage;
        // The init stage is exempt because it is the one that sets the flag.
        if (stage != "init" && !registersReachable_) {
            skipChecksOf(stage, "the keyboard's range does not hold KBD_KEY, KBD_MODIFIERS and RNG_VALUE "
                                "(0xD015..0xD017), so no host passes them to its IOFunc (see keyboard-registration)");
            return StageOutcome::finished();
        }
        for (const StageFunction& function : STAGES) {
            if (function.name == stage) {
                return (this->*function.run)();
            }
        }
        return StageOutcome::finished();
    }

    StageOutcome init();
    StageOutcome keys();
    StageOutcome script();
    StageOutcome registers();
    StageOutcome random();
    StageOutcome randomThreads();
    StageOutcome randomSeed();

    std::uint8_t readRegister(std::uint32_t address) { return memory_.callDevice(address, 0, false); }
    KeyEventSeen keyEvent(bool press, std::uint8_t virtualKey, std::uint32_t lParam);
    KeyEventSeen keyStep(const KeyStep& step) { return keyEvent(step.press, step.virtualKey, keyMessageBits(step)); }
    std::vector<KeyStroke> strokeEveryKey();
    // Leaves no key and no modifier down, whatever the stage before left.
    void releaseEverything();
    std::vector<std::uint8_t> readRandom(std::uint32_t count);

    // A view of the caller's text, meant for use while that stage runs; script() builds its check
    // name from it.
    std::string_view stage_;
    bool registersReachable_ = false;
    ULONGLONG initializedAt_ = 0;
    std::vector<std::uint8_t> firstDraws_;
    // Set just while keyEvent delivers a message, and points into that call's result. Null at
    // other times, so messages outside a key event are forwarded but not noted.
    std::vector<DeviceSend>* recording_ = nullptr;
};

StageOutcome KeyboardSession::init()
{
    const std::string why = loadAndInit();
    if (!why.empty()) {
        skipChecksOf("init", why);
        return StageOutcome::notRun(why);
    }
    // Runs inside the plug-in's own OnMessage when the plug-in sends to the host window, so the
    // register read re-enters its IOFunc at that moment. Recording comes before delivery: it has
    // to show the interrupt source and key as they stood at the send, before the forwarded message
    // can change them.
    windows_.hostRecord().setForward([this](UINT message, WPARAM wParam, LPARAM lParam) {
        if (recording_ != nullptr) {
            recording_->push_back({message, static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam),
                                   memory_.peek(IRQ_SOURCE), readRegister(KEYBOARD_KEY_REGISTER)});
        }
        if (takes(message)) {
            deliver(message, static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam));
        }
    });
    // The claimed range has to cover the registers from end to end: 0xD010..0xD01F does, while
    // 0xD016..0xD01F misses KBD_KEY.
    registersReachable_ = rangeClaimed_ && registration_.ioFirst <= KEYBOARD_KEY_REGISTER &&
                          registration_.ioLast >= KEYBOARD_RANDOM_REGISTER;
    if (registersReachable_) {
        // The generator's first draws, to set against those after a second InitDll.
        initializedAt_ = GetTickCount64();
        firstDraws_ = readRandom(RANDOM_SEQUENCE);
    }
    judge("keyboard-registration",
          checkKeyboardRegistration(subscriptions_, registration_.ioFirst, registration_.ioLast));
    return StageOutcome::finished();
}

// Delivers one key message and gathers its effects: the messages sent meanwhile, the number of
// memory writes and both registers afterwards. IRQ_SOURCE is reset first, so that a value left by
// an earlier key cannot pass for a write by this one.
KeyEventSeen KeyboardSession::keyEvent(bool press, std::uint8_t virtualKey, std::uint32_t lParam)
{
    const std::uint32_t message = press ? PLUGIN_WM_KEYDOWN : PLUGIN_WM_KEYUP;
    memory_.poke(IRQ_SOURCE, UNWRITTEN);
    KeyEventSeen seen;
    // Taken after the reset above, so that poke cannot show in the difference: 10 writes here and
    // 12 after delivery give 2.
    const AccessCounts base = memory_.counts();
    recording_ = &seen.sent;
    announceCall("OnMessage(" + describeMessage(message) + ", " + std::to_string(virtualKey) + ", " +
                 std::to_string(lParam) + ")");
    deliver(message, virtualKey, lParam);
    recording_ = nullptr;
    seen.writes = memory_.counts().writes - base.writes;
    seen.keyAfter = readRegister(KEYBOARD_KEY_REGISTER);
    seen.modifiersAfter = readRegister(KEYBOARD_MODIFIER_REGISTER);
    return seen;
}

// Sends the releases whether or not the keys are down, so it needs no record of what an earlier
// stage pressed.
void KeyboardSession::releaseEverything()
{
    for (std::uint8_t key : {VIRTUAL_KEY_SHIFT, VIRTUAL_KEY_CONTROL, VK_A}) {
        keyEvent(false, key, keyMessageBits({false, key, false, 0, 0, -1}));
    }
}

std::vector<KeyStroke> KeyboardSession::strokeEveryKey()
{
    std::vector<KeyStroke> strokes;
    // The counter is wider than a byte because a std::uint8_t would wrap from 0xFF to 0 and never
    // end the loop.
    for (unsigned key = 0; key <= 0xFF; ++key) {
        const auto virtualKey = static_cast<std::uint8_t>(key);
        // Modifiers are left out since releasing Shift here would end the hold that keys() keeps
        // during its second pass.
        if (isModifierKey(virtualKey)) {
            continue;
        }
        KeyStroke stroke;
        stroke.virtualKey = virtualKey;
        stroke.press = keyStep({true, virtualKey, false, 0, 0, -1});
        stroke.release = keyStep({false, virtualKey, false, 0, 0, -1});
        strokes.push_back(std::move(stroke));
    }
    return strokes;
}

StageOutcome KeyboardSession::keys()
{
    releaseEverything();
    const std::vector<KeyStroke> plain = strokeEveryKey();
    // Shift stays down for the whole second pass, so both passes stroke the same keys in the same
    // order and differ in the modifier alone.
    keyStep({true, VIRTUAL_KEY_SHIFT, false, 0, 0, -1});
    const std::vector<KeyStroke> shifted = strokeEveryKey();
    keyStep({false, VIRTUAL_KEY_SHIFT, false, 0, 0, -1});
    judge("keyboard-key-table", checkKeyTable(plain));
    judge("keyboard-shifted-keys", checkShiftedKeys(plain, shifted));
    judge("keyboard-press", checkKeyPresses(plain));
    judge("keyboard-release", checkKeyReleases(plain));
    return StageOutcome::finished();
}

StageOutcome KeyboardSession::script()
{
    // Stage "one-key" selects the scripts whose check is "keyboard-one-key". Several scripts may
    // share a check; each starts with the keys released and is judged on its own.
    const std::string check = "keyboard-" + std::string(stage_);
    for (const KeyScript& keyScript : keyScripts()) {
        if (keyScript.check != check) {
            continue;
        }
        releaseEverything();
        std::vector<KeyEventSeen> seen;
        for (const KeyStep& step : keyScript.steps) {
            seen.push_back(keyStep(step));
        }
        judge(check, checkKeyScript(keyScript, seen));
    }
    return StageOutcome::finished();
}

StageOutcome KeyboardSession::registers()
{
    releaseEverything();
    keyStep({true, VK_A, false, 0, 0, -1});
    // The state after A and then Shift are pressed is the reference for the probes: with both
    // held, an access that clears or overwrites a register can be told from one that leaves it
    // alone.
    const KeyEventSeen held = keyStep({true, VIRTUAL_KEY_SHIFT, false, 0, 0, -1});
    std::vector<RegisterProbe> probes;
    // Stops at the end of the claimed range, since a host passes no address beyond it to the
    // plug-in.
    const std::uint32_t last = std::min(registration_.ioLast, KEYBOARD_RANGE_LAST);
    announceCall("IOFunc(address, data, isWrite) on " + hexWord(KEYBOARD_RANGE_FIRST) + ".." + hexWord(last));
    for (std::uint32_t address = KEYBOARD_RANGE_FIRST; address <= last; ++address) {
        for (bool write : {true, false}) {
            if (!write && address == KEYBOARD_RANDOM_REGISTER) {
                continue;  // a read of it is a draw, judged by the random checks
            }
            const std::uint8_t probe = write ? WRITE_PROBE : READ_PROBE;
            RegisterProbe seen{address, write, probe, memory_.callDevice(address, probe, write), 0, 0};
            // Both registers are read again after each single access, so a change can be pinned to
            // the address and direction that caused it.
            seen.keyAfter = readRegister(KEYBOARD_KEY_REGISTER);
            seen.modifiersAfter = readRegister(KEYBOARD_MODIFIER_REGISTER);
            probes.push_back(seen);
        }
    }
    // Comes after the last probe, because releasing the keys earlier would change the registers
    // being compared with the held state.
    releaseEverything();
    judge("keyboard-registers", checkRegisters(held, probes));
    return StageOutcome::finished();
}

std::vector<std::uint8_t> KeyboardSession::readRandom(std::uint32_t count)
{
    announceCall("IOFunc(" + hexWord(KEYBOARD_RANDOM_REGISTER) + ", data, 0), " + std::to_string(count) + " times");
    std::vector<std::uint8_t> values;
    values.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        values.push_back(readRegister(KEYBOARD_RANDOM_REGISTER));
    }
    return values;
}

StageOutcome KeyboardSession::random()
{
    // One batch serves both checks, so they judge the same draws.
    const std::vector<std::uint8_t> values = readRandom(RANDOM_SAMPLES);
    judge("keyboard-random-range", checkRandomRange(values));
    judge("keyboard-random-draws", checkRandomDraws(values));
    return StageOutcome::finished();
}

StageOutcome KeyboardSession::randomThreads()
{
    // One thread after the other, each new: a generator kept per thread starts each one afresh.
    std::array<RandomReader, 2> apart{{{&memory_, RANDOM_SEQUENCE, {}}, {&memory_, RANDOM_SEQUENCE, {}}}};
    announceCall("IOFunc(" + hexWord(KEYBOARD_RANDOM_REGISTER) + ", data, 0) on two new threads, one after the other");
    for (RandomReader& reader : apart) {
        HANDLE thread = CreateThread(nullptr, 0, RandomReader::run, &reader, 0, nullptr);
        // The first thread has to end before the second is created; otherwise their draws could
        // interleave and the two sequences would not show how each thread starts.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    announceCall("IOFunc(" + hexWord(KEYBOARD_RANDOM_REGISTER) + ", data, 0) on two threads at once");
    std::array<RandomReader, 2> together{{{&memory_, CONCURRENT_READS, {}}, {&memory_, CONCURRENT_READS, {}}}};
    std::array<HANDLE, 2> threads{};
    for (std::size_t i = 0; i < together.size(); ++i) {
        threads[i] = CreateThread(nullptr, 0, RandomReader::run, &together[i], 0, nullptr);
    }
    // Waits for both threads, as they write into local readers that must not go out of scope
    // before then.
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE thread : threads) {
        CloseHandle(thread);
    }
    judge("keyboard-random-threads",
          checkRandomThreads(apart[0].values, apart[1].values, CONCURRENT_READS * static_cast<std::uint32_t>(together.size())));
    return StageOutcome::finished();
}

StageOutcome KeyboardSession::randomSeed()
{
    // The tick count moves in steps: wait for it, not for a time.
    while (GetTickCount64() - initializedAt_ < SEED_APART_MS) {
        Sleep(5);
    }
    // The measured distance is passed on, not the minimum: with initialization at tick 1000 and
    // the loop ending at tick 1060, it is 60.
    const auto apart = static_cast<std::uint32_t>(GetTickCount64() - initializedAt_);
    initAgain();
    // Drawn straight after the second initialization and as long as firstDraws_, so the two
    // sequences line up from their first value.
    const std::vector<std::uint8_t> second = readRandom(RANDOM_SEQUENCE);
    judge("keyboard-random-seed", checkRandomSeed(firstDraws_, second, apart));
    return StageOutcome::finished();
}

}  // namespace

void runKeyboardSession(const PluginCheckOptions& options, const ChildReport& report, CheckerWindows& windows)
{
    // On the heap: the session holds the 64 KB of emulated memory.
    std::make_unique<KeyboardSession>(options, report, windows)->run();
}
