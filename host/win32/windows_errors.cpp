#include "win32/windows_errors.h"

#include <array>
#include <cwctype>

#include "win32/windows_text.h"

namespace {

struct PlainText {
    DWORD error;
    const char* text;
};

// The system's own texts for these name the file through a placeholder
// ("%1") that LoadLibrary never fills, or name only the symptom.
constexpr std::array<PlainText, 3> LOAD_FAILURES{{
    {ERROR_BAD_EXE_FORMAT, "it is not a 32-bit Windows library"},
    {ERROR_MOD_NOT_FOUND, "a library it needs is missing"},
    {ERROR_DLL_INIT_FAILED, "its start-up code (DllMain) refused to load"},
}};

bool hasPlaceholder(std::wstring_view text)
{
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == L'%' && std::iswdigit(text[i + 1])) {
            return true;
        }
    }
    return false;
}

// Wine draws through an X display named by DISPLAY; without one it fails
// window creation with error 0, or with ERROR_INVALID_WINDOW_HANDLE for the
// desktop it could not make.
bool isWineWithoutDisplay()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const bool wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    return wine && GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0;
}

std::string trimmedEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::string windowsErrorText(DWORD error)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const std::wstring_view text(buffer != nullptr ? buffer : L"", length);
    std::string result = length == 0 || hasPlaceholder(text) ? "Windows error " + std::to_string(error)
                                                            : trimmedEnd(toUtf8(text));
    LocalFree(buffer);
    return result;
}

std::string loadFailureText(DWORD error)
{
    for (const PlainText& failure : LOAD_FAILURES) {
        if (failure.error == error) {
            return failure.text;
        }
    }
    return windowsErrorText(error);
}

std::string windowFailureText(DWORD error)
{
    if (error == ERROR_SUCCESS || isWineWithoutDisplay()) {
        return "no display (Wine needs an X display: set DISPLAY or use xvfb-run)";
    }
    return windowsErrorText(error);
}
