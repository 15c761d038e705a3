// The reference host's main window: a menu bar, a common-controls toolbar and
// a status bar. Its window procedure hands every message a plug-in subscribed
// to over to that plug-in, on this thread, before SendMessage returns.
#pragma once

#include <windows.h>

#include <functional>

class PluginHost;

constexpr UINT ID_FILE_LOAD_PROGRAM = 40001;
constexpr UINT ID_FILE_EXIT = 40002;

class MainWindow {
public:
    // Host commands that reach the window as WM_COMMAND (menu items of the
    // host's own File menu); plug-ins see every WM_COMMAND first.
    using CommandHandler = std::function<void(UINT command)>;

    MainWindow(HINSTANCE instance, PluginHost& plugins);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow();

    // Creates the window and its children; false when Windows refused.
    bool create(const wchar_t* title);
    void show(int showCommand);

    HWND window() const { return window_; }
    HWND toolbar() const { return toolbar_; }
    HWND statusBar() const { return statusBar_; }

    void setCommandHandler(CommandHandler handler) { commandHandler_ = std::move(handler); }
    void setStatusText(const wchar_t* text);

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void layoutChildren();

    HINSTANCE instance_;
    PluginHost& plugins_;
    HWND window_ = nullptr;
    HWND toolbar_ = nullptr;
    HWND statusBar_ = nullptr;
    CommandHandler commandHandler_;
};
