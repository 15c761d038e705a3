// The documents against the code they describe: the guide's key table is the
// one keyTable gives, and every address the guide and the release's README
// give a name in their tables is the one the headers give that name (as
// machine.inc carries it). A change to the device's table or a header, or an
// edit of a document's copy, shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "key_code_table.h"

namespace {

// Each marker includes its newline, so the text after it starts exactly at the next line. A marker
// line read with CR LF still in place does not match.
constexpr std::string_view BEGIN_MARKER = "<!-- key table: begin -->\n";
constexpr std::string_view END_MARKER = "<!-- key table: end -->\n";

// A file that cannot be opened gives an empty string, not an error, so callers have to check for
// missing content themselves.
std::string readFile(const char* path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A last line without a newline is kept, a final newline adds no empty line, and empty text gives
// no lines.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(ProgrammingGuide, KeyTableIsTheOneKeyTableGives)
{
    const std::string guide = readFile(PROGRAMMING_GUIDE);
    // Fatal, as are the two marker checks below: the positions computed from a missing text or
    // marker would be meaningless.
    ASSERT_FALSE(guide.empty()) << "cannot read " << PROGRAMMING_GUIDE;
    const std::size_t begin = guide.find(BEGIN_MARKER);
    ASSERT_NE(begin, std::string::npos) << "the guide has no line " << BEGIN_MARKER;
    const std::size_t first = begin + BEGIN_MARKER.size();
    // Searched from the end of the begin marker, so an end marker earlier in the guide cannot
    // close the table.
    const std::size_t end = guide.find(END_MARKER, first);
    ASSERT_NE(end, std::string::npos) << "the guide has no line " << END_MARKER << "after " << BEGIN_MARKER;
    // The compared text runs up to the start of the end marker's line and so includes the newline
    // of the last table row. The comparison is exact, spaces included.
    EXPECT_EQ(guide.substr(first, end - first), keyCodeTableMarkdown())
        << "replace the guide's key table with what build/native/bin/print_key_code_table prints";
}

// A table row that puts one name at one address: "| 0xD015 | `KBD_KEY` | ...".
struct AddressRow {
    std::string where;  // document:line
    std::uint32_t address;
    std::string name;
};

// Splits a row at its pipes and trims spaces. The row must start with a pipe, which is dropped
// first so that the address is cell 0. "| 0xD015 | `KBD_KEY` | key |" gives "0xD015", "`KBD_KEY`"
// and "key".
std::vector<std::string> cellsOf(const std::string& row)
{
    std::vector<std::string> cells;
    std::istringstream stream(row.substr(1));
    for (std::string cell; std::getline(stream, cell, '|');) {
        const std::size_t first = cell.find_first_not_of(' ');
        const std::size_t last = cell.find_last_not_of(' ');
        // A blank cell stays as an empty string, so the cells after it keep their positions.
        cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    return cells;
}

// Takes the rows whose first cell is exactly one four-digit address. Headings, separator rows and
// address ranges fail the full match and are passed over.
std::vector<AddressRow> addressRows(const char* document)
{
    static const std::regex address("0x([0-9A-Fa-f]{4})");
    static const std::regex name("`([A-Z][A-Z0-9_]*)`");
    std::vector<AddressRow> rows;
    const std::vector<std::string> lines = linesOf(readFile(document));
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (!lines[index].starts_with("|")) {
            continue;
        }
        const std::vector<std::string> cells = cellsOf(lines[index]);
        std::smatch addressMatch;
        // A row that is a lone pipe has no cells, so emptiness is tested before cells[0] is read.
        if (cells.empty() || !std::regex_match(cells[0], addressMatch, address)) {
            continue;
        }
        for (std::size_t cell = 1; cell < cells.size(); ++cell) {
            std::smatch nameMatch;
            // The whole cell must be one name in backquotes; a description that merely mentions a
            // name does not count.
            if (std::regex_match(cells[cell], nameMatch, name)) {
                // The index counts from 0 and editors count from 1. The captured "D015" is read in
                // base 16, giving 0xD015.
                rows.push_back({std::string(document) + ":" + std::to_string(index + 1),
                                static_cast<std::uint32_t>(std::stoul(addressMatch[1], nullptr, 16)), nameMatch[1]});
                // The first name found is the row's name; later cells are not searched.
                break;
            }
        }
    }
    return rows;
}

// machine.inc's "NAME = $VALUE" lines.
std::map<std::string, std::uint32_t> machineConstants()
{
    // The whole line must match, so "KBD_KEY = $D015" is taken and a line with anything after the
    // number is not.
    static const std::regex constant(R"(([A-Z][A-Z0-9_]*) *= *\$([0-9A-F]+))");
    std::map<std::string, std::uint32_t> constants;
    for (const std::string& line : linesOf(readFile(MACHINE_INCLUDE))) {
        std::smatch match;
        if (std::regex_match(line, match, constant)) {
            constants[match[1]] = static_cast<std::uint32_t>(std::stoul(match[2], nullptr, 16));
        }
    }
    return constants;
}

// The pending list's upper-case names: rows that wait for a header to give
// the name.
std::set<std::string> pendingNames()
{
    // A name may be followed by a space and free text. Lines that do not begin with an upper-case
    // name are ignored.
    static const std::regex pendingName("([A-Z][A-Z0-9_]*)( .*)?");
    std::set<std::string> names;
    for (const std::string& line : linesOf(readFile(PENDING_DOC_CHECKS))) {
        std::smatch match;
        if (std::regex_match(line, match, pendingName)) {
            names.insert(match[1]);
        }
    }
    return names;
}

TEST(DocumentedAddresses, AreTheOnesTheHeadersGive)
{
    const std::map<std::string, std::uint32_t> constants = machineConstants();
    // One known name proves that the file was found and parsed; otherwise every row below would
    // report a missing header name.
    ASSERT_TRUE(constants.contains("KBD_KEY")) << "cannot read " << MACHINE_INCLUDE;
    const std::set<std::string> pending = pendingNames();
    // Collected over both documents, because a pending name may stand in just one of them.
    std::set<std::string> named;
    for (const char* document : {PROGRAMMING_GUIDE, RELEASE_README}) {
        const std::vector<AddressRow> rows = addressRows(document);
        // With no rows the loop below would check nothing and pass.
        EXPECT_FALSE(rows.empty()) << document << " gives no address a name";
        for (const AddressRow& row : rows) {
            named.insert(row.name);
            const auto constant = constants.find(row.name);
            const bool matches = constant != constants.end() && constant->second == row.address;
            // Tested before the failures: a pending name may be absent from the headers or have
            // another address, and is only reported in the output.
            if (pending.contains(row.name)) {
                std::cout << "pending " << row.name << " (" << row.where << "): "
                          << (matches ? "matches now: take it off the pending list" : "still differs") << "\n";
            } else if (constant == constants.end()) {
                ADD_FAILURE() << row.where << ": no header names " << row.name;
            } else {
                EXPECT_EQ(row.address, constant->second)
                    << row.where << ": the headers put " << row.name << " at 0x" << std::hex << constant->second;
            }
        }
    }
    // Keeps the pending list from going stale: an entry must still stand in some document's table.
    for (const std::string& name : pending) {
        EXPECT_TRUE(named.contains(name)) << "the pending list names " << name << ", which no document's table gives";
    }
}

}  // namespace
