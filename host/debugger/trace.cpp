/*
 * Formats executed instructions as lines with fixed columns and writes such lines to a file.
 * TraceFile remembers its first failure, which stops further writing and outlives close(), until
 * adopt() takes the next file and resets the state.
 */
#include "debugger/trace.h"

#include <cerrno>
#include <cstring>

#include "debugger/register_text.h"
#include "machine/hex_text.h"

namespace {

// Widths of the columns: three bytes take "A9 12 34"; the longest
// disassembly is an indexed absolute operand below $0100, "LDA a:$0012,X".
constexpr std::size_t BYTES_COLUMN = 10;
// "LDA a:$0012,X" has 13 characters, which leaves three blanks before the registers.
constexpr std::size_t TEXT_COLUMN = 16;

void appendPadded(std::string& line, const std::string& field, std::size_t width)
{
    line += field;
    if (field.size() < width) {
        line.append(width - field.size(), ' ');
    } else {
        // A field that fills or exceeds its column still gets one blank, so neighbouring fields
        // never run together.
        line += ' ';
    }
}

}  // namespace

std::string formatTraceLine(const Disassembly& instruction, const CpuRegisters& before, std::uint32_t cycles)
{
    std::string line;
    line.reserve(72);
    appendHex(line, instruction.address, 4);
    line += "  ";
    appendPadded(line, instruction.bytesText(), BYTES_COLUMN);
    appendPadded(line, instruction.text, TEXT_COLUMN);
    line += formatRegisterValues(before);
    line += "  ";
    line += std::to_string(cycles);
    return line;
}

TraceFile::~TraceFile()
{
    close();
}

std::string TraceFile::open(const std::string& path)
{
    // Closing comes before fopen: if the same path is opened again, the old buffer goes out before
    // the file is truncated.
    close();
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return "cannot write the trace file '" + path + "'";
    }
    adopt(file, path);
    return "";
}

void TraceFile::adopt(std::FILE* file, const std::string& path)
{
    close();
    file_ = file;
    path_ = path;
    lines_ = 0;
    failure_.clear();
}

bool TraceFile::close()
{
    if (file_ == nullptr) {
        return true;
    }
    // Cleared so that a stale error is not reported when a call fails without setting errno;
    // fail() then uses its general wording.
    errno = 0;
    // ferror also catches a write that failed earlier, even if this flush succeeds.
    const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    // Saved because errno is reset for fclose, and the flush's error is the one to report first.
    const int flushError = errno;
    errno = 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed || !closed) {
        fail(flushed ? errno : flushError);
    }
    return failure_.empty();
}

void TraceFile::writeLine(std::string_view line)
{
    if (file_ == nullptr || !failure_.empty()) {
        return;
    }
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fputc('\n', file_) == EOF) {
        fail(errno);
        return;
    }
    // Counts lines the C library accepted; they may still be in its buffer.
    ++lines_;
}

void TraceFile::fail(int error)
{
    // Only the first failure is kept, so a later error from closing does not replace the original
    // reason.
    if (failure_.empty()) {
        const std::string reason = error != 0 ? std::strerror(error) : "the write failed";
        failure_ = "cannot write the trace file '" + path_ + "' (" + reason + "): the trace has ended";
    }
}
