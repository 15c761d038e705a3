// The keyboard device loaded by the reference host: key messages posted to
// the host's main window, the IRQ requests and source bytes they produce as
// the host delivers them, the registers read through the host's memory, and
// the generator across threads and loads.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "keyboard_device.h"
#include "probe_library.h"
#include "test_machine.h"

namespace {

constexpr std::chrono::milliseconds WAIT(2000);
constexpr std::chrono::milliseconds SETTLE(50);

std::uint8_t readThroughHost(std::uint32_t address)
{
    return static_cast<std::uint8_t>(hostReadMemory(address) & 0xFF);
}

// What the probe saw, as short lines: "source 1" for a store to IRQ_SOURCE,
// "request" for CPUM_REQUEST_IRQ.
std::vector<std::string> irqLog(const std::vector<ProbeEvent>& events)
{
    std::vector<std::string> lines;
    for (const ProbeEvent& event : events) {
        if (event.kind == ProbeEventKind::IoWrite && event.address == IRQ_SOURCE) {
            lines.push_back("source " + std::to_string(event.value));
        } else if (event.kind == ProbeEventKind::Message && event.message == CPUM_REQUEST_IRQ && event.wParam == 0 &&
                   event.lParam == 0) {
            lines.push_back("request");
        } else {
            lines.push_back("unexpected event");
        }
    }
    return lines;
}

// The device in a host, with a probe in the processor's place: it receives
// the IRQ requests and owns IRQ_SOURCE, so each source byte is logged in
// order with the request that follows it.
class KeyboardInHost : public testing::Test {
protected:
    KeyboardInHost() : probe_("probe_plugin.dll")
    {
        ProbeConfig config{};
        config.subscriptionCount = 1;
        config.subscriptions[0] = CPUM_REQUEST_IRQ;
        config.ioFirst = IRQ_SOURCE;
        config.ioLast = IRQ_SOURCE;
        probe_.configure(config);
        machine_ = std::make_unique<TestMachine>(std::vector<std::string>{"pellimor.dll", "probe_plugin.dll"});
    }

    void SetUp() override { ASSERT_TRUE(machine_->loadErrors().empty()) << machine_->loadErrors()[0]; }

    void post(UINT message, WPARAM key, LPARAM keyData)
    {
        PostMessageW(machine_->window(), message, key, keyData);
    }

    bool waitForEvents(std::uint32_t count)
    {
        return machine_->pumpUntil([&] { return probe_.state().eventCount >= count; }, WAIT);
    }

    ProbeLibrary probe_;
    std::unique_ptr<TestMachine> machine_;
};

TEST_F(KeyboardInHost, PressRepeatAndReleaseOfAKeyEachRaiseAnIrqAfterTheirSourceByte)
{
    post(WM_KEYDOWN, 'A', 0x001E0001);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(readThroughHost(KBD_KEY), 0x41);

    post(WM_KEYDOWN, 'A', 0x401E0001);  // auto-repeat: the key was already down
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(readThroughHost(KBD_KEY), 0x41);

    post(WM_KEYUP, 'A', 0xC01E0001);
    ASSERT_TRUE(waitForEvents(6));
    EXPECT_EQ(readThroughHost(KBD_KEY), KEY_NONE);

    const std::vector<ProbeEvent> events = probe_.events();
    const std::vector<std::string> expected = {"source 1", "request", "source 1", "request", "source 2", "request"};
    EXPECT_EQ(irqLog(events), expected);
    for (const ProbeEvent& event : events) {
        EXPECT_EQ(event.threadId, GetCurrentThreadId()) << "raised on the window thread";
    }
}

TEST_F(KeyboardInHost, ModifiersAndKeysOutsideTheTableRaiseNoIrq)
{
    post(WM_KEYDOWN, VK_SHIFT, 0x002A0001);
    post(WM_KEYDOWN, VK_CONTROL, 0x001D0001);
    post(WM_KEYDOWN, VK_F1, 0x003B0001);
    machine_->pump(SETTLE);
    EXPECT_EQ(readThroughHost(KBD_MODIFIERS), MODIFIER_SHIFT | MODIFIER_CONTROL);
    EXPECT_EQ(readThroughHost(KBD_KEY), KEY_NONE);

    post(WM_KEYUP, VK_F1, 0xC03B0001);
    post(WM_KEYUP, VK_SHIFT, 0xC02A0001);
    machine_->pump(SETTLE);
    EXPECT_EQ(readThroughHost(KBD_MODIFIERS), MODIFIER_CONTROL);
    post(WM_KEYUP, VK_CONTROL, 0xC01D0001);
    machine_->pump(SETTLE);
    EXPECT_EQ(readThroughHost(KBD_MODIFIERS), 0);
    EXPECT_TRUE(probe_.events().empty()) << testing::PrintToString(irqLog(probe_.events()));
}

TEST_F(KeyboardInHost, UnusedAddressesReadAsTheHostsByteAndWritesChangeNoRegister)
{
    for (std::uint32_t address = 0xD018; address <= KEYBOARD_IO_LAST; ++address) {
        machine_->memory().poke(address, static_cast<std::uint8_t>(address));
        EXPECT_EQ(readThroughHost(address), static_cast<std::uint8_t>(address)) << std::hex << address;
    }

    post(WM_KEYDOWN, 'B', 0x00300001);
    post(WM_KEYDOWN, VK_SHIFT, 0x002A0001);
    ASSERT_TRUE(waitForEvents(2));
    machine_->pump(SETTLE);
    for (std::uint32_t address = KEYBOARD_IO_FIRST; address <= KEYBOARD_IO_LAST; ++address) {
        hostWriteMemory(address, 0x00);
        hostWriteMemory(address, 0xFF);
    }
    EXPECT_EQ(readThroughHost(KBD_KEY), 0x42);
    EXPECT_EQ(readThroughHost(KBD_MODIFIERS), MODIFIER_SHIFT);
    EXPECT_EQ(probe_.events().size(), 2u) << "writes raised no request";
}

// What the host window sees at the moment each IRQ request reaches it: the
// key the device's register reads and the source byte already in memory.
struct SeenAtRequest {
    std::uint8_t key;
    std::uint8_t source;

    bool operator==(const SeenAtRequest&) const = default;
};

void PrintTo(const SeenAtRequest& seen, std::ostream* out)
{
    *out << "{key " << int(seen.key) << ", source " << int(seen.source) << "}";
}

// The host window, subclassed: only one test at a time watches it.
struct RequestWatch {
    WNDPROC hostProcedure = nullptr;
    std::vector<SeenAtRequest> seen;
};

RequestWatch requestWatch;

LRESULT CALLBACK watchIrqRequests(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == CPUM_REQUEST_IRQ) {
        requestWatch.seen.push_back({readThroughHost(KBD_KEY), machineMemory().peek(IRQ_SOURCE)});
    }
    return CallWindowProcW(requestWatch.hostProcedure, window, message, wParam, lParam);
}

struct RequestOrderCase {
    const char* name;
    std::vector<std::pair<UINT, WPARAM>> keys;
    std::vector<SeenAtRequest> seen;
};

void PrintTo(const RequestOrderCase& test, std::ostream* out)
{
    *out << test.name;
}

class KeyboardRequestOrder : public testing::TestWithParam<RequestOrderCase> {};

// A press sets the key before it asks for the IRQ; a release asks first and
// clears the key once the request has returned. The source byte is in place
// before either request.
TEST_P(KeyboardRequestOrder, TheRequestFindsTheSourceByteAndThePressedOrStillTheReleasedKey)
{
    TestMachine machine({"pellimor.dll"});
    ASSERT_TRUE(machine.loadErrors().empty());
    requestWatch = {};
    requestWatch.hostProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(machine.window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchIrqRequests)));
    for (const auto& [message, key] : GetParam().keys) {
        machine.memory().poke(IRQ_SOURCE, 0);
        machine.send(message, key, message == WM_KEYUP ? 0xC0000001 : 0x00000001);
    }
    SetWindowLongPtrW(machine.window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(requestWatch.hostProcedure));

    EXPECT_EQ(requestWatch.seen, GetParam().seen);
    if (GetParam().keys.back().first == WM_KEYUP) {
        EXPECT_EQ(readThroughHost(KBD_KEY), KEY_NONE) << "cleared once the release's request returned";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyboardRequestOrder,
    testing::Values(
        RequestOrderCase{"press", {{WM_KEYDOWN, 'A'}}, {{0x41, SOURCE_KEY_PRESSED}}},
        RequestOrderCase{"press_and_release",
                         {{WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'}},
                         {{0x41, SOURCE_KEY_PRESSED}, {0x41, SOURCE_KEY_RELEASED}}},
        RequestOrderCase{"second_press_then_release_of_the_first",
                         {{WM_KEYDOWN, 'A'}, {WM_KEYDOWN, 'B'}, {WM_KEYUP, 'A'}},
                         {{0x41, SOURCE_KEY_PRESSED}, {0x42, SOURCE_KEY_PRESSED}, {0x42, SOURCE_KEY_RELEASED}}}),
    [](const testing::TestParamInfo<RequestOrderCase>& info) { return info.param.name; });

const std::vector<std::uint32_t> DEVICE_LIST = {PLUGIN_WM_KEYDOWN, PLUGIN_WM_KEYUP, MESSAGE_LIST_END};

// The list's slots, terminator included: appended to past its storage, the
// list holds a subscription where the terminator belongs.
std::vector<std::uint32_t> deviceListSlots(MessageList list)
{
    return list != nullptr ? std::vector<std::uint32_t>(list, list + DEVICE_LIST.size()) : std::vector<std::uint32_t>{};
}

std::uint8_t readThroughDevice(const LoadedPlugin& device, std::uint32_t address)
{
    std::uint8_t value = 0xA5;
    device.ioFunc(address, &value, 0);
    return value;
}

// pellimor.dll loaded but not initialised, so that the test makes every
// InitDll itself, with records the reference host never leaves out, and
// more than once.
TEST(KeyboardEntryPoints, InitDllWithOrWithoutRecordsSubscribesOnceAndKeepsTheDeviceWorking)
{
    TestMachine machine({});
    std::string error;
    ASSERT_TRUE(machine.plugins().load(binaryPath("pellimor.dll"), error)) << error;
    const LoadedPlugin& device = machine.plugins().plugins().at(0);

    device.initDll(nullptr, nullptr);
    PluginRegistration registration{nullptr, 0, 0};
    device.initDll(nullptr, &registration);
    const MessageList list = registration.messages;
    EXPECT_EQ(deviceListSlots(list), DEVICE_LIST);
    EXPECT_EQ(registration.ioFirst, KEYBOARD_IO_FIRST);
    EXPECT_EQ(registration.ioLast, KEYBOARD_IO_LAST);

    // Without a record there is no host to tell, but the key is still kept.
    device.onMessage(nullptr);
    PluginMessage pressA{WM_KEYDOWN, 'A', 0};
    device.onMessage(&pressA);
    EXPECT_EQ(readThroughDevice(device, KBD_KEY), 0x41);
    EXPECT_LT(readThroughDevice(device, RNG_VALUE), 255);
    device.ioFunc(KBD_KEY, nullptr, 0);

    HostInfo info{};
    info.hostWindow = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(machine.window()));
    info.writeMemory = hostWriteMemory;
    device.initDll(&info, nullptr);
    PluginRegistration again{nullptr, 0, 0};
    device.initDll(&info, &again);
    EXPECT_EQ(again.messages, list);
    EXPECT_EQ(deviceListSlots(list), DEVICE_LIST) << "after four InitDll";

    PluginMessage releaseA{WM_KEYUP, 'A', 0};
    device.onMessage(&pressA);
    device.onMessage(&releaseA);
    EXPECT_EQ(machine.memory().peek(IRQ_SOURCE), SOURCE_KEY_RELEASED) << "the record's callback is used";
    EXPECT_EQ(readThroughDevice(device, KBD_KEY), KEY_NONE);
}

std::vector<std::uint8_t> readRandomValues(int count)
{
    std::vector<std::uint8_t> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(readThroughHost(RNG_VALUE));
    }
    return values;
}

// Reads on a thread of its own, as the processor's execution thread does.
std::vector<std::uint8_t> readRandomValuesOnAnotherThread(int count)
{
    std::vector<std::uint8_t> values;
    std::thread reader([&] { values = readRandomValues(count); });
    reader.join();
    return values;
}

TEST(KeyboardGenerator, IsSeededFromTheTickCountAtInitDllAndServesEveryThreadFromOneSequence)
{
    const DWORD tickBefore = GetTickCount();
    TestMachine machine({"pellimor.dll"});
    const DWORD tickAfter = GetTickCount();
    ASSERT_TRUE(machine.loadErrors().empty());

    std::vector<std::uint8_t> values = readRandomValues(8);
    const std::vector<std::uint8_t> otherThread = readRandomValuesOnAnotherThread(8);
    const std::vector<std::uint8_t> windowThreadAgain = readRandomValues(8);
    values.insert(values.end(), otherThread.begin(), otherThread.end());
    values.insert(values.end(), windowThreadAgain.begin(), windowThreadAgain.end());

    bool matchedASeed = false;
    for (DWORD seed = tickBefore; seed != tickAfter + 1; ++seed) {
        SharedRandomGenerator generator;
        generator.seed(seed);
        std::vector<std::uint8_t> sequence;
        for (std::size_t i = 0; i < values.size(); ++i) {
            sequence.push_back(static_cast<std::uint8_t>(generator.next() % 255));
        }
        matchedASeed = matchedASeed || sequence == values;
    }
    EXPECT_TRUE(matchedASeed) << "the reads are not one sequence seeded with a tick count from " << tickBefore
                              << " to " << tickAfter;
}

TEST(KeyboardGenerator, TwoLoadsAtDifferentTickCountsGiveDifferentSequences)
{
    constexpr DWORD APART_MS = 20;
    std::vector<std::uint8_t> first;
    DWORD firstLoadTick = 0;
    {
        firstLoadTick = GetTickCount();
        TestMachine machine({"pellimor.dll"});
        first = readRandomValuesOnAnotherThread(16);
    }
    while (GetTickCount() - firstLoadTick < APART_MS) {
        Sleep(5);
    }
    TestMachine machine({"pellimor.dll"});
    const std::vector<std::uint8_t> second = readRandomValuesOnAnotherThread(16);

    EXPECT_NE(first, second);
    for (std::uint8_t value : first) {
        EXPECT_NE(value, 255);
    }
    for (std::uint8_t value : second) {
        EXPECT_NE(value, 255);
    }
}

}  // namespace
