// Symbols and source lines from the linker's label and debug files, made
// by ca65 and ld65 in the test tree, and the refusal of malformed files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "debugger/source_text.h"
#include "debugger/symbol_files.h"
#include "debugger/symbols.h"
#include "symbol_tables.h"

namespace {

// Two modules, a macro, a .repeat, a .proc with a label inside, cheap locals
// in both modules, an equate, zero page and data: the names and lines a
// program of the machine has. The comments give each line's address.
constexpr const char* MAIN_SOURCE = R"(        .export start, table
        .import helper
.macro twice op
        op
        op
.endmacro
CONST   = $42
zp      = $10
        .segment "ZEROPAGE"
ptr:    .res 2
        .segment "DATA"
table:  .byte 1, 2, 3
        .segment "CODE"
start:  lda #CONST      ; F000
        sta zp          ; F002
@loop:  dex             ; F004
        bne @loop       ; F005
        jsr sub         ; F007
        twice nop       ; F00A, F00B
        .repeat 2
        inx             ; F00C, F00D
        .endrepeat
        jmp helper      ; F00E
.proc sub
        ldy #1          ; F011
inner:  rts             ; F013
@skip:  .byte 0         ; F014
.endproc
        .include "symbols_include.s"
)";

constexpr const char* INCLUDED_SOURCE = "included:\n        nop             ; F015\n";

// Its code lands at F016 because its object file is linked second, behind the 22 bytes of the main
// module. The @loop here repeats a name of that module, which makes a plain "@loop" ambiguous. The
// last instruction ends at F01A.
constexpr const char* OTHER_SOURCE = R"(        .export helper
        .import start
        .segment "CODE"
helper: jmp start       ; F016
@loop:  bne @loop       ; F019
)";

// These start addresses fix the values the tests expect: ptr at $0000, table at $0200 and start at
// $F000. Moving an area means changing the expectations and the address comments in the sources.
constexpr const char* LINKER_CONFIG = R"(MEMORY {
    ZP:  start = $0000, size = $0100;
    RAM: start = $0200, size = $0100;
    ROM: start = $F000, size = $1000, fill = yes;
}
SEGMENTS {
    ZEROPAGE: load = ZP, type = zp;
    DATA:     load = RAM, type = rw;
    CODE:     load = ROM, type = ro;
}
)";

// A file that cannot be opened reads as empty text. The empty braces become the end-of-stream
// iterator.
std::string readWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The temporary stream closes at the end of the statement, so the text is on disk before the
// assembler is started. Binary mode keeps each newline one byte on every platform.
void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Tells a file that cannot be opened (nullopt) from an empty one, which readWholeFile does not. It
// reads in binary because SourceText compares the text's length with the size noted at assembly,
// and converted line ends would change that length.
class DiskReader final : public TextFileReader {
public:
    std::optional<std::string> read(const std::string& path) override
    {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return std::nullopt;
        }
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
};

// Assembles and links the program once for every test of the suite; the
// sources are named relatively, as a build in their folder names them.
class LinkedProgram : public testing::Test {
protected:
    // The steps depend on each other: the folder must exist before the sources are written, and
    // the sources before the tools run. The paths are set last, once both output files have been
    // made.
    static void SetUpTestSuite()
    {
        const std::string work = std::string(DEBUGGER_TEST_WORK_DIR) + "/symbols";
        std::string commands = "mkdir -p " + work;
        ASSERT_EQ(std::system(commands.c_str()), 0);
        writeFile(work + "/symbols_main.s", MAIN_SOURCE);
        writeFile(work + "/symbols_include.s", INCLUDED_SOURCE);
        writeFile(work + "/symbols_other.s", OTHER_SOURCE);
        writeFile(work + "/symbols.cfg", LINKER_CONFIG);
        // The -g switch puts line and scope information into the object files, from which the
        // linker fills symbols.dbg; -Ln writes the plain label list. The objects' order sets the
        // addresses in CODE, so main must come first. With && a failing step ends the chain and
        // gives the nonzero status checked below.
        commands = "cd " + work + " && " + CA65 + " -g symbols_main.s && " + CA65 + " -g symbols_other.s && " +
                   LD65 + " -C symbols.cfg -Ln symbols.lbl --dbgfile symbols.dbg -o symbols.bin" +
                   " symbols_main.o symbols_other.o";
        ASSERT_EQ(std::system(commands.c_str()), 0) << commands;
        labelPath_ = work + "/symbols.lbl";
        debugPath_ = work + "/symbols.dbg";
    }

    // Uses EXPECT_EQ since the fatal ASSERT macros work only in functions that return void. The
    // path goes along with the text because source names are resolved against its folder.
    static SymbolFileRead read(const std::string& path)
    {
        SymbolFileRead read = readSymbolFile(path, readWholeFile(path));
        EXPECT_EQ(read.error, "");
        return read;
    }

    // Shared by the whole suite: written once in SetUpTestSuite, then only read by the tests.
    static std::string labelPath_;
    static std::string debugPath_;
};

std::string LinkedProgram::labelPath_;
std::string LinkedProgram::debugPath_;

// Gives an empty string where no label lies at the address, so a comparison fails with a readable
// message instead of following a null pointer.
std::string nameAt(const SymbolTable& table, std::uint16_t address)
{
    const Symbol* symbol = table.labelAt(address);
    return symbol == nullptr ? "" : symbol->qualifiedName();
}

TEST_F(LinkedProgram, BothFilesGiveEveryLabelAtItsAddress)
{
    // Plain names, without scopes, since the label file knows none; "inner" must be found this way
    // in the debug file too, where it belongs to "sub". The entry for ptr also checks that address
    // 0 counts as a real address.
    const std::map<std::string, std::uint16_t> expected = {
        {"start", 0xF000}, {"sub", 0xF011}, {"inner", 0xF013}, {"included", 0xF015}, {"helper", 0xF016},
        {"table", 0x0200}, {"ptr", 0x0000},
    };
    for (const std::string& path : {labelPath_, debugPath_}) {
        SymbolTable table;
        table.add(read(path).contents);
        for (const auto& [name, address] : expected) {
            const NameLookup found = table.find(name);
            ASSERT_TRUE(found.ok()) << path << ": " << found.error;
            EXPECT_EQ(found.symbol->value, address) << path << ": " << name;
            EXPECT_EQ(table.labelAt(address)->name, name) << path;
        }
        // A name with two candidates is refused rather than resolved to one of them, and the
        // message has to list both addresses so that the user can choose.
        const NameLookup cheap = table.find("@loop");
        EXPECT_FALSE(cheap.ok()) << "both modules have an @loop";
        EXPECT_NE(cheap.error.find("$F004"), std::string::npos) << cheap.error;
        EXPECT_NE(cheap.error.find("$F019"), std::string::npos) << cheap.error;
    }
}

TEST_F(LinkedProgram, DebugInformationGivesScopesAndEquates)
{
    SymbolTable table;
    table.add(read(debugPath_).contents);
    EXPECT_EQ(nameAt(table, 0xF013), "sub::inner");
    // A cheap local takes the label before it as its innermost scope: @skip follows inner, which
    // lies in the .proc sub.
    EXPECT_EQ(nameAt(table, 0xF014), "sub::inner::@skip");
    EXPECT_EQ(table.labelAt(0xF014)->rank, SymbolRank::Cheap);
    EXPECT_EQ(table.labelAt(0xF013)->rank, SymbolRank::Scoped);

    // A qualified name need not be complete: "inner::@skip" reaches "sub::inner::@skip" by the
    // last parts of its scope. Naming the scope also settles the "@loop" that is ambiguous alone.
    for (const auto& [typed, value] : std::vector<std::pair<std::string, std::uint16_t>>{
             {"start::@loop", 0xF004}, {"helper::@loop", 0xF019}, {"sub::inner", 0xF013}, {"inner::@skip", 0xF014},
             {"zp", 0x0010}, {"CONST", 0x0042}}) {
        const NameLookup found = table.find(typed);
        ASSERT_TRUE(found.ok()) << typed << ": " << found.error;
        EXPECT_EQ(found.symbol->value, value) << typed;
    }
    EXPECT_EQ(table.labelAt(0x0010), nullptr) << "an equate is found by name, never shown for an address";
    // A scope that was typed has to match; it is not dropped to find the "inner" of sub.
    EXPECT_FALSE(table.find("helper::inner").ok());
}

TEST_F(LinkedProgram, EachByteHasTheLineThatMadeIt)
{
    SymbolTable table;
    table.add(read(debugPath_).contents);
    // The file is given by name because a SourceLocation holds only an index into the table's
    // sourceFiles().
    struct Expected {
        std::uint16_t address;
        const char* file;
        std::uint32_t line;
    };
    const Expected cases[] = {
        {0xF000, "symbols_main.s", 14},     {0xF001, "symbols_main.s", 14},  // the operand byte too
        {0xF004, "symbols_main.s", 16},     {0xF00A, "symbols_main.s", 19},  // the macro's call, not its body
        {0xF00B, "symbols_main.s", 19},     {0xF00D, "symbols_main.s", 21},  // .repeat's line, not .endrepeat's
        {0xF014, "symbols_main.s", 27},     {0xF015, "symbols_include.s", 2},
        {0xF016, "symbols_other.s", 4},     {0x0201, "symbols_main.s", 12},
    };
    for (const Expected& c : cases) {
        const std::optional<SourceLocation> location = table.sourceAt(c.address);
        ASSERT_TRUE(location) << std::hex << c.address;
        EXPECT_EQ(table.sourceFiles()[location->file].name, c.file) << std::hex << c.address;
        EXPECT_EQ(location->line, c.line) << std::hex << c.address;
    }
    // The last instruction, bne at F019, takes two bytes, so F01B is the first address without a
    // line. The linker's fill of the ROM area adds none.
    EXPECT_FALSE(table.sourceAt(0xF01B)) << "past the code";
}

TEST_F(LinkedProgram, SourceTextIsReadBesideTheDebugFile)
{
    SymbolTable table;
    table.add(read(debugPath_).contents);
    DiskReader disk;
    // Keeps a reference to the reader, which must therefore outlive it.
    SourceText text(disk);
    // The debug file names the sources without a folder, so the lookups succeed only if the debug
    // file's own folder is put in front.
    const SourceLocation start = *table.sourceAt(0xF000);
    EXPECT_EQ(text.line(table.sourceFiles()[start.file], start.line),
              std::optional<std::string_view>("start:  lda #CONST      ; F000"));
    const SourceLocation included = *table.sourceAt(0xF015);
    EXPECT_EQ(text.line(table.sourceFiles()[included.file], included.line),
              std::optional<std::string_view>("        nop             ; F015"));
}

TEST_F(LinkedProgram, LoadingBothFilesKeepsEachLabelOnceWithItsScope)
{
    // The label file goes first, so "inner" is already present without a scope when the debug file
    // brings it as "sub::inner". The second load must merge the two, keeping the scope, instead of
    // adding another entry.
    SymbolTable table;
    table.add(read(labelPath_).contents);
    table.add(read(debugPath_).contents);
    std::size_t inners = 0;
    for (const Symbol& symbol : table.symbols()) {
        inners += symbol.name == "inner" ? 1 : 0;
    }
    EXPECT_EQ(inners, 1u);
    EXPECT_EQ(nameAt(table, 0xF013), "sub::inner");
    EXPECT_EQ(table.labelsAt(0xF000).size(), 1u) << "start is in the label file twice and in the debug file";
}

// A source that changed since it was assembled shows no text: its lines
// would be the wrong ones.
TEST(SourceText, IsGivenOnlyForAFileOfTheSizeItWasAssembledAt)
{
    // Stands in for the disk with a single file and counts the reads. Its text is 14 bytes long
    // with the carriage return included (5 + 4 + 5), mixes both line endings and has no newline at
    // its end.
    class Files final : public TextFileReader {
    public:
        std::optional<std::string> read(const std::string& path) override
        {
            ++reads;
            if (path == "src/a.s") {
                return std::string("one\r\ntwo\nthree");
            }
            return std::nullopt;
        }
        int reads = 0;
    } files;
    SourceText text(files);
    // The first two name the same path and differ only in the size noted at assembly: 14 matches
    // the text, 99 does not. The last two have no noted size.
    const SourceFile current{"a.s", "src", 14};
    const SourceFile changed{"a.s", "src", 99};
    const SourceFile missing{"b.s", "src", std::nullopt};
    const SourceFile unsized{"a.s", "src", std::nullopt};

    EXPECT_EQ(text.line(current, 1), std::optional<std::string_view>("one"));
    EXPECT_EQ(text.line(current, 2), std::optional<std::string_view>("two"));
    // The last line counts even though no newline ends it.
    EXPECT_EQ(text.line(current, 3), std::optional<std::string_view>("three"));
    // Lines run from 1 to 3 here; a number on either side gives no text rather than a neighbouring
    // line.
    EXPECT_EQ(text.line(current, 4), std::nullopt);
    EXPECT_EQ(text.line(current, 0), std::nullopt);
    EXPECT_EQ(files.reads, 1) << "a file is read once";
    // Text that was already read is kept by full path. If it were kept by name alone, this would
    // wrongly give the line of src/a.s.
    EXPECT_EQ(text.line(SourceFile{"a.s", "src2", 14}, 1), std::nullopt) << "src2/a.s cannot be read";
    EXPECT_EQ(text.line(changed, 1), std::nullopt);
    // The size is compared at each request, so the refusal of the changed entry just above must
    // not spoil the text kept for the same path.
    EXPECT_EQ(text.line(current, 1), std::optional<std::string_view>("one")) << "still, for the file of its size";
    EXPECT_EQ(text.line(missing, 1), std::nullopt);
    // Without a noted size there is nothing to compare, and the text is shown.
    EXPECT_EQ(text.line(unsized, 2), std::optional<std::string_view>("two"));
    // A name that is already absolute, by a leading slash or a drive letter, ignores the folder,
    // and an empty folder adds no slash. The extra parentheses keep the macro from splitting its
    // arguments at the commas inside the braces.
    EXPECT_EQ((SourceFile{"/abs/a.s", "src", 1}.path()), "/abs/a.s");
    EXPECT_EQ((SourceFile{"C:\\abs\\a.s", "src", 1}.path()), "C:\\abs\\a.s");
    EXPECT_EQ((SourceFile{"a.s", "", 1}.path()), "a.s");
}

// The choice of the name for an address depends on the names alone, never
// on the order they were read in.
TEST(SymbolTable, ShowsTheBestNameForAnAddressWhateverTheOrder)
{
    // Five labels of differing rank share $F000, listed out of their expected order. The equate
    // has the same value but must stay out of the result, as it names a number and not a place.
    const std::vector<Symbol> symbols = {label("__CODE_LOAD__", 0xF000), label("@loop", 0xF000, "reset"),
                                         label("entry", 0xF000, "main"),  label("start", 0xF000),
                                         label("reset", 0xF000),          equate("ENTRY", 0xF000),
                                         label("table", 0x0200)};
    // Global names come first, then scoped ones, cheap locals and linker names. Between the two
    // globals "reset" precedes "start", although the list gives them the other way round.
    const std::vector<std::string> best = {"reset", "start", "main::entry", "reset::@loop", "__CODE_LOAD__"};
    for (bool reversed : {false, true}) {
        const SymbolTable table = tableOf(reversed ? std::vector<Symbol>(symbols.rbegin(), symbols.rend()) : symbols);
        std::vector<std::string> names;
        for (const Symbol* symbol : table.labelsAt(0xF000)) {
            names.push_back(symbol->qualifiedName());
        }
        EXPECT_EQ(names, best) << (reversed ? "reversed" : "in order");
        EXPECT_EQ(table.labelAt(0xF000)->name, "reset");

        // The greatest offset is inclusive: $0202 lies 2 above table and is accepted with a limit
        // of 2, while $0203 below lies 3 above and is not.
        const auto near = table.labelBefore(0x0202, 2);
        ASSERT_TRUE(near);
        EXPECT_EQ(near->symbol->name, "table");
        EXPECT_EQ(near->offset, 2);
        EXPECT_FALSE(table.labelBefore(0x0203, 2)) << "beyond the greatest offset asked for";
        EXPECT_FALSE(table.labelBefore(0x01FF, 0x100)) << "no label below";
        // Where several labels share the nearest address, the same ranking picks the one returned.
        EXPECT_EQ(table.labelBefore(0xF010, 0x10)->symbol->name, "reset");
    }
}

TEST(SymbolTable, RanksNamesBySpellingWhereNoScopeIsKnown)
{
    // Scoped is absent from these answers, since a name inside a .proc is spelled like any global
    // one; that rank needs the scope, as label() in symbol_tables.h shows. One leading underscore
    // does not make a linker name.
    EXPECT_EQ(rankOfName("start"), SymbolRank::Global);
    EXPECT_EQ(rankOfName("@loop"), SymbolRank::Cheap);
    EXPECT_EQ(rankOfName("__STARTUP_LOAD__"), SymbolRank::Linker);
    EXPECT_EQ(rankOfName("_main"), SymbolRank::Global);
}

TEST(SymbolFiles, PassOverWhatTheyNeedNotRead)
{
    // Carriage returns, blank lines, surrounding spaces and commands other than "al" are passed
    // over, which leaves start and ptr.
    const SymbolFileRead labels = readSymbolFile("x.lbl", "al 00F000 .start\r\nwp F000 FFFF\r\n\r\n  al 0010 .ptr  \n");
    ASSERT_EQ(labels.error, "");
    EXPECT_EQ(labels.contents.symbols.size(), 2u);

    // A later minor version may add record kinds and keys.
    const SymbolFileRead later = readSymbolFile("dir/x.dbg",
                                                "version\tmajor=2,minor=9\n"
                                                "colour\tid=0,hue=\"red, really\"\n"
                                                "file\tid=0,name=\"a,b.s\",size=10,shade=3\n"
                                                "seg\tid=0,start=0xF000,kind=new\n"
                                                "span\tid=0,seg=0,start=2,size=3\n"
                                                "line\tid=0,file=0,line=7,span=0,type=9\n"
                                                "sym\tid=0,name=\"far\",val=0x12345,type=equ\n"
                                                "sym\tid=1,name=\"x\",type=imp\n");
    ASSERT_EQ(later.error, "");
    ASSERT_EQ(later.contents.files.size(), 1u);
    // The comma inside the quotes belongs to the name and does not end the field. The folder comes
    // from the path of the debug file.
    EXPECT_EQ(later.contents.files[0].path(), "dir/a,b.s");
    ASSERT_EQ(later.contents.lines.size(), 1u);
    // The address is joined from three records: the line names span 0, the span starts 2 bytes
    // into segment 0, and that segment starts at 0xF000.
    EXPECT_EQ(later.contents.lines[0].first, 0xF002);
    EXPECT_EQ(later.contents.lines[0].length, 3u);
    // An equate that is too large is just left out, whereas a label beyond $FFFF makes the whole
    // file malformed, as the DebugFiles cases show.
    EXPECT_TRUE(later.contents.symbols.empty()) << "a constant beyond $FFFF and an import name no address";
}

struct MalformedCase {
    const char* text;
    const char* error;
};

// Prints the expected error because the text itself is full of tabs and newlines.
void PrintTo(const MalformedCase& c, std::ostream* out)
{
    *out << c.error;
}

class MalformedFile : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedFile, IsRefusedNamingItsLine)
{
    // The name "bad" serves both formats, so it is the text that decides how the file is read.
    const SymbolFileRead read = readSymbolFile("bad", GetParam().text);
    EXPECT_EQ(read.error, GetParam().error);
    EXPECT_TRUE(read.contents.symbols.empty() && read.contents.lines.empty() && read.contents.files.empty());
}

#define VERSION "version\tmajor=2,minor=0\n"

INSTANTIATE_TEST_SUITE_P(
    LabelFiles, MalformedFile,
    testing::Values(
        MalformedCase{"al 00F000 .start\nal zz .x\n", "symbols: bad line 2: 'zz' is not a hexadecimal address"},
        MalformedCase{"al 010000 .far\n", "symbols: bad line 1: $10000 lies beyond $FFFF"},
        MalformedCase{"al 00F000 start\n", "symbols: bad line 1: 'start' is not a name: the name follows a '.'"},
        MalformedCase{"al 00F000 .\n", "symbols: bad line 1: '.' is not a name: the name follows a '.'"},
        MalformedCase{"\nal 00F000\n", "symbols: bad line 2: expected 'al ADDRESS .NAME'"},
        MalformedCase{"al 00F000 .a .b\n", "symbols: bad line 1: expected 'al ADDRESS .NAME'"},
        MalformedCase{"\x7F" "ELF\x01\n",
                      "symbols: bad line 1: '\x7F" "ELF\x01' is not a label: expected 'al ADDRESS .NAME'"}));

// A record may name one that comes later, as the line on 3 names the span on 4, so references can
// be checked only after all records are read; the error still points at the record holding the bad
// one. For the reach beyond $FFFF, 0xFFF0 + 14 is 0xFFFE, where two bytes fit and the third does
// not. Scopes that are each other's parent must be refused, as following parents upwards would not
// end.
INSTANTIATE_TEST_SUITE_P(
    DebugFiles, MalformedFile,
    testing::Values(
        MalformedCase{"version\tmajor=3,minor=0\n",
                      "symbols: bad line 1: version 3.0 of the debug information format; this host reads version 2"},
        MalformedCase{"version\tminor=0\n", "symbols: bad line 1: version without 'major'"},
        MalformedCase{VERSION "span\tid=0,start=0,size=2\n", "symbols: bad line 2: span without 'seg'"},
        MalformedCase{VERSION "seg\tid=0,name=\"CODE\",start=0xZZ\n",
                      "symbols: bad line 2: 'start=0xZZ' is not a number"},
        MalformedCase{VERSION "file\tid=0,name=\"a.s\n",
                      "symbols: bad line 2: the value of 'name' lacks its closing '\"'"},
        MalformedCase{VERSION "file\tid=0,name=\"a.s\"x\n",
                      "symbols: bad line 2: expected ',' after the value of 'name'"},
        MalformedCase{VERSION "span\tid=0,,seg=0\n", "symbols: bad line 2: expected key=value, found ''"},
        MalformedCase{VERSION "span\tid=0,seg\n", "symbols: bad line 2: expected key=value, found 'seg'"},
        MalformedCase{VERSION "span\tid=0,\n", "symbols: bad line 2: a ',' that no field follows"},
        MalformedCase{VERSION "file\tid=0,name=\"a.s\"\nfile\tid=0,name=\"b.s\"\n",
                      "symbols: bad line 3: a second file with id 0"},
        MalformedCase{VERSION "line\tid=0,file=4,line=3\n",
                      "symbols: bad line 2: line 0 names file 4, which is not in the file"},
        MalformedCase{VERSION "file\tid=0,name=\"a.s\"\nline\tid=0,file=0,line=3,span=1+x\n",
                      "symbols: bad line 3: 'span=1+x' is not a list of ids"},
        MalformedCase{VERSION "file\tid=0,name=\"a.s\"\nline\tid=0,file=0,line=3,span=5\n",
                      "symbols: bad line 3: line 0 names span 5, which is not in the file"},
        MalformedCase{VERSION "file\tid=0,name=\"a.s\"\nline\tid=0,file=0,line=3,span=0\n"
                              "span\tid=0,seg=9,start=0,size=1\n",
                      "symbols: bad line 4: span 0 names segment 9, which is not in the file"},
        MalformedCase{VERSION "file\tid=0,name=\"a.s\"\nline\tid=0,file=0,line=3,span=0\n"
                              "seg\tid=0,start=0xFFF0\nspan\tid=0,seg=0,start=14,size=3\n",
                      "symbols: bad line 5: span 0 reaches beyond $FFFF"},
        MalformedCase{VERSION "sym\tid=0,name=\"x\",type=lab\n", "symbols: bad line 2: symbol 'x' has no value"},
        MalformedCase{VERSION "sym\tid=0,name=\"x\",val=0x10000,type=lab\n",
                      "symbols: bad line 2: label 'x' lies beyond $FFFF"},
        MalformedCase{VERSION "sym\tid=0,name=\"x\",val=0x10,scope=3,type=lab\n",
                      "symbols: bad line 2: scope 3 is not in the file"},
        MalformedCase{VERSION "scope\tid=0,name=\"a\",parent=1\nscope\tid=1,name=\"b\",parent=0\n"
                              "sym\tid=0,name=\"x\",val=0x10,scope=0,type=lab\n",
                      "symbols: bad line 2: scope 1 lies inside itself"}));

// Calls readDebugInfo directly, so the text is held to the debug format whatever it begins with. A
// version line further down does not help, and a text of blank lines is reported at its last line.
TEST(SymbolFiles, DebugInformationBeginsWithItsVersion)
{
    EXPECT_EQ(readDebugInfo("bad", "file\tid=0,name=\"a.s\"\nversion\tmajor=2,minor=0\n", "").error,
              "symbols: bad line 1: not debug information: it begins without 'version'");
    EXPECT_EQ(readDebugInfo("bad", "\n\n", "").error,
              "symbols: bad line 2: not debug information: it holds no 'version' line");
}

}  // namespace
