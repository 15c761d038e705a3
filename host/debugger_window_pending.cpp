// Until the debugger window is part of the build, the Debug menu's item says
// so; the Debug menu's other commands and the scripted mode work without it.
#include "debugger_window.h"

void showDebuggerWindow(HINSTANCE, HWND owner, DebuggerModel&)
{
    MessageBoxW(owner, L"The debugger window is not part of this build.", L"Debugger window",
                MB_OK | MB_ICONINFORMATION);
}
