// The stack view: the bytes above SP (SP+1 .. $01FF), with the return
// addresses of subroutine and interrupt frames decoded and named.
//
// A stack holds no record of how it was built, so the frames come from two
// places, and every row says which:
// - known: frames the session saw being made. It steps every JSR and BRK of
//   a stepped run and enters the interrupts it holds itself; FrameRecord
//   keeps those frames until the stack moves past them.
// - guessed: between the known frames, two bytes are taken for a JSR's frame
//   when the word they hold, W, is plausibly the address a JSR pushed (its
//   own last byte): the byte at W-2 is a JSR opcode, and its operand (at W-1
//   and W) points at plain memory holding a documented opcode. Three bytes
//   are taken for a BRK's frame when the first (P) has B and bit 5 set and
//   the address they hold, less 2, holds a BRK that does not follow another
//   (memory never written is all BRKs). An IRQ's or an NMI's frame
//   is never guessed: it may interrupt any instruction, so nothing in memory
//   can confirm it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "debugger/opcode_table.h"
#include "debugger/symbols.h"
#include "machine/memory_reader.h"
#include "plugin_interface.h"

enum class FrameKind : std::uint8_t {
    Subroutine,  // JSR: the address of its own last byte, high byte first (2 bytes)
    Irq,         // an interrupt: pc high, pc low, then P (3 bytes)
    Nmi,
    Break,  // BRK: as an interrupt, with pc past its padding byte
};

constexpr std::uint8_t OPCODE_BRK = 0x00;

constexpr std::uint8_t frameLength(FrameKind kind)
{
    return kind == FrameKind::Subroutine ? 2 : 3;
}

struct KnownFrame {
    // The stack pointer once the frame was pushed (0x100..0x1FF, as the
    // register record holds it): its bytes start at sp + 1.
    std::uint32_t sp = 0x1FF;
    FrameKind kind = FrameKind::Subroutine;
    // Where the JSR went or the interrupt's handler began, when known.
    std::optional<std::uint16_t> routine;

    bool operator==(const KnownFrame&) const = default;
};

enum class FrameSource : std::uint8_t { Known, Guessed };

struct StackRow {
    std::uint16_t address = 0;  // the row's first byte on the stack
    std::uint8_t length = 1;    // 1 for a byte that no frame holds, else the frame's length
    std::array<std::optional<std::uint8_t>, 3> bytes{};  // nothing for a byte a device claims

    std::optional<FrameKind> frame;  // nothing: a byte that no frame holds
    FrameSource source = FrameSource::Guessed;
    // Where RTS or RTI goes: the pushed word plus one for a JSR, the pushed
    // pc for an interrupt; nothing when a byte of it is a device's.
    std::optional<std::uint16_t> returnAddress;
    std::optional<std::uint16_t> routine;
    std::optional<std::uint8_t> status;  // the P an interrupt pushed
};

// The rows from SP+1 up to $01FF, innermost first. `known` may come in any
// order; a frame that does not lie wholly within SP+1 .. $01FF, or that
// overlaps one nearer SP, is left out. An interrupt frame's handler, when
// not given, is read from its vector in plain memory.
std::vector<StackRow> decodeStack(const ByteReader& memory, std::uint32_t sp, std::span<const KnownFrame> known);

// "01FE  A2 F0     JSR to $F100 (print_line), returns to $F0A3 (main+5) [guessed]",
// "01FB  A4 03 F0  IRQ to $F200 (irq), returns to $F003 (reset+3), P=N.-..I.. [known]",
// "01FA  2A"; "--" for a byte a device claims. `symbols` may be null.
std::string formatStackRow(const StackRow& row, const SymbolTable* symbols);

// The frames that the session made and saw, as the session tells of each
// step and of each interrupt it enters. A frame is dropped once the stack
// pointer has moved above its first byte (by RTS, RTI, PLA or TXS). After
// anything the session did not see (the processor's own thread ran, a
// reset, pc set by hand), clear() it. Fixed storage: telling it of a step
// allocates nothing.
class FrameRecord {
public:
    // Frames are at least two bytes each and do not overlap.
    static constexpr std::size_t CAPACITY = 128;

    // After a step; `opcode` is the first byte of the instruction it ran.
    // Inline, as it runs after every step of a stepped run: a step that
    // neither calls nor returns costs a comparison or two.
    void afterStep(std::uint8_t opcode, const CpuRegisters& before, const CpuRegisters& after)
    {
        // Before too: a frame at or below the stack pointer was popped by a
        // step that the record was not told of.
        const std::uint32_t highest = std::max(before.sp & 0xFF, after.sp & 0xFF) | 0x100;
        if (count_ > 0 && frames_[count_ - 1].sp < highest) {
            dropPopped(highest);
        }
        if (opcode == OPCODE_JSR || opcode == OPCODE_BRK) {
            pushIfMade(opcode == OPCODE_JSR ? FrameKind::Subroutine : FrameKind::Break, before, after);
        }
    }
    // After the session entered an interrupt (an IRQ while I is set enters
    // nothing, and is recorded as nothing).
    void afterInterrupt(FrameKind kind, const CpuRegisters& before, const CpuRegisters& after);
    void clear() { count_ = 0; }

    // Outermost first.
    std::span<const KnownFrame> frames() const { return {frames_.data(), count_}; }

private:
    void dropPopped(std::uint32_t sp);
    void pushIfMade(FrameKind kind, const CpuRegisters& before, const CpuRegisters& after);

    std::array<KnownFrame, CAPACITY> frames_{};
    std::size_t count_ = 0;
};
