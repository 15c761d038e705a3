/*
 * Compiles a breakpoint or watchpoint condition into a small postfix program and evaluates it
 * against registers, flags, memory and the watched byte. The parser reads one token ahead and
 * emits each operator after its operands, while && and || become jumps that skip their right side.
 * It also counts how many values the code will have on the stack and refuses what would need too
 * many, which is why evaluation can use a fixed array without checking bounds. Values are 32 bits
 * wide and wrap; comparisons treat them as signed. Parsing reports its first error with a column,
 * evaluation reports a memory fault.
 */
#include "debugger/expression.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "debugger/text_pieces.h"
#include "machine/hex_text.h"

namespace {

// The deepest value stack an expression may need; the parser refuses more.
constexpr std::size_t STACK_LIMIT = 32;

// A reserved word with the number that its instruction carries as operand: a register's index or a
// flag's bit.
struct Word {
    std::string_view text;
    std::int32_t place;
};

// Indexed by the Register instruction's operand.
constexpr std::array<Word, 6> REGISTER_WORDS = {{{"A", 0}, {"X", 1}, {"Y", 2}, {"SP", 3}, {"PC", 4}, {"P", 5}}};
// Each flag with its bit in P.
constexpr std::array<Word, 6> FLAG_WORDS = {{{"N", 7}, {"V", 6}, {"D", 3}, {"I", 2}, {"Z", 1}, {"C", 0}}};
constexpr std::string_view VALUE_WORD = "VALUE";

std::optional<std::int32_t> placeOf(const std::array<Word, 6>& words, std::string_view text)
{
    for (const Word& word : words) {
        if (sameLetters(text, word.text)) {
            return word.place;
        }
    }
    return std::nullopt;
}

// The cases must agree with the numbers in REGISTER_WORDS; P, number 5, is the default.
std::uint32_t registerValue(const CpuRegisters& registers, std::int32_t place)
{
    switch (place) {
    case 0:
        return registers.a;
    case 1:
        return registers.x;
    case 2:
        return registers.y;
    case 3:
        return registers.sp;
    case 4:
        return registers.pc;
    default:
        return registers.p;
    }
}

bool isHexDigit(char c)
{
    return hexDigitValue(c).has_value();
}

}  // namespace

// For "A = 3" with columns counted from 1 this gives: column 3, at "= 3": '=' is not an operator;
// compare with '=='.
std::string ExpressionError::text() const
{
    return "column " + std::to_string(column) + ", " + (rest.empty() ? "at the end" : "at \"" + rest + "\"") + ": " +
           message;
}

// Columns count from 1, so column 3 puts two spaces before the caret. Column 0 is treated like
// column 1.
std::string caretLine(std::size_t column)
{
    return std::string(column > 0 ? column - 1 : 0, ' ') + "^";
}

std::string Evaluation::error() const
{
    switch (fault) {
    case Fault::None:
        return "";
    case Fault::DeviceAddress:
        return "[" + dollarHex(static_cast<std::uint32_t>(faultAddress), 4) +
               "] belongs to a device: the debugger reads no device";
    case Fault::OutsideMemory:
        break;
    }
    // The address is written in signed decimal because it may be negative: [X - 1] with X at 0
    // reports [-1].
    return "[" + std::to_string(faultAddress) + "] lies outside memory ($0000..$FFFF)";
}

// Needs code from a successful parse, which leaves exactly one value. "X < 3 && [$0200] == 5"
// becomes Register, Less 3, AndJump to 7, Constant $0200, Load, Equal 5, Truth. With X at 4, Less
// leaves 0, the jump goes to the end, and the result is 0 without memory being read.
Evaluation Expression::evaluate(const ConditionInputs& inputs) const
{
    // The extra element makes up for the unused stack[0]; the parser's limit on depth keeps `top`
    // within STACK_LIMIT.
    std::array<std::uint32_t, STACK_LIMIT + 1> stack;  // from stack[1]; `top` is where the top value is
    std::size_t top = 0;
    const Instruction* const code = code_.data();
    const Instruction* const end = code + code_.size();
    // The loop header has no increment: `at` moves on when the instruction is fetched, so a jump
    // can simply assign its target.
    for (const Instruction* at = code; at != end;) {
        const Instruction& instruction = *at++;
        const auto operand = static_cast<std::uint32_t>(instruction.operand);
        // The right side comes from the stack, or from the operand when the
        // parser folded a constant into the instruction.
        const auto binary = [&](auto apply) {
            // Popping the right value leaves `top` on the left one, which the result then
            // replaces. With an immediate nothing is popped.
            const std::uint32_t right = instruction.immediate ? operand : stack[top--];
            stack[top] = apply(stack[top], right);
        };
        // Compares as signed so that a difference can be tested: with X at 0, X - 1 is $FFFFFFFF,
        // which counts as -1 and is less than 0.
        const auto less = [](std::uint32_t left, std::uint32_t right) {
            return static_cast<std::int32_t>(left) < static_cast<std::int32_t>(right);
        };
        switch (instruction.op) {
        case Op::Constant:
            stack[++top] = operand;
            break;
        case Op::Register:
            stack[++top] = registerValue(inputs.registers, instruction.operand);
            break;
        case Op::Flag:
            stack[++top] = (inputs.registers.p >> operand) & 1;
            break;
        case Op::Value:
            stack[++top] = inputs.value;
            break;
        case Op::Load: {
            const std::uint32_t address = stack[top];
            // The comparison is unsigned, so a negative address, being a huge number here, is
            // caught by the same test.
            if (address > 0xFFFF) {
                return {0, Evaluation::Fault::OutsideMemory, static_cast<std::int32_t>(address)};
            }
            const std::optional<std::uint8_t> byte = inputs.memory(static_cast<std::uint16_t>(address));
            if (!byte) {
                return {0, Evaluation::Fault::DeviceAddress, static_cast<std::int32_t>(address)};
            }
            stack[top] = *byte;
            break;
        }
        case Op::Negate:
            // Subtracting in unsigned arithmetic wraps instead of overflowing.
            stack[top] = 0u - stack[top];
            break;
        case Op::Not:
            stack[top] = stack[top] == 0 ? 1 : 0;
            break;
        case Op::Truth:
            stack[top] = stack[top] != 0 ? 1 : 0;
            break;
        case Op::AndJump:
            // A zero on the left is already the result, so it stays on the stack and the right
            // side is skipped. Otherwise the left value is dropped to make room for the right one.
            if (stack[top] == 0) {
                at = code + operand;
            } else {
                --top;
            }
            break;
        case Op::OrJump:
            if (stack[top] != 0) {
                // Any nonzero left side counts as true, but the result of || has to be 0 or 1: "5
                // || X" gives 1.
                stack[top] = 1;
                at = code + operand;
            } else {
                --top;
            }
            break;
        case Op::Add:
            binary([](std::uint32_t l, std::uint32_t r) { return l + r; });
            break;
        case Op::Subtract:
            binary([](std::uint32_t l, std::uint32_t r) { return l - r; });
            break;
        case Op::Less:
            binary([&](std::uint32_t l, std::uint32_t r) { return std::uint32_t{less(l, r)}; });
            break;
        case Op::LessOrEqual:
            // All four orderings are built from `less`: left <= right holds exactly when right <
            // left does not.
            binary([&](std::uint32_t l, std::uint32_t r) { return std::uint32_t{!less(r, l)}; });
            break;
        case Op::Greater:
            binary([&](std::uint32_t l, std::uint32_t r) { return std::uint32_t{less(r, l)}; });
            break;
        case Op::GreaterOrEqual:
            binary([&](std::uint32_t l, std::uint32_t r) { return std::uint32_t{!less(l, r)}; });
            break;
        case Op::Equal:
            binary([](std::uint32_t l, std::uint32_t r) { return std::uint32_t{l == r}; });
            break;
        case Op::NotEqual:
            binary([](std::uint32_t l, std::uint32_t r) { return std::uint32_t{l != r}; });
            break;
        case Op::BitAnd:
            binary([](std::uint32_t l, std::uint32_t r) { return l & r; });
            break;
        case Op::BitOr:
            binary([](std::uint32_t l, std::uint32_t r) { return l | r; });
            break;
        case Op::BitXor:
            binary([](std::uint32_t l, std::uint32_t r) { return l ^ r; });
            break;
        }
    }
    return {static_cast<std::int32_t>(stack[top]), Evaluation::Fault::None, 0};
}

// Recursive descent, one function per level of precedence, writing postfix
// code as it goes. The first error ends the parse.
class ExpressionParser {
public:
    // Keeps a view of the text and a pointer to the symbols, so both must outlive the parser. One
    // parser serves one parse, since parse() moves its expression out.
    ExpressionParser(std::string_view text, ConditionUse use, const SymbolTable* symbols, std::size_t firstColumn)
        : text_(text), use_(use), symbols_(symbols), firstColumn_(firstColumn)
    {
    }

    ParsedExpression parse();

private:
    using Op = Expression::Op;

    // `start` is the token's offset in the text, used for error columns. A Symbol is a name
    // written with a leading dot: `start` points at the dot, but `text` leaves it out.
    struct Token {
        enum class Kind : std::uint8_t { End, Number, Name, Symbol, Operator };
        Kind kind = Kind::End;
        std::size_t start = 0;
        std::string_view text;
        std::uint32_t number = 0;
    };

    // One level of binary operators, and the instruction of each.
    struct Level {
        std::array<std::pair<std::string_view, Op>, 4> operators;
        std::size_t count;
    };

    static constexpr std::size_t LEVEL_COUNT = 6;
    static const Level& level(std::size_t index);

    bool whole();
    bool next();
    bool lexNumber(std::size_t start);
    // The grammar functions from here to operand() start with token_ on their first token and, on
    // success, leave it on the first one after them. False means that error_ is set, and callers
    // pass it straight up.
    bool binary(std::size_t index);
    bool logical(std::size_t index);
    bool unary();
    bool primary();
    bool operand();
    bool closing(std::string_view closer, std::size_t opener);

    void emit(Op op, std::int32_t operand = 0);
    void emitBinary(Op op);
    bool fail(std::size_t at, std::string message);
    bool expected(std::string_view what);
    bool isOperator(std::string_view text) const { return token_.kind == Token::Kind::Operator && token_.text == text; }

    std::string_view text_;
    ConditionUse use_;
    const SymbolTable* symbols_;
    std::size_t firstColumn_;
    // The offset just past token_, where next() goes on reading.
    std::size_t at_ = 0;
    Token token_;
    Expression expression_;
    std::size_t depth_ = 0;  // values the code leaves on the stack so far
    // Open brackets and pending ! or - signs. It bounds the parser's own recursion, which depth_
    // does not: a long run of "(" puts no value on the stack.
    std::size_t nesting_ = 0;
    std::optional<ExpressionError> error_;
};

namespace {

// Loosest first; && and || are parsed apart, for they jump.
constexpr std::size_t LOGICAL_LEVELS = 2;
// next() tries these before the single characters; the other way round, "<=" would be read as "<"
// followed by a stray "=".
constexpr std::array<std::string_view, 6> TWO_CHARACTER_OPERATORS = {"==", "!=", "<=", ">=", "&&", "||"};
constexpr std::string_view ONE_CHARACTER_OPERATORS = "<>&|^+-!()[]";

}  // namespace

bool ExpressionParser::fail(std::size_t at, std::string message)
{
    // Only the first error is kept. The offset becomes a column by adding firstColumn_, so a
    // condition inside a longer text can report its place in the whole.
    if (!error_) {
        error_ = ExpressionError{at + firstColumn_, std::move(message), std::string(text_.substr(at))};
    }
    return false;
}

bool ExpressionParser::expected(std::string_view what)
{
    return fail(token_.start, "expected " + std::string(what));
}

void ExpressionParser::emit(Op op, std::int32_t operand)
{
    // Does not touch depth_; callers adjust it where an instruction adds or removes a value.
    expression_.code_.push_back({op, false, operand});
}

// "X < 3" is two instructions, not three: a constant on the right goes into
// the operator. A jump may land on that constant, never after it (a jump's
// target is the end of the code when it is set), and lands on the operator
// that takes its place.
void ExpressionParser::emitBinary(Op op)
{
    std::vector<Expression::Instruction>& code = expression_.code_;
    // If the last instruction is a Constant, it is the entire right side, because operators, loads
    // and truth tests are emitted after their operands. "X < 3" thus becomes Register, Less 3,
    // while "X < -3" ends in Negate and is not folded.
    if (code.back().op == Op::Constant) {
        code.back() = {op, true, code.back().operand};
    } else {
        emit(op);
    }
    // Two values became one, folded or not, since the constant had been counted when it was
    // parsed.
    --depth_;
}

bool ExpressionParser::lexNumber(std::size_t start)
{
    std::size_t digits = start;
    int base = 10;
    if (text_[start] == '$') {
        digits = start + 1;
        base = 16;
    } else if (text_.substr(start).starts_with("0x") || text_.substr(start).starts_with("0X")) {
        digits = start + 2;
        base = 16;
    }
    std::size_t end = digits;
    while (end < text_.size() &&
           (base == 16 ? isHexDigit(text_[end]) : std::isdigit(static_cast<unsigned char>(text_[end])) != 0)) {
        ++end;
    }
    // Runs on over any name characters that follow the digits, so that "12ab" is refused as one
    // word and not read as 12 followed by a name.
    std::size_t word = end;
    while (word < text_.size() && isNameCharacter(text_[word])) {
        ++word;
    }
    const std::string_view spelled = text_.substr(start, word - start);
    // The first test refuses a prefix without digits, such as a lone "$" or "0x".
    if (end == digits || word != end) {
        return fail(start, "'" + std::string(spelled) + "' is not a number");
    }
    std::uint64_t value = 0;
    for (std::size_t place = digits; place < end; ++place) {
        value = value * static_cast<std::uint64_t>(base) + *hexDigitValue(text_[place]);
        // Tested after every digit, so the 64-bit value is at most one digit past 32 bits and
        // cannot itself overflow, however long the number is.
        if (value > UINT32_MAX) {
            return fail(start, "'" + std::string(spelled) + "' needs more than 32 bits");
        }
    }
    token_ = {Token::Kind::Number, start, spelled, static_cast<std::uint32_t>(value)};
    at_ = end;
    return true;
}

bool ExpressionParser::next()
{
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) {
        ++at_;
    }
    const std::size_t start = at_;
    if (start == text_.size()) {
        token_ = {Token::Kind::End, start, {}, 0};
        return true;
    }
    const char c = text_[start];
    if (c == '$' || std::isdigit(static_cast<unsigned char>(c)) != 0) {
        return lexNumber(start);
    }
    const bool dotted = c == '.';
    // A dot is accepted only directly before a name. It makes the word a Symbol, which operand()
    // never takes for a register or flag.
    if (isNameStart(c) || (dotted && start + 1 < text_.size() && isNameStart(text_[start + 1]))) {
        const std::size_t nameStart = dotted ? start + 1 : start;
        const std::size_t end = nameEnd(text_, nameStart);
        token_ = {dotted ? Token::Kind::Symbol : Token::Kind::Name, start, text_.substr(nameStart, end - nameStart), 0};
        at_ = end;
        return true;
    }
    for (std::string_view two : TWO_CHARACTER_OPERATORS) {
        if (text_.substr(start).starts_with(two)) {
            token_ = {Token::Kind::Operator, start, two, 0};
            at_ = start + 2;
            return true;
        }
    }
    if (ONE_CHARACTER_OPERATORS.find(c) != std::string_view::npos) {
        token_ = {Token::Kind::Operator, start, text_.substr(start, 1), 0};
        at_ = start + 1;
        return true;
    }
    // A doubled "==" was taken above, so this is a lone "=", which gets a message naming the
    // operator to use.
    if (c == '=') {
        return fail(start, "'=' is not an operator; compare with '=='");
    }
    return fail(start, "'" + std::string(1, c) + "' is not part of a condition");
}

// Steps past the closing bracket, or names both the missing bracket and the column of the one left
// open.
bool ExpressionParser::closing(std::string_view closer, std::size_t opener)
{
    if (!isOperator(closer)) {
        return expected("'" + std::string(closer) + "' to close the '" + std::string(1, text_[opener]) +
                        "' at column " + std::to_string(opener + firstColumn_));
    }
    return next();
}

// Plain names are tried as registers, then flags, then VALUE, and only then as symbols. A symbol
// called A is therefore reached only as ".A".
bool ExpressionParser::operand()
{
    // Copied because next() overwrites token_.
    const Token token = token_;
    if (token.kind == Token::Kind::Number) {
        // The 32 bits are kept as they are: $FFFFFFFF is stored as -1 and equals -1 in a
        // comparison.
        emit(Op::Constant, static_cast<std::int32_t>(token.number));
        return next();
    }
    if (token.kind == Token::Kind::Name) {
        if (const auto place = placeOf(REGISTER_WORDS, token.text)) {
            emit(Op::Register, *place);
            return next();
        }
        if (const auto bit = placeOf(FLAG_WORDS, token.text)) {
            emit(Op::Flag, *bit);
            return next();
        }
        if (sameLetters(token.text, VALUE_WORD)) {
            if (use_ != ConditionUse::Watchpoint) {
                return fail(token.start, "VALUE, the byte a watchpoint saw, is known only to a watchpoint's condition");
            }
            emit(Op::Value);
            return next();
        }
    }
    if (token.kind == Token::Kind::Name || token.kind == Token::Kind::Symbol) {
        if (symbols_ == nullptr) {
            return fail(token.start, "no symbol named '" + std::string(token.text) + "' (no symbols are loaded)");
        }
        const NameLookup lookup = symbols_->find(token.text);
        if (!lookup.ok()) {
            return fail(token.start, lookup.error);
        }
        // The symbol's value is fixed into the code here, so evaluation needs no symbol table and
        // symbols loaded later do not alter a parsed condition.
        emit(Op::Constant, lookup.symbol->value);
        return next();
    }
    return expected(token.kind == Token::Kind::End ? "a value"
                                                   : "a value (a number, register, flag, name, [ADDRESS] or '(')");
}

bool ExpressionParser::primary()
{
    const std::size_t opener = token_.start;
    if (isOperator("(") || isOperator("[")) {
        const bool memory = isOperator("[");
        // Checked before going deeper, so the recursion stays bounded for any input.
        if (++nesting_ > STACK_LIMIT) {
            return fail(opener, "the condition is nested too deeply");
        }
        // Starts again at the loosest level, so a whole condition may stand inside the brackets.
        if (!next() || !binary(0) || !closing(memory ? "]" : ")", opener)) {
            return false;
        }
        --nesting_;
        if (memory) {
            // Load replaces the address with the byte found there, so the depth does not change.
            emit(Op::Load);
            expression_.readsMemory_ = true;
        }
        return true;
    }
    if (!operand()) {
        return false;
    }
    // Only operands add to the depth; a bracketed part was already counted by the operands inside
    // it.
    if (++depth_ > STACK_LIMIT) {
        return fail(opener, "the condition is nested too deeply");
    }
    return true;
}

bool ExpressionParser::unary()
{
    if (isOperator("!") || isOperator("-")) {
        const Op op = isOperator("!") ? Op::Not : Op::Negate;
        if (++nesting_ > STACK_LIMIT) {
            return fail(token_.start, "the condition is nested too deeply");
        }
        // Calls itself, so signs may be stacked, and emits the operator after its operand: "!-X"
        // becomes Register, Negate, Not.
        const bool parsed = next() && unary();
        --nesting_;
        if (parsed) {
            emit(op);
        }
        return parsed;
    }
    return primary();
}

// Comparisons bind tighter than &, ^ and |, as in C: "P & 1 == 1" means P & (1 == 1), and a test
// of one bit needs brackets around the &.
const ExpressionParser::Level& ExpressionParser::level(std::size_t index)
{
    // Tighter with each level, after && and ||.
    static constexpr std::array<Level, 6> LEVELS = {{
        {{{{"|", Op::BitOr}}}, 1},
        {{{{"^", Op::BitXor}}}, 1},
        {{{{"&", Op::BitAnd}}}, 1},
        {{{{"==", Op::Equal}, {"!=", Op::NotEqual}}}, 2},
        {{{{"<", Op::Less}, {"<=", Op::LessOrEqual}, {">", Op::Greater}, {">=", Op::GreaterOrEqual}}}, 4},
        {{{{"+", Op::Add}, {"-", Op::Subtract}}}, 2},
    }};
    return LEVELS[index];
}

bool ExpressionParser::logical(std::size_t index)
{
    const std::string_view word = index == 0 ? "||" : "&&";
    const Op jump = index == 0 ? Op::OrJump : Op::AndJump;
    if (!binary(index + 1)) {
        return false;
    }
    while (isOperator(word)) {
        // The jump is emitted before its target is known; its place is remembered so that the
        // operand can be filled in once the right side is written.
        const std::size_t jumpAt = expression_.code_.size();
        emit(jump);
        --depth_;  // where the right side is evaluated, the left side is gone
        if (!next() || !binary(index + 1)) {
            return false;
        }
        // Makes the right side 0 or 1. The jump lands after this instruction, because a skipped
        // right side already leaves 0 or 1.
        emit(Op::Truth);
        expression_.code_[jumpAt].operand = static_cast<std::int32_t>(expression_.code_.size());
    }
    return true;
}

// Index 0 is ||, 1 is &&, 2 to 7 are the table's six levels and 8 is the unary operators. Each
// level reads its operands from the next tighter one.
bool ExpressionParser::binary(std::size_t index)
{
    if (index < LOGICAL_LEVELS) {
        return logical(index);
    }
    if (index == LOGICAL_LEVELS + LEVEL_COUNT) {
        return unary();
    }
    const Level& operators = level(index - LOGICAL_LEVELS);
    if (!binary(index + 1)) {
        return false;
    }
    // Looping here, with the right side taken from the tighter level, groups from the left: "9 - 3
    // - 2" is (9 - 3) - 2, which is 4.
    while (true) {
        const auto* found = std::find_if(operators.operators.begin(), operators.operators.begin() + operators.count,
                                         [this](const auto& entry) { return isOperator(entry.first); });
        if (found == operators.operators.begin() + operators.count) {
            return true;
        }
        if (!next() || !binary(index + 1)) {
            return false;
        }
        emitBinary(found->second);
    }
}

bool ExpressionParser::whole()
{
    if (!next()) {
        return false;
    }
    if (token_.kind == Token::Kind::End) {
        return fail(token_.start, "the condition is empty");
    }
    if (!binary(0)) {
        return false;
    }
    // A complete condition followed by something else, such as "X 3", is an error, not a condition
    // with the rest ignored.
    return token_.kind == Token::Kind::End || expected("an operator or the end");
}

ParsedExpression ExpressionParser::parse()
{
    expression_.text_ = std::string(text_);
    if (!whole()) {
        // error_ is set whenever whole() fails, since every failing path goes through fail().
        return {std::nullopt, *error_};
    }
    return {std::move(expression_), {}};
}

ParsedExpression parseExpression(std::string_view text, ConditionUse use, const SymbolTable* symbols,
                                 std::size_t firstColumn)
{
    return ExpressionParser(text, use, symbols, firstColumn).parse();
}
