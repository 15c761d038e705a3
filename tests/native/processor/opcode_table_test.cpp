// Every one of the 256 opcodes against the published NMOS 6502 table: the
// opcode map's name for it, its length, its cycle count with and without a
// crossed page, and the shape of its memory traffic.
#include <array>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "opcode_map.h"
#include "recording_memory.h"

namespace {

// Row = high nibble, column = low nibble. "mnemonic mode cycles", a '+'
// after the cycles where a crossed page adds one; "---" is undefined.
// Modes: imp implied, acc accumulator, imm immediate, zp, zpx, zpy, abs,
// abx, aby, izx (zp,X), izy (zp),Y, ind (JMP only), rel (branches).
constexpr std::array<std::string_view, 256> PUBLISHED_TABLE = {
    // 0x00
    "BRK imp 7", "ORA izx 6", "---", "---", "---", "ORA zp 3", "ASL zp 5", "---",
    "PHP imp 3", "ORA imm 2", "ASL acc 2", "---", "---", "ORA abs 4", "ASL abs 6", "---",
    // 0x10
    "BPL rel 2", "ORA izy 5+", "---", "---", "---", "ORA zpx 4", "ASL zpx 6", "---",
    "CLC imp 2", "ORA aby 4+", "---", "---", "---", "ORA abx 4+", "ASL abx 7", "---",
    // 0x20
    "JSR abs 6", "AND izx 6", "---", "---", "BIT zp 3", "AND zp 3", "ROL zp 5", "---",
    "PLP imp 4", "AND imm 2", "ROL acc 2", "---", "BIT abs 4", "AND abs 4", "ROL abs 6", "---",
    // 0x30
    "BMI rel 2", "AND izy 5+", "---", "---", "---", "AND zpx 4", "ROL zpx 6", "---",
    "SEC imp 2", "AND aby 4+", "---", "---", "---", "AND abx 4+", "ROL abx 7", "---",
    // 0x40
    "RTI imp 6", "EOR izx 6", "---", "---", "---", "EOR zp 3", "LSR zp 5", "---",
    "PHA imp 3", "EOR imm 2", "LSR acc 2", "---", "JMP abs 3", "EOR abs 4", "LSR abs 6", "---",
    // 0x50
    "BVC rel 2", "EOR izy 5+", "---", "---", "---", "EOR zpx 4", "LSR zpx 6", "---",
    "CLI imp 2", "EOR aby 4+", "---", "---", "---", "EOR abx 4+", "LSR abx 7", "---",
    // 0x60
    "RTS imp 6", "ADC izx 6", "---", "---", "---", "ADC zp 3", "ROR zp 5", "---",
    "PLA imp 4", "ADC imm 2", "ROR acc 2", "---", "JMP ind 5", "ADC abs 4", "ROR abs 6", "---",
    // 0x70
    "BVS rel 2", "ADC izy 5+", "---", "---", "---", "ADC zpx 4", "ROR zpx 6", "---",
    "SEI imp 2", "ADC aby 4+", "---", "---", "---", "ADC abx 4+", "ROR abx 7", "---",
    // 0x80
    "---", "STA izx 6", "---", "---", "STY zp 3", "STA zp 3", "STX zp 3", "---",
    "DEY imp 2", "---", "TXA imp 2", "---", "STY abs 4", "STA abs 4", "STX abs 4", "---",
    // 0x90
    "BCC rel 2", "STA izy 6", "---", "---", "STY zpx 4", "STA zpx 4", "STX zpy 4", "---",
    "TYA imp 2", "STA aby 5", "TXS imp 2", "---", "---", "STA abx 5", "---", "---",
    // 0xA0
    "LDY imm 2", "LDA izx 6", "LDX imm 2", "---", "LDY zp 3", "LDA zp 3", "LDX zp 3", "---",
    "TAY imp 2", "LDA imm 2", "TAX imp 2", "---", "LDY abs 4", "LDA abs 4", "LDX abs 4", "---",
    // 0xB0
    "BCS rel 2", "LDA izy 5+", "---", "---", "LDY zpx 4", "LDA zpx 4", "LDX zpy 4", "---",
    "CLV imp 2", "LDA aby 4+", "TSX imp 2", "---", "LDY abx 4+", "LDA abx 4+", "LDX aby 4+", "---",
    // 0xC0
    "CPY imm 2", "CMP izx 6", "---", "---", "CPY zp 3", "CMP zp 3", "DEC zp 5", "---",
    "INY imp 2", "CMP imm 2", "DEX imp 2", "---", "CPY abs 4", "CMP abs 4", "DEC abs 6", "---",
    // 0xD0
    "BNE rel 2", "CMP izy 5+", "---", "---", "---", "CMP zpx 4", "DEC zpx 6", "---",
    "CLD imp 2", "CMP aby 4+", "---", "---", "---", "CMP abx 4+", "DEC abx 7", "---",
    // 0xE0
    "CPX imm 2", "SBC izx 6", "---", "---", "CPX zp 3", "SBC zp 3", "INC zp 5", "---",
    "INX imp 2", "SBC imm 2", "NOP imp 2", "---", "CPX abs 4", "SBC abs 4", "INC abs 6", "---",
    // 0xF0
    "BEQ rel 2", "SBC izy 5+", "---", "---", "---", "SBC zpx 4", "INC zpx 6", "---",
    "SED imp 2", "SBC aby 4+", "---", "---", "---", "SBC abx 4+", "INC abx 7", "---",
};

// Sorts opcodes by the memory traffic they should cause. The kind decides which tests pick an
// opcode up, so an opcode with the wrong kind is skipped by one test or held to the wrong
// expectation by another.
enum class Kind { undefined, read, store, modify, branch, control, implied };

const std::set<std::string> READ_INSTRUCTIONS = {"ADC", "AND", "BIT", "CMP", "CPX", "CPY",
                                                 "EOR", "LDA", "LDX", "LDY", "ORA", "SBC"};
const std::set<std::string> STORE_INSTRUCTIONS = {"STA", "STX", "STY"};
// ASL, LSR, ROL and ROR also have an accumulator form that touches no data in memory. The kind
// stays modify for it, so the traffic tests have to look at the mode as well.
const std::set<std::string> MODIFY_INSTRUCTIONS = {"ASL", "LSR", "ROL", "ROR", "INC", "DEC"};
// The pushes and pulls are here because they access the stack, which fits neither the implied nor
// the read, store and modify pattern.
const std::set<std::string> CONTROL_INSTRUCTIONS = {"JMP", "JSR", "RTS", "RTI", "BRK", "PHA", "PHP", "PLA", "PLP"};
// The control instructions without the four pushes and pulls, which do fall through to the next
// instruction and so still have their pc advance checked.
const std::set<std::string> SETS_PC = {"JMP", "JSR", "RTS", "RTI", "BRK"};

// One parsed cell of the table. The defaults are the expectation for an undefined opcode: two
// cycles, no penalty, and an empty mode that lengthOf counts as one byte.
struct OpcodeEntry {
    std::string mnemonic;
    std::string mode;
    std::uint32_t cycles = 2;
    bool pagePenalty = false;
    Kind kind = Kind::undefined;
};

// Splits a cell into its three fields and derives the kind from the mnemonic, or from the mode for
// branches. A mnemonic found in no set ends up as implied, so a new one must be added to its set
// or the wrong traffic is expected of it.
OpcodeEntry entryOf(std::uint8_t opcode)
{
    OpcodeEntry entry;
    const std::string_view text = PUBLISHED_TABLE[opcode];
    if (text == "---") {
        return entry;
    }
    // The braces matter: with parentheses this line would declare a function instead of a stream.
    std::istringstream fields{std::string(text)};
    std::string cycles;
    fields >> entry.mnemonic >> entry.mode >> cycles;
    entry.pagePenalty = cycles.back() == '+';
    // stoul stops at the first character that is not a digit, so "5+" gives 5 and the plus sign
    // need not be cut off first.
    entry.cycles = static_cast<std::uint32_t>(std::stoul(cycles));
    if (READ_INSTRUCTIONS.contains(entry.mnemonic)) {
        entry.kind = Kind::read;
    } else if (STORE_INSTRUCTIONS.contains(entry.mnemonic)) {
        entry.kind = Kind::store;
    } else if (MODIFY_INSTRUCTIONS.contains(entry.mnemonic)) {
        entry.kind = Kind::modify;
    } else if (entry.mode == "rel") {
        entry.kind = Kind::branch;
    } else if (CONTROL_INSTRUCTIONS.contains(entry.mnemonic)) {
        entry.kind = Kind::control;
    } else {
        entry.kind = Kind::implied;
    }
    return entry;
}

// Instruction length in bytes, opcode included. Whatever is not listed counts as two bytes, which
// covers imm, the zero page modes, izx, izy and rel; a new mode of another length needs its own
// case.
std::uint32_t lengthOf(const std::string& mode)
{
    if (mode == "imp" || mode == "acc" || mode.empty()) {
        return 1;
    }
    if (mode == "abs" || mode == "abx" || mode == "aby" || mode == "ind") {
        return 3;
    }
    return 2;
}

std::string describe(std::uint8_t opcode)
{
    std::ostringstream text;
    // The cast makes the stream print a number; a std::uint8_t would come out as a character.
    // Opcode 0x69 reads "opcode 0x69 (ADC imm 2)".
    text << "opcode 0x" << std::hex << static_cast<int>(opcode) << " (" << PUBLISHED_TABLE[opcode] << ")";
    return text.str();
}

// The instruction sits at 0x0340 with operand bytes 0x10 0x20; X = 0x04 and
// Y = 0x08. No mode crosses a page from there, and these are the addresses
// each mode must reach. (zp,X) finds its pointer at 0x14/0x15 -> 0x1234;
// (zp),Y at 0x10/0x11 -> 0x3000 + Y.
constexpr std::uint32_t AT = 0x0340;

// What a mode must touch beyond the opcode and operand bytes: the pointer bytes in the order they
// are read, then the address of the data itself.
struct ModeAddressing {
    const char* mode;
    std::vector<std::uint32_t> pointerReads;
    std::uint32_t effectiveAddress;
};

// The operand bytes are low byte first, so abs reaches 0x2010 and abx 0x2010 + 0x04 = 0x2014. For
// imm the data is the operand byte itself, hence AT + 1.
const std::vector<ModeAddressing> MODE_ADDRESSES = {
    {"imm", {}, AT + 1},         {"zp", {}, 0x0010},         {"zpx", {}, 0x0014},
    {"zpy", {}, 0x0018},         {"abs", {}, 0x2010},        {"abx", {}, 0x2014},
    {"aby", {}, 0x2018},         {"izx", {0x14, 0x15}, 0x1234}, {"izy", {0x10, 0x11}, 0x3008},
};

class OpcodeTableTest : public ProcessorTest {
protected:
    // Must run again before every step, because the opcodes of one loop share memory: a store in
    // zp mode overwrites 0x10, one in zpx mode 0x14, and both hold pointer bytes. It leaves a, p
    // and sp as the previous instruction left them, so a test that depends on those sets them
    // after this call.
    void placeInstruction(std::uint8_t opcode)
    {
        // All three bytes are written even for shorter instructions, so the operand is the same
        // whatever the opcode.
        place(AT, {opcode, 0x10, 0x20});
        place(0x0010, {0x00, 0x30});
        place(0x0014, {0x34, 0x12});
        cpuRegisters.pc = AT;
        cpuRegisters.x = 0x04;
        cpuRegisters.y = 0x08;
    }
};

TEST_F(OpcodeTableTest, PublishedTableHasTheDocumentedSetOfOpcodes)
{
    int defined = 0;
    for (int opcode = 0; opcode < 256; ++opcode) {
        defined += entryOf(static_cast<std::uint8_t>(opcode)).kind != Kind::undefined;
    }
    // The other 105 cells are "---". A cell lost or added by mistake in the table shows up here,
    // before it can mislead the other tests.
    EXPECT_EQ(defined, 151);
}

// Prints the map as a 16 x 16 grid (row = high nibble), mnemonic over mode.
TEST(OpcodeMap, NamesEveryOpcodeAsThePublishedTableDoes)
{
    std::ostringstream grid;
    // The hex and uppercase settings stay in force for the whole grid, so the column and row
    // labels run from 0 to F.
    grid << std::hex << std::uppercase << std::left << "   ";
    for (int column = 0; column < 16; ++column) {
        grid << "  x" << column << " ";
    }
    for (int row = 0; row < 16; ++row) {
        // The modes of a row go on the line below its mnemonics, so they are gathered separately
        // and appended once the row is complete.
        std::ostringstream modes;
        modes << std::left << "\n   ";
        grid << "\n" << row << "x ";
        for (int column = 0; column < 16; ++column) {
            const auto opcode = static_cast<std::uint8_t>(row * 16 + column);
            const core::OpcodeDescription& named = core::OPCODE_DESCRIPTIONS[opcode];
            const OpcodeEntry published = entryOf(opcode);
            if (published.kind == Kind::undefined) {
                EXPECT_EQ(named.mnemonic, "---") << describe(opcode);
                // Every cell is five characters wide in both lines, which keeps the columns
                // aligned.
                grid << " --- ";
                modes << "     ";
                continue;
            }
            EXPECT_EQ(named.mnemonic, published.mnemonic) << describe(opcode);
            EXPECT_EQ(named.mode, published.mode) << describe(opcode);
            // The grid shows the names from the map, not the published ones, so a mismatch
            // reported above can also be seen in its place.
            grid << " " << named.mnemonic << " ";
            // setw holds for the next output only and has to be repeated for each cell.
            modes << " " << std::setw(4) << named.mode;
        }
        grid << modes.str();
    }
    std::cout << grid.str() << "\n";
}

TEST_F(OpcodeTableTest, EveryOpcodeTakesItsPublishedCyclesWithoutAPageCrossing)
{
    for (int value = 0; value < 256; ++value) {
        const auto opcode = static_cast<std::uint8_t>(value);
        const OpcodeEntry entry = entryOf(opcode);
        SCOPED_TRACE(describe(opcode));
        placeInstruction(opcode);
        // With N and Z clear and V and C set, BPL, BVS, BCS and BNE are taken, while BMI, BVC, BCC
        // and BEQ are not.
        cpuRegisters.p = FLAG_UNUSED | FLAG_V | FLAG_C;  // so that some branches are taken, some not
        const std::uint32_t cycles = step();
        if (entry.kind == Kind::branch) {
            // Not taken or taken to AT + 2 + 0x10: both stay in the opcode's page.
            const bool taken = cpuRegisters.pc != AT + 2;
            // Whether the branch was taken is read back from pc, so this checks the cost of each
            // outcome and not the branch condition.
            EXPECT_EQ(cycles, taken ? 3u : 2u);
        } else {
            // Undefined opcodes are checked here too, against the default of two cycles.
            EXPECT_EQ(cycles, entry.cycles);
        }
    }
}

TEST_F(OpcodeTableTest, EveryOpcodeOutsideControlFlowAdvancesPcByItsLength)
{
    for (int value = 0; value < 256; ++value) {
        const auto opcode = static_cast<std::uint8_t>(value);
        const OpcodeEntry entry = entryOf(opcode);
        // Undefined opcodes are not skipped: their empty mode gives a length of one, so pc must
        // move to AT + 1.
        if (entry.kind == Kind::branch || SETS_PC.contains(entry.mnemonic)) {
            continue;
        }
        SCOPED_TRACE(describe(opcode));
        placeInstruction(opcode);
        step();
        EXPECT_EQ(cpuRegisters.pc, AT + lengthOf(entry.mode));
    }
}

// Covers the modes that add an index to a 16-bit base. LDA abx is published as "4+" and must take
// 5 cycles here, while STA abx stays at 5 and ASL abx at 7, since their figures carry no plus
// sign.
TEST_F(OpcodeTableTest, ReadInstructionsPayForACrossedPageOthersDoNot)
{
    for (int value = 0; value < 256; ++value) {
        const auto opcode = static_cast<std::uint8_t>(value);
        const OpcodeEntry entry = entryOf(opcode);
        if (entry.mode != "abx" && entry.mode != "aby" && entry.mode != "izy") {
            continue;
        }
        SCOPED_TRACE(describe(opcode));
        placeInstruction(opcode);
        // Base low byte 0x10 (operand, or the (zp),Y pointer 0x3010) plus 0xF0 crosses.
        place(0x0010, {0x10, 0x30});
        // 0x2010 + 0xF0 = 0x2100 and 0x3010 + 0xF0 = 0x3100. The pointer had to be replaced for
        // this: with the usual 0x3000 the sum 0x30F0 would stay in its page.
        cpuRegisters.x = 0xF0;
        cpuRegisters.y = 0xF0;
        EXPECT_EQ(step(), entry.cycles + (entry.pagePenalty ? 1 : 0));
    }
}

// A branch pays one more cycle when the next pc lies in another page than
// its opcode, taken or not: at 0x02FE the next instruction is at 0x0300.
TEST_F(OpcodeTableTest, EveryBranchPaysForLeavingThePageOfItsOpcode)
{
    for (int value = 0; value < 256; ++value) {
        const auto opcode = static_cast<std::uint8_t>(value);
        if (entryOf(opcode).kind != Kind::branch) {
            continue;
        }
        SCOPED_TRACE(describe(opcode));
        // 0x20 has N, V, Z and C all clear and 0xE3 has them all set, so each branch meets both
        // values of the flag it tests and is taken once and not taken once.
        for (std::uint8_t p : {std::uint8_t{0x20}, std::uint8_t{0xE3}}) {
            place(0x02FE, {opcode, 0x10});
            cpuRegisters.pc = 0x02FE;
            cpuRegisters.p = p;
            const std::uint32_t cycles = step();
            const bool taken = cpuRegisters.pc == 0x0310;
            // When the branch was not taken this insists on 0x0300, so any third value of pc
            // fails.
            EXPECT_EQ(cpuRegisters.pc, taken ? 0x0310u : 0x0300u);
            // Two cycles as a base, one for the page change, and one more if taken.
            EXPECT_EQ(cycles, taken ? 4u : 3u);
        }
    }
}

TEST_F(OpcodeTableTest, UndefinedOpcodesAndNopReadOnlyTheOpcodeAndChangeNothing)
{
    for (int value = 0; value < 256; ++value) {
        const auto opcode = static_cast<std::uint8_t>(value);
        const OpcodeEntry entry = entryOf(opcode);
        if (entry.kind != Kind::undefined && entry.mnemonic != "NOP") {
            continue;
        }
        SCOPED_TRACE(describe(opcode));
        placeInstruction(opcode);
        cpuRegisters.a = 0x5A;
        // With every flag set, an opcode that wrongly clears one is noticed.
        cpuRegisters.p = 0xFF;
        cpuRegisters.sp = 0x1C3;
        EXPECT_EQ(step(), 2u);
        // The whole access list is compared, so an extra read or write fails as well as a missing
        // one.
        EXPECT_EQ(accesses(), std::vector<MemoryAccess>{readOf(AT, opcode)});
        EXPECT_EQ(cpuRegisters.pc, AT + 1);
        EXPECT_EQ(cpuRegisters.a, 0x5A);
        EXPECT_EQ(cpuRegisters.x, 0x04);
        EXPECT_EQ(cpuRegisters.y, 0x08);
        EXPECT_EQ(cpuRegisters.p, 0xFF);
        EXPECT_EQ(cpuRegisters.sp, 0x1C3u);
    }
}

TEST_F(OpcodeTableTest, ImpliedInstructionsReadOnlyTheirOpcode)
{
    for (int value = 0; value < 256; ++value) {
        const auto opcode = static_cast<std::uint8_t>(value);
        const OpcodeEntry entry = entryOf(opcode);
        // Accumulator shifts are of kind modify but work on a register, so they belong with the
        // implied instructions here.
        if (entry.kind != Kind::implied && !(entry.kind == Kind::modify && entry.mode == "acc")) {
            continue;
        }
        SCOPED_TRACE(describe(opcode));
        placeInstruction(opcode);
        step();
        EXPECT_EQ(accesses(), std::vector<MemoryAccess>{readOf(AT, opcode)});
    }
}

// Opcode, operand bytes low first, pointer bytes low first, then one read
// (read kind), one write and no read (store), or one read and then one
// write of the same address (read-modify-write).
TEST_F(OpcodeTableTest, ReadStoreAndModifyInstructionsMakeExactlyTheirAccesses)
{
    // Counts the opcodes that reach the comparison, so that a filter which skips too many cannot
    // let the test pass unnoticed.
    int checked = 0;
    for (int value = 0; value < 256; ++value) {
        const auto opcode = static_cast<std::uint8_t>(value);
        const OpcodeEntry entry = entryOf(opcode);
        if (entry.kind != Kind::read && entry.kind != Kind::store && entry.kind != Kind::modify) {
            continue;
        }
        if (entry.mode == "acc") {
            continue;
        }
        SCOPED_TRACE(describe(opcode));
        const ModeAddressing* addressing = nullptr;
        for (const ModeAddressing& candidate : MODE_ADDRESSES) {
            if (entry.mode == candidate.mode) {
                addressing = &candidate;
            }
        }
        // ASSERT leaves the test function at once, which keeps the null pointer from being used
        // below. It fires when a mode has no row in MODE_ADDRESSES.
        ASSERT_NE(addressing, nullptr);
        placeInstruction(opcode);
        step();

        // Only kind and address are compared, in order. The values are left out because they
        // depend on registers and memory that earlier opcodes may have changed.
        std::vector<std::pair<AccessKind, std::uint32_t>> expected = {{AccessKind::read, AT}};
        // For imm the operand is the data, and its read is added below as the effective address;
        // adding it here too would expect it twice.
        if (entry.mode != "imm") {
            expected.push_back({AccessKind::read, AT + 1});
        }
        if (lengthOf(entry.mode) == 3) {
            expected.push_back({AccessKind::read, AT + 2});
        }
        for (std::uint32_t pointerByte : addressing->pointerReads) {
            expected.push_back({AccessKind::read, pointerByte});
        }
        if (entry.kind != Kind::store) {
            expected.push_back({AccessKind::read, addressing->effectiveAddress});
        }
        // A modify instruction passes both this condition and the one before, which gives the read
        // and then the write. ASL abx is expected to read 0x0340, 0x0341, 0x0342 and 0x2014, then
        // write 0x2014.
        if (entry.kind != Kind::read) {
            expected.push_back({AccessKind::write, addressing->effectiveAddress});
        }
        std::vector<std::pair<AccessKind, std::uint32_t>> seen;
        for (const MemoryAccess& access : accesses()) {
            seen.push_back({access.kind, access.address});
        }
        EXPECT_EQ(seen, expected);
        ++checked;
    }
    // The 24 are six instructions in four memory modes each; the four accumulator forms were
    // skipped above.
    EXPECT_EQ(checked, 74 + 13 + 24);  // read, store and memory-form read-modify-write opcodes
}

}  // namespace
