// The cost of what the debugger shows after every step and stop: the
// snapshot and the changes of a step, the stack view, a listing line with
// names and its label and breakpoint marks, and the record of frames that
// the session is told of on every step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "debugger/listing_text.h"
#include "debugger/machine_changes.h"
#include "debugger/stack_view.h"
#include "machine/emulated_memory.h"

namespace {

// Memory as the session reads it: plain bytes, and nothing where a device
// claims the address.
struct Machine {
    Machine()
    {
        memory.claimRange(0xD015, 0xD01E, [](std::uint32_t, std::uint8_t*, std::uint32_t) {});
        for (std::uint32_t address = 0xF000; address < 0x10000; address += 3) {
            memory.pokeBlock(address, std::vector<std::uint8_t>{0x20, 0x00, 0xF1});  // JSR $F100, over and over
        }
        for (std::uint32_t address = 0x1F0; address < 0x200; address += 2) {
            memory.pokeBlock(address, std::vector<std::uint8_t>{0x02, 0xF0});  // each one the frame of a JSR
        }
    }
    ByteReader reader() const
    {
        return [this](std::uint16_t address) -> std::optional<std::uint8_t> {
            if (memory.claimedByDevice(address)) {
                return std::nullopt;
            }
            return memory.peek(address);
        };
    }
    EmulatedMemory memory;
};

SymbolTable manySymbols()
{
    SymbolFileContents contents;
    for (std::uint32_t address = 0; address < 0x10000; address += 0x40) {
        contents.symbols.push_back({"label_" + std::to_string(address), "", static_cast<std::uint16_t>(address),
                                    SymbolKind::Label, SymbolRank::Global});
    }
    SymbolTable table;
    table.add(std::move(contents));
    return table;
}

void snapshotTaken(benchmark::State& state)
{
    const Machine machine;
    const ByteReader reader = machine.reader();
    MachineSnapshot snapshot;
    const CpuRegisters registers{0xF000, 0, 0, 0, 0x24, 0x1FF};
    for (auto _ : state) {
        snapshot.take(registers, reader);
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(snapshotTaken)->Unit(benchmark::kMicrosecond);

void changesListed(benchmark::State& state)
{
    Machine machine;
    MachineSnapshot before;
    MachineSnapshot after;
    const CpuRegisters registers{0xF000, 0, 0, 0, 0x24, 0x1FF};
    before.take(registers, machine.reader());
    for (std::uint32_t address = 0x0400; address < 0x0800; address += 8) {
        machine.memory.poke(address, 0xFF);  // 128 runs
    }
    after.take(registers, machine.reader());
    for (auto _ : state) {
        const MachineChanges changes = changesBetween(before, after);
        benchmark::DoNotOptimize(formatChanges(changes));
    }
}
BENCHMARK(changesListed)->Unit(benchmark::kMicrosecond);

void stackDecoded(benchmark::State& state)
{
    const Machine machine;
    const ByteReader reader = machine.reader();
    const SymbolTable symbols = manySymbols();
    const std::vector<KnownFrame> known = {{0x1F1, FrameKind::Subroutine, 0xF100}};
    for (auto _ : state) {
        std::size_t characters = 0;
        for (const StackRow& row : decodeStack(reader, 0x1EF, known)) {
            characters += formatStackRow(row, &symbols).size();
        }
        benchmark::DoNotOptimize(characters);
    }
}
BENCHMARK(stackDecoded)->Unit(benchmark::kMicrosecond);

void listingLineNamed(benchmark::State& state)
{
    const Machine machine;
    const ByteReader reader = machine.reader();
    const SymbolTable symbols = manySymbols();
    AddressSet breakpoints;
    breakpoints.insert(0xF101);
    for (auto _ : state) {
        const Disassembly line = disassemble(reader, 0xF000);
        benchmark::DoNotOptimize(namedText(line, symbols));
        benchmark::DoNotOptimize(labelLine(line, symbols));
        benchmark::DoNotOptimize(breakpointMarks(line, breakpoints));
    }
}
BENCHMARK(listingLineNamed);

void framesRecorded(benchmark::State& state)
{
    FrameRecord record;
    CpuRegisters before{0xF000, 0, 0, 0, 0x24, 0x1FF};
    CpuRegisters after = before;
    for (auto _ : state) {
        // A JSR, then its RTS.
        after.sp = before.sp - 2;
        record.afterStep(0x20, before, after);
        record.afterStep(0x60, after, before);
        benchmark::DoNotOptimize(record.frames().size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}
BENCHMARK(framesRecorded);

// The common step: inside a subroutine, an instruction that is no call.
void framesRecordedNoCall(benchmark::State& state)
{
    FrameRecord record;
    const CpuRegisters outside{0xF000, 0, 0, 0, 0x24, 0x1FF};
    const CpuRegisters inside{0xF100, 0, 0, 0, 0x24, 0x1FD};
    record.afterStep(0x20, outside, inside);
    std::uint8_t opcode = 0xEA;
    benchmark::DoNotOptimize(opcode);
    for (auto _ : state) {
        record.afterStep(opcode, inside, inside);
        benchmark::DoNotOptimize(record.frames().size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(framesRecordedNoCall);

}  // namespace

BENCHMARK_MAIN();
