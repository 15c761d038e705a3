/*
 * Puts the paced_loop image into emulated memory, takes its entry points from that image, and
 * reads the program's iteration counter while it may be running. It also gives readings of the
 * performance counter as seconds and binds the witness plug-in's exports to a Witness object.
 * Iteration readings mean something once the image is loaded, so a test or benchmark loads it
 * before it starts the processor.
 */
#include "execution_test_support.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

template <typename Entry>
Entry entryOf(HMODULE module, const char* name)
{
    return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::uint32_t wordAt(const EmulatedMemory& memory, std::uint32_t address)
{
    // Low byte first: bytes 0x34, 0x12 give 0x1234.
    return memory.peek(address) | static_cast<std::uint32_t>(memory.peek(address + 1)) << 8;
}

}  // namespace

bool loadPacedLoop(EmulatedMemory& memory, PacedLoopEntries& entries)
{
    std::ifstream file(binaryPath("paced_loop.bin"), std::ios::binary);
    const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The image must fill 0xF000 to 0xFFFF, 0x1000 bytes. A file that cannot be opened gives an
    // empty vector and fails here too, before memory is touched.
    if (image.size() != 0x10000 - PACED_LOOP_BASE) {
        return false;
    }
    memory.pokeBlock(PACED_LOOP_BASE, image);
    // The image begins with three words, the loop, IRQ and NMI addresses; the reset address comes
    // from the vector at 0xFFFC.
    entries = {wordAt(memory, PACED_LOOP_BASE), wordAt(memory, PACED_LOOP_BASE + 2),
               wordAt(memory, PACED_LOOP_BASE + 4), wordAt(memory, 0xFFFC)};
    return true;
}

bool preparePacedLoopBench(TestMachine& machine)
{
    if (!machine.loadErrors().empty()) {
        std::fprintf(stderr, "%s\n", machine.loadErrors().front().c_str());
        return false;
    }
    PacedLoopEntries entries{};
    if (!loadPacedLoop(machine.memory(), entries)) {
        std::fprintf(stderr, "paced_loop.bin missing next to the benchmark\n");
        return false;
    }
    return true;
}

std::uint32_t readIterations(const EmulatedMemory& memory)
{
    auto once = [&memory] {
        std::uint32_t value = 0;
        // From the highest byte, 0x13, down to the lowest, 0x10.
        for (std::uint32_t i = 4; i-- > 0;) {
            value = value << 8 | memory.peek(ITERATIONS + i);
        }
        return value;
    };
    for (;;) {
        const std::uint32_t first = once();
        // A carry from 0xFF to 0x100 between two byte reads could otherwise yield 0.
        if (once() == first) {
            return first;
        }
    }
}

std::int64_t performanceCounter()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

double secondsBetween(std::int64_t from, std::int64_t to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to - from) / static_cast<double>(frequency.QuadPart);
}

Witness::Witness() : module_(LoadLibraryA(binaryPath(WITNESS_FILE).c_str()))
{
    reset_ = entryOf<WitnessResetEntry>(module_, "WitnessReset");
    setPhase_ = entryOf<WitnessSetPhaseEntry>(module_, "WitnessSetPhase");
    report_ = entryOf<WitnessReportEntry>(module_, "WitnessGetReport");
    arm_ = entryOf<WitnessArmEntry>(module_, "WitnessArm");
    reset();
}

bool Witness::spinUntilActionBegun(std::chrono::milliseconds timeout) const
{
    const DWORD begun = GetTickCount();
    while (report().actionState.load() == WitnessActionState::Armed) {
        // The unsigned difference stays right when the tick count wraps.
        if (GetTickCount() - begun > timeout.count()) {
            return false;
        }
        YieldProcessor();
    }
    return true;
}

Witness::~Witness()
{
    FreeLibrary(module_);
}
