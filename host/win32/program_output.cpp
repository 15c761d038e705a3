/*
 * Carries program output from the writing thread to the window thread through a ring of bytes. The
 * writer stores a byte, then publishes the new count; takeLine reads the count, then the bytes up
 * to it.
 */
#include "win32/program_output.h"

#include "win32/windows_text.h"

void ProgramOutput::programWrote(std::uint8_t byte)
{
    lineOpen_.store(byte != '\n');
    if (out_ != nullptr) {
        out_->put(static_cast<char>(byte));
        if (byte == '\n') {
            out_->flush();
        }
    }
    const std::uint32_t count = written_.load(std::memory_order_relaxed);
    ring_[count % RING].store(byte, std::memory_order_relaxed);
    written_.store(count + 1, std::memory_order_release);
    // Only the first byte since the last takeLine posts a note, so a long burst does not flood the
    // message queue.
    if (!notePosted_.exchange(true)) {
        PostMessageW(window_, WM_HOST_PROGRAM_OUTPUT, 0, 0);
    }
}

void ProgramOutput::programExited(std::uint8_t code)
{
    if (GetCurrentThreadId() == windowThread_ && stopSoon_) {
        stopSoon_();
    }
    PostMessageW(window_, WM_HOST_PROGRAM_EXIT, code, 0);
}

std::wstring ProgramOutput::takeLine()
{
    // Cleared before the count is read: a byte written after this posts a note of its own.
    notePosted_.store(false);
    const std::uint32_t written = written_.load(std::memory_order_acquire);
    // With 300 written and 10 taken, 290 are waiting: taking resumes at 44. The unsigned
    // difference stays right when the count wraps.
    if (written - taken_ > RING) {
        taken_ = written - RING;  // what the ring no longer holds was never shown
        line_.clear();
    }
    for (; taken_ != written; ++taken_) {
        const auto byte = static_cast<char>(ring_[taken_ % RING].load(std::memory_order_relaxed));
        if (byte == '\n') {
            lastLine_ = line_;
            line_.clear();
        } else if (byte != '\r') {
            line_ += byte >= ' ' && byte < 0x7F ? byte : '.';
        }
    }
    return toWide(line_.empty() ? lastLine_ : line_);
}
