// A trace of execution: one line per executed instruction.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "debugger/disassembler.h"
#include "plugin_interface.h"

class TraceSink {
public:
    virtual ~TraceSink() = default;
    // One line without its line end.
    virtual void writeLine(std::string_view line) = 0;
};

// "F000  A9 12     LDA #$12        A=00 X=00 Y=00 P=24 SP=01FF  2": the
// address, the instruction's bytes, its disassembly, the registers before it
// ran and the cycles it took.
std::string formatTraceLine(const Disassembly& instruction, const CpuRegisters& before, std::uint32_t cycles);

// A trace written to a file, a line at a time, through the C library's
// buffer: a line costs no system call, and a write that fails (a full disk)
// is noticed when the buffer goes out, at the latest when the file is closed.
class TraceFile final : public TraceSink {
public:
    TraceFile() = default;
    ~TraceFile() override;
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Creates or truncates the file. On failure returns a one-line error.
    std::string open(const std::string& path);
    // Takes a file the caller opened for writing (a Windows host opens it by
    // its wide name), called `path` in a failure; it is closed by close().
    void adopt(std::FILE* file, const std::string& path);
    // Writes what the buffer holds and closes the file; false when the file
    // did not take every line (failure() then says why). Without an open
    // file, nothing to do: true.
    bool close();
    bool isOpen() const { return file_ != nullptr; }
    // Empty while the file took every line; otherwise one line naming the
    // file and the reason. Kept after close(), until a file is opened.
    const std::string& failure() const { return failure_; }

    // Nothing more is written once a write has failed.
    void writeLine(std::string_view line) override;

    const std::string& path() const { return path_; }
    // Lines written since the file was opened.
    std::uint64_t lines() const { return lines_; }

private:
    void fail(int error);

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string failure_;
    std::uint64_t lines_ = 0;
};
