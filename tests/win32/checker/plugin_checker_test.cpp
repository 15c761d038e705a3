// host --check-plugin as a plug-in's author runs it: our plug-ins and the good
// test plug-in pass every check; each broken test plug-in fails exactly the
// check whose rule it breaks, a crash, an endless loop or a deadlock within
// the time limit; a file that is no plug-in is refused with one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "checker/pe_image.h"
#include "child_process.h"
#include "test_machine.h"
#include "win32/windows_text.h"

namespace {

// Far above what a check takes (seconds), below the checker's own three minutes.
constexpr std::chrono::milliseconds CHECK_TIMEOUT(200'000);
// expectWellFormedReport holds every run it sees to this wall time, so a checker that does finish,
// but only after a minute or more, still fails the test although CHECK_TIMEOUT never fired.
constexpr double MOST_SECONDS_A_CHECK_TAKES = 60;

// One finished run of host.exe. lines holds standard output only, cut at line ends; the exit code,
// the timeout flag and standard error stay in result.
struct CheckerRun {
    ChildResult result;
    std::vector<std::string> lines;
    double seconds = 0;

    // The prefix has to match from the first column, so the indented detail lines that --verbose
    // adds are never taken for results. The lines come back as copies, in the order of the report.
    std::vector<std::string> linesStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& line : lines) {
            if (line.starts_with(prefix)) {
                found.push_back(line);
            }
        }
        return found;
    }
};

CheckerRun runChecker(std::vector<std::string> arguments)
{
    // The clock starts before the child does, so seconds includes starting the process.
    // steady_clock keeps the figure right if the system time is set meanwhile.
    const auto begun = std::chrono::steady_clock::now();
    CheckerRun run;
    run.result = runChild(binaryPath("host.exe"), arguments, CHECK_TIMEOUT);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    std::istringstream text(run.result.standardOutput);
    // getline drops the '\n' and gives no extra empty line after the last one, so lines.back() is
    // the last line printed. An empty line inside the output is kept and would upset the line
    // count in expectWellFormedReport.
    for (std::string line; std::getline(text, line);) {
        run.lines.push_back(line);
    }
    return run;
}

// Takes the short name used in the case tables: "panel_good" gives
// checked_plugins\checked_panel_good.dll under the binary directory.
std::string checkedPlugin(const std::string& name)
{
    return binaryPath("checked_plugins\\checked_" + name + ".dll");
}

// The report's form: the role line first, then one line per check, and the
// count of passes and failures alone on the last line.
void expectWellFormedReport(const CheckerRun& run)
{
    // Three lines are the least a report can have: the role, one check and the count. The ASSERT
    // also guards front() and back() below, which need a line to look at; it compiles only in a
    // function that returns void.
    ASSERT_GE(run.lines.size(), 3u) << run.result.standardOutput << run.result.standardError;
    EXPECT_TRUE(run.lines.front().starts_with("checking ")) << run.lines.front();
    const std::size_t passed = run.linesStartingWith("PASS ").size();
    const std::size_t failed = run.linesStartingWith("FAIL ").size();
    const std::size_t skipped = run.linesStartingWith("SKIP ").size();
    // The 2 stands for the role line and the count line; every line between them must be a PASS,
    // FAIL or SKIP. With 20 passes, 1 failure and 2 skips the report has 25 lines. Detail lines
    // from --verbose would break the sum, so the tests that pass --verbose do not call this
    // function.
    EXPECT_EQ(passed + failed + skipped + 2, run.lines.size()) << run.result.standardOutput;
    // Skipped checks are not named in the count line, and the comparison is exact: any text after
    // "failed" fails it.
    EXPECT_EQ(run.lines.back(), std::to_string(passed) + " passed, " + std::to_string(failed) + " failed");
    EXPECT_LT(run.seconds, MOST_SECONDS_A_CHECK_TAKES);
}

// name becomes the end of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores. role is the word the report's first line must give.
struct GoodPluginCase {
    const char* name;
    std::string path;
    const char* role;
};

class GoodPlugin : public testing::TestWithParam<GoodPluginCase> {};

TEST_P(GoodPlugin, PassesEveryCheck)
{
    // No --role is passed, so the role compared below is the one the checker settled on by itself.
    const CheckerRun run = runChecker({"--check-plugin", GetParam().path});
    ASSERT_FALSE(run.result.timedOut);
    expectWellFormedReport(run);
    EXPECT_EQ(run.result.exitCode, 0u) << run.result.standardOutput;
    EXPECT_EQ(run.linesStartingWith("FAIL ").size(), 0u) << run.result.standardOutput;
    // The words around the role are part of the match: for quimbal.dll the first line must contain
    // " as a panel: ", so a role that merely begins with "panel" would not do.
    EXPECT_NE(run.lines.front().find(std::string(" as a ") + GetParam().role + ": "), std::string::npos)
        << run.lines.front();
}

// Each of the three roles appears twice, once with one of our plug-ins and once with a test
// plug-in. The lambda names the tests after the case, as in
// Cases/GoodPlugin.PassesEveryCheck/zorvel, instead of by index.
INSTANTIATE_TEST_SUITE_P(Cases, GoodPlugin,
                         testing::Values(GoodPluginCase{"zorvel", binaryPath("zorvel.dll"), "processor"},
                                         GoodPluginCase{"quimbal", binaryPath("quimbal.dll"), "panel"},
                                         GoodPluginCase{"pellimor", binaryPath("pellimor.dll"), "keyboard"},
                                         GoodPluginCase{"test_device", checkedPlugin("good"), "device"},
                                         GoodPluginCase{"test_panel", checkedPlugin("panel_good"), "panel"},
                                         GoodPluginCase{"test_keyboard", checkedPlugin("keyboard_good"), "keyboard"}),
                         [](const testing::TestParamInfo<GoodPluginCase>& info) { return info.param.name; });

// One broken plug-in and the single failure expected of it. fault serves both as part of the file
// name and as the test's name, so it must be unique and fit for an identifier. words is looked for
// as a substring, so it may begin and end in the middle of the message.
struct FaultCase {
    const char* fault;  // the test plug-in checked_<fault>.dll
    const char* check;  // the one check that must fail
    const char* words;  // in its line
};

class BrokenPlugin : public testing::TestWithParam<FaultCase> {};

TEST_P(BrokenPlugin, FailsExactlyTheCheckItBreaks)
{
    const FaultCase& c = GetParam();
    const CheckerRun run = runChecker({"--check-plugin", checkedPlugin(c.fault)});
    ASSERT_FALSE(run.result.timedOut);
    expectWellFormedReport(run);
    // The exit code tells the outcomes apart: 0 when no check fails, 1 when one does, and 2, as
    // RefusedFile expects, when the file cannot be checked at all.
    EXPECT_EQ(run.result.exitCode, 1u) << run.result.standardOutput;
    const std::vector<std::string> failed = run.linesStartingWith("FAIL ");
    // Exactly one failure is the point of the test: a fault that also upset a neighbouring check
    // would show here as a second line. It is an ASSERT because front() below needs an element.
    ASSERT_EQ(failed.size(), 1u) << run.result.standardOutput;
    // The colon closes the check's name. Without it, a failure of "on-message-cdecl" would pass
    // for "on-message", and "panel-buttons-at-start" for "panel-buttons".
    EXPECT_TRUE(failed.front().starts_with("FAIL " + std::string(c.check) + ": ")) << failed.front();
    EXPECT_NE(failed.front().find(c.words), std::string::npos) << failed.front();
}

// The rows run from faults any plug-in can have to those of panels and then of keyboards. Several
// faults may break the same check, as three do with panel-interrupts; there only words shows that
// the checker found the right one. The numbers in words are part of the checker's message, so a
// change to its wording or to its 5 s limit for a call has to be made here too.
INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenPlugin,
    testing::Values(
        FaultCase{"other_machine", "machine", "PE32, machine x86-64"},
        FaultCase{"runtime_imports", "imports", "imports libgcc_s_dw2-1.dll, a compiler runtime DLL"},
        FaultCase{"exports_swapped", "exports", "IOFunc is at ordinal 2, not 1; InitDll is at ordinal 1, not 2"},
        FaultCase{"decorated_exports", "exports", "InitDll is exported only as the decorated InitDll@8"},
        FaultCase{"refuses_to_load", "loads", "LoadLibrary failed: its start-up code (DllMain) refused to load"},
        FaultCase{"stdcall_init_dll", "init-cdecl", "InitDll popped 8 bytes of its arguments (the __stdcall"},
        FaultCase{"leaves_range_unfilled", "registration", "InitDll left ioFirst, ioLast as the host's record"},
        FaultCase{"memory_in_init_dll", "init-no-memory", "InitDll made 1 memory access, first writeMemory(0x020B"},
        FaultCase{"sends_in_init_dll", "init-no-sends", "InitDll sent 1025 (CPUM_REQUEST_IRQ)"},
        FaultCase{"unended_list", "list-end", "no MESSAGE_LIST_END (0xBFFF) in the first 1024 entries"},
        FaultCase{"duplicate_subscription", "list-unique", "1037 (CPUM_STARTED) more than once"},
        FaultCase{"unknown_private_message", "list-known", "private number 1039"},
        FaultCase{"stdcall_on_message", "on-message-cdecl", "OnMessage popped 4 bytes of its arguments"},
        FaultCase{"list_changes_later", "list-stable",
                  "after the messages were delivered the list holds 4 entries: 1037 1038 1026 273"},
        FaultCase{"stdcall_io_func", "io-func-cdecl", "IOFunc popped 12 bytes of its arguments"},
        FaultCase{"keeps_host_info", "host-info-copied",
                  "sent 1025 (CPUM_REQUEST_IRQ) to the window the record named by then, called the writeMemory"},
        FaultCase{"grows_on_every_init", "second-init", "after a second InitDll the list holds 6 entries"},
        FaultCase{"thread_outlives_unload", "unload", "FreeLibrary returned, but a thread of the library"},
        FaultCase{"unload_deadlocks", "unload", "FreeLibrary(the library) did not return within 5 s"},
        FaultCase{"crashes_in_init_dll", "init-returns",
                  "InitDll(info, registration) crashed with exception 0xC0000005 (access violation) at"},
        FaultCase{"crashes_in_io_func", "io-func", "crashed with exception 0xC0000005 (access violation)"},
        FaultCase{"endless_on_message", "on-message",
                  "OnMessage(1037 (CPUM_STARTED), 0, 0) did not return within 5 s"},
        FaultCase{"deadlocks_in_wait", "on-message",
                  "OnMessage(1034 (CPUM_WAIT_STOPPED), 0, 0) did not return within 5 s"},

        FaultCase{"panel_claims_range", "panel-registration",
                  "claims the I/O range 0xC000..0xC00F, where it claims none"},
        FaultCase{"panel_menu_order", "panel-menu", "entry 1 is ID_CPU_PAUSE (41002)"},
        FaultCase{"panel_menu_all_enabled", "panel-menu-at-start", "ID_CPU_PAUSE (41002) enabled in the menu"},
        FaultCase{"panel_button_order", "panel-buttons", "button 3 is ID_CPU_IRQ (41006), where it is ID_CPU_NMI"},
        FaultCase{"panel_standard_images", "panel-images", "images of the common controls' own bitmaps"},
        FaultCase{"panel_images_from_zero", "panel-images", "button 1 shows image 0, where it shows image 15"},
        FaultCase{"panel_no_autosize", "panel-toolbar-setup", "no TB_AUTOSIZE after TB_ADDBUTTONS"},
        FaultCase{"panel_all_buttons_enabled", "panel-buttons-at-start", "ID_CPU_PAUSE (41002) enabled on the toolbar"},
        FaultCase{"panel_ignores_started", "panel-started",
                  "after 1037 (CPUM_STARTED) in the Stopped display: ID_CPU_RESUME (41003) enabled in the menu"},
        FaultCase{"panel_ignores_stopped", "panel-stopped",
                  "after 1038 (CPUM_STOPPED) in the Running display: ID_CPU_RESUME (41003) grayed in the menu"},
        FaultCase{"panel_starts_before_showing", "panel-resume",
                  "when 1035 (CPUM_START) reached hostWindow the panel showed ID_CPU_RESUME (41003) enabled"},
        FaultCase{"panel_pause_sends_stopped", "panel-pause",
                  "sent 1038 (CPUM_STOPPED) (0, 0), where it sends 1036 (CPUM_STOP) (0, 0) once"},
        FaultCase{"panel_request_before_source", "panel-interrupts",
                  "when 1024 (CPUM_REQUEST_NMI) reached hostWindow NMI_SOURCE (0x020A) held 0x00"},
        FaultCase{"panel_reset_source_at_nmi", "panel-interrupts",
                  "when 1026 (CPUM_REQUEST_RESET) reached hostWindow RESET_SOURCE (0x020C) held 0x00"},
        FaultCase{"panel_interrupts_only_while_running", "panel-interrupts",
                  "WM_COMMAND ID_CPU_NMI (41005) in the Stopped display sent nothing"},
        FaultCase{"panel_reads_whole_wparam", "panel-command-id",
                  "with the notification code 1 in wParam's high word in the Stopped display sent nothing"},
        FaultCase{"panel_about_with_icon", "panel-about", "and an icon, where MB_OK gives it one OK button and no icon"},
        FaultCase{"panel_about_without_owner", "panel-about", "the About box is not owned by hostWindow"},

        FaultCase{"keyboard_wrong_range", "keyboard-registration",
                  "claims 0xD015..0xD01F, where it claims the ten addresses 0xD015..0xD01E"},
        FaultCase{"keyboard_wrong_code", "keyboard-key-table", "VK 0xDE read 0x22 while down, where the table gives 0x27"},
        FaultCase{"keyboard_lower_case_with_shift", "keyboard-shifted-keys",
                  "VK 0x41 read 0x61 with Shift held and 0x41 without"},
        FaultCase{"keyboard_irq_before_key", "keyboard-press",
                  "WM_KEYDOWN VK 0x08: KBD_KEY read 0xFF when its CPUM_REQUEST_IRQ arrived and 0x1E afterwards"},
        FaultCase{"keyboard_release_source_1", "keyboard-release",
                  "WM_KEYUP VK 0x08: IRQ_SOURCE held 0x01 when its CPUM_REQUEST_IRQ arrived"},
        FaultCase{"keyboard_ignores_repeats", "keyboard-repeat",
                  "step 2, WM_KEYDOWN (repeated) VK 0x41: sent nothing, where it raises one IRQ"},
        FaultCase{"keyboard_release_matches_key", "keyboard-one-key",
                  "step 3, WM_KEYUP VK 0x41: sent nothing, where it raises one IRQ"},
        FaultCase{"keyboard_irq_for_shift", "keyboard-modifiers", "step 1, WM_KEYDOWN Shift: sent 1025 (CPUM_REQUEST_IRQ)"},
        FaultCase{"keyboard_control_bit_2", "keyboard-modifiers",
                  "step 2, WM_KEYDOWN Control: KBD_MODIFIERS reads 0x05 afterwards, where it reads 0x03"},
        FaultCase{"keyboard_write_changes_key", "keyboard-registers", "a write of 0xD015 left KBD_KEY 0x5A"},
        FaultCase{"keyboard_random_256", "keyboard-random-range", "times in 100000 reads, where it delivers 0..254"},
        FaultCase{"keyboard_draws_every_other_read", "keyboard-random-draws",
                  "successive reads of RNG_VALUE are not independent draws"},
        FaultCase{"keyboard_random_per_thread", "keyboard-random-threads",
                  "two new threads read the same 32 values from RNG_VALUE"},
        FaultCase{"keyboard_constant_seed", "keyboard-random-seed",
                  "RNG_VALUE read the same 32 values after an InitDll"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.fault; });

// A crash or hang ends the child it happened in; the checks after it are
// still made, by another child that skips what crashed.
TEST(PluginChecker, ChecksWhatComesAfterACrashInAnotherChild)
{
    // --verbose is needed for the closing line in parentheses, which carries the number of child
    // processes tested below.
    const CheckerRun run = runChecker({"--check-plugin", checkedPlugin("crashes_in_io_func"), "--verbose"});
    ASSERT_FALSE(run.result.timedOut);
    // second-init and unload are made after the crash in IOFunc. A size of 1 shows both that the
    // next child reached them and that no check was reported twice.
    EXPECT_EQ(run.linesStartingWith("PASS second-init: ").size(), 1u) << run.result.standardOutput;
    EXPECT_EQ(run.linesStartingWith("PASS unload: ").size(), 1u) << run.result.standardOutput;
    EXPECT_EQ(run.linesStartingWith("(").size(), 1u) << "the time line of --verbose";
    // Two children: the one that IOFunc crashed, and the one that made the remaining checks. A
    // third would mean that the second child had ended early as well.
    EXPECT_NE(run.result.standardOutput.find(", 2 child processes)"), std::string::npos) << run.result.standardOutput;
}

TEST(PluginChecker, ChecksTheRoleGivenAndPrintsWhatEachCheckSaw)
{
    // Left to itself the checker takes pellimor.dll for a keyboard, as the GoodPlugin cases show,
    // so " as a device" in the first line can only come from --role.
    const CheckerRun run =
        runChecker({"--check-plugin", binaryPath("pellimor.dll"), "--role", "device", "--verbose"});
    ASSERT_FALSE(run.result.timedOut);
    EXPECT_EQ(run.result.exitCode, 0u) << run.result.standardOutput;
    EXPECT_NE(run.lines.front().find(" as a device: given with --role"), std::string::npos) << run.lines.front();
    const std::string& out = run.result.standardOutput;
    EXPECT_NE(out.find("PASS io-func: IOFunc tolerates a read and a write of every address of ioFirst..ioLast"),
              std::string::npos)
        << out;
    // The newline and four spaces tie the match to the start of a detail line, so the same words
    // inside a check's result line do not count.
    EXPECT_NE(out.find("\n    read and wrote back each address of 0xD015..0xD01E"), std::string::npos) << out;
    // The arguments are those of a real press of the A key: 65 is its virtual key code, and
    // 1966081 is 0x001E0001, scan code 0x1E in bits 16 to 23 and a repeat count of 1 in the low
    // word. The text stops at "after " because the time that follows differs from run to run.
    EXPECT_NE(out.find("\n    OnMessage(256 (WM_KEYDOWN), 65, 1966081) returned 0 after "), std::string::npos)
        << out;
    EXPECT_NE(out.find("\n    hostWindow got 1025 (CPUM_REQUEST_IRQ) (0, 0)"), std::string::npos) << out;
}

// The file's tables as the loader maps them: the names and ordinals of the
// exports and the libraries imported, read from the image in memory.
PeImage mappedTables(HMODULE module)
{
    // LoadLibraryExW marks a handle mapped as an image resource in its low bits, so the handle is
    // not the base address itself. Clearing the two lowest bits gives it back: 0x10000002 becomes
    // 0x10000000.
    const auto* base = reinterpret_cast<const BYTE*>(reinterpret_cast<std::uintptr_t>(module) & ~std::uintptr_t{3});
    // The 32-bit header layout is assumed without a test; in a PE32+ file the data directories lie
    // at another offset, so this function suits PE32 libraries only.
    const auto* headers =
        reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    PeImage image;
    image.machine = headers->FileHeader.Machine;
    image.isDll = (headers->FileHeader.Characteristics & IMAGE_FILE_DLL) != 0;
    const IMAGE_DATA_DIRECTORY& importDirectory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // In a mapped image an RVA is simply added to base, with no section table to consult. The
    // descriptors end with one whose Name is 0. The test of VirtualAddress comes first because
    // without an import directory the pointer would be base itself, and the DOS header would be
    // read as a descriptor.
    for (auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + importDirectory.VirtualAddress);
         importDirectory.VirtualAddress != 0 && descriptor->Name != 0; ++descriptor) {
        image.imports.push_back(reinterpret_cast<const char*>(base + descriptor->Name));
    }
    const IMAGE_DATA_DIRECTORY& exportDirectory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A library without exports is a valid result: exports stays empty and the imports gathered
    // above are kept.
    if (exportDirectory.VirtualAddress == 0) {
        return image;
    }
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + exportDirectory.VirtualAddress);
    const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    // names and nameOrdinals run in parallel, and a value in nameOrdinals is an index into
    // functions, not yet an ordinal. With Base 1, a name whose entry is 1 belongs to functions[1]
    // and has ordinal 2.
    const auto* nameOrdinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    // One slot for each function, so an export by ordinal alone keeps an empty name. Where two
    // names point to the same function, the later one in the name table replaces the earlier.
    std::vector<std::string> nameOf(exports->NumberOfFunctions);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        nameOf[nameOrdinals[i]] = reinterpret_cast<const char*>(base + names[i]);
    }
    for (DWORD i = 0; i < exports->NumberOfFunctions; ++i) {
        // An address of 0 marks an ordinal that is not in use, a gap in the numbering, and is no
        // export.
        if (functions[i] != 0) {
            // An address inside the export directory itself leads to no code but to a string that
            // names a function in another library: a forwarded export.
            const bool forwarded = functions[i] >= exportDirectory.VirtualAddress &&
                                   functions[i] < exportDirectory.VirtualAddress + exportDirectory.Size;
            // The exports are added in rising order of ordinal, not in the alphabetical order of
            // the name table.
            image.exports.push_back({exports->Base + i, nameOf[i], forwarded});
        }
    }
    return image;
}

class PeReaderOnRealLibraries : public testing::TestWithParam<const char*> {};

// The reader sees in the file's bytes what the loader maps: our plug-ins, and
// the compiler's C++ runtime with its thousands of exports.
TEST_P(PeReaderOnRealLibraries, ReadsTheTablesTheLoaderMaps)
{
    const std::string path = binaryPath(GetParam());
    std::ifstream file(toWide(path).c_str(), std::ios::binary);
    // Stream buffer iterators take every byte as it is, white space included, and the binary mode
    // above keeps line end translation away from the image.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const PeReadResult read = readPeImage(bytes);
    ASSERT_TRUE(read.image) << read.error;
    // This flag maps the sections at their virtual addresses, as mappedTables needs, but neither
    // runs DllMain nor loads the imported libraries, so no plug-in code runs in the test process.
    HMODULE mapped = LoadLibraryExW(toWide(path).c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(mapped, nullptr) << path;
    // The tables have to be read before FreeLibrary, which takes away the memory that base points
    // into.
    const PeImage loaded = mappedTables(mapped);
    FreeLibrary(mapped);
    EXPECT_EQ(read.image->machine, loaded.machine);
    EXPECT_TRUE(read.image->isDll);
    EXPECT_EQ(read.image->imports, loaded.imports);
    EXPECT_EQ(read.image->exports, loaded.exports);
    // Two empty lists would compare equal above; this makes sure that there was something to
    // compare.
    EXPECT_FALSE(read.image->exports.empty());
}

INSTANTIATE_TEST_SUITE_P(Libraries, PeReaderOnRealLibraries,
                         testing::Values("zorvel.dll", "quimbal.dll", "pellimor.dll",
                                         "checked_plugins\\libstdc++-6.dll"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // Without a backslash find_last_of gives npos, and npos + 1 wraps
                             // round to 0, so a plain file name is kept whole.
                             name = name.substr(name.find_last_of('\\') + 1);
                             name = name.substr(0, name.find('.'));
                             // GoogleTest allows only letters, digits and underscores in a test's
                             // name: checked_plugins\libstdc++-6.dll ends up as libstdc6.
                             std::erase_if(name, [](char c) { return c == '+' || c == '-'; });
                             return name;
                         });

// A file the checker must turn down and the words it must give as the reason. contents stays null
// where the file is already there, or where its absence is the case.
struct RefusedFileCase {
    const char* name;
    std::string path;
    const char* words;
    const char* contents = nullptr;  // the test writes the file first
};

class RefusedFile : public testing::TestWithParam<RefusedFileCase> {};

TEST_P(RefusedFile, CannotBeCheckedAndSaysWhyInOneLine)
{
    if (GetParam().contents != nullptr) {
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // written and closed before the child opens it.
        std::ofstream(toWide(GetParam().path).c_str()) << GetParam().contents;
    }
    const CheckerRun run = runChecker({"--check-plugin", GetParam().path});
    ASSERT_FALSE(run.result.timedOut);
    EXPECT_EQ(run.result.exitCode, 2u);
    // Nothing may be printed as a report, not even the role line: the refusal goes to standard
    // error alone.
    EXPECT_EQ(run.result.standardOutput, "");
    const std::string& err = run.result.standardError;
    EXPECT_NE(err.find(GetParam().words), std::string::npos) << err;
    // One '\n' in all means a single message that is properly ended; a second line of explanation
    // would fail here.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// The cases go one step further into the file each time: no file, no MZ header, a program instead
// of a DLL, and a DLL without any of the entry points. refuses_to_load.dll here lies directly in
// the binary directory and is not the checked_refuses_to_load.dll of the BrokenPlugin cases.
// Nothing may ever create absent.dll.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedFile,
    testing::Values(RefusedFileCase{"missing", binaryPath("checked_plugins\\absent.dll"), "not found"},
                    RefusedFileCase{"text", binaryPath("checked_plugins\\notes.dll"),
                                    "does not begin with an MZ header", "not a library\n"},
                    RefusedFileCase{"program", binaryPath("host.exe"), "not a DLL"},
                    RefusedFileCase{"library_without_entry_points", binaryPath("refuses_to_load.dll"),
                                    "exports none of IOFunc, InitDll and OnMessage"}),
    [](const testing::TestParamInfo<RefusedFileCase>& info) { return info.param.name; });

}  // namespace
