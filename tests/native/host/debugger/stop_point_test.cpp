// Breakpoints and watchpoints as typed: the address or range, a condition
// and a count, in either order.
#include <gtest/gtest.h>

#include <string>

#include "debugger/stop_point.h"
#include "debugger_memory.h"
#include "symbol_tables.h"

namespace {

// Runs typed stop points through parseStopPoint and compares the range, count, condition and error
// line that come back. Each StopCase row goes through the one TypedStop test, which parses the
// text against the labels of stopSymbols() and compares the error and its column first; a refused
// row ends there. For a taken row the range and count follow, and a condition is evaluated against
// these registers and SEEN_VALUE. The rows' outcomes therefore hang on these numbers: A is 0xF0
// and X is 3, so changing either here makes rows fail.
constexpr CpuRegisters REGISTERS = {0x3469, 3, 0, 0xF0, 0x24, 0x1FF};
constexpr std::uint8_t SEEN_VALUE = 0x2A;

// The label "after" is spelled like the keyword on purpose: the rows reach it as ".after", where
// the dot makes it a name. "inner" sits in scope "sub" to exercise "sub::inner".
SymbolTable stopSymbols()
{
    return tableOf({label("V_OUTP", 0xF123), label("table", 0x0200), label("inner", 0xF013, "sub"),
                    label("after", 0x0300)});
}

// None demands that no condition comes back at all, which differs from Fails, a condition that is
// present but does not hold.
enum class Condition : std::uint8_t { None, Holds, Fails };

// In a refused row only error and column are compared, so its range, count and condition are mere
// fillers.
struct StopCase {
    const char* text;
    StopKind kind;
    NumberStyle style;
    MemoryRange range;
    std::uint32_t stopOnHit;
    Condition condition;  // against REGISTERS and SEEN_VALUE
    const char* error;    // the whole line; empty when taken
    std::size_t column;   // of a condition's error
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in StopCase's namespace; a
// failing row is then named by its typed text.
void PrintTo(const StopCase& c, std::ostream* out)
{
    *out << "'" << c.text << "'";
}

class TypedStop : public testing::TestWithParam<StopCase> {};

TEST_P(TypedStop, GivesTheRangeTheConditionAndTheCount)
{
    const StopCase& c = GetParam();
    const SymbolTable symbols = stopSymbols();
    const ParsedStopPoint parsed = parseStopPoint(c.text, c.kind, c.style, &symbols);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.column, c.column);
    // A refused text has no point worth reading, and its error was already compared above.
    if (!parsed.ok()) {
        return;
    }
    EXPECT_EQ(parsed.point.range, c.range);
    EXPECT_EQ(parsed.point.stopOnHit, c.stopOnHit);
    // Fatal, because the block below is skipped without a condition: a lost one would otherwise
    // pass unnoticed.
    ASSERT_EQ(parsed.point.condition.has_value(), c.condition != Condition::None);
    if (parsed.point.condition) {
        const DebuggerMemory memory;
        const ByteReader reader = memory.reader();
        EXPECT_EQ(parsed.point.condition->evaluate({REGISTERS, reader, SEEN_VALUE}).holds(),
                  c.condition == Condition::Holds);
    }
}

constexpr StopKind BREAK = StopKind::Breakpoint;
constexpr StopKind WATCH = StopKind::Watchpoint;
// The style decides what digits without a prefix mean in an address: "3469" is 0x3469 as BareHex,
// while "F000" as Prefixed is looked up as a symbol.
constexpr NumberStyle PREFIXED = NumberStyle::Prefixed;
constexpr NumberStyle BARE = NumberStyle::BareHex;

// Counts and range lengths stay decimal even in the BareHex style: "after 10" gives 10 and
// "0200:16" gives 16 bytes, while "$10" gives 16. Keywords match in either case.
INSTANTIATE_TEST_SUITE_P(
    Taken, TypedStop,
    testing::Values(
        StopCase{"0x3469", BREAK, PREFIXED, {0x3469, 1}, 1, Condition::None, "", 0},
        StopCase{"0x3469 if A==0xF0", BREAK, PREFIXED, {0x3469, 1}, 1, Condition::Holds, "", 0},
        StopCase{"0x3469 if A==0xF1", BREAK, PREFIXED, {0x3469, 1}, 1, Condition::Fails, "", 0},
        StopCase{"V_OUTP after 5", BREAK, PREFIXED, {0xF123, 1}, 5, Condition::None, "", 0},
        StopCase{"V_OUTP+2 if X==3 after 2", BREAK, PREFIXED, {0xF125, 1}, 2, Condition::Holds, "", 0},
        StopCase{"V_OUTP after 2 if X==3", BREAK, PREFIXED, {0xF123, 1}, 2, Condition::Holds, "", 0},
        StopCase{"V_OUTP  IF  X == 3  AFTER  $10", BREAK, PREFIXED, {0xF123, 1}, 16, Condition::Holds, "", 0},
        StopCase{"3469 if A==$F0 after 10", BREAK, BARE, {0x3469, 1}, 10, Condition::Holds, "", 0},
        StopCase{"0x0200 if VALUE==0x2A", WATCH, PREFIXED, {0x0200, 1}, 1, Condition::Holds, "", 0},
        StopCase{"table:4 if VALUE!=0x2A", WATCH, PREFIXED, {0x0200, 4}, 1, Condition::Fails, "", 0},
        StopCase{"sub::inner:2 after 3", WATCH, PREFIXED, {0xF013, 2}, 3, Condition::None, "", 0},
        StopCase{"0200:16", WATCH, BARE, {0x0200, 16}, 1, Condition::None, "", 0},
        StopCase{"V_OUTP if [.after]==0", BREAK, PREFIXED, {0xF123, 1}, 1, Condition::Holds, "", 0},
        StopCase{".after", BREAK, PREFIXED, {0x0300, 1}, 1, Condition::None, "", 0}));

// A condition's column counts from 1 over the whole typed text, not from the start of the
// condition: in "0x3469 if A=0xF0" the '=' is character 12. Errors outside a condition carry
// column 0.
INSTANTIATE_TEST_SUITE_P(
    Refused, TypedStop,
    testing::Values(
        StopCase{"0x3469 if A=0xF0", BREAK, PREFIXED, {}, 1, Condition::None,
                 "condition: column 12, at \"=0xF0\": '=' is not an operator; compare with '=='", 12},
        StopCase{"0x3469 after 2 if (A", BREAK, PREFIXED, {}, 1, Condition::None,
                 "condition: column 21, at the end: expected ')' to close the '(' at column 19", 21},
        StopCase{"0x3469 if VALUE==1", BREAK, PREFIXED, {}, 1, Condition::None,
                 "condition: column 11, at \"VALUE==1\": VALUE, the byte a watchpoint saw, is known only to a "
                 "watchpoint's condition",
                 11},
        StopCase{"$0200:4", BREAK, PREFIXED, {}, 1, Condition::None, "a breakpoint takes one address, not a range", 0},
        StopCase{"V_OUTP if", BREAK, PREFIXED, {}, 1, Condition::None, "'if' needs a condition", 0},
        StopCase{"V_OUTP if after 2", BREAK, PREFIXED, {}, 1, Condition::None, "'if' needs a condition", 0},
        StopCase{"V_OUTP after 0", BREAK, PREFIXED, {}, 1, Condition::None,
                 "'after' takes a count of 1 or more, not '0'", 0},
        StopCase{"V_OUTP after", BREAK, PREFIXED, {}, 1, Condition::None, "'after' takes a count of 1 or more", 0},
        StopCase{"V_OUTP after x", BREAK, PREFIXED, {}, 1, Condition::None,
                 "'after' takes a count of 1 or more, not 'x'", 0},
        StopCase{"V_OUTP after 2 3", BREAK, PREFIXED, {}, 1, Condition::None,
                 "'after' takes a count of 1 or more, not '2 3'", 0},
        StopCase{"V_OUTP if A==1 if X==2", BREAK, PREFIXED, {}, 1, Condition::None, "'if' is given twice", 0},
        StopCase{"V_OUTP after 1 After 2", BREAK, PREFIXED, {}, 1, Condition::None, "'after' is given twice", 0},
        StopCase{"if A==1", BREAK, PREFIXED, {}, 1, Condition::None, "no address given", 0},
        StopCase{"F000 if A==1", BREAK, PREFIXED, {}, 1, Condition::None,
                 "no symbol named 'F000' (hexadecimal takes $ or 0x)", 0},
        StopCase{"$FFFF:2 if VALUE", WATCH, PREFIXED, {}, 1, Condition::None, "'$FFFF:2' runs past $FFFF", 0},
        StopCase{"nowhere after 2", WATCH, PREFIXED, {}, 1, Condition::None, "no symbol named 'nowhere'", 0}));

}  // namespace
