// The disassembly of every opcode, with operands that exercise each form,
// assembled again by ca65: the bytes that come out are the bytes that went in,
// with numbers and with names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "debugger/disassembler.h"
#include "debugger/listing_text.h"
#include "debugger_memory.h"
#include "machine/hex_text.h"
#include "symbol_tables.h"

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

// Writes every line of the stream as `textOf` gives it, after `prelude`,
// has ca65 and ld65 make it again, and compares the bytes line by line.
void expectTheSameBytesAgain(const std::string& name, const std::string& prelude,
                             const std::function<std::string(const Disassembly&)>& textOf)
{
    const std::vector<std::uint8_t> stream = everyOpcode();
    DebuggerMemory memory;
    std::copy(stream.begin(), stream.end(), memory.bytes.begin() + ORIGIN);

    const std::string work = std::string(DEBUGGER_TEST_WORK_DIR) + "/" + name;
    std::vector<Disassembly> lines;
    {
        std::ofstream source(work + ".s");
        source << prelude << ".org $" << std::hex << ORIGIN << "\n";
        for (std::uint16_t address = ORIGIN; address < ORIGIN + stream.size();) {
            lines.push_back(disassemble(memory.reader(), address));
            source << textOf(lines.back()) << "\n";
            address = lines.back().nextAddress();
        }
    }
    ASSERT_EQ(run(std::string(CA65) + " -o " + work + ".o " + work + ".s"), "");
    ASSERT_EQ(run(std::string(LD65) + " -t none -o " + work + ".bin " + work + ".o"), "");

    std::ifstream output(work + ".bin", std::ios::binary);
    const std::vector<std::uint8_t> assembled{std::istreambuf_iterator<char>(output), {}};
    ASSERT_EQ(assembled.size(), stream.size());
    for (const Disassembly& line : lines) {
        const std::size_t offset = line.address - ORIGIN;
        const std::vector<std::uint8_t> in(stream.begin() + offset, stream.begin() + offset + line.length);
        const std::vector<std::uint8_t> out(assembled.begin() + offset, assembled.begin() + offset + line.length);
        EXPECT_EQ(out, in) << textOf(line) << " at " << std::hex << line.address;
    }
}

TEST(DisassemblyReassembly, GivesBackTheSameBytes)
{
    expectTheSameBytesAgain("reassembly", "", [](const Disassembly& line) { return line.text; });
}

// With names for the operands: a zero-page name under an absolute form, a
// name with an offset, in either base, and branch targets inside routines.
TEST(DisassemblyReassembly, GivesBackTheSameBytesWithNames)
{
    std::vector<Symbol> symbols = {label("zp_var", 0x0010), label("zp_mid", 0x0028), label("zp_top", 0x00E8),
                                   label("table", 0x1230), label("vectors", 0xFFF0)};
    for (std::uint32_t address = ORIGIN - 0x100; address < ORIGIN + 0x1000; address += 0x100) {
        symbols.push_back(label("code_" + hexText(address, 4), static_cast<std::uint16_t>(address)));
    }
    std::string prelude;
    for (const Symbol& symbol : symbols) {
        prelude += symbol.name + " = " + dollarHex(symbol.value, 4) + "\n";
    }
    const SymbolTable table = tableOf(symbols);
    std::set<std::string> written;
    expectTheSameBytesAgain("reassembly_named", prelude, [&](const Disassembly& line) {
        return *written.insert(namedText(line, table)).first;
    });
    for (const char* form : {"LDA a:zp_var+2,X", "LDX zp_mid+$0C,Y", "STA (zp_top+8),Y", "JMP (table+4)",
                             "JSR vectors", "BPL code_F300+$66"}) {
        EXPECT_TRUE(written.contains(form)) << form;
    }
}

}  // namespace
