// The disassembly of every opcode, with operands that exercise each form,
// assembled again by ca65: the bytes that come out are the bytes that went in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "debugger/disassembler.h"
#include "debugger_memory.h"

namespace {

constexpr std::uint16_t ORIGIN = 0xF000;

// Every byte value as an opcode, followed by operands whose absolute value is
// below $0100 (the "a:" forms), above it, and backwards for branches.
std::vector<std::uint8_t> everyOpcode()
{
    const std::uint8_t operands[][2] = {{0x12, 0x00}, {0x34, 0x12}, {0xF0, 0xFF}};
    std::vector<std::uint8_t> stream;
    for (const auto& operand : operands) {
        for (unsigned opcode = 0; opcode < 256; ++opcode) {
            stream.insert(stream.end(), {static_cast<std::uint8_t>(opcode), operand[0], operand[1]});
        }
    }
    return stream;
}

std::string run(const std::string& command)
{
    return std::system(command.c_str()) == 0 ? "" : "failed: " + command;
}

TEST(DisassemblyReassembly, GivesBackTheSameBytes)
{
    const std::vector<std::uint8_t> stream = everyOpcode();
    DebuggerMemory memory;
    std::copy(stream.begin(), stream.end(), memory.bytes.begin() + ORIGIN);

    const std::string work = DEBUGGER_TEST_WORK_DIR;
    std::vector<Disassembly> lines;
    {
        std::ofstream source(work + "/reassembly.s");
        source << ".org $" << std::hex << ORIGIN << "\n";
        for (std::uint16_t address = ORIGIN; address < ORIGIN + stream.size();) {
            lines.push_back(disassemble(memory.reader(), address));
            source << lines.back().text << "\n";
            address = lines.back().nextAddress();
        }
    }
    ASSERT_EQ(run(std::string(CA65) + " -o " + work + "/reassembly.o " + work + "/reassembly.s"), "");
    ASSERT_EQ(run(std::string(LD65) + " -t none -o " + work + "/reassembly.bin " + work + "/reassembly.o"), "");

    std::ifstream output(work + "/reassembly.bin", std::ios::binary);
    const std::vector<std::uint8_t> assembled{std::istreambuf_iterator<char>(output), {}};
    ASSERT_EQ(assembled.size(), stream.size());
    for (const Disassembly& line : lines) {
        const std::size_t offset = line.address - ORIGIN;
        const std::vector<std::uint8_t> in(stream.begin() + offset, stream.begin() + offset + line.length);
        const std::vector<std::uint8_t> out(assembled.begin() + offset, assembled.begin() + offset + line.length);
        EXPECT_EQ(out, in) << line.text << " at " << std::hex << line.address;
    }
}

}  // namespace
