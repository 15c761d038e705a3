// The guide's key table is the one keyTable gives: a change to the device's
// table, or an edit of the guide's copy, shows here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "key_code_table.h"

namespace {

constexpr std::string_view BEGIN_MARKER = "<!-- key table: begin -->\n";
constexpr std::string_view END_MARKER = "<!-- key table: end -->\n";

std::string readGuide()
{
    std::ifstream file(PROGRAMMING_GUIDE);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ProgrammingGuide, KeyTableIsTheOneKeyTableGives)
{
    const std::string guide = readGuide();
    ASSERT_FALSE(guide.empty()) << "cannot read " << PROGRAMMING_GUIDE;
    const std::size_t begin = guide.find(BEGIN_MARKER);
    ASSERT_NE(begin, std::string::npos) << "the guide has no line " << BEGIN_MARKER;
    const std::size_t first = begin + BEGIN_MARKER.size();
    const std::size_t end = guide.find(END_MARKER, first);
    ASSERT_NE(end, std::string::npos) << "the guide has no line " << END_MARKER << "after " << BEGIN_MARKER;
    EXPECT_EQ(guide.substr(first, end - first), keyCodeTableMarkdown())
        << "replace the guide's key table with what build/native/bin/print_key_code_table prints";
}

}  // namespace
