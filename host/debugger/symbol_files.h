// Readers of the linker's symbol files, from their text (the caller reads
// the file, by whatever name its platform takes):
// - a label file (ld65 -Ln): "al 00F000 .start", one label a line;
// - debug information (ld65 --dbgfile, of sources assembled with ca65 -g):
//   the names with their scopes, and the source line of every byte.
// A malformed file gives nothing but one line naming the line that is wrong.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "debugger/symbols.h"

struct SymbolFileRead {
    SymbolFileContents contents;
    std::string error;  // "symbols: prog.dbg line 12: ...", empty on success

    bool ok() const { return error.empty(); }
};

// The one line a refused file gives: "symbols: NAME line N: WHAT".
std::string symbolFileRefusal(std::string_view fileName, std::size_t line, std::string_view what);

// ld65 writes "al" lines alone: the exported names first, then every label
// it has debug information for, so a name may come twice. Older linkers
// also wrote "wp FIRST LAST" for read-only segments; those are passed over.
// `fileName` names the file in errors.
SymbolFileRead readLabelFile(std::string_view fileName, std::string_view text);

// `directory` is where the source files it names by relative names are
// looked for: the debug file's own folder. Version 2 of the format is read;
// record kinds and keys it does not know (a later minor version adds them)
// are passed over.
SymbolFileRead readDebugInfo(std::string_view fileName, std::string_view text, std::string_view directory);

// Either kind, told apart by the first line (debug information begins with
// "version"); `path` names the file in errors and gives its folder.
SymbolFileRead readSymbolFile(std::string_view path, std::string_view text);
