/*
 * Turns what a checker's child has to report into single lines of text, and turns such lines back
 * into ChildLine records. Each line is a keyword followed by fields with one space between them; a
 * free text comes last, so it may contain spaces itself. The writers and parseChildLine spell the
 * keywords separately, so a change to a keyword or to the order of the fields has to be made on
 * both sides. A line that does not parse comes back with kind Other.
 */
#include "checker/child_protocol.h"

#include <charconv>

namespace {

// Lines that carry one text after their first word.
struct TextLine {
    std::string_view word;
    ChildLineKind kind;
};
constexpr TextLine TEXT_LINES[] = {
    {"call", ChildLineKind::Call},
    {"crash", ChildLineKind::Crash},
    {"cannot", ChildLineKind::CannotCheck},
};

// Each line is one record: a text with a line break in it would start another.
std::string oneLine(std::string_view text)
{
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return line;
}

// The first word of `text`, taken off it.
std::string_view takeWord(std::string_view& text)
{
    // Without a space the whole of `text` is the word and nothing is left. Two spaces in a row
    // give an empty word, which the number fields refuse.
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    return word;
}

bool parseNumber(std::string_view word, std::uint32_t& value)
{
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word has to be a number that fits 32 bits: "12x" stops before its end and
    // 4294967296 is out of range, so both are refused.
    return error == std::errc() && end == word.data() + word.size() && !word.empty();
}

bool parseVerdictWord(std::string_view word, VerdictKind& kind)
{
    for (VerdictKind candidate : {VerdictKind::Pass, VerdictKind::Fail, VerdictKind::Skip}) {
        if (word == verdictWord(candidate)) {
            kind = candidate;
            return true;
        }
    }
    return false;
}

ChildLine parseRegistration(std::string_view rest)
{
    ChildLine line;
    if (!parseNumber(takeWord(rest), line.ioFirst) || !parseNumber(takeWord(rest), line.ioLast)) {
        return {};
    }
    while (!rest.empty()) {
        std::uint32_t message = 0;
        if (!parseNumber(takeWord(rest), message)) {
            return {};
        }
        line.subscriptions.push_back(message);
    }
    // Set only once every number has parsed, so that a damaged line is not taken for a shorter
    // list.
    line.kind = ChildLineKind::Registration;
    return line;
}

}  // namespace

std::string stageLine(std::string_view stage)
{
    return "stage " + std::string(stage);
}

std::string callLine(std::string_view what)
{
    return "call " + oneLine(what);
}

std::string verdictLine(std::string_view check, const CheckVerdict& verdict)
{
    // The check's name goes in as it is and must have no space, since the reader ends it at the
    // first one. An empty text leaves a trailing space, which the reader accepts.
    return "verdict " + std::string(check) + " " + std::string(verdictWord(verdict.kind)) + " " +
           oneLine(verdict.text);
}

std::string evidenceLine(std::string_view check, std::string_view text)
{
    return "evidence " + std::string(check) + " " + oneLine(text);
}

std::string registrationLine(std::uint32_t ioFirst, std::uint32_t ioLast, std::span<const std::uint32_t> subscriptions)
{
    std::string line = "registration " + std::to_string(ioFirst) + " " + std::to_string(ioLast);
    for (std::uint32_t message : subscriptions) {
        line += " " + std::to_string(message);
    }
    return line;
}

std::string crashLine(std::string_view what)
{
    return "crash " + oneLine(what);
}

std::string cannotCheckLine(std::string_view why)
{
    return "cannot " + oneLine(why);
}

std::string doneLine()
{
    return "done";
}

ChildLine parseChildLine(std::string_view text)
{
    // Lines split at the line feed alone may keep a carriage return, and "done" would then not be
    // recognised.
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    const std::string_view word = takeWord(text);
    ChildLine line;
    if (word == "stage") {
        line.kind = ChildLineKind::Stage;
        line.name = std::string(text);
        return line;
    }
    for (const TextLine& textLine : TEXT_LINES) {
        if (word == textLine.word) {
            line.kind = textLine.kind;
            line.text = std::string(text);
            return line;
        }
    }
    if (word == "done" && text.empty()) {
        line.kind = ChildLineKind::Done;
        return line;
    }
    if (word == "verdict") {
        line.name = std::string(takeWord(text));
        // The name is off `text` by now: "verdict exports FAIL no InitDll" gives the name exports,
        // Fail, and "no InitDll" as the text.
        if (!parseVerdictWord(takeWord(text), line.verdict) || line.name.empty()) {
            return {};
        }
        line.kind = ChildLineKind::Verdict;
        line.text = std::string(text);
        return line;
    }
    if (word == "evidence") {
        line.name = std::string(takeWord(text));
        line.kind = line.name.empty() ? ChildLineKind::Other : ChildLineKind::Evidence;
        line.text = std::string(text);
        return line;
    }
    if (word == "registration") {
        return parseRegistration(text);
    }
    return {};
}
