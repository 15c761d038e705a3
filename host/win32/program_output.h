// What a program says through the host's port, on its way out: each byte to
// the host's output stream as it is written, the last line to the window, and
// the exit code to the window thread, which ends the run.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "machine/host_port.h"
#include "win32/command_ids.h"


class ProgramOutput final : public HostPortListener {
public:
    // `stopSoon` is called when the program writes its exit code on the
    // window thread, in the debugger's steps: the run can stop right after
    // that instruction.
    ProgramOutput(HWND window, std::function<void()> stopSoon)
        : window_(window), windowThread_(GetWindowThreadProcessId(window, nullptr)), stopSoon_(std::move(stopSoon))
    {
    }

    // Also to `out`, before the program runs; null: to the window alone.
    void sendTo(std::ostream* out) { out_ = out; }

    // On the thread that ran the program's write.
    void programWrote(std::uint8_t byte) override;
    void programExited(std::uint8_t code) override;

    // The program's output so far ends in the middle of a line: the host's
    // own next line starts on a line of its own.
    bool lineOpen() const { return lineOpen_.load(); }

    // On the window thread, after WM_HOST_PROGRAM_OUTPUT: the line being
    // printed, or the last one finished while none is.
    std::wstring takeLine();

private:
    static constexpr std::size_t RING = 256;

    HWND window_;
    DWORD windowThread_;
    std::function<void()> stopSoon_;
    std::ostream* out_ = nullptr;
    // The newest bytes for the window: written by one thread at a time,
    // read by the window thread, which only shows them.
    std::array<std::atomic<std::uint8_t>, RING> ring_{};
    std::atomic<std::uint32_t> written_{0};
    std::atomic<bool> notePosted_{false};
    std::atomic<bool> lineOpen_{false};

    // The window thread's own.
    std::uint32_t taken_ = 0;
    std::string line_;
    std::string lastLine_;
};
