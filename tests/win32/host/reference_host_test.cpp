// The reference host as the plug-ins see it: what InitDll is handed, how
// messages are delivered, how memory reaches a device.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "probe_library.h"
#include "test_machine.h"
#include "win32/windows_errors.h"
#include "win32/windows_text.h"

namespace {

// These tests drive real probe DLLs through the plug-in host and check what reached them. A test
// usually fills a ProbeConfig, hands it to the probe, and then builds a TestMachine, which loads
// the DLLs it is given. The probe must be configured before the machine exists, because the host
// reads subscriptions and I/O range while loading. The test then sends window messages or calls
// hostReadMemory and hostWriteMemory, and compares the events the probe recorded with the
// machine's own memory and load errors. The load-failure and path tests use a bare PluginHost
// instead.
ProbeConfig probeConfig(std::vector<std::uint32_t> subscriptions, std::uint32_t ioFirst = 0, std::uint32_t ioLast = 0)
{
    // Value-initialised, so the switches a test does not set, such as nullList or relayOn, start
    // out false or zero.
    ProbeConfig config{};
    config.subscriptionCount = static_cast<std::uint32_t>(subscriptions.size());
    for (std::size_t i = 0; i < subscriptions.size(); ++i) {
        config.subscriptions[i] = subscriptions[i];
    }
    config.ioFirst = ioFirst;
    config.ioLast = ioLast;
    // This differs from the bytes the tests put in plain memory (0x11, 0x99), so the value of a
    // read tells whether the device or the memory supplied it.
    config.readValue = 0x5A;
    return config;
}

using Probe = ProbeLibrary;

// Both numbers lie above WM_USER (1024), so Windows itself does not send them to the window and an
// event with one of them comes from a test.
constexpr UINT PRIVATE_A = 1100;
constexpr UINT PRIVATE_B = 1101;

TEST(ReferenceHost, HandsInitDllAZeroedRecordWithLiveHandlesAndCallbacks)
{
    Probe probe("probe_plugin.dll");
    probe.configure(probeConfig({}));
    TestMachine machine({"probe_plugin.dll"});
    ASSERT_TRUE(machine.loadErrors().empty());
    const HostInfo& info = probe.state().hostInfo;
    ASSERT_TRUE(probe.state().initialized);

    // The record carries window handles as integers. Going through uintptr_t gives the cast to
    // HWND a number of pointer width.
    EXPECT_EQ(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(info.hostWindow)), machine.window());
    HWND toolbar = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(info.toolbarWindow));
    EXPECT_EQ(toolbar, machine.toolbar());
    // Zeroed, so that a failed GetClassNameW leaves an empty string and the comparison fails
    // cleanly.
    wchar_t className[64] = {};
    GetClassNameW(toolbar, className, 64);
    EXPECT_STREQ(className, TOOLBARCLASSNAMEW);
    EXPECT_NE(GetMenu(machine.window()), nullptr);

    EXPECT_EQ(info.reserved0, 0u);
    // The reserved words are checked one by one, so a host that leaves stack contents in a single
    // one of them is caught.
    for (std::uint32_t word : info.reserved12) {
        EXPECT_EQ(word, 0u);
    }
    for (std::uint32_t word : info.reserved48) {
        EXPECT_EQ(word, 0u);
    }
    // These are fatal checks because both pointers are called just below.
    ASSERT_NE(info.readMemory, nullptr);
    ASSERT_NE(info.writeMemory, nullptr);
    info.writeMemory(0x1234, 0x1AB);  // upper bits carry no meaning
    // Only the low byte of the returned word is compared: 0x1AB was written, so 0xAB is expected.
    EXPECT_EQ(info.readMemory(0x1234) & 0xFF, 0xABu);
    // Looking at the machine's memory directly shows that the callbacks work on that memory and
    // not on a copy of their own.
    EXPECT_EQ(machine.memory().peek(0x1234), 0xAB);
}

TEST(ReferenceHost, DeliversOnlySubscribedMessagesWithTheirParameters)
{
    Probe probe("probe_plugin.dll");
    probe.configure(probeConfig({PRIVATE_A, WM_KEYDOWN}));
    TestMachine machine({"probe_plugin.dll"});
    machine.send(PRIVATE_A, 7, 9);
    // Nobody subscribed to this one. If it were delivered, three events would be recorded and the
    // size check below would fail.
    machine.send(PRIVATE_B, 1, 1);
    // Posted rather than sent, so it waits in the queue and needs the pump below; this covers the
    // second way a message can arrive.
    PostMessageW(machine.window(), WM_KEYDOWN, 0x41, 0x001E0001);
    // The wait ends as soon as both events are there. The two seconds are only the limit for a
    // delivery that does not come.
    machine.pumpUntil([&] { return probe.state().eventCount >= 2; }, std::chrono::milliseconds(2000));

    const std::vector<ProbeEvent> events = probe.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].message, PRIVATE_A);
    EXPECT_EQ(events[0].wParam, 7u);
    EXPECT_EQ(events[0].lParam, 9u);
    EXPECT_EQ(events[1].message, static_cast<std::uint32_t>(WM_KEYDOWN));
    EXPECT_EQ(events[1].wParam, 0x41u);
    EXPECT_EQ(events[1].lParam, 0x001E0001u);
    EXPECT_EQ(events[0].threadId, GetCurrentThreadId()) << "delivered on the window thread";
}

TEST(ReferenceHost, ANullListSubscribesToNothing)
{
    Probe probe("probe_plugin.dll");
    ProbeConfig config = probeConfig({PRIVATE_A});
    // The configuration still names PRIVATE_A, so the missing delivery can only come from the null
    // list pointer.
    config.nullList = true;
    probe.configure(config);
    TestMachine machine({"probe_plugin.dll"});
    machine.send(PRIVATE_A);
    EXPECT_TRUE(probe.messagesSeen().empty());
    // Asks the host's own table as well, because an absent event alone would not show that nothing
    // was registered.
    EXPECT_FALSE(machine.plugins().isSubscribed(PRIVATE_A));
}

TEST(ReferenceHost, DeliversAMessageSentFromInsideOnMessageBeforeSendMessageReturns)
{
    Probe first("probe_plugin.dll");
    Probe second("probe_plugin_b.dll");
    // The first plug-in answers PRIVATE_A by sending PRIVATE_B, which only the second one
    // subscribes to.
    ProbeConfig relay = probeConfig({PRIVATE_A});
    relay.relayOn = PRIVATE_A;
    relay.relaySend = PRIVATE_B;
    first.configure(relay);
    second.configure(probeConfig({PRIVATE_B}));
    TestMachine machine({"probe_plugin.dll", "probe_plugin_b.dll"});
    ASSERT_TRUE(machine.loadErrors().empty());

    machine.send(PRIVATE_A);

    // The second plug-in's delivery is nested inside the first one's send.
    const std::vector<ProbeEvent> firstEvents = first.events();
    // One event is the message and the other marks the return of the plug-in's own send. PRIVATE_B
    // adds no third, as the first plug-in did not subscribe to it.
    ASSERT_EQ(firstEvents.size(), 2u);
    EXPECT_EQ(firstEvents[0].kind, ProbeEventKind::Message);
    EXPECT_EQ(firstEvents[1].kind, ProbeEventKind::SendReturned);
    ASSERT_EQ(second.messagesSeen(), std::vector<std::uint32_t>{PRIVATE_B});
    EXPECT_EQ(second.events()[0].threadId, GetCurrentThreadId());

    // Sequence numbers are comparable across the two DLLs. With nested delivery they run like 1
    // (first gets A), 2 (second gets B), 3 (first's send returns); a delivery put off until later
    // would swap the last two.
    EXPECT_GT(second.events()[0].sequence, firstEvents[0].sequence);
    EXPECT_LT(second.events()[0].sequence, firstEvents[1].sequence);
}

// One address to read and write, and whether the access should go to the plug-in. The name becomes
// the last part of the test's name.
struct AccessCase {
    const char* name;
    std::uint32_t address;
    bool reachesDevice;
};

class ReferenceHostIoDispatch : public testing::TestWithParam<AccessCase> {};

// Three distinct bytes keep the paths apart: 0x11 is in plain memory beforehand, 0x5A is what the
// device answers, and 0x77 is what gets written.
TEST_P(ReferenceHostIoDispatch, ReachesIOFuncForExactlyTheClaimedRange)
{
    const AccessCase& access = GetParam();
    Probe probe("probe_plugin.dll");
    probe.configure(probeConfig({}, 0x3000, 0x300F));
    TestMachine machine({"probe_plugin.dll"});
    // poke puts the byte into memory without going through the device, so it adds no event even
    // for a claimed address.
    machine.memory().poke(access.address, 0x11);

    // The read has to come before the write, or the plain-memory cases would read back 0x77
    // instead of 0x11.
    const std::uint32_t readValue = hostReadMemory(access.address);
    hostWriteMemory(access.address, 0x77);

    const std::vector<ProbeEvent> events = probe.events();
    if (access.reachesDevice) {
        // Exactly one event for the read and one for the write, in that order; a doubled call
        // would show here.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, ProbeEventKind::IoRead);
        EXPECT_EQ(events[0].address, access.address);
        EXPECT_EQ(readValue, 0x5Au);
        EXPECT_EQ(events[1].kind, ProbeEventKind::IoWrite);
        EXPECT_EQ(events[1].address, access.address);
        EXPECT_EQ(events[1].value, 0x77u);
        EXPECT_EQ(machine.memory().peek(access.address), 0x11) << "a device write does not reach plain memory";
    } else {
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(readValue, 0x11u);
        EXPECT_EQ(machine.memory().peek(access.address), 0x77);
    }
}

// The claimed range includes both ends, so 0x3000 and 0x300F reach the device while their
// neighbours 0x2FFF and 0x3010 do not.
INSTANTIATE_TEST_SUITE_P(Addresses, ReferenceHostIoDispatch,
                         testing::Values(AccessCase{"below", 0x2FFF, false}, AccessCase{"first", 0x3000, true},
                                         AccessCase{"inside", 0x3007, true}, AccessCase{"last", 0x300F, true},
                                         AccessCase{"above", 0x3010, false}, AccessCase{"zero", 0x0000, false}),
                         [](const testing::TestParamInfo<AccessCase>& info) { return info.param.name; });

TEST(ReferenceHost, ARegistrationOfZeroToZeroLeavesAddressZeroAsPlainMemory)
{
    Probe probe("probe_plugin.dll");
    // Since ranges include both ends, 0..0 could be read as a claim on the single address 0. The
    // host takes it as no claim at all.
    probe.configure(probeConfig({}, 0, 0));
    TestMachine machine({"probe_plugin.dll"});
    hostWriteMemory(0x0000, 0x42);
    EXPECT_EQ(hostReadMemory(0x0000), 0x42u);
    EXPECT_TRUE(probe.events().empty());
}

TEST(ReferenceHost, ADeviceThatStoresNothingOnAReadLeavesThePlainByte)
{
    Probe probe("probe_plugin.dll");
    ProbeConfig config = probeConfig({}, 0x3000, 0x300F);
    // The probe still records the read but supplies no value, so its usual 0x5A must not appear.
    config.leaveReadsUntouched = true;
    probe.configure(config);
    TestMachine machine({"probe_plugin.dll"});
    machine.memory().poke(0x3005, 0x99);
    EXPECT_EQ(hostReadMemory(0x3005), 0x99u);
    // The one event proves that the device was asked first; 0x99 is the fallback and not a sign
    // that the device was skipped.
    EXPECT_EQ(probe.events().size(), 1u);
}

TEST(ReferenceHost, AnOverlappingRangeIsRefusedAndTheFirstClaimantKeepsIt)
{
    Probe first("probe_plugin.dll");
    Probe second("probe_plugin_b.dll");
    first.configure(probeConfig({}, 0x3000, 0x300F));
    // The two ranges share just one address, 0x300F, which is the smallest possible overlap.
    second.configure(probeConfig({}, 0x300F, 0x3020));
    TestMachine machine({"probe_plugin.dll", "probe_plugin_b.dll"});
    ASSERT_EQ(machine.loadErrors().size(), 1u);
    EXPECT_NE(machine.loadErrors()[0].find("overlaps"), std::string::npos) << machine.loadErrors()[0];
    hostReadMemory(0x300F);
    // This address lies only in the refused range. No event from it shows that the second claim is
    // dropped whole and not trimmed to the part that was free.
    hostReadMemory(0x3010);
    EXPECT_EQ(first.events().size(), 1u);
    EXPECT_TRUE(second.events().empty());
}

// The second of two plug-ins registers a range after the first has claimed
// 0x3000..0x300F.
struct SecondRangeCase {
    const char* name;
    std::uint32_t ioFirst;
    std::uint32_t ioLast;
    const char* warning;    // in the one warning; nullptr: no warning
    const char* described;  // the second plug-in's line of --describe-plugins
};

// googletest finds this overload by argument type and prints the case's name; without it a failing
// case would be shown as raw bytes.
void PrintTo(const SecondRangeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReferenceHostSecondRange : public testing::TestWithParam<SecondRangeCase> {};

// Checks each outcome twice, in the load warning and in the description, so that the two cannot
// drift apart.
TEST_P(ReferenceHostSecondRange, IsWarnedOfWhenItClaimsNothingAndDescribedAsClaimed)
{
    const SecondRangeCase& c = GetParam();
    Probe first("probe_plugin.dll");
    Probe second("probe_plugin_b.dll");
    first.configure(probeConfig({}, 0x3000, 0x300F));
    second.configure(probeConfig({}, c.ioFirst, c.ioLast));
    TestMachine machine({"probe_plugin.dll", "probe_plugin_b.dll"});
    if (c.warning == nullptr) {
        // The streamed part is evaluated only when the check fails, which means the list has an
        // entry and front() is valid.
        EXPECT_TRUE(machine.loadErrors().empty()) << machine.loadErrors().front();
    } else {
        ASSERT_EQ(machine.loadErrors().size(), 1u);
        const std::string& warning = machine.loadErrors().front();
        EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
        // The warning must name the second plug-in by its full path, since the first one's claim
        // was fine.
        EXPECT_NE(warning.find("'" + binaryPath("probe_plugin_b.dll") + "'"), std::string::npos) << warning;
    }
    std::ostringstream described;
    machine.plugins().describe(described);
    // The search text starts with the file name, and "probe_plugin.dll" does not occur within
    // "probe_plugin_b.dll", so neither search can match the other plug-in's block.
    EXPECT_NE(described.str().find("probe_plugin.dll\n  messages (0):\n  I/O range: 0x3000..0x300F\n"),
              std::string::npos)
        << described.str();
    EXPECT_NE(described.str().find("probe_plugin_b.dll\n  messages (0):\n  I/O range: " + std::string(c.described) +
                                   "\n"),
              std::string::npos)
        << described.str();
}

// Only the start decides whether a range beyond 0xFFFF is kept: 0xFFF0..0x12345 starts inside and
// is cut to 0xFFFF without a warning, while 0x10000..0x10001 starts outside and claims nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReferenceHostSecondRange,
    testing::Values(
        SecondRangeCase{"apart", 0xD010, 0xD020, nullptr, "0xD010..0xD020"},
        SecondRangeCase{"none_asked", 0, 0, nullptr, "none"},
        SecondRangeCase{"overlapping", 0x300F, 0x3020, "I/O range 0x300F..0x3020 of",
                        "none (asked for 0x300F..0x3020, which overlaps an earlier plug-in's)"},
        SecondRangeCase{"inverted", 0xD020, 0xD010, "I/O range 0xD020..0xD010 of",
                        "none (asked for 0xD020..0xD010, which ends before it begins)"},
        SecondRangeCase{"past_the_top", 0x10000, 0x10001, "I/O range 0x10000..0x10001 of",
                        "none (asked for 0x10000..0x10001, which starts past 0xFFFF)"},
        SecondRangeCase{"clipped_at_the_top", 0xFFF0, 0x12345, nullptr, "0xFFF0..0xFFFF (asked for 0xFFF0..0x12345)"}),
    [](const testing::TestParamInfo<SecondRangeCase>& info) { return info.param.name; });

// The length of the subscription list the probe hands over, how many entries the host keeps, and
// whether it warns about the rest.
struct LongListCase {
    const char* name;
    std::uint32_t length;
    std::size_t taken;
    bool warned;
};

void PrintTo(const LongListCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReferenceHostLongList : public testing::TestWithParam<LongListCase> {};

TEST_P(ReferenceHostLongList, IsCutAtTheLongestTheHostReadsWithAWarning)
{
    const LongListCase& c = GetParam();
    Probe probe("probe_plugin.dll");
    ProbeConfig config = probeConfig({PRIVATE_A});
    // Overrides the single subscription above with a list of the case's length.
    config.listLength = c.length;
    probe.configure(config);
    TestMachine machine({"probe_plugin.dll"});
    // An overlong list does not keep the plug-in out. The check is fatal because the next line
    // indexes the first entry.
    ASSERT_EQ(machine.plugins().plugins().size(), 1u);
    EXPECT_EQ(machine.plugins().plugins()[0].subscriptions.size(), c.taken);
    if (!c.warned) {
        EXPECT_TRUE(machine.loadErrors().empty()) << machine.loadErrors().front();
        return;
    }
    ASSERT_EQ(machine.loadErrors().size(), 1u);
    EXPECT_NE(machine.loadErrors()[0].find("'" + binaryPath("probe_plugin.dll") +
                                           "' does not end within 1024 entries: it is cut there"),
              std::string::npos)
        << machine.loadErrors()[0];
}

// The limit itself passes: 1024 entries are kept whole without a warning, 1025 lose one entry, and
// 2048 lose half, each with one warning.
INSTANTIATE_TEST_SUITE_P(Lengths, ReferenceHostLongList,
                         testing::Values(LongListCase{"longest_read_whole", 1024, 1024, false},
                                         LongListCase{"one_entry_more", 1025, 1024, true},
                                         LongListCase{"twice_as_long", 2048, 1024, true}),
                         [](const testing::TestParamInfo<LongListCase>& info) { return info.param.name; });

TEST(ReferenceHost, AMessageSentWhileUnloadingReachesNoPlugInAlreadyUnloaded)
{
    // Unloaded in reverse order: the second goes first, and the first sends
    // a message it subscribed to as it goes.
    Probe second("probe_plugin_b.dll");
    second.configure(probeConfig({PRIVATE_A}));
    // Held by pointer so that the test can give up its own reference to the DLL before the machine
    // unloads it.
    auto first = std::make_unique<Probe>("probe_plugin.dll");
    ProbeConfig sender = probeConfig({});
    sender.sendOnUnload = PRIVATE_A;
    first->configure(sender);
    TestMachine machine({"probe_plugin.dll", "probe_plugin_b.dll"});
    ASSERT_TRUE(machine.loadErrors().empty());
    first.reset();  // the machine holds the only reference, so its unload is real

    machine.plugins().unloadAll();
    // The second probe was not reset, so its DLL is still loaded through the test's own reference
    // and its record can be read after the host let go of it.
    EXPECT_TRUE(second.messagesSeen().empty());
}

TEST(ReferenceHost, ToolbarClicksReachThePlugInsAsCommands)
{
    Probe probe("probe_plugin.dll");
    probe.configure(probeConfig({WM_COMMAND}));
    TestMachine machine({"probe_plugin.dll"});
    machine.pump(std::chrono::milliseconds(0));
    ShowWindow(machine.window(), SW_SHOWNORMAL);
    TBBUTTON button{};
    button.iBitmap = I_IMAGENONE;
    // Command ids travel in the low word of wParam, so the id has to stay below 65536.
    button.idCommand = 43210;
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = BTNS_BUTTON;
    ASSERT_TRUE(SendMessageW(machine.toolbar(), TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button)));
    RECT rect{};
    // TB_GETITEMRECT takes the button's zero-based position and not its command id.
    ASSERT_TRUE(SendMessageW(machine.toolbar(), TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rect)));
    // The middle of the button. The rectangle is in the toolbar's client coordinates, which is
    // also what mouse messages carry, so no conversion is needed.
    const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    // A toolbar reports a click only when the button is released over the item that was pressed,
    // so both messages are needed, at the same point.
    SendMessageW(machine.toolbar(), WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(machine.toolbar(), WM_LBUTTONUP, 0, point);
    machine.pumpUntil([&] { return !probe.events().empty(); }, std::chrono::milliseconds(2000));

    const std::vector<ProbeEvent> events = probe.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, static_cast<std::uint32_t>(WM_COMMAND));
    // Only the low word is compared, because the high word carries a notification code.
    EXPECT_EQ(LOWORD(events[0].wParam), 43210);
    ShowWindow(machine.window(), SW_HIDE);
}

TEST(ReferenceHost, TheToolbarSlicesBitmapsIntoDefaultSixteenByFifteenImages)
{
    TestMachine machine({});
    HDC screen = GetDC(nullptr);
    // Wide enough for exactly two images of 16 pixels: 32 / 16 = 2.
    HBITMAP strip = CreateCompatibleBitmap(screen, 32, 15);
    ReleaseDC(nullptr, screen);
    // With a null instance, the second member is taken as a bitmap handle and not as a resource
    // id.
    TBADDBITMAP bitmap{nullptr, reinterpret_cast<UINT_PTR>(strip)};
    // The result is the index of the first image added. Zero means that the list was empty before,
    // and -1 would mean failure.
    EXPECT_EQ(SendMessageW(machine.toolbar(), TB_ADDBITMAP, 2, reinterpret_cast<LPARAM>(&bitmap)), 0);
    auto* images = reinterpret_cast<HIMAGELIST>(SendMessageW(machine.toolbar(), TB_GETIMAGELIST, 0, 0));
    ASSERT_NE(images, nullptr);
    int width = 0;
    int height = 0;
    ImageList_GetIconSize(images, &width, &height);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 15);
    EXPECT_EQ(ImageList_GetImageCount(images), 2);
    // The bitmap belongs to the test, and it is deleted only after the toolbar's image list has
    // been examined.
    DeleteObject(strip);
}

struct LoadFailureCase {
    const char* name;
    const char* file;
    const char* textContents;  // written to `file` first; nullptr: a file of the build
    const char* expectedText;
};

class ReferenceHostLoadFailure : public testing::TestWithParam<LoadFailureCase> {};

// Uses a PluginHost without a window, as a refused load is judged by its return value, its text
// and the empty plug-in list alone.
TEST_P(ReferenceHostLoadFailure, SaysWhyInPlainWordsAndLoadsNothing)
{
    const LoadFailureCase& failure = GetParam();
    if (failure.textContents != nullptr) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the host tries to open it.
        std::ofstream(toWide(binaryPath(failure.file)).c_str()) << failure.textContents;
    }
    PluginHost host;
    std::string error;
    EXPECT_FALSE(host.load(binaryPath(failure.file), error));
    EXPECT_NE(error.find("'" + binaryPath(failure.file) + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(failure.expectedText), std::string::npos) << error;
    EXPECT_EQ(error.find('%'), std::string::npos) << "no placeholder left unfilled: " << error;
    EXPECT_TRUE(host.plugins().empty());
}

// The cases fail at different stages: finding the file, reading it as a library, resolving what it
// depends on, running its DllMain, and looking up its exports.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReferenceHostLoadFailure,
    testing::Values(
        LoadFailureCase{"missing_file", "no_such_plugin.dll", nullptr, "not found"},
        LoadFailureCase{"missing_exports", "not_a_plugin.dll", nullptr, "does not export InitDll"},
        LoadFailureCase{"not_a_library", "text_named_like_a_library.dll", "plain text\n",
                        "it is not a 32-bit Windows library"},
        LoadFailureCase{"dependency_missing", "needs_absent_library.dll", nullptr, "a library it needs is missing"},
        LoadFailureCase{"start_up_refused", "refuses_to_load.dll", nullptr,
                        "its start-up code (DllMain) refused to load"}),
    [](const testing::TestParamInfo<LoadFailureCase>& info) { return info.param.name; });

struct ErrorTextCase {
    const char* name;
    DWORD error;
    const char* expectedText;
};

class ReferenceHostErrorText : public testing::TestWithParam<ErrorTextCase> {};

TEST_P(ReferenceHostErrorText, IsOneLineWithNoPlaceholderLeft)
{
    const ErrorTextCase& c = GetParam();
    const std::string text = windowsErrorText(c.error);
    EXPECT_NE(text.find(c.expectedText), std::string::npos) << text;
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
    // Windows ends its message texts with a line break, which has to be removed for the text to
    // fit in one line.
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

// The system's text for a bad executable format reads "... for %1".
INSTANTIATE_TEST_SUITE_P(Cases, ReferenceHostErrorText,
                         testing::Values(ErrorTextCase{"with_placeholder", ERROR_BAD_EXE_FORMAT, "Windows error 193"},
                                         ErrorTextCase{"plain", ERROR_ACCESS_DENIED, "denied"}),
                         [](const testing::TestParamInfo<ErrorTextCase>& info) { return info.param.name; });

// Windows treats file names without regard to case, so paths are folded before comparing.
// CharLowerW changes the text in place, which here is the parameter's own copy.
std::wstring lowerCase(std::wstring text)
{
    CharLowerW(text.data());
    return text;
}

TEST(ReferenceHost, LoadsARelativePathFromTheCurrentFolderNotFromTheHostsFolder)
{
    // The host's folder has a probe_plugin.dll of its own, which the DLL
    // search order would find first.
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    // The process id keeps the folders of two test runs at the same time apart.
    const std::wstring folder = std::wstring(temporary) + L"relative-plugin-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring copy = folder + L"\\probe_plugin.dll";
    CreateDirectoryW(folder.c_str(), nullptr);
    // FALSE lets the copy replace a file left by an earlier run.
    ASSERT_TRUE(CopyFileW(toWide(binaryPath("probe_plugin.dll")).c_str(), copy.c_str(), FALSE));
    wchar_t previousFolder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previousFolder);
    SetCurrentDirectoryW(folder.c_str());

    PluginHost host;
    std::string error;
    const bool loaded = host.load("probe_plugin.dll", error);
    // Restored before the result is checked, so that a failed load does not leave later tests in
    // the temporary folder. A process's current folder also cannot be removed.
    SetCurrentDirectoryW(previousFolder);
    ASSERT_TRUE(loaded) << error;
    // The loader's own answer shows which file was really loaded; the next check shows that the
    // host recorded the full path and not the relative one it was given.
    EXPECT_EQ(lowerCase(toWide(moduleFileName(host.plugins().at(0).module))), lowerCase(copy));
    EXPECT_EQ(lowerCase(toWide(host.plugins().at(0).path)), lowerCase(copy));

    // A loaded DLL cannot be deleted and a folder must be empty to be removed, which fixes the
    // order of these three steps.
    host.unloadAll();
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(folder.c_str());
}

class ReferenceHostLoadedTwice : public testing::TestWithParam<const char*> {};

TEST_P(ReferenceHostLoadedTwice, IsRefusedNamingBothPathsAndKeepsOneReference)
{
    const std::string first = binaryPath("probe_plugin.dll");
    const std::string second = binaryDirectory() + GetParam();
    {
        // The inner scope destroys the host, and with it the references it holds, before the
        // module is looked up below.
        PluginHost host;
        std::string error;
        ASSERT_TRUE(host.load(first, error)) << error;
        EXPECT_FALSE(host.load(second, error));
        EXPECT_NE(error.find("is already loaded"), std::string::npos) << error;
        EXPECT_NE(error.find("'" + first + "'"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(host.plugins().size(), 1u);
    }
    // GetModuleHandleW adds no reference and gives null once the module is gone. One reference
    // left over from the refused load would keep it in the process.
    EXPECT_EQ(GetModuleHandleW(toWide(first).c_str()), nullptr) << "the second load's reference was released";
}

// The plain name, a detour through the dot folder, and capitals all lead to the same file, so
// comparing path texts would not be enough.
INSTANTIATE_TEST_SUITE_P(Spellings, ReferenceHostLoadedTwice,
                         testing::Values("\\probe_plugin.dll", "\\.\\probe_plugin.dll", "\\PROBE_PLUGIN.DLL"));

}  // namespace
