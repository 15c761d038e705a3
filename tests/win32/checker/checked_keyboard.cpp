// A small keyboard device that keeps every rule the plug-in checker checks
// for keyboards, and the same device with one fault compiled in: each
// FAULT_* switch breaks one rule, so that the checker must fail exactly the
// check that stands for it. It takes the project's key table and shared
// generator; the rest is its own.
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdlib>

#include "key_table.h"
#include "plugin_frame.h"
#include "plugin_interface.h"
#include "plugin_library_entry.h"
#include "shared_random_generator.h"

namespace {

constexpr std::array<std::uint32_t, 2> SUBSCRIPTIONS = {PLUGIN_WM_KEYDOWN, PLUGIN_WM_KEYUP};
constexpr std::uint32_t KEY_REGISTER = 0xD015;
constexpr std::uint32_t MODIFIER_REGISTER = 0xD016;
constexpr std::uint32_t RANDOM_REGISTER = 0xD017;
constexpr std::uint32_t FIRST_REGISTER = 0xD015;
#if defined(FAULT_WRONG_RANGE)
constexpr std::uint32_t LAST_REGISTER = 0xD01F;
#else
// The range spans ten addresses, 0xD015 to 0xD01E, of which IOFunc answers reads at the first
// three.
constexpr std::uint32_t LAST_REGISTER = 0xD01E;
#endif
constexpr std::uint8_t SHIFT_BIT = 0x01;
#if defined(FAULT_CONTROL_BIT_2)
constexpr std::uint8_t CONTROL_BIT = 0x04;
#else
constexpr std::uint8_t CONTROL_BIT = 0x02;
#endif
// Windows sets bit 30 of a key-down message's lParam when the key was already down, which marks an
// auto-repeat.
constexpr std::uint32_t PREVIOUS_STATE_BIT = 1u << 30;

HINSTANCE moduleInstance = nullptr;
PluginFrame frame(SUBSCRIPTIONS, ListCreation::AtProcessAttach);
// Holds the virtual key, not the code the program reads; 0 means no key. Messages write it and
// register reads load it, possibly on different threads, hence the atomics.
std::atomic<std::uint8_t> currentKey{0};
std::atomic<std::uint8_t> modifiers{0};
SharedRandomGenerator generator;

bool inTable(std::uint8_t key)
{
    return keyTable[key] != KEY_NONE;
}

std::uint8_t codeOf(std::uint8_t key)
{
    std::uint8_t code = keyTable[key];
#if defined(FAULT_WRONG_CODE)
    if (key == 0xDE) {
        code = 0x22;  // the quote key's shifted character
    }
#endif
#if defined(FAULT_LOWER_CASE_WITH_SHIFT)
    // Shifted letters move up by 0x20, so 'A' (0x41) reads as 0x61.
    if ((modifiers.load() & SHIFT_BIT) != 0 && code >= 'A' && code <= 'Z') {
        code = static_cast<std::uint8_t>(code + ('a' - 'A'));
    }
#endif
    return code;
}

// The source byte goes in before the request, so the interrupt routine can tell a press from a
// release. SendMessageW returns after the host window has handled the request.
void requestIrq(std::uint8_t source)
{
    frame.host().storeByte(IRQ_SOURCE, source);
    SendMessageW(windowFromRecord(frame.host().hostWindow), CPUM_REQUEST_IRQ, 0, 0);
}

void press(std::uint32_t virtualKey, std::uint32_t keyBits)
{
    // Shift and Control change their bit and return, so they neither replace the current key nor
    // raise an interrupt in the plain build.
    if (virtualKey == VIRTUAL_KEY_SHIFT || virtualKey == VIRTUAL_KEY_CONTROL) {
        modifiers.fetch_or(virtualKey == VIRTUAL_KEY_SHIFT ? SHIFT_BIT : CONTROL_BIT);
#if defined(FAULT_IRQ_FOR_SHIFT)
        requestIrq(SOURCE_KEY_PRESSED);
#endif
        return;
    }
#if defined(FAULT_IGNORES_REPEATS)
    if ((keyBits & PREVIOUS_STATE_BIT) != 0) {
        return;
    }
#endif
    (void)keyBits;
    const auto key = static_cast<std::uint8_t>(virtualKey & 0xFF);
#if defined(FAULT_IRQ_BEFORE_KEY)
    if (inTable(key)) {
        requestIrq(SOURCE_KEY_PRESSED);
    }
    currentKey.store(key);
#else
    // The key is stored before the interrupt, so a handler that reads the key register gets the
    // new one. A key without a code is stored too: it raises nothing, and the register then reads
    // KEY_NONE instead of the previous key.
    currentKey.store(key);
    if (inTable(key)) {
        requestIrq(SOURCE_KEY_PRESSED);
    }
#endif
}

void release(std::uint32_t virtualKey)
{
    if (virtualKey == VIRTUAL_KEY_SHIFT || virtualKey == VIRTUAL_KEY_CONTROL) {
        // The complement is computed as an int and cut back to a byte. With both bits set (0x03),
        // releasing Shift leaves 0x02.
        modifiers.fetch_and(static_cast<std::uint8_t>(~(virtualKey == VIRTUAL_KEY_SHIFT ? SHIFT_BIT : CONTROL_BIT)));
        return;
    }
    // The release acts on the current key, whichever key went up. Press A, press B, release A: the
    // interrupt comes while B is current, and B is cleared. Releasing B then finds 0 and raises
    // nothing.
    const std::uint8_t key = currentKey.load();
#if defined(FAULT_RELEASE_MATCHES_KEY)
    if (key != (virtualKey & 0xFF)) {
        return;
    }
#endif
    if (key != 0 && inTable(key)) {
#if defined(FAULT_RELEASE_SOURCE_1)
        requestIrq(SOURCE_KEY_PRESSED);
#else
        requestIrq(SOURCE_KEY_RELEASED);
#endif
    }
    // Cleared after the request, so the key's code can still be read while the release is being
    // reported.
    currentKey.store(0);
}

std::uint8_t drawRandom()
{
#if defined(FAULT_RANDOM_256)
    return static_cast<std::uint8_t>(generator.next() % 256);
#elif defined(FAULT_DRAWS_EVERY_OTHER_READ)
    static std::atomic<std::uint32_t> reads{0};
    static std::atomic<std::uint8_t> held{0};
    if (reads.fetch_add(1) % 2 == 0) {
        held.store(static_cast<std::uint8_t>(generator.next() % 255));
    }
    return held.load();
#elif defined(FAULT_RANDOM_PER_THREAD)
    // The C library's generator, whose state the Windows runtime keeps per thread.
    return static_cast<std::uint8_t>(std::rand() % 255);
#else
    // The remainder lies in 0..254, so 255 is not drawn.
    return static_cast<std::uint8_t>(generator.next() % 255);
#endif
}

void seedRandom()
{
#if defined(FAULT_RANDOM_PER_THREAD)
    // This seeds the calling thread's state alone; a thread that reads the register elsewhere
    // draws from its own.
    std::srand(GetTickCount());
#elif defined(FAULT_CONSTANT_SEED)
    generator.seed(1);
#else
    generator.seed(GetTickCount());
#endif
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    enterPluginLibrary(frame, moduleInstance, instance, reason);
    return TRUE;
}

extern "C" void PLUGIN_CDECL IOFunc(std::uint32_t address, std::uint8_t* data, std::uint32_t isWrite)
{
    // The registers are read-only: a write returns here without touching the device's state in the
    // plain build.
    if (isWrite != 0) {
#if defined(FAULT_WRITE_CHANGES_KEY)
        if (address == KEY_REGISTER) {
            currentKey.store(*data);
        }
#endif
        return;
    }
    if (address == KEY_REGISTER) {
        // Loaded once, so the test for 0 and the translation use the same key even if a release
        // comes in between.
        const std::uint8_t key = currentKey.load();
        *data = key == 0 ? KEY_NONE : codeOf(key);
    } else if (address == MODIFIER_REGISTER) {
        *data = modifiers.load();
    } else if (address == RANDOM_REGISTER) {
        *data = drawRandom();
    }
}

extern "C" void PLUGIN_CDECL InitDll(HostInfo* info, PluginRegistration* registration)
{
    // Repeated calls subscribe once, while the host's details, the current key and the seed are
    // renewed each time.
    frame.subscribeOnce();
    frame.takeHostInfo(info);
    currentKey.store(0);
    seedRandom();
    frame.fillRegistration(registration, FIRST_REGISTER, LAST_REGISTER);
}

extern "C" std::uint32_t PLUGIN_CDECL OnMessage(PluginMessage* message)
{
    if (message->message == PLUGIN_WM_KEYDOWN) {
        press(message->wParam, message->lParam);
    } else if (message->message == PLUGIN_WM_KEYUP) {
        release(message->wParam);
    }
    return 0;
}
