// A host that exits while zorvel's execution thread runs: loads the library,
// starts a loop, and once the loop runs on the execution thread ends the
// process with exit code 7, in the way the argument names:
//   return                    main returns (the C runtime's exit)
//   exit-process              ExitProcess on the main thread
//   exit-on-execution-thread  ExitProcess inside a memory read of the loop
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "plugin_exports.h"

namespace {

constexpr int EXIT_CODE = 7;
constexpr std::uint32_t LOOP_ADDRESS = 0x0200;
constexpr std::uint32_t COUNTED_ADDRESS = 0x8000;

std::atomic<std::uint8_t> memory[0x10000];
std::atomic<std::uint32_t> readsOffMainThread{0};
std::atomic<bool> exitOnNextRead{false};
DWORD mainThread = 0;

std::uint32_t PLUGIN_CDECL readMemory(std::uint32_t address)
{
    if (address == COUNTED_ADDRESS && GetCurrentThreadId() != mainThread) {
        readsOffMainThread.fetch_add(1);
        if (exitOnNextRead.load()) {
            ExitProcess(EXIT_CODE);
        }
    }
    return memory[address & 0xFFFF].load();
}

void PLUGIN_CDECL writeMemory(std::uint32_t address, std::uint32_t value)
{
    memory[address & 0xFFFF].store(static_cast<std::uint8_t>(value));
}

void place(std::uint32_t address, std::initializer_list<std::uint8_t> bytes)
{
    for (std::uint8_t byte : bytes) {
        memory[address++].store(byte);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: execution_exit_child return|exit-process|exit-on-execution-thread\n");
        return 2;
    }
    mainThread = GetCurrentThreadId();
    place(0xFFFC, {LOOP_ADDRESS & 0xFF, LOOP_ADDRESS >> 8});
    place(LOOP_ADDRESS, {0xAD, COUNTED_ADDRESS & 0xFF, COUNTED_ADDRESS >> 8, 0x4C, LOOP_ADDRESS & 0xFF,
                         LOOP_ADDRESS >> 8});  // LDA $8000; JMP $0200

    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path, length);
    directory = directory.substr(0, directory.find_last_of("\\/"));
    HMODULE processor = LoadLibraryA((directory + "\\zorvel.dll").c_str());
    if (processor == nullptr) {
        std::fprintf(stderr, "cannot load zorvel.dll\n");
        return 3;
    }
    auto initDll = reinterpret_cast<InitDllEntry>(reinterpret_cast<void*>(GetProcAddress(processor, "InitDll")));
    auto onMessage = reinterpret_cast<OnMessageEntry>(reinterpret_cast<void*>(GetProcAddress(processor, "OnMessage")));
    HostInfo info{};
    info.readMemory = readMemory;
    info.writeMemory = writeMemory;
    PluginRegistration registration{};
    initDll(&info, &registration);
    PluginMessage start{CPUM_START, 0, 0};
    onMessage(&start);

    const DWORD begun = GetTickCount();
    while (readsOffMainThread.load() < 1000) {
        if (GetTickCount() - begun > 10000) {
            std::fprintf(stderr, "the loop does not run\n");
            return 4;
        }
        Sleep(1);
    }
    std::printf("running\n");
    std::fflush(stdout);
    if (std::strcmp(argv[1], "exit-process") == 0) {
        ExitProcess(EXIT_CODE);
    }
    if (std::strcmp(argv[1], "exit-on-execution-thread") == 0) {
        exitOnNextRead.store(true);
        for (;;) {
            Sleep(1000);
        }
    }
    return EXIT_CODE;
}
