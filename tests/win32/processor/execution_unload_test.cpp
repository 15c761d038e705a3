// Unloading zorvel.dll while its execution thread runs: FreeLibrary stops the
// thread, and once it returns the library is gone, no thread runs its code,
// and the process goes on; a process that exits while the thread runs ends
// normally.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>

#include "child_process.h"
#include "execution_test_support.h"

namespace {

using namespace std::chrono_literals;

// The device at the loop's read: counts the reads and notes the reader. Asked
// to, it holds one read for a while, so that the library is unloaded while
// its thread is out in a callback and must come back through its code.
constexpr DWORD STALL_MS = 30;
// It lives in the test program rather than in the library, so it can still be read after the
// library is gone. It is never reset between rounds, which is why waitForReads works with a
// difference.
std::atomic<std::uint32_t> loopReads{0};
std::atomic<std::uint32_t> lastReader{0};
// A request for one held read: the test sets it, and the next read to arrive clears it and takes
// the stall.
std::atomic<bool> stallNextRead{false};
// True only while a read is being held, which tells the test that the thread is inside the
// callback at this moment.
std::atomic<bool> stalling{false};

// Busy-waits instead of sleeping. The tick difference is unsigned, so it stays right even when
// GetTickCount wraps to zero during the wait.
void stallForAWhile()
{
    stalling.store(true);
    const DWORD begun = GetTickCount();
    while (GetTickCount() - begun < STALL_MS) {
        YieldProcessor();
    }
    stalling.store(false);
}

// Runs on whichever thread makes the access. The count goes up before the possible stall, so a
// held read is already counted while it waits.
void PLUGIN_CDECL countLoopRead(std::uint32_t, std::uint8_t* data, std::uint32_t isWrite)
{
    loopReads.fetch_add(1);
    lastReader.store(GetCurrentThreadId());
    // The exchange reads and clears the request in one step, so one request holds exactly one
    // read.
    if (stallNextRead.exchange(false)) {
        stallForAWhile();
    }
    if (isWrite == 0) {
        *data = 0;
    }
}

// zorvel.dll loaded by hand, as a host would, without a window to notify.
class LoadedProcessor {
public:
    // If the library does not load, onMessage_ stays null and loaded() reports false, so a test
    // must check that before it calls send. The structures are zeroed first, which leaves the host
    // window at 0.
    LoadedProcessor() : module_(LoadLibraryA(binaryPath("zorvel.dll").c_str()))
    {
        if (module_ == nullptr) {
            return;
        }
        auto initDll = reinterpret_cast<InitDllEntry>(reinterpret_cast<void*>(GetProcAddress(module_, "InitDll")));
        onMessage_ = reinterpret_cast<OnMessageEntry>(reinterpret_cast<void*>(GetProcAddress(module_, "OnMessage")));
        HostInfo info{};
        info.readMemory = hostReadMemory;
        info.writeMemory = hostWriteMemory;
        PluginRegistration registration{};
        initDll(&info, &registration);
    }
    // The orderly way out, also taken when an assertion leaves a round early: stop, wait for the
    // stop, then free. After unload() module_ is null and nothing is done here.
    ~LoadedProcessor()
    {
        if (module_ != nullptr) {
            send(CPUM_STOP);
            send(CPUM_WAIT_STOPPED);
            FreeLibrary(module_);
        }
    }
    bool loaded() const { return module_ != nullptr && onMessage_ != nullptr; }
    HMODULE module() const { return module_; }
    void send(std::uint32_t message, std::uint32_t lParam = 0)
    {
        PluginMessage pluginMessage{message, 0, lParam};
        onMessage_(&pluginMessage);
    }
    // Returns how long FreeLibrary took, in seconds.
    double unload()
    {
        const std::int64_t before = performanceCounter();
        FreeLibrary(module_);
        module_ = nullptr;
        return secondsBetween(before, performanceCounter());
    }

private:
    HMODULE module_;
    OnMessageEntry onMessage_ = nullptr;
};

class ProcessorUnloadTest : public testing::Test {
protected:
    PacedLoopEntries entries{};

    void SetUp() override
    {
        // Clearing comes first, so that no claim or program left by an earlier test is in the way.
        // First and last address are the same, so the claim covers the single address
        // WITNESS_ADDRESS.
        machineMemory().clear();
        ASSERT_EQ(machineMemory().claimRange(WITNESS_ADDRESS, WITNESS_ADDRESS, &countLoopRead),
                  EmulatedMemory::ClaimResult::Claimed);
        ASSERT_TRUE(loadPacedLoop(machineMemory(), entries));
    }
    void TearDown() override { machineMemory().clear(); }

    // Waits for `count` further reads: with 120 reads so far and a count of 50 it returns true at
    // 170. It gives up and returns false after about three seconds, so a processor that never runs
    // fails the test instead of hanging it.
    static bool waitForReads(std::uint32_t count)
    {
        const std::uint32_t target = loopReads.load() + count;
        const DWORD begun = GetTickCount();
        while (loopReads.load() < target) {
            if (GetTickCount() - begun > 3000) {
                return false;
            }
            Sleep(1);
        }
        return true;
    }
};

// The states of the execution thread in which the library is freed. RightAfterStart does not wait
// for any read, so the thread may not have reached the program's loop yet.
enum class UnloadMoment {
    WhileRunning,
    RightAfterStart,
    AfterStopWithoutWait,
    AfterStopAndStartAgain,
    AtHighestClock,
    InsideAMemoryRead
};

TEST_F(ProcessorUnloadTest, FreeLibraryWhileTheThreadRunsStopsItAndTheLibraryIsGone)
{
    constexpr UnloadMoment MOMENTS[] = {UnloadMoment::WhileRunning,          UnloadMoment::RightAfterStart,
                                        UnloadMoment::AfterStopWithoutWait,  UnloadMoment::AfterStopAndStartAgain,
                                        UnloadMoment::AtHighestClock,        UnloadMoment::InsideAMemoryRead};
    double longestUnload = 0;
    for (int round = 0; round < 48; ++round) {
        // Cycles through the six moments, so 48 rounds try each one eight times; round 7, for
        // example, gives 7 % 6 = 1, RightAfterStart.
        const UnloadMoment moment = MOMENTS[round % std::size(MOMENTS)];
        SCOPED_TRACE(round);
        LoadedProcessor processor;
        ASSERT_TRUE(processor.loaded());
        // Kept as a number because the module handle is the image's base address, and it is needed
        // after the unload to see what is mapped there.
        const auto base = reinterpret_cast<std::uintptr_t>(processor.module());
        if (moment == UnloadMoment::AtHighestClock) {
            processor.send(CPUM_SET_SPEED, 0xFFFFFFFF);
        }
        processor.send(CPUM_START);
        if (moment != UnloadMoment::RightAfterStart) {
            ASSERT_TRUE(waitForReads(50)) << "the program does not run";
        }
        if (moment == UnloadMoment::AfterStopWithoutWait || moment == UnloadMoment::AfterStopAndStartAgain) {
            processor.send(CPUM_STOP);
        }
        if (moment == UnloadMoment::AfterStopAndStartAgain) {
            processor.send(CPUM_START);
        }
        // The handle is opened before the unload because it keeps the thread object, and with it
        // the exit code, available after the thread has ended. Right after a start, lastReader may
        // still name a thread of an earlier round, so that round goes without the check.
        HANDLE thread = nullptr;
        if (moment != UnloadMoment::RightAfterStart) {
            thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, lastReader.load());
        }

        if (moment == UnloadMoment::InsideAMemoryRead) {
            stallNextRead.store(true);
            // Polls without sleeping: the read is held for only 30 ms, and a sleep could last past
            // it.
            while (!stalling.load()) {
                YieldProcessor();
            }
            // The unload starts while the read is held, so it must last for most of the stall.
            // Only half of it, 15 ms, is demanded, as GetTickCount advances in coarse steps and
            // the stall may have begun a little earlier.
            EXPECT_GE(processor.unload() * 1000, STALL_MS / 2.0) << "the unload did not wait for the thread";
        } else {
            // The held rounds are left out, as their time is mainly the stall and would hide the
            // library's own.
            longestUnload = std::max(longestUnload, processor.unload());
        }

        EXPECT_EQ(GetModuleHandleA("zorvel.dll"), nullptr);
        MEMORY_BASIC_INFORMATION region{};
        ASSERT_NE(VirtualQuery(reinterpret_cast<void*>(base), &region, sizeof region), 0u);
        EXPECT_FALSE(region.State == MEM_COMMIT && region.Type == MEM_IMAGE &&
                     region.AllocationBase == reinterpret_cast<void*>(base))
            << "the library's image is still mapped";
        // The count must stand still for 20 ms, in which a thread still running the loop would add
        // to it.
        const std::uint32_t readsAfterUnload = loopReads.load();
        Sleep(20);
        EXPECT_EQ(loopReads.load(), readsAfterUnload) << "something still runs the processor";
        if (thread != nullptr) {
            EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0) << "the execution thread did not end";
            DWORD exitCode = STILL_ACTIVE;
            GetExitCodeThread(thread, &exitCode);
            EXPECT_EQ(exitCode, 0u);
            CloseHandle(thread);
        }
    }
    std::printf("longest FreeLibrary while running (no read held): %.3f ms\n", longestUnload * 1000);

    // Its destructor stops and frees the library at the end of the test body, before TearDown
    // clears the memory that the loop runs from.
    LoadedProcessor again;  // the process goes on: the library loads and runs again
    ASSERT_TRUE(again.loaded());
    again.send(CPUM_START);
    EXPECT_TRUE(waitForReads(50));
}

// Runs the child once for each way of ending. A process that hangs on its way out shows as
// timedOut after 30 s, and one that crashes shows as an exit code other than 7.
TEST(ProcessorExit, AProcessThatExitsWhileTheThreadRunsEndsNormally)
{
    for (const char* how : {"return", "exit-process", "exit-on-execution-thread"}) {
        const ChildResult result = runChild(binaryPath("execution_exit_child.exe"), {how}, 30000ms);
        ASSERT_TRUE(result.started) << how;
        EXPECT_FALSE(result.timedOut) << how;
        EXPECT_EQ(result.exitCode, 7u) << how << ": " << result.standardError;
        EXPECT_EQ(result.standardOutput, "running\n") << how;
    }
}

}  // namespace
