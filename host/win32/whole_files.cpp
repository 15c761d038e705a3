/*
 * Reads a file in blocks until its end or one byte past the caller's limit, and writes one with a
 * single call, a flush and a checked close. Both functions report failure through the return value
 * and fill `error` only then, so a caller must test the result first. Once opened, the handle is
 * closed before the function returns, whatever the outcome.
 */
#include "win32/whole_files.h"

#include <windows.h>

#include <algorithm>

#include "win32/windows_errors.h"
#include "win32/windows_text.h"

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, std::size_t maximum,
                                                       std::string& error)
{
    HANDLE file = CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot open '" + path + "': " + windowsErrorText(GetLastError());
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    // One byte more than allowed shows a file that is too long.
    constexpr std::size_t BLOCK = 0x10000;
    for (;;) {
        const std::size_t length = bytes.size();
        // At the top of each round the size is at most `maximum`, so the request is for at least
        // one byte. With a maximum of 100 the first request is for 101 bytes.
        bytes.resize(std::min(length + BLOCK, maximum + 1));
        DWORD done = 0;
        const BOOL read = ReadFile(file, bytes.data() + length, static_cast<DWORD>(bytes.size() - length), &done, nullptr);
        // A pipe whose writer has closed its end fails this way: that is its normal end of data.
        if (!read && GetLastError() != ERROR_BROKEN_PIPE) {
            error = "cannot read '" + path + "': " + windowsErrorText(GetLastError());
            CloseHandle(file);
            return std::nullopt;
        }
        bytes.resize(length + done);
        if (done == 0 || bytes.size() > maximum) {
            break;
        }
    }
    CloseHandle(file);
    if (bytes.size() > maximum) {
        error = "'" + path + "' is larger than " + std::to_string(maximum) + " bytes";
        return std::nullopt;
    }
    return bytes;
}

bool writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error)
{
    HANDLE file = CreateFileW(toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot create '" + path + "': " + windowsErrorText(GetLastError());
        return false;
    }
    DWORD written = 0;
    bool complete = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    // A file's bytes may wait in the system's cache: a disk that cannot take
    // them says so only when they are flushed.
    complete = complete && (GetFileType(file) != FILE_TYPE_DISK || FlushFileBuffers(file));
    // The code is taken before CloseHandle, which may overwrite it; a failing close counts only
    // when nothing failed earlier, so the first cause is reported.
    DWORD failure = complete ? ERROR_SUCCESS : GetLastError();
    if (!CloseHandle(file) && complete) {
        complete = false;
        failure = GetLastError();
    }
    if (!complete) {
        error = "cannot write all of '" + path + "': " +
                (failure == ERROR_SUCCESS ? std::string("the write stopped short") : windowsErrorText(failure));
    }
    return complete;
}
