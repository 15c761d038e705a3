// The names of the messages a plug-in may take, for the checker's lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "CPUM_STEP", "WM_KEYDOWN", ...; empty for a number the interface does not name.
std::string_view interfaceMessageName(std::uint32_t message);

// "1030 (CPUM_STEP)", or the number alone.
std::string describeMessage(std::uint32_t message);

// A private number (WM_USER..0x7FFF) that no message of the interface has.
bool isUnknownPrivateMessage(std::uint32_t message);

// "0xD015", four digits at least.
std::string hexWord(std::uint32_t value);
// "0x0A": a byte's two digits.
std::string hexByte(std::uint32_t value);
