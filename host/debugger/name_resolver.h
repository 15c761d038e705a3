// How the debugger's parsers learn what a name stands for: a function from a
// name to its address, filled from whatever symbols are loaded. Parsers take
// it by reference and treat an empty one as "no names known".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

using NameResolver = std::function<std::optional<std::uint16_t>(std::string_view name)>;
