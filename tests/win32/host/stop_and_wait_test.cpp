// The host's stop-and-wait with a processor whose wait lets in messages sent
// from other threads: what the execution thread sends to the host window as
// it finishes is handled inside the host's own stop, and the host still
// touches the registers, loads a program or frees the library only once no
// thread runs.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "test_machine.h"
#include "waiting_processor.h"
#include "win32/host_machine.h"
#include "win32/windows_text.h"

namespace {

// Runs the host against a processor library whose finishing thread sends messages to the host
// window, and checks what the host may do while it stops that processor. Each test first sets what
// the thread sends, then builds the machine, starts the host and triggers a stop by reading
// registers, loading a program or unloading. Results come from the report inside the library, read
// through a reference of the test's own that keeps it mapped after the host unloads. Declared
// ahead of the machine, that wrapper is destroyed last, halting the processor before it lets go.
class WaitingProcessorLibrary {
public:
    WaitingProcessorLibrary() : module_(LoadLibraryW(toWide(binaryPath("waiting_processor.dll")).c_str())) {}
    ~WaitingProcessorLibrary()
    {
        entry<WaitingProcessorHaltEntry>("WaitingProcessorHalt")();
        FreeLibrary(module_);
    }
    WaitingProcessorLibrary(const WaitingProcessorLibrary&) = delete;
    WaitingProcessorLibrary& operator=(const WaitingProcessorLibrary&) = delete;

    void configure(const WaitingProcessorConfig& config)
    {
        entry<WaitingProcessorConfigureEntry>("WaitingProcessorConfigure")(&config);
    }
    const WaitingProcessorReport& report() { return *entry<WaitingProcessorGetReportEntry>("WaitingProcessorGetReport")(); }
    std::uint32_t threadsRunning() { return entry<WaitingProcessorThreadsEntry>("WaitingProcessorThreads")(); }

private:
    template <typename Entry>
    Entry entry(const char* name)
    {
        // GetProcAddress returns a generic function pointer; going through void* avoids the
        // compiler's warning about casting between unlike function types. The caller's Entry type
        // must match the export named.
        return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }
    HMODULE module_;
};

enum class StopSite { ReadRegisters, LoadProgram, Unload };

struct StopCase {
    const char* name;
    StopSite site;
    bool threadRestartsTheProcessor;  // its last send is CPUM_START
};

class HostStopAndWait : public testing::TestWithParam<StopCase> {};

std::wstring windowText(HWND window)
{
    // The buffer takes 127 characters and the terminator; a longer title would be cut.
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

TEST_P(HostStopAndWait, HandlesWhatTheThreadSendsAndTouchesNothingUntilItHasEnded)
{
    const StopCase& c = GetParam();
    WaitingProcessorLibrary processor;
    WaitingProcessorConfig config{};
    // The zeroed config starts with sendCount 0, so these appends fill sends[0] and sends[1], and
    // a restarting case adds CPUM_START as sends[2].
    config.sends[config.sendCount++] = CPUM_REQUEST_IRQ;
    config.sends[config.sendCount++] = WM_SETTEXT;
    // everyThreadSends stays false here, so the restart happens once and a further stop by the
    // host can succeed.
    if (c.threadRestartsTheProcessor) {
        config.sends[config.sendCount++] = CPUM_START;
    }
    processor.configure(config);
    TestMachine machine({"waiting_processor.dll"});
    ASSERT_TRUE(machine.loadErrors().empty()) << machine.loadErrors().front();
    HostMachine host(machine.mainWindow(), machine.plugins());
    host.begin();
    host.start();
    // Without a running thread the stop below would have nothing to wait for, and the counts would
    // prove nothing.
    ASSERT_TRUE(host.processorRunning());

    switch (c.site) {
    case StopSite::ReadRegisters:
        EXPECT_TRUE(host.registers().has_value());
        break;
    case StopSite::LoadProgram: {
        // The file is 12 + 4 = 16 bytes, loaded at $FFF0 up to $FFFF. Bytes 12 and 13, F0 FF, land
        // at $FFFC and $FFFD, low byte first, and give the reset vector $FFF0. The temporary
        // stream closes at the end of its statement, so the file is complete before it is loaded.
        const std::string path = binaryPath("stop_and_wait.bin");
        // NOPs, and the reset vector pointing at them.
        std::ofstream(toWide(path).c_str(), std::ios::binary) << std::string(12, '\xEA') << "\xF0\xFF\xF0\xFF";
        std::string error;
        LoadReport report;
        EXPECT_TRUE(host.loadProgram(path, 0xFFF0, std::nullopt, report, error)) << error;
        // One reset also in the restarted case: stopping again must not reset again.
        EXPECT_EQ(processor.report().resets, 1u);
        break;
    }
    case StopSite::Unload:
        machine.plugins().unloadAll();
        break;
    }

    EXPECT_EQ(processor.threadsRunning(), 0u) << "no thread runs once the host's stop is over";
    EXPECT_EQ(processor.report().touchedWhileRunning, 0u);
    EXPECT_EQ(processor.report().waitsGivenUp, 0u);
    // Exactly one in the restarted cases too, since the second thread sends nothing.
    EXPECT_EQ(processor.report().requestsLetInDuringWait, 1u) << "the request reached the processor inside its wait";
    EXPECT_EQ(windowText(machine.window()), WAITING_PROCESSOR_TEXT);
    EXPECT_FALSE(host.processorRunning());
}

// Three stop sites, each with and without the restart. The prefix keeps these cases in a suite
// apart from the plain tests of the same name below.
INSTANTIATE_TEST_SUITE_P(Cases, HostStopAndWait,
                         testing::Values(StopCase{"reading_registers", StopSite::ReadRegisters, false},
                                         StopCase{"reading_registers_restarted", StopSite::ReadRegisters, true},
                                         StopCase{"loading_a_program", StopSite::LoadProgram, false},
                                         StopCase{"loading_a_program_restarted", StopSite::LoadProgram, true},
                                         StopCase{"unloading", StopSite::Unload, false},
                                         StopCase{"unloading_restarted", StopSite::Unload, true}),
                         [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// Every thread, as it finishes after a stop, starts the processor again.
WaitingProcessorConfig restartedByEveryStop()
{
    WaitingProcessorConfig config{};
    config.sends[config.sendCount++] = CPUM_START;
    config.everyThreadSends = true;
    return config;
}

TEST(HostStopAndWait, GivesUpOnAProcessorThatEveryStopStartsAgainAndLoadsNothing)
{
    WaitingProcessorLibrary processor;
    processor.configure(restartedByEveryStop());
    TestMachine machine({"waiting_processor.dll"});
    HostMachine host(machine.mainWindow(), machine.plugins());
    host.begin();
    host.start();

    // An empty result is the host's refusal: reading under a running thread would count as a touch
    // in the report.
    EXPECT_FALSE(host.registers().has_value());
    const std::string path = binaryPath("stop_and_wait.bin");
    std::ofstream(toWide(path).c_str(), std::ios::binary) << std::string(16, '\xEA');
    std::string error;
    LoadReport report;
    EXPECT_FALSE(host.loadProgram(path, 0xFFF0, std::nullopt, report, error));
    EXPECT_NE(error.find("the processor does not stop"), std::string::npos) << error;
    // The image is all 0xEA, so a zero at its first address shows that not even the first byte was
    // written.
    EXPECT_EQ(machine.memory().peek(0xFFF0), 0) << "nothing was loaded";
    EXPECT_EQ(processor.report().resets, 0u);
    EXPECT_EQ(processor.report().touchedWhileRunning, 0u);
}

// Freeing the library under its running thread would unmap the code the
// thread runs: the host keeps it, and says so.
TEST(HostStopAndWait, KeepsTheLibraryOfAProcessorThatDoesNotStopAndSaysSo)
{
    // Declared outside the block, because the last checks need the text after the machine, the
    // host and the test's reference are gone.
    std::string warning;
    {
        WaitingProcessorLibrary processor;
        processor.configure(restartedByEveryStop());
        TestMachine machine({"waiting_processor.dll"});
        HostMachine host(machine.mainWindow(), machine.plugins());
        host.begin();
        host.start();
        warning = machine.plugins().unloadAll();
        EXPECT_TRUE(machine.plugins().plugins().empty()) << "no plug-in hears of anything any more";
        EXPECT_NE(processor.threadsRunning(), 0u);
    }  // the test's own reference goes, after its thread was halted
    EXPECT_NE(warning.find("waiting_processor.dll' does not stop"), std::string::npos) << warning;
    EXPECT_EQ(warning.find('\n'), std::string::npos) << "one line";
    // GetModuleHandleW takes no reference of its own, and the test's was released at the end of
    // the block, so a handle here means that another reference is still held.
    EXPECT_NE(GetModuleHandleW(L"waiting_processor.dll"), nullptr) << "the host still holds the library";
}

}  // namespace
