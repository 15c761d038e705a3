// The demo machine's own part of the memory map: the text screen, where its
// program lives and the host's own port. The device registers are the keyboard device's and the
// interrupt-source bytes the plug-in interface's. The 6502 programs take
// these numbers from an include the build generates from this header.
#pragma once

#include <cstdint>

// 40 x 25 cells, one ASCII byte per cell, row after row.
constexpr std::uint32_t SCREEN_ADDRESS = 0x0400;
constexpr int SCREEN_COLUMNS = 40;
constexpr int SCREEN_ROWS = 25;

// The demo program's image: from here to the end of memory, vectors included.
constexpr std::uint32_t DEMO_PROGRAM_ADDRESS = 0xF000;

// The host's port for programs (host_port.h): a byte written to HOST_EXIT
// ends the run with it as the exit code, one written to HOST_PUTC goes to the
// output. Both read as 0.
constexpr std::uint32_t HOST_EXIT = 0xD0F0;
constexpr std::uint32_t HOST_PUTC = 0xD0F1;
