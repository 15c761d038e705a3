/*
 * Stores symbols and source lines from any number of symbol files and answers lookups by name and
 * by address. SymbolTable::add merges one file at a time and then rebuilds the address order that
 * the label lookups search by bisection. The name index, the address order and the line map hold
 * indices rather than pointers, so they survive growth of the vectors they refer to. Lookups do
 * return pointers into the symbol vector, so a result must not be kept across a later add or
 * clear.
 */
#include "debugger/symbols.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "machine/hex_text.h"

namespace {

constexpr std::string_view SCOPE_SEPARATOR = "::";
// An ambiguous name's error lists this many of its values.
constexpr std::size_t LISTED_CANDIDATES = 4;

// Both slash styles and a drive prefix count on any host: "C:/src/a.s" passes by the colon in
// second place.
bool isAbsolutePath(std::string_view path)
{
    const bool rooted = !path.empty() && (path.front() == '/' || path.front() == '\\');
    const bool drive = path.size() >= 2 && path[1] == ':';
    return rooted || drive;
}

// Whether a symbol's scope is the one typed: "sub" matches a name in "sub"
// and in "outer::sub".
bool scopeMatches(std::string_view scope, std::string_view typed)
{
    if (scope == typed) {
        return true;
    }
    // What precedes the typed scope must end in "::", so "sub" matches "outer::sub" but not
    // "outersub". The size test leaves room for at least one character before the separator.
    return scope.size() > typed.size() + SCOPE_SEPARATOR.size() && scope.ends_with(typed) &&
           scope.substr(0, scope.size() - typed.size()).ends_with(SCOPE_SEPARATOR);
}

// Per address, while one file's lines are placed: the best span so far.
struct LineChoice {
    // An index into the file's `lines`; the maximum value marks an address that no span has
    // covered yet.
    std::uint32_t span = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t length = 0;
    LineOrigin origin = LineOrigin::Macro;

    bool empty() const { return span == std::numeric_limits<std::uint32_t>::max(); }
    // The line of a compiled language first, then the narrowest span: the
    // line of the instruction rather than that of a whole .repeat.
    bool worseThan(const LineSpan& candidate) const
    {
        // Origin decides before length: an External span of 12 bytes beats an Assembler span of 3,
        // while between two Assembler spans the 3 bytes win. The comparison is strict, so on a
        // full tie the earlier span stays.
        return empty() || std::tie(candidate.origin, candidate.length) < std::tie(origin, length);
    }
};

// "'@loop' names several values: start::@loop = $F004, sub::@loop = $F010; ...",
// from the matches sorted by value.
std::string ambiguityError(std::string_view typed, const std::vector<const Symbol*>& matches)
{
    std::string error = "'" + std::string(typed) + "' names several values:";
    std::size_t listed = 0;
    for (std::size_t index = 0; index < matches.size(); ++index) {
        // Works only because the matches are sorted by value: symbols with equal values are
        // neighbours, and the first of them, the best ranked, stands for the value.
        if (index > 0 && matches[index]->value == matches[index - 1]->value) {
            continue;
        }
        // The count is compared before it is raised, so four values are listed and a fifth
        // distinct one becomes "...".
        if (listed++ == LISTED_CANDIDATES) {
            error += ", ...";
            break;
        }
        error +=
            (listed == 1 ? " " : ", ") + matches[index]->qualifiedName() + " = " + dollarHex(matches[index]->value, 4);
    }
    return error + "; give its scope (scope::name) or the address";
}

}  // namespace

std::string Symbol::qualifiedName() const
{
    return scope.empty() ? name : scope + std::string(SCOPE_SEPARATOR) + name;
}

SymbolRank rankOfName(std::string_view name)
{
    if (name.starts_with('@')) {
        return SymbolRank::Cheap;
    }
    return name.starts_with("__") ? SymbolRank::Linker : SymbolRank::Global;
}

std::string SourceFile::path() const
{
    if (directory.empty() || isAbsolutePath(name)) {
        return name;
    }
    const char last = directory.back();
    return directory + (last == '/' || last == '\\' ? "" : "/") + name;
}

void SymbolTable::add(SymbolFileContents contents)
{
    // Taken before this file's sources are appended: it is the offset that turns the file's own
    // source indices into indices of the whole table. With 3 sources already loaded, its source 0
    // becomes 3.
    const auto firstFile = static_cast<std::uint32_t>(sourceFiles_.size());
    for (Symbol& symbol : contents.symbols) {
        insertSymbol(std::move(symbol));
    }
    addLines(contents, firstFile);
    for (SourceFile& file : contents.files) {
        sourceFiles_.push_back(std::move(file));
    }
    // Must follow the insertions, since a merge can change the scope and rank of a symbol already
    // held, and both are sort keys.
    sortByAddress();
}

void SymbolTable::clear()
{
    *this = SymbolTable();
}

void SymbolTable::insertSymbol(Symbol symbol)
{
    std::vector<std::uint32_t>& named = byName_[symbol.name];
    for (std::uint32_t index : named) {
        Symbol& known = symbols_[index];
        if (known.value == symbol.value && known.kind == symbol.kind) {
            // The same symbol from a label file has no scope and a rank guessed from its spelling.
            // The scoped entry supplies both, so the result is the same whichever file came first.
            if (known.scope.empty() && !symbol.scope.empty()) {
                known.scope = std::move(symbol.scope);
                known.rank = symbol.rank;
            }
            return;
        }
    }
    // The index is taken before the push, when the current size is the position the new symbol
    // will get.
    named.push_back(static_cast<std::uint32_t>(symbols_.size()));
    symbols_.push_back(std::move(symbol));
}

void SymbolTable::addLines(const SymbolFileContents& contents, std::uint32_t firstFile)
{
    if (contents.lines.empty()) {
        return;
    }
    // Choices start afresh for each file, so spans compete only within it; the winners then
    // overwrite what earlier files set.
    std::vector<LineChoice> choices(0x10000);
    for (std::uint32_t index = 0; index < contents.lines.size(); ++index) {
        const LineSpan& span = contents.lines[index];
        // The 32-bit counter can pass $FFFF and so end the loop; a span running beyond the address
        // space is cut off there.
        for (std::uint32_t address = span.first; address < span.first + span.length && address <= 0xFFFF; ++address) {
            if (choices[address].worseThan(span)) {
                choices[address] = {index, span.length, span.origin};
            }
        }
    }
    if (locationAt_.empty()) {
        locationAt_.assign(0x10000, NO_LINE);
    }
    const auto firstLocation = static_cast<std::uint32_t>(locations_.size());
    for (const LineSpan& span : contents.lines) {
        locations_.push_back({span.location.file + firstFile, span.location.line});
    }
    for (std::uint32_t address = 0; address <= 0xFFFF; ++address) {
        if (!choices[address].empty()) {
            // Locations were appended in the order of the spans, so a span's index plus
            // firstLocation finds its line. The added one keeps 0 free for NO_LINE: the very first
            // location is stored as 1.
            locationAt_[address] = firstLocation + choices[address].span + 1;
        }
    }
}

void SymbolTable::sortByAddress()
{
    labelsByAddress_.clear();
    for (std::uint32_t index = 0; index < symbols_.size(); ++index) {
        if (symbols_[index].kind == SymbolKind::Label) {
            labelsByAddress_.push_back(index);
        }
    }
    std::sort(labelsByAddress_.begin(), labelsByAddress_.end(), [this](std::uint32_t left, std::uint32_t right) {
        const Symbol& a = symbols_[left];
        const Symbol& b = symbols_[right];
        // Value comes first because the binary searches need it; rank, name and scope then put the
        // best label first at each address.
        return std::tie(a.value, a.rank, a.name, a.scope) < std::tie(b.value, b.rank, b.name, b.scope);
    });
}

// Gives the first label at or above the address, or the end when there is none, so callers must
// check both the end and the value.
std::vector<std::uint32_t>::const_iterator SymbolTable::firstLabelFrom(std::uint16_t address) const
{
    return std::lower_bound(labelsByAddress_.begin(), labelsByAddress_.end(), address,
                            [this](std::uint32_t index, std::uint16_t value) { return symbols_[index].value < value; });
}

std::vector<const Symbol*> SymbolTable::labelsAt(std::uint16_t address) const
{
    std::vector<const Symbol*> labels;
    for (auto it = firstLabelFrom(address); it != labelsByAddress_.end() && symbols_[*it].value == address; ++it) {
        labels.push_back(&symbols_[*it]);
    }
    return labels;
}

const Symbol* SymbolTable::labelAt(std::uint16_t address) const
{
    const auto first = firstLabelFrom(address);
    return first != labelsByAddress_.end() && symbols_[*first].value == address ? &symbols_[*first] : nullptr;
}

std::optional<SymbolTable::NearLabel> SymbolTable::labelBefore(std::uint16_t address, std::uint16_t maximumOffset) const
{
    // Finds the first label above the address; the one before it is the nearest at or below. With
    // labels at $1000 and $1010, address $1005 gives $1000 and offset 5.
    const auto after =
        std::upper_bound(labelsByAddress_.begin(), labelsByAddress_.end(), address,
                         [this](std::uint16_t value, std::uint32_t index) { return value < symbols_[index].value; });
    if (after == labelsByAddress_.begin()) {
        return std::nullopt;
    }
    const std::uint16_t value = symbols_[*(after - 1)].value;
    const std::uint32_t offset = address - value;
    if (offset > maximumOffset) {
        return std::nullopt;
    }
    // The entry just before `after` is the last of its address, hence the worst ranked; labelAt
    // goes back to the best one.
    return NearLabel{labelAt(value), static_cast<std::uint16_t>(offset)};
}

NameLookup SymbolTable::find(std::string_view typed) const
{
    // Splits at the last "::": "outer::sub::inner" gives the name "inner" and the scope
    // "outer::sub". A leading "::" gives an empty scope, which matches only symbols without one.
    const std::size_t separator = typed.rfind(SCOPE_SEPARATOR);
    const std::string_view name = separator == std::string_view::npos ? typed : typed.substr(separator + 2);
    const std::string_view scope = separator == std::string_view::npos ? "" : typed.substr(0, separator);

    std::vector<const Symbol*> matches;
    if (const auto named = byName_.find(std::string(name)); named != byName_.end()) {
        for (std::uint32_t index : named->second) {
            const Symbol& symbol = symbols_[index];
            if (separator == std::string_view::npos || scopeMatches(symbol.scope, scope)) {
                matches.push_back(&symbol);
            }
        }
    }
    if (matches.empty()) {
        return {nullptr,
                "no symbol named '" + std::string(typed) + "'" + (symbols_.empty() ? " (no symbols are loaded)" : "")};
    }
    std::sort(matches.begin(), matches.end(), [](const Symbol* a, const Symbol* b) {
        return std::tie(a->value, a->rank, a->name, a->scope) < std::tie(b->value, b->rank, b->name, b->scope);
    });
    // After the sort, equal values at both ends mean that all matches agree, so a name found in
    // several scopes is not ambiguous and the best ranked is returned.
    if (matches.front()->value == matches.back()->value) {
        return {matches.front(), ""};
    }
    return {nullptr, ambiguityError(typed, matches)};
}

std::optional<SourceLocation> SymbolTable::sourceAt(std::uint16_t address) const
{
    // The map stays empty until a file brings lines, so this test must come before the indexing.
    if (locationAt_.empty() || locationAt_[address] == NO_LINE) {
        return std::nullopt;
    }
    return locations_[locationAt_[address] - 1];
}
