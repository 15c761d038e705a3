// Conditions of breakpoints and watchpoints: "A==$F0", "[ptr+1]!=0 && X<3",
// "VALUE==0x2A". Parsed once into a short postfix program that a stepped run
// evaluates without allocating, each time a breakpoint or watchpoint would
// stop it.
//
// The language, with C's precedence (loosest first):
//   ||   &&   |   ^   &   == !=   < <= > >=   + -   unary ! -
// Operands: numbers ($F0, 0xF0, 240: hexadecimal always takes its prefix,
// for A, C, D and the rest are registers and flags), the registers A X Y SP
// PC P, the flags N V D I Z C (each 0 or 1), VALUE (the byte a watchpoint
// saw), [EXPRESSION] (the byte of memory there), symbol names, and
// parentheses. Register, flag and VALUE are words of any case; a symbol
// spelt like one is written ".name". Names are looked up when the
// expression is parsed.
//
// Arithmetic is 32-bit two's complement: + and - wrap, comparisons are
// signed, a comparison or ! gives 0 or 1, && and || give 0 or 1 and stop
// at the first operand that decides. SP is the full stack address, $0100..
// $01FF, as the registers show it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/symbols.h"
#include "machine/memory_reader.h"
#include "plugin_interface.h"

// Only a watchpoint's condition knows VALUE.
enum class ConditionUse : std::uint8_t { Breakpoint, Watchpoint };

struct ConditionInputs {
    const CpuRegisters& registers;
    const ByteReader& memory;  // plain memory; nothing for a device address
    std::uint8_t value = 0;    // the byte a watchpoint saw
};

struct Evaluation {
    enum class Fault : std::uint8_t {
        None,
        DeviceAddress,  // [ADDRESS] on a device: the debugger reads no device
        OutsideMemory,  // [ADDRESS] below 0 or beyond $FFFF
    };

    std::int32_t value = 0;
    Fault fault = Fault::None;
    std::int32_t faultAddress = 0;

    bool ok() const { return fault == Fault::None; }
    // The condition holds: it was evaluated and is not 0.
    bool holds() const { return ok() && value != 0; }
    // One line naming the fault; empty when there is none.
    std::string error() const;
};

struct ExpressionError {
    std::size_t column = 0;  // from 1, in the text as given
    std::string message;
    std::string rest;  // the text from the column on

    // "column 5, at \"+ 3\": expected a value", or "..., at the end: ...".
    std::string text() const;
};

class Expression {
public:
    Evaluation evaluate(const ConditionInputs& inputs) const;

    const std::string& text() const { return text_; }
    bool readsMemory() const { return readsMemory_; }

private:
    friend class ExpressionParser;

    enum class Op : std::uint8_t {
        Constant,
        Register,  // operand: the register's place in REGISTER_WORDS
        Flag,      // operand: its bit in P
        Value,
        Load,  // the byte at the address on top
        Negate,
        Not,
        Truth,  // non-zero to 1
        Add,
        Subtract,
        Less,
        LessOrEqual,
        Greater,
        GreaterOrEqual,
        Equal,
        NotEqual,
        BitAnd,
        BitOr,
        BitXor,
        AndJump,  // top 0: keep it and go to operand; else drop it
        OrJump,   // top not 0: make it 1 and go to operand; else drop it
    };

    struct Instruction {
        Op op;
        bool immediate;  // a binary operator's right side is the operand
        std::int32_t operand;
    };

    std::vector<Instruction> code_;
    std::string text_;
    bool readsMemory_ = false;
};

struct ParsedExpression {
    std::optional<Expression> expression;
    ExpressionError error;

    bool ok() const { return expression.has_value(); }
};

// `symbols` may be null: then no name is known. `firstColumn` is the column
// the text begins at in what the person typed, for errors to count from.
ParsedExpression parseExpression(std::string_view text, ConditionUse use, const SymbolTable* symbols,
                                 std::size_t firstColumn = 1);

// Spaces up to the column, then '^': the line to show under the text.
std::string caretLine(std::size_t column);
