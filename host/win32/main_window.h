// The reference host's main window: a menu bar, a common-controls toolbar,
// the machine's text screen and a status bar. Its window procedure hands
// every message a plug-in subscribed to over to that plug-in, on this thread,
// before SendMessage returns, and only then looks at it itself.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "win32/screen_view.h"
#include "win32/window_class.h"

class PluginHost;

class MainWindow final : private WindowObject {
public:
    // Sees every message after the plug-ins did; returns true when it handled
    // the message, which then goes no further.
    using HostHandler = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam)>;
    // Sees every message before the plug-ins do; returns true when it took
    // the message, which then reaches neither the plug-ins nor the host.
    using MessageFilter = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam)>;

    MainWindow(HINSTANCE instance, PluginHost& plugins);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow() override;

    // Creates the window and its children; false when Windows refused, with
    // the error it left in creationError().
    bool create(const wchar_t* title);
    DWORD creationError() const { return creationError_; }
    void show(int showCommand);

    HWND window() const { return window_; }
    HWND toolbar() const { return toolbar_; }

    void setHostHandler(HostHandler handler) { hostHandler_ = std::move(handler); }
    void setMessageFilter(MessageFilter filter) { messageFilter_ = std::move(filter); }
    void setStatusText(const wchar_t* text);
    // The line a program last printed through the host's port, shown above
    // the status bar once there is one.
    void setOutputText(const std::wstring& text);

    // Makes the client area just large enough for the toolbar, the screen and
    // the status bar; called once the plug-ins have added their buttons.
    void fitToScreen();

    // "&Help", after the plug-ins' popups: called once they have added theirs.
    void appendHelpMenu();

private:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void windowGone() override;
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void layoutChildren();
    RECT screenArea() const;
    int childHeight(HWND child) const;
    int outputLineHeight() const;
    void paint();
    void eraseAroundScreen(HDC dc);
    bool answerTooltip(NMHDR& header);

    HINSTANCE instance_;
    PluginHost& plugins_;
    HWND window_ = nullptr;
    HWND toolbar_ = nullptr;
    HWND statusBar_ = nullptr;
    HWND outputLine_ = nullptr;
    ScreenView screen_;
    HostHandler hostHandler_;
    MessageFilter messageFilter_;
    DWORD creationError_ = ERROR_SUCCESS;
    std::wstring tooltip_;  // the text the toolbar's tooltip shows, while it does
};
