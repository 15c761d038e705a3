#include "debugger/trace.h"

#include "debugger/register_text.h"
#include "machine/hex_text.h"

namespace {

// Widths of the columns: three bytes take "A9 12 34"; the longest
// disassembly is an indexed absolute operand below $0100, "LDA a:$0012,X".
constexpr std::size_t BYTES_COLUMN = 10;
constexpr std::size_t TEXT_COLUMN = 16;

void appendPadded(std::string& line, const std::string& field, std::size_t width)
{
    line += field;
    if (field.size() < width) {
        line.append(width - field.size(), ' ');
    } else {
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
    close();
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        return "cannot write the trace file '" + path + "'";
    }
    return "";
}

void TraceFile::adopt(std::FILE* file)
{
    close();
    file_ = file;
}

void TraceFile::close()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void TraceFile::writeLine(std::string_view line)
{
    if (file_ != nullptr) {
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fputc('\n', file_);
    }
}
