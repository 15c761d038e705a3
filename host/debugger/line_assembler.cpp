/*
 * Parses one line of assembly in a single left-to-right pass and yields either its bytes or one
 * refusal with a column. The scanning helpers share and move the cursor pos_, and the leading word
 * decides between a byte list and an instruction. An instruction takes two stages: operand()
 * records the written form and its value, then encode() looks for an opcode whose mode suits that
 * form. A step that cannot go on records the reason through fail() and returns nullopt, which its
 * callers pass up unchanged until assemble() turns it into the result.
 */
#include "debugger/line_assembler.h"

#include <cctype>
#include <initializer_list>
#include <iterator>
#include <optional>

#include "debugger/opcode_table.h"
#include "machine/hex_text.h"
#include "machine/memory_range.h"

namespace {

using enum AddressingMode;

// What an operand looks like, before the instruction picks a mode for it.
enum class OperandForm : std::uint8_t {
    None,         // LDA needs one; NOP, ASL take it as implied or accumulator
    Accumulator,  // A
    Immediate,    // #value
    Direct,       // value: zero page, absolute, or a branch's target
    DirectX,      // value,X
    DirectY,      // value,Y
    IndirectX,    // (value,X)
    IndirectY,    // (value),Y
    Indirect,     // (value)
};

// The modes a form with a value stands for: with a one-byte operand, and
// with a two-byte one.
struct FormModes {
    std::optional<AddressingMode> byteMode;
    std::optional<AddressingMode> wordMode;
};

// Indexed by the numeric value of OperandForm, so the rows must stand in the order of its
// enumerators. The static_assert below compares the count alone; the order has to be kept by hand.
constexpr FormModes FORM_MODES[] = {
    {},                              // None
    {},                              // Accumulator
    {Immediate, std::nullopt},       // Immediate
    {ZeroPage, Absolute},            // Direct
    {ZeroPageX, AbsoluteX},          // DirectX
    {ZeroPageY, AbsoluteY},          // DirectY
    {IndexedIndirect, std::nullopt}, // IndirectX
    {IndirectIndexed, std::nullopt}, // IndirectY
    {std::nullopt, Indirect},        // Indirect
};
static_assert(std::size(FORM_MODES) == static_cast<std::size_t>(OperandForm::Indirect) + 1);

constexpr FormModes formModes(OperandForm form)
{
    return FORM_MODES[static_cast<std::size_t>(form)];
}

// The range of a signed byte, which is what a branch instruction stores as its offset.
constexpr std::int64_t BRANCH_BACK_MOST = -128;
constexpr std::int64_t BRANCH_AHEAD_MOST = 127;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isNameStart(char c)
{
    // Digits are left out so that term() can tell a name from a number by the first character. The
    // cast matters because the <cctype> functions are undefined for negative char values.
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '@';
}

bool isNameChar(char c)
{
    return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0;
}

char upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string upperText(std::string_view text)
{
    std::string result;
    for (char c : text) {
        result += upper(c);
    }
    return result;
}

std::string quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// A value with the text it was written as, for the refusals.
struct Value {
    // `text` is a view into the line being parsed, so a Value must not outlive that line. `column`
    // is where the expression begins, including a leading '<' or '>'.
    std::int64_t number = 0;
    std::size_t column = 0;
    std::string_view text;
};

// Two columns serve different refusals: `column` when the form itself does not suit the
// instruction, value.column when the number is at fault. `forceColumn` has a meaning only where
// `forceAbsolute` is set.
struct Operand {
    OperandForm form = OperandForm::None;
    Value value;
    std::size_t column = 0;
    bool forceAbsolute = false;
    std::size_t forceColumn = 0;
};

using Bytes = std::vector<std::uint8_t>;

class LineParser {
public:
    // Cutting at the first ';' here means no later step has to know about comments; without one,
    // find() gives npos and substr() keeps the whole line. The line and the resolver are referred
    // to, not copied, and must outlive the parser.
    LineParser(std::string_view line, std::uint16_t address, const NameResolver& names)
        : line_(line.substr(0, line.find(';'))), address_(address), names_(names)
    {
    }

    AssembledLine assemble();

private:
    std::optional<Bytes> instruction(const std::string& mnemonic);
    std::optional<Bytes> byteList();
    std::optional<Operand> operand();
    std::optional<Operand> indirectOperand(Operand result);
    std::optional<Bytes> encode(const std::string& mnemonic, const Operand& operand);
    std::optional<Bytes> encodeValue(const std::string& mnemonic, const Operand& operand);
    std::optional<Bytes> encodeBranch(std::uint8_t opcode, const Operand& operand);
    std::optional<Value> expression();
    std::optional<std::int64_t> term();
    std::optional<std::int64_t> number();

    void skipBlanks()
    {
        while (pos_ < line_.size() && isBlank(line_[pos_])) {
            ++pos_;
        }
    }
    bool atEnd()
    {
        skipBlanks();
        return pos_ >= line_.size();
    }
    // Takes `wanted` (an upper-case letter matches either case) after blanks.
    bool take(char wanted)
    {
        // Blanks are passed over even when the character then does not match. A refusal placed at
        // pos_ after a failed take() therefore points at the character found, not at the blanks
        // before it.
        skipBlanks();
        if (pos_ < line_.size() && upper(line_[pos_]) == wanted) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool takeAccumulator();
    bool takeAbsolutePrefix();
    std::string_view scanWhile(bool (*belongs)(char))
    {
        const std::size_t start = pos_;
        while (pos_ < line_.size() && belongs(line_[pos_])) {
            ++pos_;
        }
        return line_.substr(start, pos_ - start);
    }
    // A name, with "::" between the parts of a scoped one.
    std::string_view scanName()
    {
        // The "::" is taken only when a name can start after it: in "a::1" the name is "a", and
        // "::1" is left for the caller.
        const std::size_t start = pos_;
        scanWhile(isNameChar);
        while (line_.substr(pos_, 2) == "::" && pos_ + 2 < line_.size() && isNameStart(line_[pos_ + 2])) {
            pos_ += 2;
            scanWhile(isNameChar);
        }
        return line_.substr(start, pos_ - start);
    }
    // The text from `column` up to the next blank, to quote in a refusal.
    std::string_view pieceAt(std::size_t column) const
    {
        std::size_t end = column;
        while (end < line_.size() && !isBlank(line_[end])) {
            ++end;
        }
        return line_.substr(column, end - column);
    }
    std::nullopt_t fail(std::size_t column, std::string message)
    {
        // The first refusal stands. Returning nullopt lets a caller record the reason and return
        // in one statement, whatever its optional holds.
        if (!failure_.has_value()) {
            failure_ = AssembledLine{{}, std::move(message), column};
        }
        return std::nullopt;
    }

    std::string_view line_;
    std::uint16_t address_;
    const NameResolver& names_;
    // The index of the next unread character, from 0 to line_.size(); at the upper end nothing is
    // left.
    std::size_t pos_ = 0;
    std::optional<AssembledLine> failure_;
};

AssembledLine LineParser::assemble()
{
    skipBlanks();
    const std::size_t column = pos_;
    // The '.' admits ".byte". Digits are taken too, so "LDA1" is looked up as one word and not as
    // LDA with the operand 1, while "LDA#1" still splits, since '#' cannot belong to a name.
    const std::string mnemonic = upperText(scanWhile([](char c) { return isNameChar(c) || c == '.'; }));
    std::optional<Bytes> bytes;
    if (mnemonic == ".BYTE") {
        bytes = byteList();
    } else if (isMnemonic(mnemonic)) {
        bytes = instruction(mnemonic);
    } else if (column >= line_.size()) {
        fail(column, "no instruction given");
    } else {
        // The mnemonic was upper-cased for the lookup, so the refusal quotes the line itself to
        // keep the user's spelling. It is empty when the first character cannot begin a word, as
        // in "#5", and then the text up to the next blank is quoted.
        fail(column, quoted(mnemonic.empty() ? pieceAt(column) : line_.substr(column, mnemonic.size())) +
                         " is not an instruction");
    }
    // A parser stops where its syntax ends, so text left over is caught here: "LDA #1 2" encodes
    // as far as the 1 and is refused at the 2.
    if (bytes && !atEnd()) {
        fail(pos_, "unexpected " + quoted(line_.substr(pos_)));
    }
    // Must come before `bytes` is dereferenced: it is empty exactly when a step failed, and each
    // such step has gone through fail().
    if (failure_) {
        return *failure_;
    }
    return AssembledLine{*bytes, {}, 0};
}

std::optional<Bytes> LineParser::instruction(const std::string& mnemonic)
{
    // An implied instruction has no other mode: whatever follows it is wrong.
    if (findOpcode(mnemonic, Implied) && !atEnd()) {
        return fail(pos_, mnemonic + " takes no operand");
    }
    const std::optional<Operand> parsed = operand();
    return parsed ? encode(mnemonic, *parsed) : std::nullopt;
}

std::optional<Bytes> LineParser::byteList()
{
    Bytes bytes;
    if (atEnd()) {
        return fail(pos_, ".byte needs at least one value");
    }
    // A value is required after each comma, so ".byte 1," is refused with "a value is missing".
    do {
        const std::optional<Value> value = expression();
        if (!value) {
            return std::nullopt;
        }
        // expression() has already refused negative values, so the upper bound is enough. A word
        // can be given as two bytes: with '>' before it, $1234 becomes $12 and passes.
        if (value->number > 0xFF) {
            return fail(value->column, quoted(value->text) + " is " + dollarHex(value->number, 2) + ", more than a byte");
        }
        bytes.push_back(static_cast<std::uint8_t>(value->number));
    } while (take(','));
    return bytes;
}

bool LineParser::takeAccumulator()
{
    const std::size_t start = pos_;
    // A counts as the accumulator only when nothing follows it. Otherwise the cursor goes back, so
    // that "a:$12" or "A+1" is read again as a prefix or a name. A symbol called just A cannot be
    // a direct operand by itself.
    if (take('A') && atEnd()) {
        return true;
    }
    pos_ = start;
    return false;
}

// "a:" before an absolute operand; "a::name" is a scoped name instead.
bool LineParser::takeAbsolutePrefix()
{
    skipBlanks();
    const std::string_view rest = line_.substr(pos_);
    // "a:" with nothing after it is accepted here, and expression() then reports the missing
    // value.
    if (rest.size() >= 2 && upper(rest[0]) == 'A' && rest[1] == ':' && (rest.size() == 2 || rest[2] != ':')) {
        pos_ += 2;
        return true;
    }
    return false;
}

std::optional<Operand> LineParser::operand()
{
    Operand result;
    // A missing operand is no failure yet; encode() decides whether the mnemonic can stand without
    // one.
    if (atEnd()) {
        result.column = pos_;
        return result;
    }
    result.column = pos_;
    // Has to be tried before the prefix and the expression, since the latter would take a lone A
    // for a name.
    if (takeAccumulator()) {
        result.form = OperandForm::Accumulator;
        return result;
    }
    if (take('#')) {
        result.form = OperandForm::Immediate;
    } else if (take('(')) {
        // A leading '(' opens an indirect operand; expression() has no parentheses for grouping.
        return indirectOperand(result);
    } else {
        result.forceColumn = pos_;
        result.forceAbsolute = takeAbsolutePrefix();
        result.form = OperandForm::Direct;
    }
    const std::optional<Value> value = expression();
    if (!value) {
        return std::nullopt;
    }
    result.value = *value;
    // An index is looked for only after a direct value. In "LDA #1,X" the ",X" stays unread and
    // assemble() refuses it.
    if (result.form == OperandForm::Direct && take(',')) {
        if (take('X')) {
            result.form = OperandForm::DirectX;
        } else if (take('Y')) {
            result.form = OperandForm::DirectY;
        } else {
            return fail(pos_, "X or Y must follow ','");
        }
    }
    return result;
}

// Continues after the '(' that operand() took; `result` brings the column of the operand with it.
// A comma before the ')' can only lead to (value,X), and one after it only to (value),Y.
std::optional<Operand> LineParser::indirectOperand(Operand result)
{
    const std::optional<Value> value = expression();
    if (!value) {
        return std::nullopt;
    }
    result.value = *value;
    if (take(',')) {
        if (!take('X') || !take(')')) {
            return fail(pos_, "an indexed indirect operand is written (address,X)");
        }
        result.form = OperandForm::IndirectX;
        return result;
    }
    if (!take(')')) {
        return fail(pos_, "')' is missing");
    }
    // Stands for "(value)" unless a ",Y" follows and changes it.
    result.form = OperandForm::Indirect;
    if (take(',')) {
        if (!take('Y')) {
            return fail(pos_, "an indirect indexed operand is written (address),Y");
        }
        result.form = OperandForm::IndirectY;
    }
    return result;
}

std::optional<Bytes> LineParser::encode(const std::string& mnemonic, const Operand& operand)
{
    switch (operand.form) {
    case OperandForm::None:
        // Implied is tried first, then accumulator, so a bare ASL gives the same byte as "ASL A".
        for (const AddressingMode mode : {Implied, Accumulator}) {
            if (const std::optional<std::uint8_t> opcode = findOpcode(mnemonic, mode)) {
                return Bytes{*opcode};
            }
        }
        return fail(operand.column, mnemonic + " needs an operand");
    case OperandForm::Accumulator:
        if (const std::optional<std::uint8_t> opcode = findOpcode(mnemonic, Accumulator)) {
            return Bytes{*opcode};
        }
        return fail(operand.column, mnemonic + " has no accumulator mode");
    case OperandForm::Direct:
        // A plain value after a mnemonic with a relative mode is a branch target. Other forms
        // after a branch go on to encodeValue(), which refuses them for want of a mode.
        if (const std::optional<std::uint8_t> opcode = findOpcode(mnemonic, Relative)) {
            return encodeBranch(*opcode, operand);
        }
        break;
    default:
        break;
    }
    return encodeValue(mnemonic, operand);
}

std::optional<Bytes> LineParser::encodeValue(const std::string& mnemonic, const Operand& operand)
{
    const FormModes modes = formModes(operand.form);
    const std::optional<std::uint8_t> byteOpcode = modes.byteMode ? findOpcode(mnemonic, *modes.byteMode) : std::nullopt;
    const std::optional<std::uint8_t> wordOpcode = modes.wordMode ? findOpcode(mnemonic, *modes.wordMode) : std::nullopt;
    const Value& value = operand.value;
    // expression() keeps the number within $0000..$FFFF, so two bytes hold it whole: $1234 splits
    // into $34 and $12. The 6502 stores the low byte first.
    const auto low = static_cast<std::uint8_t>(value.number & 0xFF);
    const auto high = static_cast<std::uint8_t>(value.number >> 8);
    // `forceAbsolute` is set only for the direct forms, plain or indexed, and each of them has a
    // word mode in FORM_MODES, so there is one to name here.
    if (operand.forceAbsolute && !wordOpcode) {
        return fail(operand.forceColumn, mnemonic + " has no " + std::string(modeName(*modes.wordMode)) + " mode");
    }
    // The value decides, not the digits written: "LDA $0012" gives two bytes, and "LDA a:$0012"
    // gives three, ending in $12 $00. Without a zero-page opcode, as in "JMP $12", the word form
    // below is used even for a small value.
    if (byteOpcode && value.number <= 0xFF && !operand.forceAbsolute) {
        return Bytes{*byteOpcode, low};
    }
    if (wordOpcode) {
        return Bytes{*wordOpcode, low, high};
    }
    // Reached when the instruction has just the byte form and the value is too large for it, as in
    // "LDA #$123".
    if (byteOpcode) {
        return fail(value.column, quoted(value.text) + " is " + dollarHex(value.number, 2) + ", more than a byte");
    }
    std::string form;
    for (const std::optional<AddressingMode>& mode : {modes.byteMode, modes.wordMode}) {
        if (mode) {
            form += (form.empty() ? "" : " or ") + std::string(modeName(*mode));
        }
    }
    return fail(operand.column, mnemonic + " has no " + form + " mode");
}

// The offset counts from the instruction after the branch, across the ends
// of memory as the processor counts it.
std::optional<Bytes> LineParser::encodeBranch(std::uint8_t opcode, const Operand& operand)
{
    if (operand.forceAbsolute) {
        return fail(operand.forceColumn, "a branch takes its target address, without a:");
    }
    const auto from = static_cast<std::uint16_t>(address_ + 2);
    // For a branch at $F010 to $F000, `from` is $F012 and the masked difference is $FFEE, which
    // the next step turns into -18, stored as $EE. From $FFF0 to $0005 it is $13, so 19 bytes
    // ahead across the end of memory.
    std::int64_t distance = (operand.value.number - from) & 0xFFFF;
    if (distance > 0x7FFF) {
        distance -= 0x10000;
    }
    if (distance < BRANCH_BACK_MOST || distance > BRANCH_AHEAD_MOST) {
        const std::string reach = distance < 0 ? std::to_string(-distance) + " bytes back, at most 128"
                                               : std::to_string(distance) + " bytes ahead, at most 127";
        return fail(operand.value.column,
                    "branch target " + dollarHex(operand.value.number, 4) + " is out of reach: " + reach);
    }
    return Bytes{opcode, static_cast<std::uint8_t>(distance & 0xFF)};
}

// [<|>] term {(+|-) term}, within $0000..$FFFF; < takes the low byte, > the high.
std::optional<Value> LineParser::expression()
{
    skipBlanks();
    const std::size_t start = pos_;
    const bool lowByte = take('<');
    const bool highByte = !lowByte && take('>');
    std::optional<std::int64_t> sum = term();
    // Terms add up from left to right, and just the total is checked: "0-5+10" passes through -5
    // and gives 5. A term that fails empties `sum` and ends the loop.
    while (sum) {
        if (take('+')) {
            const std::optional<std::int64_t> next = term();
            sum = next ? std::optional(*sum + *next) : std::nullopt;
        } else if (take('-')) {
            const std::optional<std::int64_t> next = term();
            sum = next ? std::optional(*sum - *next) : std::nullopt;
        } else {
            break;
        }
    }
    if (!sum) {
        return std::nullopt;
    }
    // The search for another '+' or '-' has moved pos_ past trailing blanks; they are dropped so
    // that a refusal quotes the value alone.
    std::size_t end = pos_;
    while (end > start && isBlank(line_[end - 1])) {
        --end;
    }
    Value value{*sum, start, line_.substr(start, end - start)};
    if (*sum < 0) {
        return fail(start, quoted(value.text) + " is below $0000");
    }
    if (*sum > 0xFFFF) {
        return fail(start, quoted(value.text) + " is " + dollarHex(*sum, 4) + ", beyond $FFFF");
    }
    // The byte is taken from the whole sum, after the range check. With '<' before it, $12FF+1 is
    // $1300 and gives $00, while $FFFF+1 is refused although its low byte would fit.
    if (lowByte) {
        value.number &= 0xFF;
    } else if (highByte) {
        value.number >>= 8;
    }
    return value;
}

std::optional<std::int64_t> LineParser::term()
{
    skipBlanks();
    const std::size_t start = pos_;
    // '*' means the address only where a term begins. It stays the start of the line throughout a
    // .byte list, whichever value it stands in.
    if (take('*')) {
        return address_;
    }
    if (pos_ < line_.size() && isNameStart(line_[pos_])) {
        const std::string_view name = scanName();
        // The resolver may be empty, as it is by default in assembleLine(); it is tested before
        // the call, and without one every name is unknown.
        const std::optional<std::uint16_t> address = names_ ? names_(name) : std::nullopt;
        if (!address) {
            return fail(start, "unknown name " + quoted(name));
        }
        return *address;
    }
    return number();
}

// $hex, 0xhex or decimal, taken up to the first character that cannot
// belong to a number or a name, so that "12ab" is refused whole.
std::optional<std::int64_t> LineParser::number()
{
    const std::size_t start = pos_;
    // '$' cannot belong to a name, so scanWhile() would stop at it; it is stepped over by hand and
    // kept in the token.
    if (pos_ < line_.size() && line_[pos_] == '$') {
        ++pos_;
    }
    scanWhile(isNameChar);
    const std::string_view token = line_.substr(start, pos_ - start);
    if (token.empty()) {
        return fail(start, start < line_.size() ? quoted(pieceAt(start)) + " is not a value" : "a value is missing");
    }
    // The limit is wider than an address, which leaves the range check to expression(): a single
    // term may exceed $FFFF if the total does not, as $10005-$10 comes to $FFF5.
    const std::optional<std::uint32_t> value = parseNumber(token, 0xFFFFFFFF);
    if (!value) {
        return fail(start, quoted(token) + " is not a number");
    }
    return *value;
}

}  // namespace

AssembledLine assembleLine(std::string_view line, std::uint16_t address, const NameResolver& names)
{
    return LineParser(line, address, names).assemble();
}
