// Stands in, under Wine, for the Windows build of a command-line tool, so
// that a test can run a .cmd script that calls it: run as NAME.exe, it runs
// the Unix program NAME from the folder that UNIX_TOOL_FOLDER names (a Unix
// path), with every argument that is a Windows path given as the Unix path
// Wine maps it to, waits for it and ends with its exit code. The program's
// output goes straight to this one's standard output and error.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwctype>
#include <string>

namespace {

using WineFileName = char*(CDECL*)(const wchar_t*);
using WineDosFileName = wchar_t*(CDECL*)(const char*);

int fail(const char* message)
{
    const std::string line = std::string("unix_tool: ") + message + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return 127;
}

std::wstring widened(const char* utf8)
{
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), static_cast<int>(wide.size()));
    wide.resize(wide.size() - 1);
    return wide;
}

std::wstring unixPathOf(WineFileName unixFileName, const std::wstring& windowsPath)
{
    char* unixPath = unixFileName(windowsPath.c_str());
    if (unixPath == nullptr) {
        return L"";
    }
    std::wstring wide = widened(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return wide;
}

bool isWindowsPath(const std::wstring& argument)
{
    return argument.size() >= 3 && std::iswalpha(argument[0]) && argument[1] == L':' &&
           (argument[2] == L'\\' || argument[2] == L'/');
}

// One argument of a command line, as the C runtime splits it again.
std::wstring quoted(const std::wstring& argument)
{
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

template <typename Function>
Function wineFunction(const char* name)
{
    // Through a pointer to a function of no arguments: GetProcAddress hands
    // out every function as one type.
    using AnyFunction = void (*)();
    return reinterpret_cast<Function>(
        reinterpret_cast<AnyFunction>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

}  // namespace

int main()
{
    const auto unixFileName = wineFunction<WineFileName>("wine_get_unix_file_name");
    const auto dosFileName = wineFunction<WineDosFileName>("wine_get_dos_file_name");
    if (unixFileName == nullptr || dosFileName == nullptr) {
        return fail("not running under Wine");
    }
    char folder[MAX_PATH];
    if (GetEnvironmentVariableA("UNIX_TOOL_FOLDER", folder, MAX_PATH) == 0) {
        return fail("UNIX_TOOL_FOLDER names no folder");
    }
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring name = self;
    name = name.substr(name.find_last_of(L"\\/") + 1);
    name = name.substr(0, name.rfind(L'.'));

    // Wine starts a Unix program without a handle to wait on or an exit code
    // to read, so a shell runs it and leaves its exit code in a file.
    wchar_t temporaryFolder[MAX_PATH];
    wchar_t status[MAX_PATH];
    GetTempPathW(MAX_PATH, temporaryFolder);
    GetTempFileNameW(temporaryFolder, L"ut", 0, status);
    DeleteFileW(status);
    const std::wstring unixStatus = unixPathOf(unixFileName, status);
    wchar_t* shell = dosFileName("/bin/sh");
    if (shell == nullptr || unixStatus.empty()) {
        return fail("Wine maps no drive to /bin/sh or to the temporary folder");
    }
    const std::wstring shellPath = shell;
    HeapFree(GetProcessHeap(), 0, shell);

    std::wstring commandLine = L"sh -c " +
                               quoted(L"status=$1; shift; \"$0\" \"$@\"; echo $? > \"$status.partial\"; "
                                      L"mv \"$status.partial\" \"$status\"") +
                               L" " + quoted(widened(folder) + L"/" + name) + L" " + quoted(unixStatus);
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int index = 1; index < count; ++index) {
        const std::wstring argument = arguments[index];
        const std::wstring unixPath = isWindowsPath(argument) ? unixPathOf(unixFileName, argument) : L"";
        commandLine += L" " + quoted(unixPath.empty() ? argument : unixPath);
    }
    LocalFree(arguments);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(shellPath.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return fail("cannot start /bin/sh");
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int waited = 0; GetFileAttributesW(status) == INVALID_FILE_ATTRIBUTES; waited += 20) {
        if (waited > 120000) {
            return fail("the Unix program did not end within 120 s");
        }
        Sleep(20);
    }
    int exitCode = 127;
    if (FILE* file = _wfopen(status, L"r")) {
        if (std::fscanf(file, "%d", &exitCode) != 1) {
            exitCode = 127;
        }
        std::fclose(file);
    }
    DeleteFileW(status);
    return exitCode;
}
