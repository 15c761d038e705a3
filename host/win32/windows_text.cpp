/*
 * Converts text between UTF-8 and UTF-16 and asks Windows for module and file paths. The
 * conversions and fullPathOf measure first and then fill a buffer of that size. The module name is
 * instead tried in a growing buffer.
 */
#include "win32/windows_text.h"

#include <vector>

std::wstring toWide(std::string_view utf8)
{
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    // The first call only measures. The size is passed explicitly, so no terminator is counted; a
    // size of 0 would be an error, hence the early return for empty text.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string toUtf8(std::wstring_view wide)
{
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string moduleFileName(HMODULE module)
{
    // Paths may be longer than MAX_PATH; the buffer grows until the name fits.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        // A name that was cut fills the whole buffer, so only a shorter length proves it complete:
        // 260 characters are tried, then 520, then 1040.
        if (length < path.size()) {
            return toUtf8(std::wstring_view(path.data(), length));
        }
        path.resize(path.size() * 2);
    }
}

std::wstring fullPathOf(const std::wstring& path)
{
    std::wstring full(GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // The measuring call counts the terminator and this one does not, so a result that fits is
    // shorter than the buffer.
    if (length == 0 || length >= full.size()) {
        return path;
    }
    full.resize(length);
    return full;
}

std::string quotedArgument(const std::string& argument)
{
    std::string result = "\"";
    for (char c : argument) {
        if (c == '"') {
            result += '\\';
        }
        result += c;
    }
    return result + "\"";
}
