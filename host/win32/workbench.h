// The debugger session bound to the reference host: its processor port
// speaks the plug-in messages, its timer and announcements go through the
// host window, and its files are opened by their wide names.
#pragma once

#include <windows.h>

#include <cstdint>

#include "debugger/debug_session.h"
#include "win32/plugin_processor_port.h"

class EmulatedMemory;
class MainWindow;
class PluginHost;

// The host window's side of a session: the timer that runs a stepped run's
// chunks while a modal loop keeps the message loop from doing it, the tick
// count, announcements sent to the window, and files.
class WindowSessionPlatform final : public SessionPlatform {
public:
    static constexpr UINT_PTR RUN_TIMER = 3;
    static constexpr UINT RUN_TIMER_MS = 10;

    explicit WindowSessionPlatform(MainWindow& window) : window_(window) {}
    ~WindowSessionPlatform() override;
    WindowSessionPlatform(const WindowSessionPlatform&) = delete;
    WindowSessionPlatform& operator=(const WindowSessionPlatform&) = delete;

    std::uint32_t tickCount() override;
    void startRunTimer() override;
    void stopRunTimer() override;
    void announce(std::uint32_t message) override;
    void pauseBriefly() override;
    std::FILE* createTextFile(const std::string& path) override;
    TextFileReader& textFiles() override { return textFiles_; }
    std::optional<std::vector<std::uint8_t>> readBinaryFile(const std::string& path, std::size_t maximum,
                                                            std::string& error) override;
    bool writeBinaryFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) override;

private:
    // Symbol files and sources, by their wide names.
    class WideTextFiles final : public TextFileReader {
    public:
        std::optional<std::string> read(const std::string& path) override;
    };

    HWND window() const;

    MainWindow& window_;
    WideTextFiles textFiles_;
};

// The port and the platform come before the session, which is built on them.
struct WorkbenchBindings {
    WorkbenchBindings(MainWindow& window, PluginHost& plugins) : port(plugins), platform(window) {}

    PluginProcessorPort port;
    WindowSessionPlatform platform;
};

class Workbench final : private WorkbenchBindings, public DebugSession {
public:
    Workbench(MainWindow& window, PluginHost& plugins, EmulatedMemory& memory);

    // Sees every message to the host window before the plug-ins; true when
    // it took the message, which then reaches no plug-in.
    bool intercept(UINT message, WPARAM wParam, LPARAM lParam);
};
