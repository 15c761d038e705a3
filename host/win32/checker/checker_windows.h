// The windows of the checker's child: a host window with a menu bar and a
// toolbar, as a host gives its plug-ins, and two stale windows whose handles
// replace those in HostInfo once InitDll has returned, so that a plug-in that
// reads the record later is seen using them. Message boxes are read and
// closed before they are shown, since nobody is there to answer them.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "win32/window_class.h"

struct SeenMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool posted = false;  // still in the queue: posted, not sent
};

// One of the checker's windows: it notes the messages a host hands to its
// plug-ins (WM_COMMAND, the key messages and private ones) and passes them on.
class RecordingWindow final : public WindowObject {
public:
    using Forward = std::function<void(UINT, WPARAM, LPARAM)>;

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void setForward(Forward forward) { forward_ = std::move(forward); }
    const std::vector<SeenMessage>& seen() const { return seen_; }
    void forget() { seen_.clear(); }

private:
    std::vector<SeenMessage> seen_;
    Forward forward_;
};

// A message box the checker closed, as it stood when it opened.
struct ClosedBox {
    HWND owner = nullptr;
    std::string caption;
    std::string text;
    std::vector<UINT> buttons;  // the ids of its buttons
    bool icon = false;
};

// Where the menu bar and toolbar stood before the plug-in added to them.
struct BarMark {
    int menuItems = 0;
    int buttons = 0;
};

class CheckerWindows {
public:
    CheckerWindows() = default;
    CheckerWindows(const CheckerWindows&) = delete;
    CheckerWindows& operator=(const CheckerWindows&) = delete;
    ~CheckerWindows();

    // False, with `error` saying why, when Windows refuses (under Wine: no display).
    bool create(HINSTANCE instance, std::string& error);

    HWND host() const { return host_; }
    HWND toolbar() const { return toolbar_; }
    HWND staleHost() const { return staleHost_; }
    HWND staleToolbar() const { return staleToolbar_; }
    RecordingWindow& hostRecord() { return hostRecord_; }
    RecordingWindow& staleRecord() { return staleRecord_; }

    BarMark mark() const;
    // The command ids of the menu items and toolbar buttons added since `mark`.
    std::vector<std::uint32_t> commandsAddedSince(const BarMark& mark) const;
    // Messages already posted to the host window that a host would hand on.
    std::vector<SeenMessage> postedToHost() const;

    // Handles the window thread's messages for `duration`.
    void pump(std::chrono::milliseconds duration) const;
    // One per message box closed.
    const std::vector<ClosedBox>& closedBoxes() const { return closedBoxes_; }

private:
    static LRESULT CALLBACK closeMessageBoxes(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK endBoxOnceBuilt(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                            DWORD_PTR windows);

    RecordingWindow hostRecord_;
    RecordingWindow staleRecord_;
    RecordingWindow staleToolbarRecord_;
    HWND host_ = nullptr;
    HWND toolbar_ = nullptr;
    HWND staleHost_ = nullptr;
    HWND staleToolbar_ = nullptr;
    HHOOK boxCloser_ = nullptr;
    std::vector<ClosedBox> closedBoxes_;
};

// The private numbers and the Windows messages a host hands to its plug-ins.
bool isHandedToPlugins(UINT message);
