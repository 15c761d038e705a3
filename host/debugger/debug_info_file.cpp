// The reader of the linker's debug information, one of the symbol files.
#include <charconv>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "debugger/symbol_files.h"
#include "debugger/text_pieces.h"

namespace {

// One past the last 16-bit address. A stretch may end exactly here, but an address must lie below
// it.
constexpr std::uint32_t ADDRESS_LIMIT = 0x10000;
constexpr std::uint64_t READ_MAJOR_VERSION = 2;

// "line\tid=3,file=0,line=11,span=4": its kind and its key=value fields, the
// values without their quotes.
struct Record {
    // Kind, keys and values are views into the text being read, as are the names in the tables
    // below, so that text has to outlive the reader's work.
    std::string_view kind;
    std::vector<std::pair<std::string_view, std::string_view>> fields;
    std::size_t line = 0;

    // Searches in written order, so the first of two fields with the same key counts.
    std::optional<std::string_view> field(std::string_view key) const
    {
        for (const auto& [name, value] : fields) {
            if (name == key) {
                return value;
            }
        }
        return std::nullopt;
    }
};

// Splits the fields; an empty text on success, else what is wrong.
std::string splitFields(std::string_view rest, Record& record)
{
    while (!rest.empty()) {
        const std::size_t equals = rest.find('=');
        const std::size_t comma = rest.find(',');
        // A comma ahead of the first '=' means the leading field has none: "a,b=1" is refused at
        // 'a'.
        if (equals == std::string_view::npos || equals == 0 || (comma != std::string_view::npos && comma < equals)) {
            return "expected key=value, found '" + std::string(rest.substr(0, comma)) + "'";
        }
        const std::string_view key = rest.substr(0, equals);
        rest.remove_prefix(equals + 1);
        std::string_view value;
        // A quoted value is cut at its closing quote and not at a comma, so a file name may
        // contain commas. For "ab" in quotes the closing one is at index 3, which leaves a length
        // of 2.
        if (rest.starts_with('"')) {
            const std::size_t close = rest.find('"', 1);
            if (close == std::string_view::npos) {
                return "the value of '" + std::string(key) + "' lacks its closing '\"'";
            }
            value = rest.substr(1, close - 1);
            rest.remove_prefix(close + 1);
            if (!rest.empty() && rest.front() != ',') {
                return "expected ',' after the value of '" + std::string(key) + "'";
            }
        } else {
            value = rest.substr(0, rest.find(','));
            rest.remove_prefix(value.size());
        }
        record.fields.emplace_back(key, value);
        // Both branches stop at the end or at a comma, so the character removed is a comma. One at
        // the very end has to be caught here, because the loop would otherwise finish as a
        // success.
        if (!rest.empty()) {
            rest.remove_prefix(1);  // the comma
            if (rest.empty()) {
                return "a ',' that no field follows";
            }
        }
    }
    return "";
}

// The prefix is removed by hand because from_chars does not accept it. The whole text must be used
// up, so "12x", a bare "0x" and a value above 64 bits give nullopt.
std::optional<std::uint64_t> parseDebugNumber(std::string_view text)
{
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

struct FileRecord {
    std::string_view name;
    std::optional<std::uint32_t> size;
};

// `number` is the line in the source, while `line` is where this record stands in the debug file,
// kept for error messages that arise after the reading pass.
struct LineRecord {
    std::uint64_t file = 0;
    std::uint64_t number = 0;
    std::vector<std::uint64_t> spans;
    LineOrigin origin = LineOrigin::Assembler;
    std::size_t line = 0;
};

// `start` counts from the beginning of the segment; placeLines adds the two to get an address.
struct SpanRecord {
    std::uint64_t segment = 0;
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::size_t line = 0;
};

struct ScopeRecord {
    std::string_view name;
    std::optional<std::uint64_t> parent;
    std::size_t line = 0;
};

// `type` and `value` are kept as found, and nameSymbols later decides which types it uses and
// which need a value.
struct SymbolRecord {
    std::string_view name;
    std::string_view type;
    std::optional<std::uint64_t> value;
    std::optional<std::uint64_t> scope;
    std::optional<std::uint64_t> parent;  // of a cheap local: the label it belongs to
    std::size_t line = 0;
};

// Reads the records in one pass, then ties them together: lines name spans,
// spans name segments, symbols name scopes, and each may come before what it
// names. The first thing wrong ends the reading. Tables are kept in the
// order of their ids, so that what comes out never depends on hashing.
class DebugInfoReader {
public:
    DebugInfoReader(std::string_view fileName, std::string_view directory) : fileName_(fileName), directory_(directory)
    {
    }

    // Meant for one call per reader: the tables, the version flag and the error are not cleared at
    // the start.
    SymbolFileRead read(std::string_view text);

private:
    bool readRecord(const Record& record);
    bool readVersion(const Record& record);
    bool readFile(const Record& record);
    bool readLine(const Record& record);
    bool readSegment(const Record& record);
    bool readSpan(const Record& record);
    bool readScope(const Record& record);
    bool readSymbol(const Record& record);

    // The readers below return false only after fail has set error_, so callers can chain them
    // with && or || and just pass the false on.
    bool number(const Record& record, std::string_view key, std::uint64_t& value);
    bool optionalNumber(const Record& record, std::string_view key, std::optional<std::uint64_t>& value);
    bool text(const Record& record, std::string_view key, std::string_view& value);
    bool idList(const Record& record, std::string_view key, std::vector<std::uint64_t>& ids);
    template <typename T>
    bool insertOnce(std::map<std::uint64_t, T>& table, const Record& record, T item);

    bool placeLines(SymbolFileContents& contents);
    bool nameSymbols(SymbolFileContents& contents);
    bool scopePath(std::uint64_t scope, std::size_t line, std::string& path);
    bool fail(std::size_t line, std::string_view what);

    std::string_view fileName_;
    std::string_view directory_;
    std::string error_;
    bool versionSeen_ = false;
    std::map<std::uint64_t, FileRecord> files_;
    std::map<std::uint64_t, LineRecord> lines_;
    std::map<std::uint64_t, std::uint64_t> segmentStarts_;
    std::map<std::uint64_t, SpanRecord> spans_;
    std::map<std::uint64_t, ScopeRecord> scopes_;
    std::map<std::uint64_t, SymbolRecord> symbols_;
};

// Keeps the first message and ignores later ones. It returns false so that a caller can refuse and
// leave in one statement.
bool DebugInfoReader::fail(std::size_t line, std::string_view what)
{
    if (error_.empty()) {
        error_ = symbolFileRefusal(fileName_, line, what);
    }
    return false;
}

bool DebugInfoReader::number(const Record& record, std::string_view key, std::uint64_t& value)
{
    const std::optional<std::string_view> field = record.field(key);
    if (!field) {
        return fail(record.line, std::string(record.kind) + " without '" + std::string(key) + "'");
    }
    const std::optional<std::uint64_t> parsed = parseDebugNumber(*field);
    if (!parsed) {
        return fail(record.line, "'" + std::string(key) + "=" + std::string(*field) + "' is not a number");
    }
    value = *parsed;
    return true;
}

// A missing field is a success that leaves `value` empty; a field that is there but malformed is
// an error.
bool DebugInfoReader::optionalNumber(const Record& record, std::string_view key, std::optional<std::uint64_t>& value)
{
    if (!record.field(key)) {
        return true;
    }
    std::uint64_t parsed = 0;
    if (!number(record, key, parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

// Only a missing key fails. An empty value passes, which scopePath relies on for scopes without a
// name.
bool DebugInfoReader::text(const Record& record, std::string_view key, std::string_view& value)
{
    const std::optional<std::string_view> field = record.field(key);
    if (!field) {
        return fail(record.line, std::string(record.kind) + " without '" + std::string(key) + "'");
    }
    value = *field;
    return true;
}

// A missing field means no ids. "3+5" yields 3, then 5, and ends when the item is as long as what
// is left. "3+" leaves an empty last item, which is no number, so the list is refused.
bool DebugInfoReader::idList(const Record& record, std::string_view key, std::vector<std::uint64_t>& ids)
{
    const std::optional<std::string_view> field = record.field(key);
    if (!field) {
        return true;
    }
    std::string_view rest = *field;
    while (true) {
        const std::string_view item = rest.substr(0, rest.find('+'));
        const std::optional<std::uint64_t> id = parseDebugNumber(item);
        if (!id) {
            return fail(record.line, "'" + std::string(key) + "=" + std::string(*field) + "' is not a list of ids");
        }
        ids.push_back(*id);
        if (item.size() == rest.size()) {
            return true;
        }
        rest.remove_prefix(item.size() + 1);
    }
}

// emplace leaves an entry with the same id untouched and reports it, so a repeated id becomes an
// error instead of replacing the earlier record.
template <typename T>
bool DebugInfoReader::insertOnce(std::map<std::uint64_t, T>& table, const Record& record, T item)
{
    std::uint64_t id = 0;
    if (!number(record, "id", id)) {
        return false;
    }
    if (!table.emplace(id, std::move(item)).second) {
        return fail(record.line, "a second " + std::string(record.kind) + " with id " + std::to_string(id));
    }
    return true;
}

bool DebugInfoReader::readVersion(const Record& record)
{
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    if (!number(record, "major", major) || !number(record, "minor", minor)) {
        return false;
    }
    // Only the major number decides. The minor one must be present and numeric, but serves just
    // the message.
    if (major != READ_MAJOR_VERSION) {
        return fail(record.line, "version " + std::to_string(major) + "." + std::to_string(minor) +
                                     " of the debug information format; this host reads version 2");
    }
    versionSeen_ = true;
    return true;
}

bool DebugInfoReader::readFile(const Record& record)
{
    FileRecord file;
    std::optional<std::uint64_t> size;
    if (!text(record, "name", file.name) || !optionalNumber(record, "size", size)) {
        return false;
    }
    // A size that does not fit 32 bits is left out, as if none had been given, and the file is
    // still accepted.
    if (size && *size <= UINT32_MAX) {
        file.size = static_cast<std::uint32_t>(*size);
    }
    return insertOnce(files_, record, file);
}

bool DebugInfoReader::readLine(const Record& record)
{
    LineRecord line;
    line.line = record.line;
    // Stays empty when the field is missing; an empty optional equals neither 1 nor 2, so such a
    // line counts as assembler.
    std::optional<std::uint64_t> type;
    if (!number(record, "file", line.file) || !number(record, "line", line.number) ||
        !idList(record, "span", line.spans) || !optionalNumber(record, "type", type)) {
        return false;
    }
    // 0 is an assembler line, 1 a line of a compiled source, 2 one of a
    // macro's body; any other is a later kind, read as assembler.
    line.origin = type == 1 ? LineOrigin::External : type == 2 ? LineOrigin::Macro : LineOrigin::Assembler;
    return insertOnce(lines_, record, std::move(line));
}

bool DebugInfoReader::readSegment(const Record& record)
{
    std::uint64_t start = 0;
    return number(record, "start", start) && insertOnce(segmentStarts_, record, start);
}

// The segment is not looked up yet, since its record may come later in the text; placeLines does
// that.
bool DebugInfoReader::readSpan(const Record& record)
{
    SpanRecord span;
    span.line = record.line;
    return number(record, "seg", span.segment) && number(record, "start", span.start) &&
           number(record, "size", span.size) && insertOnce(spans_, record, span);
}

bool DebugInfoReader::readScope(const Record& record)
{
    ScopeRecord scope;
    scope.line = record.line;
    return text(record, "name", scope.name) && optionalNumber(record, "parent", scope.parent) &&
           insertOnce(scopes_, record, scope);
}

bool DebugInfoReader::readSymbol(const Record& record)
{
    SymbolRecord symbol;
    symbol.line = record.line;
    return text(record, "name", symbol.name) && text(record, "type", symbol.type) &&
           optionalNumber(record, "val", symbol.value) && optionalNumber(record, "scope", symbol.scope) &&
           optionalNumber(record, "parent", symbol.parent) && insertOnce(symbols_, record, symbol);
}

bool DebugInfoReader::readRecord(const Record& record)
{
    // The first record has to be the version. A further 'version' record finds no entry in the
    // table below and is passed over.
    if (!versionSeen_) {
        return record.kind == "version" ? readVersion(record)
                                        : fail(record.line, "not debug information: it begins without 'version'");
    }
    using Reader = bool (DebugInfoReader::*)(const Record&);
    static constexpr std::pair<std::string_view, Reader> READERS[] = {
        {"file", &DebugInfoReader::readFile},   {"line", &DebugInfoReader::readLine},
        {"seg", &DebugInfoReader::readSegment}, {"span", &DebugInfoReader::readSpan},
        {"scope", &DebugInfoReader::readScope}, {"sym", &DebugInfoReader::readSymbol},
    };
    for (const auto& [kind, reader] : READERS) {
        if (record.kind == kind) {
            return (this->*reader)(record);
        }
    }
    return true;  // info, mod, lib, type, csym and kinds of later versions say nothing this host shows
}

// Turns each pair of a line and one of its spans into an entry with an absolute address. A line
// with two spans gives two entries, one without spans gives none.
bool DebugInfoReader::placeLines(SymbolFileContents& contents)
{
    // Ids may have gaps while the contents refer to files by position: ids 0 and 4 become 0 and 1.
    // The position is the vector's size just before the file is added.
    std::map<std::uint64_t, std::uint32_t> fileIndex;
    for (const auto& [id, file] : files_) {
        fileIndex.emplace(id, static_cast<std::uint32_t>(contents.files.size()));
        contents.files.push_back({std::string(file.name), std::string(directory_), file.size});
    }
    for (const auto& [id, line] : lines_) {
        const auto file = fileIndex.find(line.file);
        if (file == fileIndex.end()) {
            return fail(line.line, "line " + std::to_string(id) + " names file " + std::to_string(line.file) +
                                       ", which is not in the file");
        }
        if (line.number > UINT32_MAX) {
            return fail(line.line, "line number " + std::to_string(line.number) + " is out of range");
        }
        if (line.number == 0) {
            continue;  // made by no line of the source
        }
        for (std::uint64_t spanId : line.spans) {
            const auto span = spans_.find(spanId);
            if (span == spans_.end()) {
                return fail(line.line, "line " + std::to_string(id) + " names span " + std::to_string(spanId) +
                                           ", which is not in the file");
            }
            const auto segment = segmentStarts_.find(span->second.segment);
            if (segment == segmentStarts_.end()) {
                return fail(span->second.line, "span " + std::to_string(spanId) + " names segment " +
                                                   std::to_string(span->second.segment) + ", which is not in the file");
            }
            const std::uint64_t first = segment->second + span->second.start;
            // The first test keeps the subtraction from going below zero. With a segment at $F000
            // and a span starting at $0FFE, `first` is $FFFE and 2 bytes fit, but 3 are refused.
            if (first >= ADDRESS_LIMIT || span->second.size > ADDRESS_LIMIT - first) {
                return fail(span->second.line, "span " + std::to_string(spanId) + " reaches beyond $FFFF");
            }
            // The checks above make both casts lossless. The size needs more than 16 bits because
            // a span from $0000 may hold all 0x10000 bytes.
            contents.lines.push_back({static_cast<std::uint16_t>(first),
                                      static_cast<std::uint32_t>(span->second.size),
                                      {file->second, static_cast<std::uint32_t>(line.number)},
                                      line.origin});
        }
    }
    return true;
}

// "outer::sub" for a scope inside another; file-level scopes have no name.
bool DebugInfoReader::scopePath(std::uint64_t scope, std::size_t line, std::string& path)
{
    path.clear();
    // A chain without a loop visits each scope once at most, so it returns before the bound is
    // reached. Getting past the loop proves that some scope is its own ancestor; without the bound
    // the walk would not end.
    for (std::size_t depth = 0; depth <= scopes_.size(); ++depth) {
        const auto found = scopes_.find(scope);
        if (found == scopes_.end()) {
            return fail(line, "scope " + std::to_string(scope) + " is not in the file");
        }
        if (!found->second.name.empty()) {
            path = path.empty() ? std::string(found->second.name) : std::string(found->second.name) + "::" + path;
        }
        if (!found->second.parent) {
            return true;
        }
        scope = *found->second.parent;
        // From here on a missing scope is the fault of the record that named it as parent, so the
        // error points there.
        line = found->second.line;
    }
    return fail(line, "scope " + std::to_string(scope) + " lies inside itself");
}

// Builds the symbols from labels and equates. It runs after all records are in, since a symbol may
// name a scope or a parent that comes later.
bool DebugInfoReader::nameSymbols(SymbolFileContents& contents)
{
    for (const auto& [id, record] : symbols_) {
        const bool label = record.type == "lab";
        if (!label && record.type != "equ") {
            continue;  // imports name another record's value; later versions may add kinds
        }
        // Asked only after the type is known, so that an import without a value does not stop the
        // reading.
        if (!record.value) {
            return fail(record.line, "symbol '" + std::string(record.name) + "' has no value");
        }
        // An equate of 100000 is an ordinary constant and is just left out, but a label has to be
        // an address, so the same value there refuses the whole file.
        if (*record.value >= ADDRESS_LIMIT) {
            if (label) {
                return fail(record.line, "label '" + std::string(record.name) + "' lies beyond $FFFF");
            }
            continue;  // a constant, not an address
        }
        Symbol symbol{std::string(record.name), "", static_cast<std::uint16_t>(*record.value),
                      label ? SymbolKind::Label : SymbolKind::Equate, rankOfName(record.name)};
        // The parent goes before the record's own scope. A local under label "start" in scope
        // "sub" gets the scope "sub::start", which keeps equal local names under different labels
        // apart.
        if (record.parent) {
            const auto parent = symbols_.find(*record.parent);
            if (parent == symbols_.end()) {
                return fail(record.line, "symbol " + std::to_string(*record.parent) + " is not in the file");
            }
            std::string parentScope;
            // A label without a scope leaves parentScope empty and goes on; a false from scopePath
            // has already set error_.
            if (parent->second.scope && !scopePath(*parent->second.scope, parent->second.line, parentScope)) {
                return false;
            }
            symbol.scope = parentScope.empty() ? std::string(parent->second.name)
                                               : parentScope + "::" + std::string(parent->second.name);
            symbol.rank = SymbolRank::Cheap;
        } else if (record.scope) {
            if (!scopePath(*record.scope, record.line, symbol.scope)) {
                return false;
            }
            // Only a global rank changes; any other rank that rankOfName gave is kept. An empty
            // path means the symbol sits at file level, so it stays global.
            if (!symbol.scope.empty() && symbol.rank == SymbolRank::Global) {
                symbol.rank = SymbolRank::Scoped;
            }
        }
        contents.symbols.push_back(std::move(symbol));
    }
    return true;
}

// Gathers all records first and resolves their references afterwards. Each failure returns empty
// contents with the error, so a caller gets no half-read file.
SymbolFileRead DebugInfoReader::read(std::string_view text)
{
    LineCursor lines(text);
    std::string_view line;
    while (lines.next(line)) {
        line = trimmed(line);
        if (line.empty()) {
            continue;
        }
        Record record;
        record.line = lines.number();
        const std::size_t blank = line.find_first_of(" \t");
        record.kind = line.substr(0, blank);
        // A kind standing alone has no fields. The test also guards substr, which throws when its
        // start is npos.
        const std::string problem =
            blank == std::string_view::npos ? "" : splitFields(trimmed(line.substr(blank)), record);
        // Fields are split before the kind is looked at, so a malformed record is refused even if
        // its kind would be ignored.
        if (!problem.empty()) {
            return {{}, symbolFileRefusal(fileName_, record.line, problem)};
        }
        if (!readRecord(record)) {
            return {{}, error_};
        }
    }
    // Reached without a version only when the text held nothing but blank lines, because
    // readRecord refuses any other first record.
    if (!versionSeen_) {
        return {{}, symbolFileRefusal(fileName_, lines.number(), "not debug information: it holds no 'version' line")};
    }
    SymbolFileRead read;
    // Names are resolved only once the lines are placed without error, so a fault in a line or
    // span is reported ahead of one in a symbol.
    if (!placeLines(read.contents) || !nameSymbols(read.contents)) {
        return {{}, error_};
    }
    return read;
}

}  // namespace

SymbolFileRead readDebugInfo(std::string_view fileName, std::string_view text, std::string_view directory)
{
    return DebugInfoReader(fileName, directory).read(text);
}
