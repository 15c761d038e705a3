/*
 * Builds a host inside the test process and runs its message loop on the test's own thread. The
 * constructor creates the window, loads the libraries and then initialises them; the destructor
 * unloads them before the window goes. Messages posted to the window are handled only while pump
 * or pumpUntil runs.
 */
#include "test_machine.h"

#include "win32/windows_text.h"

std::string binaryDirectory()
{
    const std::string path = moduleFileName(nullptr);
    // The separator is dropped too: "C:\build\tests.exe" gives "C:\build".
    return path.substr(0, path.find_last_of("\\/"));
}

std::string binaryPath(const std::string& fileName)
{
    return binaryDirectory() + "\\" + fileName;
}

TestMachine::TestMachine(const std::vector<std::string>& pluginFiles, bool withMenuBar)
    : plugins_(std::make_unique<PluginHost>()),
      mainWindow_(std::make_unique<MainWindow>(GetModuleHandleW(nullptr), *plugins_))
{
    machineMemory().clear();
    mainWindow_->create(L"test machine");
    if (!withMenuBar) {
        HMENU menuBar = GetMenu(window());
        SetMenu(window(), nullptr);
        // A menu detached from its window is no longer destroyed with it, so it is destroyed here.
        DestroyMenu(menuBar);
    }
    for (const std::string& file : pluginFiles) {
        std::string error;
        if (!plugins_->load(binaryPath(file), error)) {
            // A failed load is noted and the remaining libraries are still tried.
            loadErrors_.push_back(error);
        }
    }
    std::vector<std::string> warnings;
    plugins_->initializeAll(window(), toolbar(), warnings);
    loadErrors_.insert(loadErrors_.end(), warnings.begin(), warnings.end());
}

TestMachine::~TestMachine()
{
    // The window must still exist here, since a plug-in may send it a message while being
    // unloaded.
    plugins_->unloadAll();
    mainWindow_.reset();
    machineMemory().clear();
    // Clears out messages still queued for this thread, so the next machine does not meet them.
    pump(std::chrono::milliseconds(0));
}

LRESULT TestMachine::send(UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(window(), message, wParam, lParam);
}

void TestMachine::pump(std::chrono::milliseconds duration)
{
    pumpUntil([] { return false; }, duration);
}

bool TestMachine::pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // The condition is tested after the queue is drained and before the deadline, so even a
        // timeout of 0 handles waiting messages and tests once.
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // Sleeps until input arrives, but for about 1 ms at most, so a condition changed by
        // another thread is noticed too.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}
