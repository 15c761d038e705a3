// The stack view: frames of JSRs and interrupts, known and guessed, nested,
// an empty stack and one that reaches into a device's addresses; and the
// record of the frames a session saw being made.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "debugger/stack_view.h"
#include "debugger_memory.h"
#include "machine/hex_text.h"
#include "symbol_tables.h"

// Found by the printer through the frame's own namespace.
static void PrintTo(const KnownFrame& frame, std::ostream* out)
{
    *out << "{sp " << dollarHex(frame.sp, 4) << ", kind " << static_cast<int>(frame.kind) << ", routine "
         << (frame.routine ? dollarHex(*frame.routine, 4) : std::string("none")) << "}";
}

namespace {

// A program with routines that call each other, an interrupt handler, a BRK
// and the vectors; the stack page is left to each case.
DebuggerMemory program()
{
    // The frames in the cases are guessed from these bytes, so an address here cannot move without
    // changing the expected rows. A JSR pushes the address of its own last byte: the one at $F0A0
    // leaves $F0A2 on the stack and the one at $F105 leaves $F107.
    DebuggerMemory memory;
    memory.place(0xF000, {0xA2, 0xFF, 0x9A, 0xEA});  // reset: LDX #$FF / TXS / NOP
    // The BRK is at $F010. It pushes the address two bytes on, $F012, which skips the padding
    // byte.
    memory.place(0xF00F, {0xEA, 0x00, 0xEA});        // NOP / BRK (and its padding byte)
    memory.place(0xF020, {0x20, 0x00, 0xE0});        // JSR $E000, which holds no instruction
    // The JSR at $F020 points here. Its opcode is right, so it is this target that must keep the
    // decoder from taking $F022 on the stack for a return address.
    memory.place(0xE000, {0x02});
    memory.place(0xF030, {0x20, 0x15, 0xD0});        // JSR to a device's register
    memory.place(0xF0A0, {0x20, 0x00, 0xF1});        // in main: JSR print_line
    memory.place(0xF100, {0xA9, 0x41, 0xEA, 0xEA, 0xEA, 0x20, 0x00, 0xF3, 0x60});  // print_line: ... JSR put_char
    memory.place(0xF300, {0x60});                    // put_char: RTS
    memory.place(0xF200, {0x40});                    // irq: RTI
    memory.place(0xF400, {0x40});                    // nmi: RTI
    // The vectors, low byte first: NMI $F400, reset $F000, IRQ and BRK $F200.
    memory.place(0xFFFA, {0x00, 0xF4, 0x00, 0xF0, 0x00, 0xF2});
    memory.deviceFirst = 0xD015;
    memory.deviceLast = 0xD01E;
    return memory;
}

// The rows name an address by the nearest label at or below it, so main at $F09E turns the return
// address $F0A3 into main+5.
SymbolTable programSymbols()
{
    return tableOf({label("reset", 0xF000), label("main", 0xF09E), label("print_line", 0xF100),
                    label("irq", 0xF200), label("put_char", 0xF300), label("nmi", 0xF400)});
}

// One stack and the rows it must decode to. `sp` is the full address of the next free byte, so the
// oldest byte is at $01FF and an sp of $01FF means an empty stack.
struct StackCase {
    const char* name;
    std::uint32_t sp;
    std::vector<std::uint8_t> stack;  // from sp + 1 on
    // A known frame carries the sp that was left once it had been pushed, so its own bytes begin
    // one above that: an IRQ with sp $01FC lies at $01FD to $01FF.
    std::vector<KnownFrame> known;
    std::vector<std::string> rows;
    // First above last makes an empty range, which the test reads as no device in the stack page.
    std::uint32_t deviceFirst = 1;  // a device in the stack page
    std::uint32_t deviceLast = 0;
};

void PrintTo(const StackCase& c, std::ostream* out)
{
    *out << c.name;
}

class StackView : public testing::TestWithParam<StackCase> {};

// A subroutine is guessed when the two bytes, low byte first, point at the last byte of a JSR. A2
// F0 gives $F0A2, the JSR opcode is two below at $F0A0, its target is $F100 and the return address
// is $F0A3. The target must also hold an instruction and belong to no device. Bytes that fail this
// get a row of their own, and decoding goes on with the next one.
TEST_P(StackView, DecodesTheFramesAboveSp)
{
    const StackCase& c = GetParam();
    DebuggerMemory memory = program();
    // The bytes go into the stack page from sp + 1 upwards. An empty stack copies nothing, so
    // $0200 is not touched when sp is $01FF.
    std::copy(c.stack.begin(), c.stack.end(), memory.bytes.begin() + c.sp + 1);
    // The memory has one device range, so a case with a device in the stack page replaces the
    // range that program() set at $D015.
    if (c.deviceFirst <= c.deviceLast) {
        memory.deviceFirst = c.deviceFirst;
        memory.deviceLast = c.deviceLast;
    }
    const SymbolTable symbols = programSymbols();
    std::vector<std::string> rows;
    for (const StackRow& row : decodeStack(memory.reader(), c.sp, c.known)) {
        rows.push_back(formatStackRow(row, &symbols));
    }
    EXPECT_EQ(rows, c.rows);
}

// Short form for the tables of known frames below.
constexpr auto JSR = FrameKind::Subroutine;

// Known frames win over guesses. A2 F0 at $01FC would pass as a call from main, but $01FD belongs
// to a known frame, so $01FC stays a single byte. A known frame is also shown when no JSR stands
// before its address. Frames at or below sp, or reaching past $01FF, are left out. Of the
// overlapping pair at $01FD and $01FE the lower one is shown, which leaves $01FF alone. A byte
// held by a device is printed as dashes and not read.
INSTANTIATE_TEST_SUITE_P(
    Frames, StackView,
    testing::Values(
        StackCase{"empty", 0x1FF, {}, {}, {}},
        StackCase{"a JSR's frame",
                  0x1FD,
                  {0xA2, 0xF0},
                  {},
                  {"01FE  A2 F0     JSR to $F100 (print_line), returns to $F0A3 (main+5) [guessed]"}},
        StackCase{"nested, with a pushed byte between",
                  0x1FA,
                  {0x07, 0xF1, 0x2A, 0xA2, 0xF0},
                  {},
                  {"01FB  07 F1     JSR to $F300 (put_char), returns to $F108 (print_line+8) [guessed]", "01FD  2A",
                   "01FE  A2 F0     JSR to $F100 (print_line), returns to $F0A3 (main+5) [guessed]"}},
        StackCase{"bytes that no JSR pushed", 0x1FD, {0x34, 0x12}, {}, {"01FE  34", "01FF  12"}},
        StackCase{"a JSR to a byte that is no instruction", 0x1FD, {0x22, 0xF0}, {}, {"01FE  22", "01FF  F0"}},
        StackCase{"a JSR to a device", 0x1FD, {0x32, 0xF0}, {}, {"01FE  32", "01FF  F0"}},
        StackCase{"an interrupt the session entered",
                  0x1FC,
                  {0xA3, 0x03, 0xF0},
                  {{0x1FC, FrameKind::Irq, 0xF200}},
                  {"01FD  A3 03 F0  IRQ to $F200 (irq), returns to $F003 (reset+3), P=N.-...ZC [known]"}},
        StackCase{"an NMI's handler from its vector",
                  0x1FC,
                  {0x24, 0x03, 0xF0},
                  {{0x1FC, FrameKind::Nmi, std::nullopt}},
                  {"01FD  24 03 F0  NMI to $F400 (nmi), returns to $F003 (reset+3), P=..-..I.. [known]"}},
        StackCase{"an interrupt nobody saw is not guessed", 0x1FC, {0xA3, 0x03, 0xF0}, {},
                  {"01FD  A3", "01FE  03", "01FF  F0"}},
        StackCase{"a BRK's frame",
                  0x1FC,
                  {0x30, 0x12, 0xF0},
                  {},
                  {"01FD  30 12 F0  BRK to $F200 (irq), returns to $F012 (reset+$12), P=..-B.... [guessed]"}},
        StackCase{"a BRK in memory never written is not taken", 0x1FC, {0x30, 0x12, 0x80}, {},
                  {"01FD  30", "01FE  12", "01FF  80"}},
        StackCase{"a known frame inside guessed ones",
                  0x1F8,
                  {0x07, 0xF1, 0x34, 0x12, 0x24, 0x03, 0xF0},
                  {{0x1FC, FrameKind::Irq, 0xF200}},
                  {"01F9  07 F1     JSR to $F300 (put_char), returns to $F108 (print_line+8) [guessed]", "01FB  34",
                   "01FC  12", "01FD  24 03 F0  IRQ to $F200 (irq), returns to $F003 (reset+3), P=..-..I.. [known]"}},
        StackCase{"a guess does not reach into a known frame",  // A2 F0 would be main's JSR
                  0x1FB,
                  {0xA2, 0xF0, 0xF0, 0x00},
                  {{0x1FC, JSR, 0xF000}},
                  {"01FC  A2", "01FD  F0 F0     JSR to $F000 (reset), returns to $F0F1 (main+$53) [known]", "01FF  00"}},
        StackCase{"a known frame holds what the program pushed (an RTS to a table's address)",
                  0x1FD,
                  {0xFF, 0xF0},
                  {{0x1FD, JSR, 0xF100}},
                  {"01FE  FF F0     JSR to $F100 (print_line), returns to $F100 (print_line) [known]"}},
        StackCase{"known frames popped, past the page or overlapping are left out",
                  0x1FB,
                  {0x34, 0x12, 0xA2, 0xF0},
                  {{0x1FA, JSR, 0xF100}, {0x1FE, FrameKind::Irq, 0xF200}, {0x1FD, JSR, 0xF100}, {0x1FC, JSR, 0xF100}},
                  {"01FC  34", "01FD  12 A2     JSR to $F100 (print_line), returns to $A213 [known]", "01FF  F0"}},
        StackCase{"reaching into a device's addresses",
                  0x1F7,
                  {0x00, 0x00, 0x00, 0x00, 0xF0, 0xA2, 0xF0, 0x00},
                  {{0x1FA, JSR, 0xF100}},
                  {"01F8  --", "01F9  --", "01FA  --",
                   "01FB  -- F0     JSR to $F100 (print_line), returns to an address a device holds [known]",
                   "01FD  A2 F0     JSR to $F100 (print_line), returns to $F0A3 (main+5) [guessed]", "01FF  00"},
                  0x01F8,
                  0x01FB}));

TEST(StackView, GivesTheFrameInItsFieldsAndWithoutNames)
{
    DebuggerMemory memory = program();
    // Six bytes fill $01FA to $01FF: a pushed byte, a JSR's two and an interrupt's three. With sp
    // at $01F9 they decode to three rows.
    memory.place(0x1FA, {0x2A, 0xA2, 0xF0, 0xA3, 0x03, 0xF0});
    const KnownFrame irq{0x1FC, FrameKind::Irq, 0xF200};
    // The braces make a span of one frame from the single object.
    const std::vector<StackRow> rows = decodeStack(memory.reader(), 0x1F9, {&irq, 1});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0].frame);
    EXPECT_EQ(rows[1].frame, FrameKind::Subroutine);
    EXPECT_EQ(rows[1].source, FrameSource::Guessed);
    EXPECT_EQ(rows[1].address, 0x1FB);
    EXPECT_EQ(rows[1].length, 2);
    // The stack holds $F0A2, and RTS goes on one behind it.
    EXPECT_EQ(rows[1].returnAddress, 0xF0A3);
    EXPECT_EQ(rows[1].routine, 0xF100);
    // A JSR pushes no status, so the field is empty rather than zero, which would be a valid P.
    EXPECT_EQ(rows[1].status, std::nullopt);
    EXPECT_EQ(rows[2].frame, FrameKind::Irq);
    EXPECT_EQ(rows[2].source, FrameSource::Known);
    EXPECT_EQ(rows[2].status, 0xA3);
    // Taken as pushed, without the added one, because RTI returns to the address itself.
    EXPECT_EQ(rows[2].returnAddress, 0xF003);
    EXPECT_EQ(formatStackRow(rows[1], nullptr), "01FB  A2 F0     JSR to $F100, returns to $F0A3 [guessed]");
    // An sp below $0100 is taken as an offset into the stack page, so $F9 stands for $01F9 and the
    // same three rows come out.
    EXPECT_EQ(decodeStack(memory.reader(), 0x0F9, {&irq, 1}).size(), rows.size()) << "sp as its offset in page 1";
}

// The session tells the record of every step and every interrupt it
// enters; the frames that are left are the ones still on the stack.
TEST(FrameRecord, KeepsTheFramesTheSessionSawMadeUntilTheStackMovesPastThem)
{
    struct Event {
        const char* what;
        // This field picks the call: with a kind the event goes to afterInterrupt(), without one
        // `opcode` goes to afterStep().
        std::optional<FrameKind> interrupt;  // entered; otherwise a step of `opcode`
        std::uint8_t opcode;
        std::uint32_t spBefore;
        std::uint32_t spAfter;
        std::uint32_t pcAfter;
        std::vector<KnownFrame> frames;
    };
    const std::vector<Event> events = {
        {"JSR", std::nullopt, 0x20, 0x1FF, 0x1FD, 0xF100, {{0x1FD, JSR, 0xF100}}},
        {"PHA", std::nullopt, 0x48, 0x1FD, 0x1FC, 0xF101, {{0x1FD, JSR, 0xF100}}},
        {"JSR", std::nullopt, 0x20, 0x1FC, 0x1FA, 0xF300, {{0x1FD, JSR, 0xF100}, {0x1FA, JSR, 0xF300}}},
        {"IRQ",
         FrameKind::Irq, 0, 0x1FA, 0x1F7, 0xF200,
         {{0x1FD, JSR, 0xF100}, {0x1FA, JSR, 0xF300}, {0x1F7, FrameKind::Irq, 0xF200}}},
        {"IRQ while I is set",
         FrameKind::Irq, 0, 0x1F7, 0x1F7, 0xF200,
         {{0x1FD, JSR, 0xF100}, {0x1FA, JSR, 0xF300}, {0x1F7, FrameKind::Irq, 0xF200}}},
        {"RTI", std::nullopt, 0x40, 0x1F7, 0x1FA, 0xF300, {{0x1FD, JSR, 0xF100}, {0x1FA, JSR, 0xF300}}},
        {"RTS", std::nullopt, 0x60, 0x1FA, 0x1FC, 0xF103, {{0x1FD, JSR, 0xF100}}},
        {"PLA", std::nullopt, 0x68, 0x1FC, 0x1FD, 0xF104, {{0x1FD, JSR, 0xF100}}},
        {"BRK", std::nullopt, 0x00, 0x1FD, 0x1FA, 0xF200, {{0x1FD, JSR, 0xF100}, {0x1FA, FrameKind::Break, 0xF200}}},
        {"TXS", std::nullopt, 0x9A, 0x1FA, 0x1FF, 0xF201, {}},
        {"NMI", FrameKind::Nmi, 0, 0x1FF, 0x1FC, 0xF400, {{0x1FC, FrameKind::Nmi, 0xF400}}},
        {"a step the record was not told of (PLA, PLA), then a JSR",
         std::nullopt, 0x20, 0x1FE, 0x1FC, 0xF100, {{0x1FC, JSR, 0xF100}}},
        {"JSR that wraps the stack", std::nullopt, 0x20, 0x101, 0x1FF, 0xF100, {}},
    };
    FrameRecord record;
    for (const Event& event : events) {
        // The pc before the event is the same in each row. Which frames are expected depends on
        // the opcode or the interrupt, on sp before and after, and on where pc went.
        const CpuRegisters before{0xF000, 0, 0, 0, 0x24, event.spBefore};
        const CpuRegisters after{event.pcAfter, 0, 0, 0, 0x24, event.spAfter};
        if (event.interrupt) {
            record.afterInterrupt(*event.interrupt, before, after);
        } else {
            record.afterStep(event.opcode, before, after);
        }
        // Copied into a vector so that it can be compared and, on a failure, printed through
        // PrintTo().
        const std::vector<KnownFrame> frames(record.frames().begin(), record.frames().end());
        EXPECT_EQ(frames, event.frames) << event.what;
    }
    // The last event left the record empty, so a frame is added first. Without it clear() would
    // have nothing to remove.
    record.afterStep(0x20, {0xF000, 0, 0, 0, 0x24, 0x1FF}, {0xF100, 0, 0, 0, 0x24, 0x1FD});
    record.clear();
    EXPECT_TRUE(record.frames().empty());
}

}  // namespace
