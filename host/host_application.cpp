/*
 * Builds the machine from its options and runs it until the message loop ends. Images are read
 * into buffers and plug-ins loaded before the window is created, so bad input ends with code 2 and
 * no window. The images go into memory before the plug-ins are initialised, a step that needs the
 * window and toolbar handles. A describe run stops there; otherwise messages are pumped, and the
 * plug-ins are unloaded once the loop returns.
 */
#include "host_application.h"

#include <windows.h>

#include <string>
#include <vector>

#include "emulated_memory.h"
#include "main_window.h"
#include "plugin_host.h"
#include "program_image.h"

namespace {

constexpr const char* DEFAULT_PLUGINS[] = {"zorvel.dll", "quimbal.dll", "pellimor.dll"};

// Keeps what precedes the last separator of the executable's path, so C:\host\run.exe gives
// C:\host and the default plug-ins are found whatever the current directory is.
std::string hostDirectory()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path, length);
    const std::size_t slash = directory.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : directory.substr(0, slash);
}

std::vector<std::string> pluginPaths(const HostOptions& options)
{
    // Plug-ins named in the options replace the default set; the two are not merged.
    if (!options.plugins.empty()) {
        return options.plugins;
    }
    std::vector<std::string> paths;
    const std::string directory = hostDirectory();
    for (const char* name : DEFAULT_PLUGINS) {
        paths.push_back(directory + "\\" + name);
    }
    return paths;
}

struct LoadedImage {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
};

// Reads and checks every image before anything is touched, so that a bad one
// leaves the machine as it was.
bool readImages(const HostOptions& options, std::vector<LoadedImage>& images, std::ostream& err)
{
    for (const ImageRequest& request : options.images) {
        LoadedImage image{request.address, {}};
        std::string error;
        if (!readProgramImage(request.path, request.address, image.bytes, error)) {
            err << "host: " << error << "\n";
            return false;
        }
        images.push_back(std::move(image));
    }
    return true;
}

// The timer has no window, so DispatchMessageW in runMessageLoop makes this call, and the posted
// quit then ends that loop.
void CALLBACK endRun(HWND, UINT, UINT_PTR, DWORD)
{
    PostQuitMessage(0);
}

int runMessageLoop()
{
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both must end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace

int runHost(const HostOptions& options, std::ostream& out, std::ostream& err)
{
    std::vector<LoadedImage> images;
    if (!readImages(options, images, err)) {
        return 2;
    }

    PluginHost plugins;
    for (const std::string& path : pluginPaths(options)) {
        std::string error;
        if (!plugins.load(path, error)) {
            err << "host: " << error << "\n";
            return 2;
        }
    }

    MainWindow mainWindow(GetModuleHandleW(nullptr), plugins);
    if (!mainWindow.create(L"6502 machine")) {
        err << "host: cannot create the main window: " << windowsErrorText(GetLastError()) << "\n";
        return 1;
    }
    mainWindow.setCommandHandler([&mainWindow](UINT command) {
        if (command == ID_FILE_EXIT) {
            DestroyWindow(mainWindow.window());
        }
    });

    for (const LoadedImage& image : images) {
        machineMemory().pokeBlock(image.address, image.bytes);
    }

    std::vector<std::string> warnings;
    plugins.initializeAll(mainWindow.window(), mainWindow.toolbar(), warnings);
    // A warning is printed but does not stop the run.
    for (const std::string& warning : warnings) {
        err << "host: " << warning << "\n";
    }

    if (options.describePlugins) {
        plugins.describe(out);
        out.flush();
        return 0;
    }

    mainWindow.setStatusText(L"Stopped");
    mainWindow.show(SW_SHOWNORMAL);
    if (options.runMilliseconds) {
        SetTimer(nullptr, 0, *options.runMilliseconds, endRun);
    }
    const int exitCode = runMessageLoop();
    plugins.unloadAll();
    return exitCode;
}
