/*
 * Turns the bytes above the stack pointer into rows of frames and loose bytes, writes such rows as
 * text, and keeps the list of frames seen being made. decodeStack first reduces the known frames
 * to those that fit, then walks upward from SP+1, placing a known frame where one starts and
 * trying a guess elsewhere. FrameRecord works apart from that: told of the registers before and
 * after each step or interrupt, it first drops popped frames, then adds a new one, which keeps its
 * list ordered from outermost to innermost.
 */
#include "debugger/stack_view.h"

#include <algorithm>

#include "debugger/listing_text.h"
#include "debugger/opcode_table.h"
#include "debugger/register_text.h"
#include "machine/hex_text.h"

namespace {

constexpr std::uint32_t STACK_PAGE = 0x100;
constexpr std::uint32_t STACK_END = 0x200;  // one past $01FF
constexpr std::uint8_t PUSHED_BY_BRK = FLAG_B | FLAG_UNUSED;
constexpr std::uint16_t NMI_VECTOR = 0xFFFA;
constexpr std::uint16_t IRQ_VECTOR = 0xFFFE;  // IRQ and BRK
// Where a frame's description starts: after the address and three bytes.
constexpr std::size_t DESCRIPTION_COLUMN = 16;

constexpr const char* FRAME_NAME[] = {"JSR", "IRQ", "NMI", "BRK"};

// Only the low byte counts, so an sp of 0 from a record not reset yet becomes 0x100 and still lies
// in the page.
std::uint32_t stackPointer(std::uint32_t sp)
{
    return STACK_PAGE | (sp & 0xFF);
}

std::optional<std::uint16_t> wordOf(const std::optional<std::uint8_t>& low, const std::optional<std::uint8_t>& high)
{
    if (!low || !high) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*low | *high << 8);
}

std::optional<std::uint16_t> wordAt(const ByteReader& memory, std::uint16_t address)
{
    return wordOf(memory(address), memory(static_cast<std::uint16_t>(address + 1)));
}

StackRow rowOfBytes(const ByteReader& memory, std::uint32_t first, std::uint8_t length)
{
    StackRow row;
    row.address = static_cast<std::uint16_t>(first);
    row.length = length;
    for (std::uint8_t index = 0; index < length; ++index) {
        row.bytes[index] = memory(static_cast<std::uint16_t>(first + index));
    }
    return row;
}

// Reads the frame's bytes afresh from memory, for known frames too, so the row shows a return
// address that the program has since changed on the stack.
StackRow frameRow(const ByteReader& memory, std::uint32_t first, FrameKind kind, FrameSource source,
                  std::optional<std::uint16_t> routine)
{
    StackRow row = rowOfBytes(memory, first, frameLength(kind));
    row.frame = kind;
    row.source = source;
    if (kind == FrameKind::Subroutine) {
        const std::optional<std::uint16_t> pushed = wordOf(row.bytes[0], row.bytes[1]);
        // RTS adds one to the word it pulls: a JSR at $F0A0 pushes $F0A2, and the row says $F0A3.
        row.returnAddress = pushed ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*pushed + 1)) : pushed;
    } else {
        row.status = row.bytes[0];
        row.returnAddress = wordOf(row.bytes[1], row.bytes[2]);
        // A routine passed in wins over the vector, which may have been changed since the
        // interrupt was entered.
        if (!routine) {
            routine = wordAt(memory, kind == FrameKind::Nmi ? NMI_VECTOR : IRQ_VECTOR);
        }
    }
    row.routine = routine;
    return row;
}

// The routine a JSR that pushed `pushed` called, when such a JSR is there
// and calls a documented opcode in plain memory.
std::optional<std::uint16_t> calledBy(const ByteReader& memory, std::uint16_t pushed)
{
    // The pushed word is the JSR's last byte. With $F0A2 pushed, the opcode is looked for at $F0A0
    // and the operand is read from $F0A1 and $F0A2. The casts let the addresses wrap at the ends
    // of memory.
    if (memory(static_cast<std::uint16_t>(pushed - 2)) != OPCODE_JSR) {
        return std::nullopt;
    }
    const std::optional<std::uint16_t> target = wordAt(memory, static_cast<std::uint16_t>(pushed - 1));
    if (!target) {
        return std::nullopt;
    }
    const std::optional<std::uint8_t> opcode = memory(*target);
    return opcode && OPCODE_TABLE[*opcode].defined() ? target : std::nullopt;
}

// Memory that was never written reads as zeros, each one a BRK: a BRK that
// follows another is not taken for one that ran.
bool madeByBreak(const ByteReader& memory, const StackRow& bytes)
{
    // The lowest byte is P, then pc low and pc high. A BRK at $F010 pushes $F012, so the opcode is
    // looked for at $F010 and the byte before it at $F00F. A byte that cannot be read fails the
    // test.
    const std::optional<std::uint16_t> pc = wordOf(bytes.bytes[1], bytes.bytes[2]);
    if (!bytes.bytes[0] || (*bytes.bytes[0] & PUSHED_BY_BRK) != PUSHED_BY_BRK || !pc) {
        return false;
    }
    const std::optional<std::uint8_t> before = memory(static_cast<std::uint16_t>(*pc - 3));
    return memory(static_cast<std::uint16_t>(*pc - 2)) == OPCODE_BRK && before && *before != OPCODE_BRK;
}

// A frame that begins at `first` and ends before `limit`, by the heuristic.
std::optional<StackRow> guessedFrame(const ByteReader& memory, std::uint32_t first, std::uint32_t limit)
{
    // `limit` is one past the last byte a guess may use, so a frame may end exactly there. The
    // subroutine test comes first and wins when both would match.
    if (first + frameLength(FrameKind::Subroutine) <= limit) {
        const StackRow bytes = rowOfBytes(memory, first, frameLength(FrameKind::Subroutine));
        if (const std::optional<std::uint16_t> pushed = wordOf(bytes.bytes[0], bytes.bytes[1])) {
            if (const std::optional<std::uint16_t> routine = calledBy(memory, *pushed)) {
                return frameRow(memory, first, FrameKind::Subroutine, FrameSource::Guessed, routine);
            }
        }
    }
    if (first + frameLength(FrameKind::Break) <= limit &&
        madeByBreak(memory, rowOfBytes(memory, first, frameLength(FrameKind::Break)))) {
        return frameRow(memory, first, FrameKind::Break, FrameSource::Guessed, std::nullopt);
    }
    return std::nullopt;
}

// The known frames within the stack, nearest SP first, none overlapping.
std::vector<KnownFrame> framesWithin(std::span<const KnownFrame> known, std::uint32_t firstByte)
{
    std::vector<KnownFrame> sorted(known.begin(), known.end());
    // With the lowest sp first, a single pass settles overlaps in favour of the frame nearer SP.
    std::sort(sorted.begin(), sorted.end(), [](const KnownFrame& a, const KnownFrame& b) { return a.sp < b.sp; });
    std::vector<KnownFrame> within;
    std::uint32_t free = firstByte;
    for (const KnownFrame& frame : sorted) {
        const std::uint32_t start = frame.sp + 1;
        const std::uint32_t end = start + frameLength(frame.kind);
        // From a first byte of 0x1FB, an interrupt frame with sp 0x1FA fills 0x1FB to 0x1FD and
        // moves `free` to 0x1FE. A frame with sp 0x1FC would start at 0x1FD and is left out, as is
        // a second copy of the first.
        if (start >= free && end <= STACK_END) {
            within.push_back(frame);
            free = end;
        }
    }
    return within;
}

std::string bytesText(const StackRow& row)
{
    std::string text;
    for (std::uint8_t index = 0; index < row.length; ++index) {
        text += index > 0 ? " " : "";
        text += row.bytes[index] ? hexText(*row.bytes[index], 2) : "--";
    }
    return text;
}

std::string named(const SymbolTable* symbols, std::uint16_t address)
{
    return symbols != nullptr ? addressWithName(*symbols, address, CODE_NAME_REACH) : dollarHex(address, 4);
}

}  // namespace

std::vector<StackRow> decodeStack(const ByteReader& memory, std::uint32_t sp, std::span<const KnownFrame> known)
{
    // With sp at 0x1FF the first byte is 0x200, the loop does not run, and the result is empty.
    const std::uint32_t firstByte = stackPointer(sp) + 1;
    const std::vector<KnownFrame> frames = framesWithin(known, firstByte);
    std::vector<StackRow> rows;
    std::size_t next = 0;
    // The advance reads the row just added, so each pass must push exactly one; `continue` goes
    // through it as well.
    for (std::uint32_t at = firstByte; at < STACK_END; at += rows.back().length) {
        if (next < frames.size() && frames[next].sp + 1 == at) {
            const KnownFrame& frame = frames[next++];
            rows.push_back(frameRow(memory, at, frame.kind, FrameSource::Known, frame.routine));
            continue;
        }
        // Stopping guesses short of the next known frame ensures that `at` lands on its first
        // byte. Were a guess to run past it, the equality above would never hold again and the
        // remaining known frames would be lost.
        const std::uint32_t limit = next < frames.size() ? frames[next].sp + 1 : STACK_END;
        std::optional<StackRow> guessed = guessedFrame(memory, at, limit);
        rows.push_back(guessed ? *guessed : rowOfBytes(memory, at, 1));
    }
    return rows;
}

std::string formatStackRow(const StackRow& row, const SymbolTable* symbols)
{
    std::string text = hexText(row.address, 4) + "  " + bytesText(row);
    if (!row.frame) {
        return text;
    }
    // An interrupt row has 14 characters so far and a JSR row 11; both are padded to 16 so that
    // the descriptions line up.
    text.resize(std::max(text.size() + 1, DESCRIPTION_COLUMN), ' ');
    text += FRAME_NAME[static_cast<std::size_t>(*row.frame)];
    if (row.routine) {
        text += " to " + named(symbols, *row.routine);
    }
    text += ", returns to ";
    text += row.returnAddress ? named(symbols, *row.returnAddress) : "an address a device holds";
    if (row.status) {
        text += ", P=" + formatFlags(*row.status);
    }
    text += row.source == FrameSource::Known ? " [known]" : " [guessed]";
    return text;
}

void FrameRecord::afterInterrupt(FrameKind kind, const CpuRegisters& before, const CpuRegisters& after)
{
    // The sp before the entry shows pops that happened unseen. They must be dropped before the
    // push, or the new frame could land on top of stale ones.
    dropPopped(before.sp);
    dropPopped(after.sp);
    pushIfMade(kind, before, after);
}

void FrameRecord::dropPopped(std::uint32_t sp)
{
    // The last frame has the lowest sp, so the loop can end at the first one that stays. A frame
    // recorded at 0x1FD is whole while sp is 0x1FD, and goes as soon as sp is 0x1FE, even with its
    // second byte still on the stack.
    while (count_ > 0 && frames_[count_ - 1].sp < stackPointer(sp)) {
        --count_;
    }
}

// A JSR that takes sp from 0x1FF to 0x1FD fits, as 0x1FD + 2 is 0x1FF. An IRQ that was not taken
// leaves sp alone and fails the same test, so it adds nothing.
void FrameRecord::pushIfMade(FrameKind kind, const CpuRegisters& before, const CpuRegisters& after)
{
    const std::uint32_t spBefore = stackPointer(before.sp);
    const std::uint32_t spAfter = stackPointer(after.sp);
    // Pushed wholly within the page, without wrapping: then its bytes are
    // where the stack view looks for them.
    if (spAfter + frameLength(kind) != spBefore || count_ == CAPACITY) {
        return;
    }
    frames_[count_++] = {spAfter, kind, static_cast<std::uint16_t>(after.pc)};
}
