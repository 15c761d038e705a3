// A reference host for tests: the host's main window, its plug-in loader and
// its memory, built in the test process from the same pieces as the host.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/emulated_memory.h"
#include "win32/main_window.h"
#include "win32/plugin_host.h"

// The directory of the test binary, where the build puts every DLL.
std::string binaryDirectory();
std::string binaryPath(const std::string& fileName);

class TestMachine {
public:
    // Loads the named libraries (file names in the binary directory) and runs
    // their InitDll. Load failures are fatal to the test through `loadErrors`.
    explicit TestMachine(const std::vector<std::string>& pluginFiles, bool withMenuBar = true);
    ~TestMachine();

    HWND window() const { return mainWindow_->window(); }
    MainWindow& mainWindow() { return *mainWindow_; }
    HWND toolbar() const { return mainWindow_->toolbar(); }
    PluginHost& plugins() { return *plugins_; }
    EmulatedMemory& memory() { return machineMemory(); }
    const std::vector<std::string>& loadErrors() const { return loadErrors_; }
    HMODULE module(std::size_t index) const { return plugins_->plugins().at(index).module; }

    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Runs the window thread's message loop for a while, or until the
    // condition holds; true when it held.
    void pump(std::chrono::milliseconds duration);
    bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

private:
    std::unique_ptr<PluginHost> plugins_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::vector<std::string> loadErrors_;
};
