// The program's names and source lines as the linker's label and debug
// files give them: names to addresses and back, and for each address the
// source file and line that made its byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class SymbolKind : std::uint8_t {
    Label,   // an address in the program
    Equate,  // a value given with '=': found by name, never shown for an address
};

// How well a name stands for its address, best first: a name at file level,
// one inside a .proc or .scope, a cheap local (@name), and the names the
// linker makes itself (__NAME__).
enum class SymbolRank : std::uint8_t { Global, Scoped, Cheap, Linker };

struct Symbol {
    std::string name;
    // "outer::sub" for a name defined inside them, empty at file level; for
    // a cheap local, the label it belongs to ("start" for start's @loop).
    std::string scope;
    std::uint16_t value = 0;
    SymbolKind kind = SymbolKind::Label;
    SymbolRank rank = SymbolRank::Global;

    // "sub::inner", or the name alone at file level.
    std::string qualifiedName() const;
    bool operator==(const Symbol&) const = default;
};

// The rank a name has by its spelling alone, for files that give no scopes.
SymbolRank rankOfName(std::string_view name);

struct SourceFile {
    std::string name;                   // as the assembler was given it
    std::string directory;              // of the debug file that names it: where a relative name is looked for
    std::optional<std::uint32_t> size;  // its size in bytes when it was assembled

    // The name, or the directory and the name when the name is relative.
    std::string path() const;
};

struct SourceLocation {
    std::uint32_t file = 0;  // index into SymbolTable::sourceFiles()
    std::uint32_t line = 0;  // from 1

    bool operator==(const SourceLocation&) const = default;
};

// Where a source line came from, the one to show first first: a line of a
// compiled language, an assembler line, a line inside a macro's body.
enum class LineOrigin : std::uint8_t { External, Assembler, Macro };

// `length` bytes from `first` were made by the source line `location`.
struct LineSpan {
    std::uint16_t first = 0;
    std::uint32_t length = 0;
    SourceLocation location;  // file: index into SymbolFileContents::files
    LineOrigin origin = LineOrigin::Assembler;
};

// What one symbol file gave.
struct SymbolFileContents {
    std::vector<Symbol> symbols;
    std::vector<SourceFile> files;
    std::vector<LineSpan> lines;
};

// A name as typed, looked up: the symbol, or one line saying why there is none.
struct NameLookup {
    const Symbol* symbol = nullptr;
    std::string error;

    bool ok() const { return symbol != nullptr; }
};

class SymbolTable {
public:
    // Takes in one file's contents. A symbol met before (same name, value
    // and kind) is kept once, with the scope of whichever file knew it; the
    // lines of a later file take over the addresses they cover.
    void add(SymbolFileContents contents);
    void clear();

    bool empty() const { return symbols_.empty() && sourceFiles_.empty(); }
    const std::vector<Symbol>& symbols() const { return symbols_; }
    const std::vector<SourceFile>& sourceFiles() const { return sourceFiles_; }

    // The labels at an address, the best first: by rank, then by name, so
    // that the choice never depends on the order the files were read in.
    std::vector<const Symbol*> labelsAt(std::uint16_t address) const;
    // The best of them, or null.
    const Symbol* labelAt(std::uint16_t address) const;

    struct NearLabel {
        const Symbol* symbol = nullptr;
        std::uint16_t offset = 0;
    };
    // The nearest label at or below `address`, at most `maximumOffset`
    // bytes below it: "table+2" for the third byte of a table.
    std::optional<NearLabel> labelBefore(std::uint16_t address, std::uint16_t maximumOffset) const;

    // A name as a person types it: "start", "@loop", or with its scope,
    // "sub::inner" (or "outer::sub::inner") and "start::@loop". Refused when unknown, or when it names several
    // different values (cheap locals often do): the error lists them.
    NameLookup find(std::string_view name) const;

    // The source line that made the byte at `address`, when a debug file said.
    std::optional<SourceLocation> sourceAt(std::uint16_t address) const;

private:
    void insertSymbol(Symbol symbol);
    void addLines(const SymbolFileContents& contents, std::uint32_t firstFile);
    void sortByAddress();
    std::vector<std::uint32_t>::const_iterator firstLabelFrom(std::uint16_t address) const;

    static constexpr std::uint32_t NO_LINE = 0;

    std::vector<Symbol> symbols_;
    std::unordered_map<std::string, std::vector<std::uint32_t>> byName_;  // indices into symbols_
    std::vector<std::uint32_t> labelsByAddress_;                          // labels, by value, rank, name
    std::vector<SourceFile> sourceFiles_;
    std::vector<SourceLocation> locations_;
    std::vector<std::uint32_t> locationAt_;  // per address: NO_LINE, or an index into locations_ plus one
};
