// Stepping back, against the real processor core: random programs run over
// the host's memory (through its callbacks, with the access log set, and a
// device that answers every access differently), N steps recorded, M undone,
// compared with a fresh run of N - M steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cpu_core.h"
#include "debugger/history.h"
#include "debugger/trace.h"
#include "debugger/register_text.h"
#include "machine/emulated_memory.h"
#include "machine/hex_text.h"

namespace {

constexpr std::uint16_t DEVICE_FIRST = 0x8000;
constexpr std::uint16_t DEVICE_LAST = 0x8FFF;  // a sixteenth of memory: random code meets it often

// A device whose every answer depends on all it has seen, and which notes
// the steps in which it was called.
struct ChangingDevice {
    std::uint32_t state = 0;
    // Set by Machine::run before each event, so that a call can be put down to the step that
    // caused it.
    std::size_t step = 0;
    // A set, because one step may call the device several times and must still count once.
    std::set<std::size_t> stepsCalled;
};
// Global because the callback has no parameter to carry an object. Machine::start resets it, so
// only one machine can run at a time.
ChangingDevice device;

// Each access, read or write, moves the state on, so reading one address twice gives different
// answers. A program that reads the device therefore runs the same way again only if all earlier
// device accesses were the same too.
void PLUGIN_CDECL changingDevice(std::uint32_t address, std::uint8_t* data, std::uint32_t isWrite)
{
    // Unsigned arithmetic, so the product wraps without harm. A read answers with bits 16 to 23,
    // since the low bits of such a generator repeat after few steps.
    device.state = device.state * 1103515245u + 12345u + address + (isWrite != 0 ? *data : 0);
    if (isWrite == 0) {
        *data = static_cast<std::uint8_t>(device.state >> 16);
    }
    device.stepsCalled.insert(device.step);
}

// Gives no byte for the device's range, so disassembling a program that has run into it does not
// call the device and change its later answers.
std::optional<std::uint8_t> plainByte(std::uint16_t address)
{
    if (machineMemory().claimedByDevice(address)) {
        return std::nullopt;
    }
    return machineMemory().peek(address);
}

enum class Program : std::uint8_t {
    Random,         // random bytes everywhere, vectors included
    BrkLoop,        // BRK at every address and every vector at $0000: three bytes pushed each step
    SelfModifying,  // a loop at $0200 that changes its own LDA's operand; every vector there
};

constexpr std::uint16_t LOOP_START = 0x0200;

// Fills the whole address space, the device's range included. Only the random program draws from
// the generator here, which shifts the draws that follow, but equally in each run of the same
// case.
void placeProgram(Program program, std::mt19937& random, EmulatedMemory& memory)
{
    for (std::uint32_t address = 0; address < EmulatedMemory::SIZE; ++address) {
        memory.poke(address, program == Program::Random ? static_cast<std::uint8_t>(random()) : 0x00);
    }
    if (program == Program::SelfModifying) {
        // LDA #$00; INC $0201; JMP $0200
        memory.pokeBlock(LOOP_START, std::vector<std::uint8_t>{0xA9, 0x00, 0xEE, 0x01, 0x02, 0x4C, 0x00, 0x02});
        // The three vectors at $FFFA, $FFFC and $FFFE hold $0200, low byte first, so an IRQ, NMI
        // or reset enters the loop again and does not leave it for the zeros around it.
        for (std::uint32_t vector = 0xFFFA; vector < 0x10000; vector += 2) {
            memory.pokeBlock(vector, std::vector<std::uint8_t>{0x00, 0x02});
        }
    }
}

// Holds only the events and the cycle count. Registers, memory and device are globals, so starting
// a second Machine overwrites the state of the first.
struct Machine {
    std::vector<HistoryEvent> events;
    // Empty when the count is not known; it then stays empty through the run.
    std::optional<std::uint64_t> cycles;

    // The same memory, registers, device and events for the same seed.
    void start(Program program, std::uint32_t seed, std::size_t eventCount, std::optional<std::uint64_t> startCycles)
    {
        // The standard fixes this generator's output for a seed. The draws below use masks and
        // remainders because library distributions may differ between platforms. Their order is
        // part of what makes two starts equal.
        std::mt19937 random(seed);
        EmulatedMemory& memory = machineMemory();
        memory.clear();
        memory.claimRange(DEVICE_FIRST, DEVICE_LAST, changingDevice);
        placeProgram(program, random, memory);
        device = {};
        setMemoryCallbacks(hostReadMemory, hostWriteMemory);
        cpuRegisters = CpuRegisters{};
        cpuRegisters.pc = program == Program::SelfModifying ? LOOP_START : random() & 0xFFFF;
        // The stack pointer is kept as a full address in page one, $0100 to $01FF, not as a bare
        // byte.
        cpuRegisters.sp = 0x100 | (random() & 0xFF);
        cpuRegisters.a = static_cast<std::uint8_t>(random());
        cpuRegisters.x = static_cast<std::uint8_t>(random());
        cpuRegisters.y = static_cast<std::uint8_t>(random());
        cpuRegisters.p = static_cast<std::uint8_t>(random() | FLAG_UNUSED);
        cycles = startCycles;
        events.clear();
        for (std::size_t index = 0; index < eventCount; ++index) {
            // Of 1000 rolls, 0 to 19 make an IRQ, 20 to 24 an NMI, 25 and 26 a reset: in 3000
            // steps about 60, 15 and 6. The events are drawn before the run, so what the program
            // does cannot change them.
            const std::uint32_t roll = random() % 1000;
            events.push_back(roll < 20  ? HistoryEvent::Irq
                             : roll < 25 ? HistoryEvent::Nmi
                             : roll < 27 ? HistoryEvent::Reset
                                         : HistoryEvent::Instruction);
        }
    }

    std::uint32_t perform(HistoryEvent event)
    {
        switch (event) {
        case HistoryEvent::Instruction:
            return executeInstruction();
        case HistoryEvent::Irq:
            enterIrq();
            break;
        case HistoryEvent::Nmi:
            enterNmi();
            break;
        case HistoryEvent::Reset:
            resetProcessor();
            break;
        }
        return 0;  // as the debugger counts: entries add no cycles
    }

    // Events `first` .. `last` - 1, as the debugger makes them; recorded
    // when a history is given, each with a trace line of what it ran.
    void run(std::size_t first, std::size_t last, InstructionHistory* history = nullptr,
        std::vector<std::string>* traceLines = nullptr)
    {
        // One log serves all steps and is cleared before each, so a record holds just the accesses
        // of its own step.
        MemoryAccessLog log;
        machineMemory().setAccessLog(history != nullptr ? &log : nullptr);
        for (std::size_t index = first; index < last; ++index) {
            device.step = index;
            // Registers and cycles are copied before the event runs, because these are the values
            // that stepping back has to restore.
            const CpuRegisters before = cpuRegisters;
            const std::optional<std::uint64_t> cyclesBefore = cycles;
            // Disassembled before it runs: an instruction may overwrite its own bytes, and the
            // trace must show what was executed.
            const std::optional<Disassembly> instruction =
                traceLines != nullptr ? std::optional(disassemble(plainByte, static_cast<std::uint16_t>(before.pc)))
                                      : std::nullopt;
            log.clear();
            const std::uint32_t taken = perform(events[index]);
            if (cycles) {
                *cycles += taken;
            }
            if (history != nullptr) {
                // Recorded after the event, when the log holds the bytes it overwrote and the
                // cycles taken are known.
                history->record(before, cyclesBefore, taken, log, events[index]);
            }
            if (traceLines != nullptr && events[index] == HistoryEvent::Instruction) {
                traceLines->push_back(formatTraceLine(*instruction, before, taken));
            }
        }
        // The log is a local of this method, so memory must let go of it before the return or it
        // would keep a dangling pointer.
        machineMemory().setAccessLog(nullptr);
    }

    // Counts the steps from first up to but not including last in which the device was called,
    // however often each called it.
    std::size_t stepsCallingTheDevice(std::size_t first, std::size_t last) const
    {
        return std::count_if(device.stepsCalled.begin(), device.stepsCalled.end(),
            [&](std::size_t step) { return step >= first && step < last; });
    }
};

// Step back's target: the core's registers, the host's plain memory.
class CoreTarget final : public HistoryTarget {
public:
    // The machine is needed for the cycle count alone; registers and memory are reached through
    // the globals.
    explicit CoreTarget(Machine& machine) : machine_(machine) {}
    void setRegisters(const CpuRegisters& registers) override { cpuRegisters = registers; }
    void pokePlain(std::uint16_t address, std::uint8_t value) override { machineMemory().poke(address, value); }
    void setCycleCount(std::optional<std::uint64_t> cycles) override { machine_.cycles = cycles; }

private:
    Machine& machine_;
};

// What stepping back must restore. The device's own state is left out: a call to a device cannot
// be taken back, so after a rewind it still stands where the last step left it.
struct Snapshot {
    CpuRegisters registers;
    std::optional<std::uint64_t> cycles;
    std::vector<std::uint8_t> memory;
};

Snapshot snapshot(const Machine& machine)
{
    Snapshot taken{cpuRegisters, machine.cycles, std::vector<std::uint8_t>(EmulatedMemory::SIZE)};
    for (std::uint32_t address = 0; address < EmulatedMemory::SIZE; ++address) {
        taken.memory[address] = machineMemory().peek(address);
    }
    return taken;
}

// Returns an empty text when both are equal, otherwise the first difference: registers first, then
// cycles, then the lowest differing address. This keeps a failure to one line where it could be
// 64K of bytes.
std::string firstDifference(const Snapshot& got, const Snapshot& fresh)
{
    const CpuRegisters& a = got.registers;
    const CpuRegisters& b = fresh.registers;
    if (a.pc != b.pc || a.sp != b.sp || a.a != b.a || a.x != b.x || a.y != b.y || a.p != b.p) {
        return "registers " + formatRegisters(a) + " against " + formatRegisters(b);
    }
    // Comparing the optionals also catches a count that is known on one side only.
    if (got.cycles != fresh.cycles) {
        return "cycles " + std::to_string(got.cycles.value_or(0)) + " against " +
               std::to_string(fresh.cycles.value_or(0));
    }
    const auto [mine, theirs] = std::mismatch(got.memory.begin(), got.memory.end(), fresh.memory.begin());
    if (mine != got.memory.end()) {
        return "memory at " + hexText(static_cast<std::uint32_t>(mine - got.memory.begin()), 4);
    }
    return "";
}

struct StepBackCase {
    const char* name;
    Program program;
    std::uint32_t seed;
    std::size_t capacity;
    std::size_t steps;     // N, recorded
    std::size_t back;      // M, asked for
    // The smallest of steps, back and capacity: with 2000 steps, a capacity of 300 and 1000 asked
    // for, 300 are undone.
    std::size_t expectedUndone;
    std::optional<std::uint64_t> startCycles;
};

void PrintTo(const StepBackCase& c, std::ostream* out)
{
    *out << c.name;
}

class HistoryStepBack : public testing::TestWithParam<StepBackCase> {};

TEST_P(HistoryStepBack, LeavesTheMachineAsAFreshRunOfTheStepsBefore)
{
    const StepBackCase& c = GetParam();
    Machine machine;
    InstructionHistory history(c.capacity);
    machine.start(c.program, c.seed, c.steps, c.startCycles);
    machine.run(0, c.steps, &history);
    ASSERT_EQ(history.size(), std::min(c.steps, c.capacity));
    CoreTarget target(machine);
    const StepBackResult result = history.stepBack(c.back, target);
    // The number of steps still in effect, taken from what was really undone, so the fresh run
    // matches even where the history ran out early.
    const std::size_t kept = c.steps - result.undone;
    EXPECT_EQ(result.undone, c.expectedUndone);
    // The undone steps are the last ones, from kept to the end. The result must count those among
    // them that called the device, whose effects could not be reversed.
    EXPECT_EQ(result.touchingDevice, machine.stepsCallingTheDevice(kept, c.steps));
    // Copied now, because starting the fresh machine overwrites the global registers and memory.
    const Snapshot rewound = snapshot(machine);

    Machine fresh;
    fresh.start(c.program, c.seed, c.steps, c.startCycles);
    fresh.run(0, kept);
    EXPECT_EQ(firstDifference(rewound, snapshot(fresh)), "");
}

// In the last case each BRK pushes three bytes, so 50 steps need room for 150 written bytes. A
// history that kept less room would undo fewer than 50.
INSTANTIATE_TEST_SUITE_P(Cases, HistoryStepBack,
    testing::Values(
        StepBackCase{"one_step", Program::Random, 1, 4096, 3000, 1, 1, 0},
        StepBackCase{"most_steps", Program::Random, 2, 4096, 3000, 2500, 2500, 0},
        StepBackCase{"every_step_to_the_start", Program::Random, 3, 4096, 3000, 3000, 3000, 1000},
        StepBackCase{"more_than_recorded_stops_at_the_start", Program::Random, 4, 4096, 500, 900, 500, 0},
        StepBackCase{"count_not_known", Program::Random, 5, 4096, 2000, 700, 700, std::nullopt},
        StepBackCase{"full_capacity", Program::Random, 6, InstructionHistory::DEFAULT_CAPACITY, 5000, 4000, 4000, 0},
        StepBackCase{"past_capacity_stops_at_the_oldest_kept", Program::Random, 7, 300, 2000, 1000, 300, 0},
        StepBackCase{"three_writes_each_still_keep_capacity_steps", Program::BrkLoop, 8, 50, 400, 1000, 50, 0}));

TEST(HistoryStepBack, RecordsAgainFromWhereItSteppedBack)
{
    constexpr std::uint32_t SEED = 11;
    constexpr std::size_t STEPS = 2000;
    Machine machine;
    InstructionHistory history(1000);
    machine.start(Program::Random, SEED, STEPS, 0);
    // With a capacity of 1000, the history now holds steps 500 to 1499.
    machine.run(0, 1500, &history);
    CoreTarget target(machine);
    // This leaves steps 500 to 1099, 600 of them, and the machine stands before step 1100.
    ASSERT_EQ(history.stepBack(400, target).undone, 400u);
    // Another 500 steps would make 1100, so the oldest 100 drop out and steps 600 to 1599 remain.
    machine.run(1100, 1600, &history);  // the device answers differently this time: the program may go elsewhere
    ASSERT_EQ(history.size(), 1000u);
    // Crosses the join: 500 steps of the second run, then 200 of the first, down to step 900.
    // Those 900 steps ran before any rewind, so a fresh run can repeat them.
    EXPECT_EQ(history.stepBack(700, target).undone, 700u);
    const Snapshot rewound = snapshot(machine);

    Machine fresh;
    fresh.start(Program::Random, SEED, STEPS, 0);
    fresh.run(0, 900);
    EXPECT_EQ(firstDifference(rewound, snapshot(fresh)), "");
}

TEST(HistoryStepBack, AStepWhoseWritesWereNotAllSeenEndsWhatCanBeUndone)
{
    Machine machine;
    InstructionHistory history(100);
    machine.start(Program::Random, 12, 50, 0);
    machine.run(0, 50, &history);
    MemoryAccessLog overflowed;
    // The bound is inclusive, so one write more than the log can hold is noted.
    for (std::size_t index = 0; index <= MemoryAccessLog::CAPACITY; ++index) {
        overflowed.noteWrite(0x0300, 0, 1, false);
    }
    ASSERT_TRUE(overflowed.overflowed());
    // Bytes this step overwrote are missing, so neither it nor the 50 steps before it can be
    // restored: the history drops them all, and a later step back undoes nothing without failing.
    history.record(cpuRegisters, 0, 2, overflowed);
    EXPECT_EQ(history.size(), 0u);
    CoreTarget target(machine);
    EXPECT_EQ(history.stepBack(1, target).undone, 0u);
}

// Writes a device handler makes for a step come on top of the instruction's
// own: such a step takes its room from the oldest steps.
TEST(HistoryStepBack, AStepWithMoreWritesThanAnInstructionTakesRoomFromTheOldest)
{
    // Keeps the pokes in the order they arrive, which a comparison of final memory could not show.
    struct RecordingTarget final : HistoryTarget {
        std::vector<std::pair<std::uint16_t, std::uint8_t>> pokes;
        CpuRegisters registers{};
        void setRegisters(const CpuRegisters& value) override { registers = value; }
        void pokePlain(std::uint16_t address, std::uint8_t value) override { pokes.emplace_back(address, value); }
        void setCycleCount(std::optional<std::uint64_t>) override {}
    };
    // The second argument of noteWrite is the byte before the write. Values from $A0 upwards make
    // each restored byte recognisable.
    auto stepWriting = [](std::uint16_t first, std::size_t count) {
        MemoryAccessLog log;
        for (std::size_t index = 0; index < count; ++index) {
            log.noteWrite(static_cast<std::uint16_t>(first + index), static_cast<std::uint8_t>(0xA0 + index), 0, false);
        }
        return log;
    };
    InstructionHistory history(2);  // room for six written bytes
    history.record(CpuRegisters{0x1000, 0, 0, 0, 0, 0x1FF}, 0, 2, stepWriting(0x0010, 4));
    // Four bytes and four more exceed the six there is room for. The first step goes as a whole,
    // since restoring only part of its writes would leave a state that never existed.
    history.record(CpuRegisters{0x2000, 0, 0, 0, 0, 0x1FF}, 2, 2, stepWriting(0x0020, 4));
    EXPECT_EQ(history.size(), 1u) << "the first step's bytes made room for the second's";

    RecordingTarget target;
    EXPECT_EQ(history.stepBack(5, target).undone, 1u);
    EXPECT_EQ(target.registers.pc, 0x2000u);
    // Writes are undone last first, so that an address written twice within a step would end with
    // its oldest byte.
    EXPECT_EQ(target.pokes, (std::vector<std::pair<std::uint16_t, std::uint8_t>>{
                                {0x0023, 0xA3}, {0x0022, 0xA2}, {0x0021, 0xA1}, {0x0020, 0xA0}}));

    history.record(CpuRegisters{0x3000, 0, 0, 0, 0, 0x1FF}, 0, 2, stepWriting(0x0030, 1));
    // Seven bytes do not fit even into an empty ring of six, so this step is not kept, and the one
    // before it is lost too.
    history.record(CpuRegisters{0x4000, 0, 0, 0, 0, 0x1FF}, 2, 2, stepWriting(0x0040, 7));
    EXPECT_EQ(history.size(), 0u) << "more than the whole ring holds: nothing before it can be undone";
}

class HistoryLatest : public testing::TestWithParam<Program> {};

TEST_P(HistoryLatest, ShowsTheLastStepsOldestFirstAsTheyRan)
{
    constexpr std::size_t STEPS = 3000;
    constexpr std::size_t SHOWN = 1200;
    Machine machine;
    // Smaller than the 3000 steps run, so the ring has wrapped by the time it is read.
    InstructionHistory history(2000);
    machine.start(GetParam(), 13, STEPS, 0);
    std::vector<std::string> traced;
    machine.run(0, STEPS, &history, &traced);

    // plainByte shows memory as it is after the run, so for code changed since then the history
    // has to supply the older bytes itself.
    const std::vector<HistoryEntry> entries = history.latest(SHOWN, plainByte);
    ASSERT_EQ(entries.size(), SHOWN);
    std::vector<std::string> instructionLines;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const HistoryEntry& entry = entries[index];
        // The 1200 entries are steps 1800 to 2999, oldest first, so entry 0 belongs to event 1800.
        const HistoryEvent expected = machine.events[STEPS - SHOWN + index];
        ASSERT_EQ(entry.event, expected) << index;
        EXPECT_EQ(entry.touchedDevice, device.stepsCalled.contains(STEPS - SHOWN + index)) << index;
        const std::string line = formatHistoryLine(entry);
        if (expected == HistoryEvent::Instruction) {
            instructionLines.push_back(line);
        } else {
            // Indexed by the event's number, so the order must follow the values of HistoryEvent.
            // The empty first name belongs to instructions, which the branch above handles.
            constexpr const char* ENTRY_NAMES[] = {"", "(IRQ)", "(NMI)", "(reset)"};
            EXPECT_NE(line.find(ENTRY_NAMES[static_cast<int>(expected)]), std::string::npos) << line;
            EXPECT_TRUE(line.starts_with(hexText(entry.before.pc, 4))) << line;
        }
    }
    // Code that writes over itself: these lines hold the bytes as they were.
    const std::vector<std::string> expectedLines(traced.end() - static_cast<std::ptrdiff_t>(instructionLines.size()),
        traced.end());
    // The trace has lines for instructions only, over all 3000 steps. Its tail, as long as the
    // list of instruction lines shown, covers the same steps.
    EXPECT_EQ(instructionLines, expectedLines);
    EXPECT_EQ(history.latest(SHOWN * 10, plainByte).size(), 2000u) << "no more than it holds";
}

INSTANTIATE_TEST_SUITE_P(Programs, HistoryLatest, testing::Values(Program::Random, Program::SelfModifying),
    [](const testing::TestParamInfo<Program>& info) {
        // GoogleTest allows only letters, digits and underscores in these names.
        return std::string(info.param == Program::Random ? "random" : "self_modifying");
    });

}  // namespace
