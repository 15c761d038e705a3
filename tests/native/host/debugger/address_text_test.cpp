// Addresses as typed on the command line and in the window's fields:
// numbers in either convention, names, name+N and ranges.
#include <gtest/gtest.h>

#include <string>

#include "debugger/address_text.h"
#include "symbol_tables.h"

namespace {

// Runs tables of typed text through parseAddress and parseAddressRange and compares the whole
// error line, then the value where there is no error. The tables share one set of symbols, chosen
// to collide with the syntax: "add" is also a hexadecimal number, "@loop" exists in two scopes,
// and "top" lies so near the end that a small offset passes $FFFF. Each test builds its own table
// and lends it to the parser by pointer. A separate test passes a null pointer and an empty table,
// which both leave numbers only.
SymbolTable programSymbols()
{
    return tableOf({label("start", 0xF000), label("table", 0x0200), label("add", 0x3000),
                    label("inner", 0xF013, "sub"), label("@loop", 0xF004, "start"), label("@loop", 0xF019, "helper"),
                    equate("zp", 0x0010), label("top", 0xFFFE)});
}

struct AddressCase {
    const char* text;
    NumberStyle style;
    // Compared only when the text is taken, so the 0 in the failing rows is never looked at.
    std::uint16_t address;
    const char* error;  // the whole line; empty when taken
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AddressCase. The cases have no names of their own, and this text is what identifies a failing
// row. The style belongs in it, because the same text appears under both conventions.
void PrintTo(const AddressCase& c, std::ostream* out)
{
    *out << "'" << c.text << "' " << (c.style == NumberStyle::Prefixed ? "prefixed" : "bare hex");
}

class TypedAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(TypedAddress, IsANumberOrANameWithAnOffset)
{
    const SymbolTable symbols = programSymbols();
    const AddressCase& c = GetParam();
    // The error is compared for every row, so a text taken by mistake fails even though its
    // address is then compared as well.
    const ParsedAddress parsed = parseAddress(c.text, c.style, &symbols);
    EXPECT_EQ(parsed.error, c.error);
    if (parsed.ok()) {
        EXPECT_EQ(parsed.address, c.address);
    }
}

constexpr NumberStyle PREFIXED = NumberStyle::Prefixed;
constexpr NumberStyle BARE = NumberStyle::BareHex;

// The same digits differ by convention: "start+10" is $F00A when prefixed, with a decimal 10, and
// $F010 in a bare field. Results are checked at both ends of memory: $FFFE + 2 is $10000, and
// $0200 - $201 is below zero. "bad" is plainly a number because no symbol has that name, while
// "add" has to be refused as ambiguous. "start" cannot be hexadecimal, so it needs no dot even in
// a bare field.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedAddress,
    testing::Values(
        // Numbers as each convention takes them.
        AddressCase{"0xF000", PREFIXED, 0xF000, ""}, AddressCase{"$f000", PREFIXED, 0xF000, ""},
        AddressCase{"61440", PREFIXED, 0xF000, ""}, AddressCase{" 0x10 ", PREFIXED, 0x0010, ""},
        AddressCase{"F000", BARE, 0xF000, ""}, AddressCase{"$F000", BARE, 0xF000, ""},
        AddressCase{"0xf000", BARE, 0xF000, ""}, AddressCase{"1000", BARE, 0x1000, ""},
        AddressCase{"F000", PREFIXED, 0, "no symbol named 'F000' (hexadecimal takes $ or 0x)"},
        AddressCase{"12ab", PREFIXED, 0, "'12ab' is not a number (hexadecimal takes $ or 0x)"},
        AddressCase{"12g", BARE, 0, "'12g' is not a number"},
        AddressCase{"70000", PREFIXED, 0, "'70000' is $11170, beyond $FFFF"},
        AddressCase{"$10000", BARE, 0, "'$10000' is $10000, beyond $FFFF"},
        AddressCase{"", PREFIXED, 0, "no address given"}, AddressCase{"  ", BARE, 0, "no address given"},
        // Names, with their scopes, and offsets in the field's convention.
        AddressCase{"start", PREFIXED, 0xF000, ""}, AddressCase{"start", BARE, 0xF000, ""},
        AddressCase{"start+3", PREFIXED, 0xF003, ""}, AddressCase{"start + 3", PREFIXED, 0xF003, ""},
        AddressCase{"start+10", PREFIXED, 0xF00A, ""}, AddressCase{"start+10", BARE, 0xF010, ""},
        AddressCase{"start+$10", PREFIXED, 0xF010, ""}, AddressCase{"table-1", PREFIXED, 0x01FF, ""},
        AddressCase{"$0200+2", PREFIXED, 0x0202, ""}, AddressCase{"zp+1", PREFIXED, 0x0011, ""},
        AddressCase{"inner", PREFIXED, 0xF013, ""}, AddressCase{"sub::inner", PREFIXED, 0xF013, ""},
        AddressCase{"start::@loop", PREFIXED, 0xF004, ""}, AddressCase{"helper::@loop+1", BARE, 0xF01A, ""},
        AddressCase{"@loop", PREFIXED, 0,
                    "'@loop' names several values: start::@loop = $F004, helper::@loop = $F019; give its scope "
                    "(scope::name) or the address"},
        AddressCase{"nothing", PREFIXED, 0, "no symbol named 'nothing'"},
        AddressCase{"start+x", PREFIXED, 0, "'start+x': 'x' is not a number"},
        AddressCase{"start-", PREFIXED, 0, "'start-': no offset after the sign"},
        AddressCase{"top+2", PREFIXED, 0, "'top+2' is $10000, beyond $FFFF"},
        AddressCase{"table-$201", PREFIXED, 0, "'table-$201' lies below $0000"},
        AddressCase{"st*rt", PREFIXED, 0, "'st*rt' is not a number"},
        // A bare hexadecimal field reads "add" as a number too, and says so.
        AddressCase{"add", PREFIXED, 0x3000, ""}, AddressCase{".add", BARE, 0x3000, ""},
        AddressCase{"$add", BARE, 0x0ADD, ""}, AddressCase{"bad", BARE, 0x0BAD, ""},
        AddressCase{"add", BARE, 0,
                    "'add' is both the number $0ADD and a name: write $add for the number or .add for the name"},
        AddressCase{".", PREFIXED, 0, "'.' is not a name"},
        AddressCase{".nothing", BARE, 0, "no symbol named 'nothing'"}));

TEST(TypedAddress, IsOnlyANumberWithoutSymbols)
{
    // An offset needs no symbols when its base is a number.
    EXPECT_EQ(parseAddress("0xF000+2", NumberStyle::Prefixed, nullptr).address, 0xF002);
    EXPECT_EQ(parseAddress("start", NumberStyle::Prefixed, nullptr).error,
              "'start' is not a number, and no symbols are loaded");
    // A table without entries must give the same answers as no table at all, down to the message.
    const SymbolTable empty;
    EXPECT_EQ(parseAddress("F000", NumberStyle::BareHex, &empty).address, 0xF000);
    EXPECT_EQ(parseAddress(".start", NumberStyle::BareHex, &empty).error,
              "'.start' is not a number, and no symbols are loaded");
}

struct RangeCase {
    const char* text;
    NumberStyle style;
    // An address and a count of bytes. The count has to reach 0x10000, the whole memory, which
    // does not fit in 16 bits.
    MemoryRange range;
    // Tells a length that was typed from the single byte assumed when there is none: "table" and
    // "$FFFF:1" both cover one byte, but only the second sets this.
    bool lengthGiven;
    const char* error;
};

void PrintTo(const RangeCase& c, std::ostream* out)
{
    *out << "'" << c.text << "'";
}

class TypedRange : public testing::TestWithParam<RangeCase> {};

TEST_P(TypedRange, IsAnAddressAndACountOfBytes)
{
    const SymbolTable symbols = programSymbols();
    const RangeCase& c = GetParam();
    const ParsedRange parsed = parseAddressRange(c.text, c.style, &symbols);
    EXPECT_EQ(parsed.error, c.error);
    // The range and the flag of a refused text are not compared, so those rows leave the range
    // empty.
    if (parsed.ok()) {
        EXPECT_EQ(parsed.range, c.range);
        EXPECT_EQ(parsed.lengthGiven, c.lengthGiven);
    }
}

// A double colon belongs to the name and a single one starts the length: "sub::inner:2" is two
// bytes at $F013. The end is exact: "$FFFF:1" is the last byte and is taken, "$FFFF:2" would need
// $10000 and is not, and "0:65536" is all of memory.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedRange,
    testing::Values(RangeCase{"$0200:4", PREFIXED, {0x0200, 4}, true, ""},
                    // A length is a count: decimal in a hexadecimal field too.
                    RangeCase{"0200:16", BARE, {0x0200, 16}, true, ""},
                    RangeCase{"table:$10", BARE, {0x0200, 16}, true, ""},
                    RangeCase{"table", PREFIXED, {0x0200, 1}, false, ""},
                    RangeCase{"sub::inner:2", PREFIXED, {0xF013, 2}, true, ""},
                    RangeCase{"sub::inner", PREFIXED, {0xF013, 1}, false, ""},
                    RangeCase{"$FFFF:1", PREFIXED, {0xFFFF, 1}, true, ""},
                    RangeCase{"0:65536", PREFIXED, {0x0000, 0x10000}, true, ""},
                    RangeCase{"$FFFF:2", PREFIXED, {}, true, "'$FFFF:2' runs past $FFFF"},
                    RangeCase{"table:0", PREFIXED, {}, true, "'table:0': a length of 0 holds no byte"},
                    RangeCase{"table:", PREFIXED, {}, true,
                              "'' is not a length (decimal, or hexadecimal after $ or 0x)"},
                    RangeCase{"table:x", PREFIXED, {}, true,
                              "'x' is not a length (decimal, or hexadecimal after $ or 0x)"},
                    RangeCase{"nothing:2", PREFIXED, {}, true, "no symbol named 'nothing'"}));

}  // namespace
