// Small pieces of reading text, shared by the debugger's readers of what a
// person types and of the linker's files.
#pragma once

#include <cctype>
#include <cstddef>
#include <string_view>
#include <vector>

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Without the blanks (spaces and tabs) at either end.
inline std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// "F000" of "$F000", "0xF000" and "F000".
inline std::string_view withoutHexPrefix(std::string_view text)
{
    if (text.starts_with('$')) {
        return text.substr(1);
    }
    if (text.starts_with("0x") || text.starts_with("0X")) {
        return text.substr(2);
    }
    return text;
}

// The runs of characters between blanks, as views into `text`.
inline std::vector<std::string_view> wordsOf(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isBlank(text[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < text.size() && !isBlank(text[at])) {
            ++at;
        }
        if (at > start) {
            words.push_back(text.substr(start, at - start));
        }
    }
    return words;
}

inline bool sameLetters(std::string_view text, std::string_view word)
{
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (std::tolower(static_cast<unsigned char>(text[at])) != std::tolower(static_cast<unsigned char>(word[at]))) {
            return false;
        }
    }
    return true;
}

// How the assembler spells a name: a letter, '_' or '@' first, then those
// and digits.
inline bool isNameStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '@';
}

inline bool isNameCharacter(char c)
{
    return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Where a name that begins at `start` ends: names inside scopes are joined
// by "::" ("sub::inner").
inline std::size_t nameEnd(std::string_view text, std::size_t start)
{
    std::size_t end = start;
    while (end < text.size()) {
        if (isNameCharacter(text[end])) {
            ++end;
        } else if (end > start && text.substr(end).starts_with("::") && end + 2 < text.size() &&
                   isNameStart(text[end + 2])) {
            end += 2;
        } else {
            break;
        }
    }
    return end;
}

// The physical lines of a text, numbered from 1, without their line ends.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : rest_(text) {}

    bool next(std::string_view& line)
    {
        if (rest_.empty()) {
            return false;
        }
        const std::size_t end = rest_.find('\n');
        line = rest_.substr(0, end);
        rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        ++number_;
        return true;
    }

    std::size_t number() const { return number_; }

private:
    std::string_view rest_;
    std::size_t number_ = 0;
};
