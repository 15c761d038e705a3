// Conditions of breakpoints and watchpoints, parsed and evaluated against
// one machine state.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "debugger/expression.h"
#include "debugger_memory.h"
#include "symbol_tables.h"

namespace {

// The byte handed to evaluate as the one just accessed. The register cases for VALUE expect this
// same number, so "VALUE==0x2A" has to change with it.
constexpr std::uint8_t SEEN_VALUE = 0x2A;

// P = $A5: N, the unused bit, I and C set; V, B, D and Z clear.
constexpr CpuRegisters REGISTERS = {0x3469, 3, 0, 0xF0, 0xA5, 0x1FD};

// The names are picked to collide. "x" is also a register, so a plain x must give register X (3)
// and only ".x" the label's $0300. "@loop" exists under two scopes, so it needs "start::" or
// "helper::" in front. "keys" lies inside the device range of conditionMemory.
SymbolTable conditionSymbols()
{
    return tableOf({label("ptr", 0x0010), label("table", 0x0200), equate("CONST", 0x0042), label("x", 0x0300),
                    label("keys", 0xD015), label("inner", 0xF013, "sub"), label("@loop", 0xF004, "start"),
                    label("@loop", 0xF019, "helper")});
}

// The two bytes at $0010 form a pointer to $1234, low byte first, but brackets read a single byte:
// [ptr] is $34, and [[ptr]] goes on to read $0034, which holds $99. The device range $D010 to
// $D01F covers "keys" at $D015.
DebuggerMemory conditionMemory()
{
    DebuggerMemory memory;
    memory.place(0x0010, {0x34, 0x12});
    memory.place(0x0034, {0x99});
    memory.place(0x0200, {0x01, 0x02});
    memory.deviceFirst = 0xD010;
    memory.deviceLast = 0xD01F;
    return memory;
}

// Refused means that the parser rejects the text. Fault means that the text parses, but evaluating
// it against this machine fails, as a device read does.
enum class Outcome : std::uint8_t { Value, Refused, Fault };

struct ConditionCase {
    std::string text;
    ConditionUse use;
    Outcome outcome;
    std::int32_t value;  // Value
    std::size_t column;  // Refused
    const char* words;   // Refused, Fault: words the error holds
};

ConditionCase value(std::string text, std::int32_t expected, ConditionUse use = ConditionUse::Breakpoint)
{
    return {std::move(text), use, Outcome::Value, expected, 0, ""};
}

// The column counts from 1 and the words need only occur somewhere in the error text, so a case
// can check the part of the message that matters to it.
ConditionCase refused(std::string text, std::size_t column, const char* words,
                      ConditionUse use = ConditionUse::Breakpoint)
{
    return {std::move(text), use, Outcome::Refused, 0, column, words};
}

ConditionCase fault(std::string text, const char* words)
{
    return {std::move(text), ConditionUse::Breakpoint, Outcome::Fault, 0, 0, words};
}

// GoogleTest finds this through the argument's type and uses it to show the condition's text when
// a case fails.
void PrintTo(const ConditionCase& c, std::ostream* out)
{
    *out << "'" << c.text << "'";
}

class Condition : public testing::TestWithParam<ConditionCase> {};

TEST_P(Condition, ParsesAndEvaluatesAsC)
{
    const ConditionCase& c = GetParam();
    const SymbolTable symbols = conditionSymbols();
    const DebuggerMemory memory = conditionMemory();
    const ByteReader reader = memory.reader();
    const ParsedExpression parsed = parseExpression(c.text, c.use, &symbols);
    if (c.outcome == Outcome::Refused) {
        // A refused text must not reach the evaluation below, hence the return at the end of this
        // branch.
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error.column, c.column) << parsed.error.text();
        EXPECT_NE(parsed.error.text().find(c.words), std::string::npos) << parsed.error.text();
        return;
    }
    // The assertion ends the test here on a parse error, because the next line dereferences the
    // expression.
    ASSERT_TRUE(parsed.ok()) << parsed.error.text();
    const Evaluation evaluation = parsed.expression->evaluate({REGISTERS, reader, SEEN_VALUE});
    if (c.outcome == Outcome::Fault) {
        EXPECT_FALSE(evaluation.ok());
        // A condition that could not be evaluated must not count as true, so holds() is checked
        // beside ok().
        EXPECT_FALSE(evaluation.holds());
        EXPECT_NE(evaluation.error().find(c.words), std::string::npos) << evaluation.error();
        return;
    }
    EXPECT_EQ(evaluation.error(), "");
    EXPECT_EQ(evaluation.value, c.value);
    // As in C, any value but zero holds, negative ones included: "X-4" gives -1 and holds.
    EXPECT_EQ(evaluation.holds(), c.value != 0);
}

// VALUE parses only for this use. With the default use it is refused at column 1, which the
// refusals check.
const ConditionUse WATCH = ConditionUse::Watchpoint;
// Forty levels, well past the parser's limit. The refusal is expected at column 33, on the 33rd
// parenthesis, not at the end of the text.
const std::string DEEP = std::string(40, '(') + "1" + std::string(40, ')');

INSTANTIATE_TEST_SUITE_P(
    Registers, Condition,
    testing::Values(value("A==0xF0", 1), value("A==$F0", 1), value("A==240", 1), value("A!=240", 0),
                    value("a == $f0", 1), value("X", 3), value("Y", 0), value("SP", 0x1FD), value("sp==$1FD", 1),
                    value("PC==$3469", 1), value("P", 0xA5), value("N", 1), value("V", 0), value("D", 0),
                    value("I", 1), value("Z", 0), value("C", 1), value("c && !z", 1), value("VALUE==0x2A", 1, WATCH),
                    value("value", SEEN_VALUE, WATCH)));

// Values are signed 32-bit and wrap: 0xFFFFFFFF is -1, and one more is 0. Operators bind as in C:
// in "1|2^3&1", 3&1 is 1, 2^1 is 3 and 1|3 is 3. Comparisons group from the left, so "2>1>0" is
// 1>0. "--X" negates twice and decrements nothing.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, Condition,
    testing::Values(value("X+1", 4), value("X-4", -1), value("X-4<0", 1), value("-X", -3), value("--X", 3),
                    value("0xFFFFFFFF", -1), value("0xFFFFFFFF+1", 0), value("4294967295 == -1", 1),
                    value("-2147483647-1 < 0", 1), value("1+2==3", 1), value("1<2==1", 1), value("2>1>0", 1),
                    value("3>=3", 1), value("3<=2", 0), value("1|2^3&1", 3), value("(1|2)^3", 0),
                    value("6&3", 2), value("6|3", 7), value("6^3", 5), value("1+1&1", 0), value("!0", 1),
                    value("!5", 0), value("!!5", 1), value("!X==0", 1), value("-(1+2)", -3)));

// Both operators give 0 or 1, not an operand: "5 && 7" is 1. && binds tighter than ||, so "1 || 0
// && 0" is 1 and parentheses turn it into 0.
INSTANTIATE_TEST_SUITE_P(
    Logic, Condition,
    testing::Values(value("X==3 && Y==0", 1), value("X==3 && Y", 0), value("5 && 7", 1), value("0 || 7", 1),
                    value("0 || 0", 0), value("1 || 0 && 0", 1), value("(1 || 0) && 0", 0),
                    value("X==4 || X==3 || X==2", 1), value("0 && 0 || 1", 1),
                    // A jump that decides lands on what follows the whole operand.
                    value("(X==3 || Y==2) + 1", 2), value("(X==4 && Y==0) + 1", 1), value("(X && 0) - 1", -1),
                    // The operand that decides stops the evaluation: no device is read.
                    value("X==4 && [$D015]==0", 0), value("X==3 || [keys]", 1),
                    fault("X==3 && [$D015]", "[$D015] belongs to a device")));

// An address is checked at full width, not cut to 16 bits: $10000 and 0-1 are faults instead of
// reads of $0000 and $FFFF. The message shows such an address in decimal.
INSTANTIATE_TEST_SUITE_P(
    MemoryAndNames, Condition,
    testing::Values(value("[ptr]==$34", 1), value("[ptr+1]", 0x12), value("[[ptr]]", 0x99), value("[table+1]", 2),
                    value("[ 0x10 ]", 0x34), value("[$0200] + [$0201]", 3), value("ptr", 0x10), value("CONST", 0x42),
                    value("x", 3), value(".x", 0x300), value(".ptr", 0x10), value("sub::inner", 0xF013),
                    value("start::@loop", 0xF004),
                    fault("[keys]", "[$D015] belongs to a device: the debugger reads no device"),
                    fault("[$10000]", "[65536] lies outside memory"), fault("[0-1]", "[-1] lies outside memory")));

// At the end of the text the column is one past the last character: "A==" gives 4, and three
// spaces do too. For an unclosed bracket the column marks where the closing one was expected, and
// the message names where it was opened. "A===1" is read as "==" followed by a stray "=" at column
// 4.
INSTANTIATE_TEST_SUITE_P(
    Refusals, Condition,
    testing::Values(refused("", 1, "the condition is empty"), refused("   ", 4, "the condition is empty"),
                    refused("A=0xF0", 2, "'=' is not an operator; compare with '=='"),
                    refused("A==", 4, "at the end: expected a value"), refused("A==)", 4, "expected a value"),
                    refused("A 5", 3, "expected an operator or the end"),
                    refused("A==1)", 5, "expected an operator or the end"),
                    refused("(A==1", 6, "expected ')' to close the '(' at column 1"),
                    refused("[ptr", 5, "expected ']' to close the '[' at column 1"),
                    refused("[ptr)", 5, "expected ']'"), refused("A==foo", 4, "no symbol named 'foo'"),
                    refused("@loop==1", 1, "'@loop' names several values"),
                    refused("12ab", 1, "'12ab' is not a number"), refused("$", 1, "'$' is not a number"),
                    refused("0x", 1, "'0x' is not a number"), refused("$FG", 1, "'$FG' is not a number"),
                    refused("0x100000000", 1, "needs more than 32 bits"),
                    refused("VALUE==1", 1, "known only to a watchpoint's condition"),
                    refused("A==#1", 4, "'#' is not part of a condition"),
                    refused("A===1", 4, "'=' is not an operator"),
                    refused("A&&", 4, "expected a value"), refused("!", 2, "expected a value"),
                    refused(".", 1, "'.' is not part of a condition"), refused("A.B", 2, "expected an operator"),
                    refused(DEEP, 33, "nested too deeply"),
                    refused(std::string(40, '!') + "1", 33, "nested too deeply"),
                    refused(std::string(40, '-') + "1", 33, "nested too deeply")));

// The exact wording is compared here, where the table above looks only for fragments. Without a
// symbol table, an unknown name also gets the hint that no symbols are loaded.
TEST(Condition, ErrorPointsAtThePlaceWithTheTextFromThere)
{
    const ParsedExpression inside = parseExpression("A=1 && X", ConditionUse::Breakpoint, nullptr);
    EXPECT_EQ(inside.error.text(), "column 2, at \"=1 && X\": '=' is not an operator; compare with '=='");
    const ParsedExpression end = parseExpression("A==", ConditionUse::Breakpoint, nullptr);
    EXPECT_EQ(end.error.text(), "column 4, at the end: expected a value");
    const ParsedExpression name = parseExpression("A==start", ConditionUse::Breakpoint, nullptr);
    EXPECT_EQ(name.error.text(), "column 4, at \"start\": no symbol named 'start' (no symbols are loaded)");
    // The caret stands under the column, so column 4 takes three spaces before it.
    EXPECT_EQ(caretLine(4), "   ^");
}

// A long expression keeps its values in the stack's bounds: the deepest
// nesting the parser lets through evaluates.
TEST(Condition, EvaluatesTheDeepestItTakes)
{
    // X is 3 inside 31 parentheses, and the "+1" after them shows that the inner value survives
    // the way out: 3 + 1 is 4.
    const std::string deepest = std::string(31, '(') + "X" + std::string(31, ')') + "+1";
    const ParsedExpression parsed = parseExpression(deepest, ConditionUse::Breakpoint, nullptr);
    ASSERT_TRUE(parsed.ok()) << parsed.error.text();
    const DebuggerMemory memory;
    EXPECT_EQ(parsed.expression->evaluate({REGISTERS, memory.reader(), 0}).value, 4);
    std::string chain = "1";
    // Length is not depth: 201 ones joined by plus signs stay at one nesting level and must
    // neither be refused nor overrun the stack.
    for (int term = 0; term < 200; ++term) {
        chain += "+1";
    }
    const ParsedExpression sum = parseExpression(chain, ConditionUse::Breakpoint, nullptr);
    ASSERT_TRUE(sum.ok()) << sum.error.text();
    EXPECT_EQ(sum.expression->evaluate({REGISTERS, memory.reader(), 0}).value, 201);
    // The other side of the limit: 33 parentheses are refused, with a text much shorter than the
    // chain that was just accepted.
    const std::string right = std::string(33, '(') + "1" + std::string(33, ')');
    EXPECT_FALSE(parseExpression(right, ConditionUse::Breakpoint, nullptr).ok());
}

TEST(Condition, SaysWhetherItReadsMemory)
{
    // The answer comes from the parsed expression alone, with no evaluation and no machine state.
    // Both texts must parse, since the result is dereferenced unchecked.
    EXPECT_FALSE(parseExpression("A==1 && X", ConditionUse::Breakpoint, nullptr).expression->readsMemory());
    EXPECT_TRUE(parseExpression("A==[$10]", ConditionUse::Breakpoint, nullptr).expression->readsMemory());
}

}  // namespace
