// The machine's text screen: 40 x 25 cells at 0x0400..0x07E7, one ASCII
// byte per cell, row after row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine_map.h"

class EmulatedMemory;


// The character a cell shows: printable ASCII as it is, anything else blank.
char screenCharacter(std::uint8_t cell);

// The 25 rows as text, each 40 characters long.
std::vector<std::string> screenRows(const EmulatedMemory& memory);

// The rows in a frame, for printing on a terminal.
std::string framedScreen(const std::vector<std::string>& rows);
