// The addresses of the command line, looked up once the symbols are loaded:
// numbers as the command line writes them, names and name+N.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "debugger/symbols.h"
#include "machine/memory_range.h"

struct RunAddresses {
    std::optional<std::uint16_t> runAt;
    std::optional<std::uint16_t> expectTrap;
    std::vector<MemoryRange> dumps;
    std::string error;  // one line naming the option; empty when all were found

    bool ok() const { return error.empty(); }
};

RunAddresses resolveRunAddresses(const HostOptions& options, const SymbolTable& symbols);
