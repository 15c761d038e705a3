// The plumbing between a window and the C++ object behind it, for every
// window class of the host: the object handed to createObjectWindow gets
// each message of its window from WM_NCCREATE to WM_NCDESTROY, and is told
// once the window is gone.
#pragma once

#include <windows.h>

class WindowObject {
public:
    virtual ~WindowObject() = default;
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // After WM_NCDESTROY: the window no longer knows the object, which may
    // now forget its handles, or delete itself.
    virtual void windowGone() {}
};

// Registers the class once (a second call changes nothing), with the arrow
// cursor and the given background.
void registerObjectWindowClass(HINSTANCE instance, const wchar_t* className, HBRUSH background);

struct WindowPlace {
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    int width = CW_USEDEFAULT;
    int height = CW_USEDEFAULT;
};

// CreateWindowExW for a class registered above, with `object` behind it.
HWND createObjectWindow(WindowObject& object, DWORD extendedStyle, const wchar_t* className, const wchar_t* title,
                        DWORD style, WindowPlace place, HWND parent, HMENU menu, HINSTANCE instance);

// The object behind `window`; null for a window of another class, or one
// whose object has let it go.
WindowObject* windowObjectOf(HWND window);

// The window's messages no longer reach its object: before the object
// destroys a window that it outlives only briefly.
void detachWindowObject(HWND window);
