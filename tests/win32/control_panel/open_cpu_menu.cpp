// For pictures of the control panel, one step per call, each on the running
// reference host:
//   --wait   waits until the host window is up and its demo has settled
//   --open   opens the "&CPU" popup as Alt+C would, moves to its second item
//            and prints the popup's screen rectangle as "left top right bottom"
//   --close  closes the popup again, so that the host can end its run
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr wchar_t HOST_WINDOW_CLASS[] = L"ReferenceHostMainWindow";
constexpr wchar_t POPUP_MENU_CLASS[] = L"#32768";
constexpr DWORD HOST_TIMEOUT_MS = 20000;
constexpr DWORD POPUP_TIMEOUT_MS = 5000;
constexpr DWORD SETTLE_MS = 2000;  // lets the demo fill its screen first
constexpr DWORD PAINT_MS = 500;

HWND waitForVisibleWindow(const wchar_t* className, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        HWND window = FindWindowW(className, nullptr);
        if (window != nullptr && IsWindowVisible(window)) {
            return window;
        }
        Sleep(50);
    }
    return nullptr;
}

int fail(const char* message)
{
    std::fprintf(stderr, "open_cpu_menu: %s\n", message);
    return 1;
}

int openPopup(HWND host)
{
    SetForegroundWindow(host);
    PostMessageW(host, WM_SYSCOMMAND, SC_KEYMENU, 'c');
    HWND popup = waitForVisibleWindow(POPUP_MENU_CLASS, POPUP_TIMEOUT_MS);
    if (popup == nullptr) {
        return fail("the \"&CPU\" popup did not open");
    }
    // Opened from the keyboard, the popup highlights its first item, which is
    // grayed while the processor runs; the next one reads better.
    PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
    Sleep(PAINT_MS);
    RECT rect{};
    GetWindowRect(popup, &rect);
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    return 0;
}

}  // namespace

int main(int argumentCount, char** arguments)
{
    const char* step = argumentCount == 2 ? arguments[1] : "";
    const bool known = std::strcmp(step, "--wait") == 0 || std::strcmp(step, "--open") == 0 ||
                       std::strcmp(step, "--close") == 0;
    if (!known) {
        std::fprintf(stderr, "usage: open_cpu_menu --wait | --open | --close\n");
        return 2;
    }
    HWND host = waitForVisibleWindow(HOST_WINDOW_CLASS, HOST_TIMEOUT_MS);
    if (host == nullptr) {
        return fail("no reference host window appeared");
    }
    if (std::strcmp(step, "--wait") == 0) {
        Sleep(SETTLE_MS);
        return 0;
    }
    if (std::strcmp(step, "--close") == 0) {
        PostMessageW(host, WM_CANCELMODE, 0, 0);  // ends the menu's modal loop
        return 0;
    }
    return openPopup(host);
}
