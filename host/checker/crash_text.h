// Names of the exceptions that end a plug-in's call, for the checker's lines.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct ExceptionName {
    std::uint32_t code;
    std::string_view name;  // a C string literal, so that it can be printed as one
};

constexpr std::array<ExceptionName, 12> EXCEPTION_NAMES{{
    {0xC0000005, "access violation"},
    {0xC0000094, "integer division by zero"},
    {0xC0000095, "integer overflow"},
    {0xC00000FD, "stack overflow"},
    {0xC000001D, "illegal instruction"},
    {0xC0000096, "privileged instruction"},
    {0xC0000025, "noncontinuable exception"},
    {0xC0000409, "stack buffer overrun"},
    {0xC0000374, "heap corruption"},
    {0x80000003, "breakpoint"},
    {0x80000002, "misaligned data"},
    {0xE06D7363, "C++ exception"},
}};

// The name of `code`, or "unknown exception".
constexpr std::string_view exceptionName(std::uint32_t code)
{
    for (const ExceptionName& known : EXCEPTION_NAMES) {
        if (known.code == code) {
            return known.name;
        }
    }
    return "unknown exception";
}
