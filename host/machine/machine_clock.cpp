/*
 * Formats a clock rate for display, in whole hertz below 1 MHz and otherwise in megahertz rounded
 * to three decimals.
 */
#include "machine/machine_clock.h"

#include <cstdio>

std::string formatClock(std::uint32_t clockHz)
{
    if (clockHz < 1'000'000) {
        return std::to_string(clockHz) + " Hz";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", clockHz / 1e6);
    std::string digits = text;
    // The decimal point stops the loop, so 10.000 shrinks to 10 and not to 1.
    while (digits.back() == '0') {
        digits.pop_back();
    }
    if (digits.back() == '.') {
        digits.pop_back();
    }
    return digits + " MHz";
}
