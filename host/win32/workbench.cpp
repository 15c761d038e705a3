/*
 * Carries out a debugger session's requests through the host window and the Windows file calls.
 * The run timer comes back as WM_TIMER through intercept, which runs one chunk for it.
 * Announcements are sent to the same window, and paths are widened before a file is opened.
 */
#include "win32/workbench.h"

#include "win32/main_window.h"
#include "win32/whole_files.h"
#include "win32/windows_text.h"

WindowSessionPlatform::~WindowSessionPlatform()
{
    stopRunTimer();
}

HWND WindowSessionPlatform::window() const
{
    return window_.window();
}

std::uint32_t WindowSessionPlatform::tickCount()
{
    return GetTickCount();
}

void WindowSessionPlatform::startRunTimer()
{
    SetTimer(window(), RUN_TIMER, RUN_TIMER_MS, nullptr);
}

void WindowSessionPlatform::stopRunTimer()
{
    // The window may already be gone, and its timers with it; KillTimer with a null window would
    // look for a timer of the thread instead.
    if (window() != nullptr) {
        KillTimer(window(), RUN_TIMER);
    }
}

void WindowSessionPlatform::announce(std::uint32_t message)
{
    // Sent, not posted: the window has handled the announcement by the time this returns.
    SendMessageW(window(), message, 0, 0);
}

void WindowSessionPlatform::pauseBriefly()
{
    Sleep(1);
}

std::FILE* WindowSessionPlatform::createTextFile(const std::string& path)
{
    return _wfopen(toWide(path).c_str(), L"w");
}

std::optional<std::vector<std::uint8_t>> WindowSessionPlatform::readBinaryFile(const std::string& path,
                                                                              std::size_t maximum, std::string& error)
{
    return readWholeFile(path, maximum, error);
}

bool WindowSessionPlatform::writeBinaryFile(const std::string& path, std::span<const std::uint8_t> bytes,
                                            std::string& error)
{
    return writeWholeFile(path, bytes, error);
}

std::optional<std::string> WindowSessionPlatform::WideTextFiles::read(const std::string& path)
{
    // A symbol file of a large program runs to a few megabytes.
    constexpr std::size_t LARGEST_TEXT_FILE = 64u << 20;
    std::string error;
    const std::optional<std::vector<std::uint8_t>> bytes = readWholeFile(path, LARGEST_TEXT_FILE, error);
    return bytes ? std::optional<std::string>(std::string(bytes->begin(), bytes->end())) : std::nullopt;
}

// The bases are torn down in reverse order, so the session ends while its port and platform still
// exist.
Workbench::Workbench(MainWindow& window, PluginHost& plugins, EmulatedMemory& memory)
    : WorkbenchBindings(window, plugins), DebugSession(port, platform, memory)
{
}

bool Workbench::intercept(UINT message, WPARAM wParam, LPARAM)
{
    // Timers with other ids go on to takeMessage like the other messages.
    if (message == WM_TIMER && wParam == WindowSessionPlatform::RUN_TIMER) {
        runChunk();
        return true;
    }
    return takeMessage(message);
}
