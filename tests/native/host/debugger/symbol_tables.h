// Symbol tables of the names a test gives, as a loaded file would fill them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "debugger/symbols.h"

inline SymbolTable tableOf(std::vector<Symbol> symbols)
{
    SymbolFileContents contents;
    contents.symbols = std::move(symbols);
    SymbolTable table;
    table.add(std::move(contents));
    return table;
}

// A label at file level, or inside `scope` (a cheap local's scope is its label).
inline Symbol label(std::string name, std::uint16_t value, std::string scope = "")
{
    const SymbolRank rank = rankOfName(name);
    const bool scoped = !scope.empty() && rank == SymbolRank::Global;
    return {std::move(name), std::move(scope), value, SymbolKind::Label, scoped ? SymbolRank::Scoped : rank};
}

inline Symbol equate(std::string name, std::uint16_t value)
{
    return {std::move(name), "", value, SymbolKind::Equate, SymbolRank::Global};
}
