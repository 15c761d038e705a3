// How the debugger sees emulated memory: plain bytes only. Reading an address
// that a device claims would call the device's IOFunc, and a device register
// may change on every read, so such an address yields no value at all.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

using ByteReader = std::function<std::optional<std::uint8_t>(std::uint16_t address)>;
