// The start / stop protocol with real threads, built with ThreadSanitizer: a
// "window thread" (the test) drives the messages in many rounds while
// execution threads run slices over a core whose registers are plain,
// unsynchronised memory. A register touch by two threads without the
// protocol's ordering between them is reported by the sanitizer; two threads
// inside the core at once are counted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "execution_messages.h"

namespace {

// Relaxed counters only: they must not add ordering of their own between the
// threads, or they would hide a missing one from the sanitizer.
struct RacyCore {
    static inline std::uint32_t pc = 0;  // plain on purpose
    static inline std::uint32_t entries = 0;
    static inline std::atomic<std::uint32_t> inside{0};
    static inline std::atomic<std::uint32_t> overlaps{0};
    static inline std::atomic<std::uint32_t> instructionsOnThreads{0};

    static std::uint32_t executeInstruction()
    {
        touch([] { ++pc; });
        return 2;
    }
    static void enterIrq() { touch([] { ++entries; }); }
    static void enterNmi() { touch([] { ++entries; }); }
    static void resetProcessor() { touch([] { pc = 0; }); }
    static std::uint32_t registersAddress() { return 0x1000; }

    template <typename Change>
    static void touch(Change change)
    {
        if (inside.fetch_add(1, std::memory_order_relaxed) != 0) {
            overlaps.fetch_add(1, std::memory_order_relaxed);
        }
        change();
        inside.fetch_sub(1, std::memory_order_relaxed);
    }
};

// Threads are std::threads, joined by the test once they have given up the
// right to run slices.
struct ThreadedPlatform {
    ExecutionState& state;
    std::vector<std::thread> threads;
    std::uint32_t lastSlot = 0;
    std::thread::id windowThread = std::this_thread::get_id();

    std::uint32_t tickCount()
    {
        using namespace std::chrono;
        return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    bool createExecutionThread()
    {
        threads.emplace_back([this] {
            runExecutionThread<CountingCore>(state, *this);
        });
        return true;
    }
    void notifyHost(std::uint32_t) {}
    void writeSlot(std::uint32_t, std::uint32_t value) { lastSlot = value; }

    // The core as the execution threads see it: counts their instructions.
    struct CountingCore : RacyCore {
        static std::uint32_t executeInstruction()
        {
            instructionsOnThreads.fetch_add(1, std::memory_order_relaxed);
            return RacyCore::executeInstruction();
        }
    };
};

using Messages = ProcessorMessages<RacyCore, ThreadedPlatform>;

class ExecutionThreadRaceTest : public testing::Test {
protected:
    ExecutionState state;
    ThreadedPlatform platform{state, {}};

    void send(std::uint32_t message, std::uint32_t lParam = 0)
    {
        Messages::handle(state, platform, PluginMessage{message, 0, lParam});
    }
    // Every thread made so far has given up the right and ends by itself.
    void joinEndedThreads()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (state.threadActive.load() != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        ASSERT_EQ(state.threadActive.load(), 0u) << "a stopped thread did not give up the right";
        for (std::thread& thread : platform.threads) {
            thread.join();
        }
        platform.threads.clear();
    }
    bool instructionsRunOnAThread(std::uint32_t count)
    {
        const std::uint32_t target = RacyCore::instructionsOnThreads.load(std::memory_order_relaxed) + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (RacyCore::instructionsOnThreads.load(std::memory_order_relaxed) < target) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }
};

TEST_F(ExecutionThreadRaceTest, NoTwoThreadsEverTouchTheRegistersAtOnce)
{
    constexpr int ROUNDS = 2000;
    std::mt19937 random(12345);
    int refusedSteps = 0;
    int threadsCreated = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        const std::uint32_t pattern = random() % 4;
        send(CPUM_START);
        if (pattern == 0) {
            // Also after a start that relied on a finishing thread going on.
            ASSERT_TRUE(instructionsRunOnAThread(50)) << "round " << round << ": nothing runs after a start";
        }
        if (pattern == 1) {
            // Stop and start again at once: the thread may not have begun, or
            // may be finishing its last slice.
            send(CPUM_STOP);
            send(CPUM_START);
            send(CPUM_REQUEST_IRQ);
            send(CPUM_STOP);
            send(CPUM_START);
        }
        send(random() % 2 == 0 ? CPUM_REQUEST_NMI : CPUM_REQUEST_RESET);
        send(CPUM_STEP, 1);
        refusedSteps += platform.lastSlot == 0;
        send(CPUM_STOP);
        if (pattern != 3) {
            send(CPUM_WAIT_STOPPED);
        }
        // Without the wait the messages that touch registers wait themselves.
        send(CPUM_STEP, 1);
        EXPECT_GE(platform.lastSlot, 2u) << "round " << round;
        send(CPUM_GET_REGISTERS, 1);
        EXPECT_EQ(platform.lastSlot, 0x1000u);
        RacyCore::pc += 1;  // the host writing the record
        send(CPUM_IRQ_NOW);
        send(CPUM_NMI_NOW);
        send(CPUM_RESET_NOW);
        if (round % 100 == 99) {
            threadsCreated += static_cast<int>(platform.threads.size());
            joinEndedThreads();
        }
    }
    send(CPUM_STOP);
    send(CPUM_WAIT_STOPPED);
    threadsCreated += static_cast<int>(platform.threads.size());
    joinEndedThreads();

    EXPECT_EQ(RacyCore::overlaps.load(), 0u);
    EXPECT_EQ(refusedSteps, ROUNDS) << "a step while running is refused";
    EXPECT_GT(RacyCore::instructionsOnThreads.load(), 0u);
    std::printf("%d rounds, %d threads created, %u instructions on them\n", ROUNDS, threadsCreated,
                RacyCore::instructionsOnThreads.load());
}

}  // namespace
