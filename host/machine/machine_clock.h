// The processor's clock as the host offers it: the range a person may set
// and how it is shown. The default is the plug-in interface's
// DEFAULT_CLOCK_HZ.
#pragma once

#include <cstdint>
#include <string>

// The processor paces in whole cycles per millisecond: below 1000 Hz it runs
// nothing at all.
constexpr std::uint32_t MIN_CLOCK_HZ = 1000;
constexpr std::uint32_t MAX_CLOCK_HZ = 0xFFFFFFFF;

// "1.79 MHz", "17.9 MHz", "999 Hz".
std::string formatClock(std::uint32_t clockHz);
