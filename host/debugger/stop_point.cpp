/*
 * Turns the typed text of a breakpoint or watchpoint into a StopPoint in two passes. The first
 * finds the keywords and refuses a repeated one. The second reads the address in front of the
 * first keyword, then each keyword's clause, which runs to the next keyword or the end of the
 * text. The first failure ends the parse, and its message is what makes ok() false.
 */
#include "debugger/stop_point.h"

#include <vector>

#include "debugger/text_pieces.h"

namespace {

enum class Keyword : std::uint8_t { If, After };

struct KeywordAt {
    Keyword keyword;
    std::size_t start;  // of the word
    std::size_t end;    // just after it
};

// Indexed by the value of Keyword, so the two must keep the same order.
constexpr std::string_view KEYWORD_TEXT[] = {"if", "after"};

std::vector<KeywordAt> keywordsOf(std::string_view text)
{
    std::vector<KeywordAt> keywords;
    for (const std::string_view word : wordsOf(text)) {
        // Pointer subtraction gives the offset, so this relies on wordsOf() returning views into
        // text itself, not into a copy.
        const auto start = static_cast<std::size_t>(word.data() - text.data());
        for (Keyword keyword : {Keyword::If, Keyword::After}) {
            if (sameLetters(word, KEYWORD_TEXT[static_cast<std::size_t>(keyword)])) {
                keywords.push_back({keyword, start, start + word.size()});
            }
        }
    }
    return keywords;
}

// Only blanks taken off the front move offset, so it still names the clause's first character
// within the whole text.
std::string_view trimmedClause(std::string_view text, std::size_t& offset)
{
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
        ++offset;
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

ParsedStopPoint refused(std::string error, std::size_t column = 0)
{
    ParsedStopPoint parsed;
    parsed.error = std::move(error);
    parsed.column = column;
    return parsed;
}

}  // namespace

ParsedStopPoint parseStopPoint(std::string_view text, StopKind kind, NumberStyle style, const SymbolTable* symbols)
{
    const std::vector<KeywordAt> keywords = keywordsOf(text);
    for (std::size_t index = 1; index < keywords.size(); ++index) {
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            if (keywords[earlier].keyword == keywords[index].keyword) {
                const auto word = KEYWORD_TEXT[static_cast<std::size_t>(keywords[index].keyword)];
                return refused("'" + std::string(word) + "' is given twice");
            }
        }
    }

    ParsedStopPoint parsed;
    const std::string_view addressText = text.substr(0, keywords.empty() ? text.size() : keywords.front().start);
    const ParsedRange range = parseAddressRange(addressText, style, symbols);
    if (!range.ok()) {
        return refused(range.error);
    }
    // Tests whether a length was written, not how large it is.
    if (kind == StopKind::Breakpoint && range.lengthGiven) {
        return refused("a breakpoint takes one address, not a range");
    }
    parsed.point.range = range.range;

    for (std::size_t index = 0; index < keywords.size(); ++index) {
        const KeywordAt& keyword = keywords[index];
        const std::size_t clauseEnd = index + 1 < keywords.size() ? keywords[index + 1].start : text.size();
        std::size_t offset = keyword.end;
        const std::string_view clause = trimmedClause(text.substr(keyword.end, clauseEnd - keyword.end), offset);
        if (keyword.keyword == Keyword::If) {
            if (clause.empty()) {
                return refused("'if' needs a condition");
            }
            const ConditionUse use = kind == StopKind::Watchpoint ? ConditionUse::Watchpoint : ConditionUse::Breakpoint;
            // The column counts from 1 in the whole text: in "$3469 if A==$F0" the clause is cut
            // at offset 8, trimming moves that to 9, and the condition starts at column 10.
            ParsedExpression condition = parseExpression(clause, use, symbols, offset + 1);
            if (!condition.ok()) {
                return refused("condition: " + condition.error.text(), condition.error.column);
            }
            parsed.point.condition = std::move(condition.expression);
        } else {
            // Zero is refused because stopsOn() would stop on the first meeting with it, just as
            // with 1.
            const std::optional<std::uint32_t> count = parseNumber(clause, UINT32_MAX);
            if (!count || *count == 0) {
                return refused("'after' takes a count of 1 or more" +
                               (clause.empty() ? std::string() : ", not '" + std::string(clause) + "'"));
            }
            parsed.point.stopOnHit = *count;
        }
    }
    return parsed;
}
