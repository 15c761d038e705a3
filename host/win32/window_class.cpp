/*
 * Routes window messages to the C++ object stored in the window's user data. The pointer travels
 * through CreateWindowExW as the creation parameter, is stored at WM_NCCREATE and is cleared at
 * WM_NCDESTROY. The object has to live until then, or be detached first.
 */
#include "win32/window_class.h"

namespace {

LRESULT CALLBACK objectWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* object = reinterpret_cast<WindowObject*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, or after a detach have no
    // object and get the default handling.
    if (object == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    const LRESULT result = object->handleMessage(window, message, wParam, lParam);
    // The pointer is cleared before windowGone, which may delete the object; handleMessage must
    // not delete it, as it is used again here.
    if (message == WM_NCDESTROY) {
        detachWindowObject(window);
        object->windowGone();
    }
    return result;
}

}  // namespace

void registerObjectWindowClass(HINSTANCE instance, const wchar_t* className, HBRUSH background)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = objectWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);  // fails harmlessly when already registered
}

HWND createObjectWindow(WindowObject& object, DWORD extendedStyle, const wchar_t* className, const wchar_t* title,
                        DWORD style, WindowPlace place, HWND parent, HMENU menu, HINSTANCE instance)
{
    return CreateWindowExW(extendedStyle, className, title, style, place.x, place.y, place.width, place.height, parent,
                           menu, instance, &object);
}

WindowObject* windowObjectOf(HWND window)
{
    // The user data of a window with another procedure could hold anything, so the procedure is
    // compared before the cast; a subclassed window fails the test too.
    if (window == nullptr ||
        GetWindowLongPtrW(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&objectWindowProcedure)) {
        return nullptr;
    }
    return reinterpret_cast<WindowObject*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void detachWindowObject(HWND window)
{
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
}
