// The outcome of one check: passed, failed with what was seen against what
// the rule says, or skipped with why; and what it saw, for --verbose.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class VerdictKind : std::uint8_t { Pass, Fail, Skip };

struct CheckVerdict {
    VerdictKind kind = VerdictKind::Skip;
    std::string text;  // a failure's or a skip's reason; a pass shows the rule instead
    std::vector<std::string> evidence;

    static CheckVerdict pass(std::vector<std::string> evidence = {})
    {
        return {VerdictKind::Pass, "", std::move(evidence)};
    }
    static CheckVerdict fail(std::string text, std::vector<std::string> evidence = {})
    {
        return {VerdictKind::Fail, std::move(text), std::move(evidence)};
    }
    static CheckVerdict skip(std::string why, std::vector<std::string> evidence = {})
    {
        return {VerdictKind::Skip, std::move(why), std::move(evidence)};
    }
};

// "PASS", "FAIL", "SKIP", as the report and the child's lines write them.
constexpr std::string_view verdictWord(VerdictKind kind)
{
    return kind == VerdictKind::Pass ? "PASS" : kind == VerdictKind::Fail ? "FAIL" : "SKIP";
}
