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

// A trace written to a file, a line at a time.
class TraceFile final : public TraceSink {
public:
    TraceFile() = default;
    ~TraceFile() override;
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Creates or truncates the file. On failure returns a one-line error.
    std::string open(const std::string& path);
    // Takes a file the caller opened for writing (a Windows host opens it by
    // its wide name); it is closed by close().
    void adopt(std::FILE* file);
    void close();
    bool isOpen() const { return file_ != nullptr; }

    void writeLine(std::string_view line) override;

private:
    std::FILE* file_ = nullptr;
};
