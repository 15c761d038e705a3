/*
 * Turns typed text into a 16-bit address or a range of bytes, or into a one-line error.
 * parseAddressRange cuts the length off at its colon and hands the rest to parseAddress, which
 * cuts the offset off at its sign and hands what remains to resolveBase, where number and name are
 * told apart. Nothing is kept between calls. A non-empty error marks failure, so each step tests
 * it before using the value beside it.
 */
#include "debugger/address_text.h"

#include <cctype>

#include "debugger/text_pieces.h"
#include "machine/hex_text.h"

namespace {

constexpr std::uint32_t LAST_ADDRESS = 0xFFFF;

std::string quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// Takes the full 32 bits because the sum has to fit, not its parts: "$10005-6" is $FFFF.
std::optional<std::uint32_t> parseAnyStyledNumber(std::string_view text, NumberStyle style)
{
    return parseStyledNumber(text, style, UINT32_MAX);
}

// A number or a name, without an offset; the value or an error.
struct Resolved {
    std::int64_t value = 0;
    std::string error;
};

// `name` is looked up and `typed` is quoted in the error; they differ by the leading '.'.
Resolved resolveName(std::string_view name, std::string_view typed, const SymbolTable* symbols)
{
    if (symbols == nullptr || symbols->empty()) {
        return {0, quoted(typed) + " is not a number, and no symbols are loaded"};
    }
    const NameLookup lookup = symbols->find(name);
    return lookup.ok() ? Resolved{lookup.symbol->value, ""} : Resolved{0, lookup.error};
}

Resolved resolveBase(std::string_view text, NumberStyle style, const SymbolTable* symbols)
{
    if (text.empty()) {
        return {0, "no address given"};
    }
    if (text.starts_with('.')) {
        const std::string_view name = text.substr(1);
        return isSymbolName(name) ? resolveName(name, text, symbols) : Resolved{0, quoted(text) + " is not a name"};
    }
    // Both readings are tried before either is taken. In a bare hexadecimal field "add" is $0ADD,
    // and if a symbol has that name too, the text is refused rather than guessed at.
    const std::optional<std::uint32_t> number = parseAnyStyledNumber(text, style);
    const bool named = isSymbolName(text) && symbols != nullptr && symbols->find(text).ok();
    if (number && named) {
        return {0, quoted(text) + " is both the number " + dollarHex(*number, 4) + " and a name: write $" +
                       std::string(text) + " for the number or ." + std::string(text) + " for the name"};
    }
    if (number) {
        return {*number, ""};
    }
    // "F000" in the prefixed style lands here, since it is spelled like a name; if no symbol
    // matches, the hint tells how to write it as a number.
    if (isSymbolName(text)) {
        Resolved resolved = resolveName(text, text, symbols);
        const bool hexDigits = parseHexDigits(text).has_value();
        if (!resolved.error.empty() && style == NumberStyle::Prefixed && hexDigits) {
            resolved.error += " (hexadecimal takes $ or 0x)";
        }
        return resolved;
    }
    // The cast matters: isdigit is undefined for a negative char.
    const bool decimalLooking = std::isdigit(static_cast<unsigned char>(text.front())) != 0;
    return {0, quoted(text) + " is not a number" +
                   (style == NumberStyle::Prefixed && decimalLooking ? " (hexadecimal takes $ or 0x)" : "")};
}

// Where the offset's sign stands: the first '+' or '-' after the first
// character (a name holds neither).
std::size_t signPosition(std::string_view text)
{
    return text.find_first_of("+-", 1);
}

// The colon before a length: one not part of a scope's "::".
std::size_t lengthColon(std::string_view text)
{
    // Counts down from the last character without wrapping below 0. In "sub::inner:4" it stops at
    // index 10; in "sub::inner" both colons have a neighbour, so there is no length.
    for (std::size_t at = text.size(); at-- > 0;) {
        const bool colon = text[at] == ':';
        const bool before = at > 0 && text[at - 1] == ':';
        const bool after = at + 1 < text.size() && text[at + 1] == ':';
        if (colon && !before && !after) {
            return at;
        }
    }
    return std::string_view::npos;
}

}  // namespace

bool isSymbolName(std::string_view text)
{
    return !text.empty() && isNameStart(text.front()) && nameEnd(text, 0) == text.size();
}

std::optional<std::uint32_t> parseStyledNumber(std::string_view text, NumberStyle style, std::uint32_t maximum)
{
    if (style == NumberStyle::Prefixed) {
        return parseNumber(text, maximum);
    }
    const std::optional<std::uint32_t> value = parseHexDigits(withoutHexPrefix(text));
    return value && *value <= maximum ? value : std::nullopt;
}

ParsedAddress parseAddress(std::string_view text, NumberStyle style, const SymbolTable* symbols)
{
    text = trimmed(text);
    // Found after trimming, since the position indexes the trimmed text. Without a sign it is
    // npos, and substr then takes everything.
    const std::size_t sign = signPosition(text);
    const Resolved base = resolveBase(trimmed(text.substr(0, sign)), style, symbols);
    if (!base.error.empty()) {
        return {0, base.error};
    }
    std::int64_t value = base.value;
    if (sign != std::string_view::npos) {
        const std::string_view offsetText = trimmed(text.substr(sign + 1));
        const std::optional<std::uint32_t> offset = parseAnyStyledNumber(offsetText, style);
        if (!offset) {
            return {0, quoted(text) + ": " +
                           (offsetText.empty() ? "no offset after the sign" : quoted(offsetText) + " is not a number")};
        }
        // Widened to signed 64 bits before negating, so "2-3" gives -1 and is reported as below
        // $0000 instead of wrapping.
        value += text[sign] == '+' ? std::int64_t{*offset} : -std::int64_t{*offset};
    }
    if (value < 0) {
        return {0, quoted(text) + " lies below $0000"};
    }
    if (value > LAST_ADDRESS) {
        return {0, quoted(text) + " is " + dollarHex(static_cast<std::uint32_t>(value), 4) + ", beyond $FFFF"};
    }
    return {static_cast<std::uint16_t>(value), ""};
}

ParsedRange parseAddressRange(std::string_view text, NumberStyle style, const SymbolTable* symbols)
{
    text = trimmed(text);
    const std::size_t colon = lengthColon(text);
    const ParsedAddress first = parseAddress(text.substr(0, colon), style, symbols);
    if (!first.ok()) {
        return {{}, false, first.error};
    }
    if (colon == std::string_view::npos) {
        return {{first.address, 1}, false, ""};
    }
    const std::string_view lengthText = trimmed(text.substr(colon + 1));
    // Ignores `style`: "F000:10" in a bare hexadecimal field is ten bytes, not sixteen.
    const std::optional<std::uint32_t> length = parseNumber(lengthText, UINT32_MAX);
    if (!length) {
        return {{}, true, quoted(lengthText) + " is not a length (decimal, or hexadecimal after $ or 0x)"};
    }
    if (*length == 0) {
        return {{}, true, quoted(text) + ": a length of 0 holds no byte"};
    }
    // Compares with the room left instead of adding, which could wrap at 32 bits. From $FFF0 there
    // is room for 16 bytes.
    if (*length > LAST_ADDRESS + 1 - first.address) {
        return {{}, true, quoted(text) + " runs past $FFFF"};
    }
    return {{first.address, *length}, true, ""};
}
