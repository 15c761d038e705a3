// The application's platform-free part: its command line, its --help, and the
// menu texts its tooltips show.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run_addresses.h"
#include "debugger/symbol_files.h"
#include "app/menu_text.h"

namespace {

// Keys and commands share one script, so their order relative to each other survives even with
// other options in between.
TEST(HostCommandLine, KeepsKeysAndCommandsInTheirOrderAndTakesTheRunFlags)
{
    const ParsedCommandLine parsed = parseCommandLine({"--start", "--keys", "AB", "--command", "reset", "--command",
                                                       "41005", "--keys", "{Return}", "--print-screen",
                                                       "--print-registers", "--speed", "0x1000"});
    // Fatal, here and in the tests below: after a parse error the options say nothing useful.
    ASSERT_EQ(parsed.error, "");
    const HostOptions& options = parsed.options;
    EXPECT_TRUE(options.start);
    EXPECT_TRUE(options.printScreen);
    EXPECT_TRUE(options.printRegisters);
    // Hexadecimal is taken for a plain number too: 0x1000 is 4096, inside the accepted clock
    // range.
    EXPECT_EQ(options.clockHz, 0x1000u);
    // The size must hold before the steps are indexed.
    ASSERT_EQ(options.script.size(), 4u);
    EXPECT_EQ(options.script[0].kind, ScriptStep::Kind::Keys);
    // The two typed characters become four key entries.
    EXPECT_EQ(options.script[0].keys.size(), 4u);
    // A command can be given by name or by id: "reset" turns into 41004, and 41005 in the next
    // step is taken as it stands.
    EXPECT_EQ(options.script[1].command, 41004u);
    EXPECT_EQ(options.script[2].command, 41005u);
    // 0x0D is the Windows virtual key of Return.
    EXPECT_EQ(options.script[3].keys.front().virtualKey, 0x0D);
}

// Repeatable options add to their lists in the order given, whatever stands between them.
TEST(HostCommandLine, CollectsPluginsImagesAndFlags)
{
    const ParsedCommandLine parsed = parseCommandLine(
        {"--plugin", "a.dll", "--load", "C:\\x@y\\prog.bin@$0800", "--plugin", "b.dll", "--describe-plugins",
         "--headless", "--run-ms", "1500"});
    ASSERT_EQ(parsed.error, "");
    const HostOptions& options = parsed.options;
    EXPECT_EQ(options.plugins, (std::vector<std::string>{"a.dll", "b.dll"}));
    ASSERT_EQ(options.images.size(), 1u);
    EXPECT_EQ(options.images[0].path, "C:\\x@y\\prog.bin") << "the address follows the last @";
    EXPECT_EQ(options.images[0].address, 0x0800u);
    EXPECT_TRUE(options.describePlugins);
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.runMilliseconds, 1500u);
}

TEST(HostCommandLine, TakesTheDebuggingOptionsAndImagesThatCarryTheirAddress)
{
    const ParsedCommandLine parsed = parseCommandLine(
        {"--load", "a.hex", "--load", "dir.v2\\b@home.PRG", "--load", "c.bin@0x0400", "--run-at", "$F000", "--break",
         "0x8011", "--break", "32786", "--steps", "10", "--trace", "t.txt", "--dump", "0x0400:40", "--dump",
         "$FFF0:16", "--dump", "0:0x10000"});
    ASSERT_EQ(parsed.error, "");
    const HostOptions& options = parsed.options;
    ASSERT_EQ(options.images.size(), 3u);
    EXPECT_EQ(options.images[0].path, "a.hex");
    // No value, rather than 0, tells an image that brings its own address from one to be loaded at
    // address 0.
    EXPECT_EQ(options.images[0].address, std::nullopt);
    EXPECT_EQ(options.images[1].path, "dir.v2\\b@home.PRG") << "an @ before a name with an extension is the path's";
    EXPECT_EQ(options.images[1].address, std::nullopt);
    EXPECT_EQ(options.images[2].address, 0x0400u);
    // Stop points stay as typed text after parsing, numbers included.
    EXPECT_EQ(options.stopPoints, (std::vector<StopPointRequest>{{StopPointKind::Execute, "0x8011"},
                                                                  {StopPointKind::Execute, "32786"}}));
    EXPECT_EQ(options.steps, 10u);
    EXPECT_EQ(options.tracePath, "t.txt");
    // Numbers need no symbols.
    const RunAddresses addresses = resolveRunAddresses(options, SymbolTable{});
    ASSERT_EQ(addresses.error, "");
    EXPECT_EQ(addresses.runAt, 0xF000u);
    // Lengths without a prefix are decimal: 40 is forty bytes. 0xFFF0 with 16 bytes ends exactly
    // at 0xFFFF, and 0 with 0x10000 covers the whole address space, so both touch the upper limit
    // without passing it.
    EXPECT_EQ(addresses.dumps,
              (std::vector<MemoryRange>{{0x0400, 40}, {0xFFF0, 16}, {0x0000, 0x10000}}));
}

// Names go through two steps: parseCommandLine keeps or checks their form without any symbols, and
// resolveRunAddresses turns them into numbers once a symbol table exists.
TEST(HostCommandLine, TakesNamesWhereverAnAddressIsTypedAndLooksThemUpInTheSymbols)
{
    const ParsedCommandLine parsed = parseCommandLine(
        {"--symbols", "prog.dbg", "--run-at", "start", "--break", "loop+2 if A==$F0 after 3", "--watch-write",
         "table:2 if VALUE==0x2A", "--watch-read", ".if", "--watch", "0x0200", "--expect-trap", "done",
         "--dump", "table:4", "--dump", "start+1:1", "--history", "20", "--back", "3", "--save-state", "s.state"});
    ASSERT_EQ(parsed.error, "");
    const HostOptions& options = parsed.options;
    EXPECT_EQ(options.symbolFiles, std::vector<std::string>{"prog.dbg"});
    // The condition and the count stay part of the text. ".if" is a name here and does not begin a
    // condition. The four options differ only in the kind they record.
    EXPECT_EQ(options.stopPoints,
              (std::vector<StopPointRequest>{{StopPointKind::Execute, "loop+2 if A==$F0 after 3"},
                                             {StopPointKind::Write, "table:2 if VALUE==0x2A"},
                                             {StopPointKind::Read, ".if"},
                                             {StopPointKind::Access, "0x0200"}}));
    EXPECT_TRUE(options.untilTrap) << "an expected trap is watched for";
    EXPECT_EQ(options.historyLines, 20u);
    EXPECT_EQ(options.backSteps, 3u);
    EXPECT_EQ(options.saveStatePath, "s.state");

    SymbolTable symbols;
    // The label text is passed in directly, so the test needs no file on disk. The dot before each
    // label is not part of the name that the options use.
    SymbolFileRead labels = readSymbolFile("prog.lbl", "al 00F000 .start\nal 00F010 .done\nal 000300 .table\n");
    // The contents are moved out below, which is only meaningful after a successful read.
    ASSERT_TRUE(labels.ok()) << labels.error;
    symbols.add(std::move(labels.contents));
    const RunAddresses addresses = resolveRunAddresses(options, symbols);
    // No label defines loop, which a stop point uses, and still there is no error: the names in
    // stop points are not reported here.
    ASSERT_EQ(addresses.error, "");
    EXPECT_EQ(addresses.runAt, 0xF000u);
    EXPECT_EQ(addresses.expectTrap, 0xF010u);
    // An offset is added after the lookup: start+1 is 0xF000 + 1 = 0xF001. The number after the
    // colon is the length, so table:4 is four bytes from 0x0300.
    EXPECT_EQ(addresses.dumps, (std::vector<MemoryRange>{{0x0300, 4}, {0xF001, 1}}));

    // The same options with an empty table: parsing accepted the name, and resolving it is what
    // fails, with the option named in the error.
    EXPECT_NE(resolveRunAddresses(options, SymbolTable{}).error.find("--run-at: "), std::string::npos)
        << "start is no name without the symbols";
}

// The check has its own group of options. --check-skip may be repeated and keeps its order.
TEST(HostCommandLine, TakesAPluginCheckWithItsRoleAndTheChildsOptions)
{
    const ParsedCommandLine parsed = parseCommandLine({"--check-plugin", "mine.dll", "--role", "keyboard",
                                                       "--verbose", "--check-child", "plugin", "--check-report",
                                                       "r.txt", "--check-skip", "init", "--check-skip", "io"});
    ASSERT_EQ(parsed.error, "");
    const PluginCheckOptions& check = parsed.options.check;
    EXPECT_EQ(check.path, "mine.dll");
    EXPECT_EQ(check.role, PluginRole::Keyboard);
    EXPECT_TRUE(check.verbose);
    EXPECT_EQ(check.childSession, "plugin");
    EXPECT_EQ(check.reportPath, "r.txt");
    EXPECT_EQ(check.skipStages, (std::vector<std::string>{"init", "io"}));
    // Without --role the role stays unset, which differs from any role the user could name.
    EXPECT_EQ(parseCommandLine({"--check-plugin", "mine.dll"}).options.check.role, std::nullopt);
}

// Both limits belong to the range: 1000 and 4294967295, the largest 32-bit value. The values just
// outside, 999 and 4294967296, are among the bad command lines below.
TEST(HostCommandLine, TakesEitherEndOfTheClockRange)
{
    for (const char* clock : {"1000", "4294967295"}) {
        const ParsedCommandLine parsed = parseCommandLine({"--speed", clock});
        EXPECT_EQ(parsed.error, "") << clock;
        EXPECT_EQ(parsed.options.clockHz, std::stoul(clock));
    }
}

// A command line that must be refused, with a fragment its error has to contain. The fragment
// usually quotes the option or the text the user typed.
struct BadCommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* expectedText;
};

class HostBadCommandLine : public testing::TestWithParam<BadCommandLineCase> {};

TEST_P(HostBadCommandLine, NamesWhatIsWrong)
{
    const BadCommandLineCase& c = GetParam();
    const ParsedCommandLine parsed = parseCommandLine(c.arguments);
    // This also catches a command line that is wrongly accepted: its error would be empty and
    // could not contain the fragment.
    EXPECT_NE(parsed.error.find(c.expectedText), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << "one line";
}

// Many cases sit one step past a limit accepted elsewhere. 0xFFF0:17 would end at 0x10000, one
// byte beyond the 16 that fit; the poke 0xFFFF=1,2 would put its second byte there. "1here" starts
// with a digit and is neither number nor name. Options that exclude each other are refused in
// either order, as with --plugin before --check-plugin. Case names become test names, so they must
// be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostBadCommandLine,
    testing::Values(BadCommandLineCase{"no_address", {"--load", "prog.bin"}, "'prog.bin' is a raw image"},
                    BadCommandLineCase{"address_for_a_hex_image", {"--load", "prog.hex@0x0100"},
                                       "'prog.hex' carries its own load address"},
                    BadCommandLineCase{"no_file", {"--load", "@0x8000"}, "@0x8000"},
                    BadCommandLineCase{"bad_address", {"--load", "prog.bin@0x8g00"}, "0x8g00"},
                    BadCommandLineCase{"address_past_top", {"--load", "prog.bin@65536"}, "65536"},
                    BadCommandLineCase{"missing_value", {"--plugin"}, "--plugin needs a value"},
                    BadCommandLineCase{"bad_duration", {"--run-ms", "soon"}, "soon"},
                    BadCommandLineCase{"unknown", {"--fast"}, "--fast"},
                    BadCommandLineCase{"unknown_command", {"--command", "explode"}, "explode"},
                    BadCommandLineCase{"bad_keys", {"--keys", "A{Bogus}"}, "{bogus}"},
                    BadCommandLineCase{"bad_speed", {"--speed", "fast"}, "fast"},
                    BadCommandLineCase{"speed_below_range", {"--speed", "999"}, "1000..4294967295 Hz, not '999'"},
                    BadCommandLineCase{"speed_past_range", {"--speed", "4294967296"}, "1000..4294967295"},
                    BadCommandLineCase{"run_at_past_top", {"--run-at", "0x10000"}, "--run-at wants an address"},
                    BadCommandLineCase{"breakpoint_not_an_address", {"--break", "1here"}, "--break wants an address"},
                    BadCommandLineCase{"watch_not_an_address", {"--watch-write", "$10000:2"}, "--watch-write wants"},
                    BadCommandLineCase{"history_of_nothing", {"--history", "0"}, "--history wants a number"},
                    BadCommandLineCase{"state_and_image", {"--load-state", "s", "--load", "a.hex"},
                                       "--load-state takes the place of images"},
                    BadCommandLineCase{"no_steps", {"--steps", "0"}, "1..4294967295, not '0'"},
                    BadCommandLineCase{"dump_without_length", {"--dump", "0x0400"}, "ADDRESS:LENGTH"},
                    BadCommandLineCase{"dump_of_nothing", {"--dump", "0x0400:0"}, "not '0x0400:0'"},
                    BadCommandLineCase{"dump_past_top", {"--dump", "0xFFF0:17"}, "not '0xFFF0:17'"},
                    BadCommandLineCase{"steps_and_start", {"--steps", "5", "--start"}, "exclude each other"},
                    BadCommandLineCase{"trace_without_file", {"--trace"}, "--trace needs a value"},
                    BadCommandLineCase{"set_without_value", {"--set", "A"}, "REGISTER=VALUE"},
                    BadCommandLineCase{"set_unknown_register", {"--set", "Q=1"}, "not 'Q=1'"},
                    BadCommandLineCase{"set_past_range", {"--set", "A=256"}, "A: '256' is out of range; it takes 00..FF"},
                    BadCommandLineCase{"set_pc_past_top", {"--set", "pc=0x10000"}, "PC: '0x10000' is out of range"},
                    BadCommandLineCase{"set_sp_off_page", {"--set", "SP=0x200"}, "SP: '0x200' is out of range"},
                    BadCommandLineCase{"set_bad_flags", {"--set", "P=NV-BDIZQ"}, "are not flag places"},
                    BadCommandLineCase{"set_not_a_number", {"--set", "X=ten"}, "wants a number for X"},
                    BadCommandLineCase{"poke_without_bytes", {"--poke", "0x0400"}, "ADDRESS=BYTE[,BYTE...]"},
                    BadCommandLineCase{"poke_empty_byte", {"--poke", "0x0400=1,,2"}, "not '0x0400=1,,2'"},
                    BadCommandLineCase{"poke_byte_past_range", {"--poke", "0x0400=256"}, "not '0x0400=256'"},
                    BadCommandLineCase{"poke_past_top", {"--poke", "0xFFFF=1,2"}, "not '0xFFFF=1,2'"},
                    BadCommandLineCase{"expected_trap_not_an_address", {"--expect-trap", "end!"},
                                       "--expect-trap wants an address"},
                    BadCommandLineCase{"headless_stop_that_nothing_runs_to", {"--headless", "--until-trap"},
                                       "needs something to run the processor: give --start"},
                    BadCommandLineCase{"check_with_a_machine_option", {"--check-plugin", "a.dll", "--start"},
                                       "--check-plugin checks one plug-in on its own: it takes no --start"},
                    BadCommandLineCase{"machine_option_before_check", {"--plugin", "b.dll", "--check-plugin", "a.dll"},
                                       "it takes no --plugin"},
                    BadCommandLineCase{"check_with_a_debugging_option", {"--check-plugin", "a.dll", "--steps", "3"},
                                       "it takes no --steps"},
                    BadCommandLineCase{"role_without_check", {"--role", "panel"}, "--role needs --check-plugin FILE"},
                    BadCommandLineCase{"verbose_without_check", {"--start", "--verbose"},
                                       "--verbose needs --check-plugin FILE"},
                    BadCommandLineCase{"unknown_role", {"--check-plugin", "a.dll", "--role", "printer"},
                                       "--role wants processor, panel, keyboard or device, not 'printer'"},
                    BadCommandLineCase{"check_of_no_file", {"--check-plugin", ""}, "wants the file of a plug-in"}),
    [](const testing::TestParamInfo<BadCommandLineCase>& info) { return info.param.name; });

// A single & marks a mnemonic and is dropped, && stands for one real &, and everything from the
// tab on is the accelerator. An & at the very end has no character to mark and disappears, and an
// empty text stays empty.
TEST(HostMenuText, TooltipsShowTheItemWithoutMnemonicsOrAccelerator)
{
    for (const auto& [text, label] : std::vector<std::pair<std::wstring, std::wstring>>{
             {L"&Resume/Start execution", L"Resume/Start execution"},
             {L"Send R&eset interrupt", L"Send Reset interrupt"},
             {L"Step &over\tF10", L"Step over"},
             {L"Save && &quit", L"Save & quit"},
             {L"Trailing&", L"Trailing"},
             {L"", L""}}) {
        EXPECT_EQ(menuItemLabel(text), label);
    }
}

// Settings keep their order and take register names in either case and numbers in any of the three
// notations.
TEST(HostCommandLine, TakesRegisterSettingsAndPokesInTheirOrder)
{
    const ParsedCommandLine parsed = parseCommandLine(
        {"--set", "A=0x2A", "--set", "sp=$F0", "--set", "P=N.-..IZC", "--set", "PC=61440", "--poke", "0x0400=1,0x41,$FF",
         "--poke", "$FFFF=7"});
    ASSERT_EQ(parsed.error, "");
    // The stack pointer may be given as its low byte: $F0 becomes 0x1F0, in page 1. The flags are
    // read by place in the order NV-BDIZC, where a dot leaves a bit clear: N.-..IZC is 0x80 + 0x20
    // + 0x04 + 0x02 + 0x01 = 0xA7. 61440 is 0xF000.
    EXPECT_EQ(parsed.options.registerSettings,
              (std::vector<RegisterSetting>{{RegisterName::A, 0x2A},
                                            {RegisterName::Sp, 0x1F0},
                                            {RegisterName::P, 0xA7},
                                            {RegisterName::Pc, 0xF000}}));
    // The bytes of one poke go to consecutive addresses, here 0x0400 to 0x0402, and each may use
    // its own notation. A single byte at 0xFFFF still fits.
    EXPECT_EQ(parsed.options.pokes, (std::vector<MemoryPoke>{{0x0400, {1, 0x41, 0xFF}}, {0xFFFF, {7}}}));
}

// --help comes from the table the parser reads: each option it shows is one
// the parser takes, with a value of the kind it names where it names one.
TEST(HostUsage, ShowsEveryOptionThatTheCommandLineTakesAndTheDefaultClock)
{
    // One valid value for each placeholder the help prints. An option with a new kind of value
    // needs an entry here.
    const std::map<std::string, std::string> sampleValues = {
        {"PATH", "p.dll"}, {"FILE@ADDRESS", "a.bin@0x400"}, {"FILE", "a.hex"}, {"HZ", "4000"},
        {"TEXT", "AB"},    {"ID", "nmi"},                   {"N", "40"},      {"ADDRESS", "0x400"},
        {"ADDRESS:LENGTH", "0x400:4"}, {"REGISTER=VALUE", "A=0x10"}, {"ADDRESS=BYTE[,BYTE...]", "0x400=1,2"},
        {"ROLE", "panel"}, {"ADDRESS[:LENGTH]", "0x0200:2"},
    };
    const std::string usage = hostUsage();
    // Matches a line indented by exactly two spaces that starts with an option, then perhaps an
    // upper-case placeholder after one space. A space or the line's end must follow, so the first
    // capital of a description is not taken for a placeholder. Headings and continuation lines do
    // not match.
    const std::regex optionLine(R"(^  (--[a-z-]+)(?: ([A-Z@:=,.\[\]]+))?(?: |$))");
    std::vector<std::string> shown;
    std::istringstream lines(usage);
    bool checking = false;  // the options of a plug-in check are taken beside --check-plugin
    for (std::string line; std::getline(lines, line);) {
        // Once the heading has been seen this stays true, so the options listed after it are
        // treated as belonging to a check.
        checking = checking || line.starts_with("checking a plug-in");
        std::smatch option;
        if (!std::regex_search(line, option, optionLine)) {
            continue;
        }
        shown.push_back(option[1]);
        std::vector<std::string> arguments{option[1]};
        // The other options of this section are refused without --check-plugin, so it is put in
        // front. --check-plugin brings its own value, and --help is tried alone.
        if (checking && option[1] != "--check-plugin" && option[1] != "--help") {
            arguments.insert(arguments.begin(), {"--check-plugin", "p.dll"});
        }
        if (option[2].matched) {
            // Fatal, so an unknown placeholder is reported with its help line instead of at()
            // throwing below.
            ASSERT_TRUE(sampleValues.contains(option[2])) << line;
            arguments.push_back(sampleValues.at(option[2]));
        }
        // Each option is parsed on its own command line, so one failure does not hide the others.
        EXPECT_EQ(parseCommandLine(arguments).error, "") << line;
    }
    // The loop passes if the pattern matches nothing, so a few options are looked for by name;
    // --verbose also shows that the section on plug-in checks was reached.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "--dump"), shown.end()) << usage;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "--help"), shown.end()) << usage;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "--verbose"), shown.end()) << usage;
    // The parser accepts --check-child, as the plug-in check test shows, but the help leaves it
    // out.
    EXPECT_EQ(usage.find("--check-child"), std::string::npos) << "the child's options are the checker's own";
    // The expected text is built from the constant, so a changed default must show in the help as
    // well.
    EXPECT_NE(usage.find("(default " + std::to_string(DEFAULT_CLOCK_HZ) + ")"), std::string::npos) << usage;
}

}  // namespace
