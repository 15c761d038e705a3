/*
 * Reads label files line by line into symbols, and decides which reader a symbol file of either
 * kind goes to. readSymbolFile looks at the first word of the first non-blank line, then hands the
 * whole text on, so the chosen reader counts lines from the top. Reading stops at the first bad
 * line.
 */
#include "debugger/symbol_files.h"

#include <optional>
#include <vector>

#include "debugger/text_pieces.h"
#include "machine/hex_text.h"

namespace {

constexpr std::uint32_t ADDRESS_LIMIT = 0x10000;

// One "al 00F000 .start" line; an empty text on success, else what is wrong.
std::string readLabelLine(const std::vector<std::string_view>& words, std::vector<Symbol>& symbols)
{
    if (words.size() != 3) {
        return "expected 'al ADDRESS .NAME'";
    }
    const std::optional<std::uint32_t> address = parseHexDigits(words[1]);
    if (!address) {
        return "'" + std::string(words[1]) + "' is not a hexadecimal address";
    }
    // Checked before the cast to 16 bits below, which would turn $10000 into $0000.
    if (*address >= ADDRESS_LIMIT) {
        return dollarHex(*address, 4) + " lies beyond $FFFF";
    }
    // At least two characters, so that something is left once the dot is dropped: "." alone is
    // refused.
    if (words[2].size() < 2 || words[2].front() != '.') {
        return "'" + std::string(words[2]) + "' is not a name: the name follows a '.'";
    }
    const std::string_view name = words[2].substr(1);
    // The scope stays empty because a label line gives none; SymbolTable can fill it in from
    // another file that has the same name, value and kind.
    symbols.push_back(
        {std::string(name), "", static_cast<std::uint16_t>(*address), SymbolKind::Label, rankOfName(name)});
    return "";
}

}  // namespace

std::string symbolFileRefusal(std::string_view fileName, std::size_t line, std::string_view what)
{
    return "symbols: " + std::string(fileName) + " line " + std::to_string(line) + ": " + std::string(what);
}

SymbolFileRead readLabelFile(std::string_view fileName, std::string_view text)
{
    SymbolFileRead read;
    LineCursor lines(text);
    std::string_view line;
    while (lines.next(line)) {
        const std::vector<std::string_view> words = wordsOf(line);
        // The empty test must come first: front() on a blank line's empty list would be undefined.
        if (words.empty() || words.front() == "wp") {
            continue;  // older linkers marked read-only segments with "wp FIRST LAST"
        }
        const std::string problem =
            words.front() == "al" ? readLabelLine(words, read.contents.symbols)
                                  : "'" + std::string(trimmed(line)) + "' is not a label: expected 'al ADDRESS .NAME'";
        if (!problem.empty()) {
            // Returns a fresh result rather than `read`, so the symbols gathered before the bad
            // line are dropped.
            return {{}, symbolFileRefusal(fileName, lines.number(), problem)};
        }
    }
    return read;
}

SymbolFileRead readSymbolFile(std::string_view path, std::string_view text)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view directory = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    LineCursor lines(text);
    std::string_view line;
    while (lines.next(line)) {
        const std::vector<std::string_view> words = wordsOf(line);
        if (!words.empty()) {
            return words.front() == "version" ? readDebugInfo(path, text, directory) : readLabelFile(path, text);
        }
    }
    // Reached only when the text is empty or all blank, which gives a successful read without
    // symbols.
    return readLabelFile(path, text);
}
