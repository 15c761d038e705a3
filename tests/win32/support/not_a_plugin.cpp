// A library that exports only one of the three entry points.
#include <cstdint>

extern "C" __declspec(dllexport) void __cdecl IOFunc(std::uint32_t, std::uint8_t*, std::uint32_t) {}
