// The checks read from a plug-in's file: machine, imports and exports, and
// when a file is no plug-in at all.
#include <gtest/gtest.h>

#include "checker/file_checks.h"

namespace {

// Builds the well-formed baseline that every case starts from: a DLL for i386 that imports system
// libraries and exports the three entry points at ordinals 1 to 3. Each test takes a fresh copy
// and changes it, so a verdict can be traced to that change. Alter a field here and the cases that
// pair unchanged with Pass may stop holding.
PeImage goodPlugin()
{
    PeImage image;
    image.machine = PE_MACHINE_I386;
    image.isDll = true;
    // The C runtime names belong in this list on purpose: the system_libraries case judges it as
    // it stands and expects Pass, so msvcrt.dll and the api-ms-win-crt name must both count as
    // system libraries.
    image.imports = {"KERNEL32.dll", "USER32.dll", "msvcrt.dll", "api-ms-win-crt-runtime-l1-1-0.dll"};
    image.exports = {{1, "IOFunc", false}, {2, "InitDll", false}, {3, "OnMessage", false}};
    return image;
}

using ImageChange = void (*)(PeImage&);

// One row of the table below. Both check and change are plain function pointers, so a lambda given
// as change must capture nothing.
struct FileCheckCase {
    const char* name;
    CheckVerdict (*check)(const PeImage&);
    ImageChange change;
    VerdictKind expected;
    const char* expectedWords;  // in the line's text
};

class FileCheck : public testing::TestWithParam<FileCheckCase> {};

// Applies the row's change to a fresh baseline and runs the one check the row names. The other
// checks are not run, so a change that would upset several of them is judged by one alone.
TEST_P(FileCheck, JudgesTheImage)
{
    const FileCheckCase& c = GetParam();
    PeImage image = goodPlugin();
    c.change(image);
    const CheckVerdict verdict = c.check(image);
    EXPECT_EQ(verdict.kind, c.expected) << verdict.text;
    EXPECT_NE(verdict.text.find(c.expectedWords), std::string::npos) << verdict.text;
    // Evidence is required of a passing verdict as much as of a failing one.
    EXPECT_FALSE(verdict.evidence.empty());
}

// Fills the change slot of rows that judge the baseline itself, because the test calls the pointer
// without testing it for null.
void unchanged(PeImage&) {}

// The name of each row becomes part of the test's name, so it must be unique here and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileCheck,
    testing::Values(
        FileCheckCase{"i386", checkMachine, unchanged, VerdictKind::Pass, ""},
        FileCheckCase{"x86_64", checkMachine,
                      [](PeImage& image) {
                          image.machine = 0x8664;
                          // The expected words name both the header kind and the machine, so both
                          // fields are changed; the ARM row below changes the machine alone.
                          image.pe32Plus = true;
                      },
                      VerdictKind::Fail, "PE32+, machine x86-64 (64-bit)"},
        FileCheckCase{"arm_in_pe32", checkMachine, [](PeImage& image) { image.machine = 0x01C4; },
                      VerdictKind::Fail, "machine ARM Thumb-2 (not for i386)"},
        FileCheckCase{"system_libraries", checkImports, unchanged, VerdictKind::Pass, ""},
        FileCheckCase{"system_names_in_any_case", checkImports,
                      [](PeImage& image) { image.imports = {"kernel32.DLL", "ComCtl32.dll", "WINSPOOL.DRV"}; },
                      VerdictKind::Pass, ""},
        FileCheckCase{"gcc_runtime", checkImports,
                      [](PeImage& image) { image.imports.push_back("libgcc_s_dw2-1.dll"); }, VerdictKind::Fail,
                      "imports libgcc_s_dw2-1.dll, a compiler runtime DLL"},
        FileCheckCase{"each_runtime_named", checkImports,
                      [](PeImage& image) {
                          // A system library stands between two runtimes: both runtimes must
                          // appear in one text, in import order, with KERNEL32.dll passed over.
                          image.imports = {"libstdc++-6.dll", "KERNEL32.dll", "libwinpthread-1.dll"};
                      },
                      VerdictKind::Fail, "libstdc++-6.dll, a compiler runtime DLL (link the runtime statically); "
                                         "imports libwinpthread-1.dll"},
        FileCheckCase{"visual_c_runtime_delay_loaded", checkImports,
                      [](PeImage& image) { image.delayImports = {"VCRUNTIME140.dll"}; }, VerdictKind::Fail,
                      "delay-imports VCRUNTIME140.dll, a compiler runtime"},
        FileCheckCase{"a_library_of_its_own", checkImports, [](PeImage& image) { image.imports.push_back("zlib1.dll"); },
                      VerdictKind::Fail, "zlib1.dll, which is not a Windows system library"},
        FileCheckCase{"entry_points_at_1_2_3", checkExports, unchanged, VerdictKind::Pass, ""},
        FileCheckCase{"ordinals_swapped", checkExports,
                      [](PeImage& image) {
                          // One swap gives two complaints, in the order of the expected ordinals:
                          // IOFunc comes first although it is second in the list.
                          image.exports = {{1, "InitDll", false}, {2, "IOFunc", false}, {3, "OnMessage", false}};
                      },
                      VerdictKind::Fail, "IOFunc is at ordinal 2, not 1; InitDll is at ordinal 1, not 2"},
        FileCheckCase{"stdcall_decoration", checkExports,
                      [](PeImage& image) { image.exports[2].name = "_OnMessage@4"; }, VerdictKind::Fail,
                      "OnMessage is exported only as the decorated _OnMessage@4"},
        FileCheckCase{"missing_entry_point", checkExports, [](PeImage& image) { image.exports.pop_back(); },
                      VerdictKind::Fail, "it does not export OnMessage"},
        FileCheckCase{"something_more", checkExports,
                      [](PeImage& image) {
                          // Two surplus exports must give two complaints in one text, not just the
                          // first.
                          image.exports.push_back({4, "Configure", false});
                          image.exports.push_back({5, "", false});
                      },
                      VerdictKind::Fail, "it also exports Configure (ordinal 4); it also exports ordinal 5 without"},
        FileCheckCase{"decorated_beside_plain", checkExports,
                      [](PeImage& image) { image.exports.push_back({4, "InitDll@8", false}); }, VerdictKind::Fail,
                      "it also exports InitDll@8"},
        FileCheckCase{"forwarded", checkExports, [](PeImage& image) { image.exports[0].forwarded = true; },
                      VerdictKind::Fail, "IOFunc is forwarded to another library"}),
    [](const testing::TestParamInfo<FileCheckCase>& info) { return info.param.name; });

TEST(FileChecks, AProgramOrALibraryWithoutEntryPointsIsNoPlugin)
{
    PeImage program = goodPlugin();
    // The three entry points are still exported, so the cleared DLL flag alone must be enough for
    // a refusal.
    program.isDll = false;
    EXPECT_NE(whyNotAPlugin(program).find("not a DLL"), std::string::npos);

    PeImage library = goodPlugin();
    library.exports = {{1, "DllGetVersion", false}};
    EXPECT_NE(whyNotAPlugin(library).find("exports none of IOFunc, InitDll and OnMessage"), std::string::npos);

    PeImage decorated = goodPlugin();
    // One decorated entry point is enough to count as a plug-in, even with the other two absent;
    // checkExports reports what is wrong with it.
    decorated.exports = {{1, "_InitDll@8", false}};
    EXPECT_EQ(whyNotAPlugin(decorated), "") << "a plug-in with a fault, which the checks name";
    EXPECT_EQ(whyNotAPlugin(goodPlugin()), "");
}

TEST(FileChecks, OnlyAPe32LibraryForI386LoadsIntoTheHost)
{
    PeImage image = goodPlugin();
    EXPECT_TRUE(loadsIntoThisHost(image));
    // The machine is still i386 here, so the header kind alone must decide.
    image.pe32Plus = true;
    EXPECT_FALSE(loadsIntoThisHost(image));
    // Starts again from the baseline; with pe32Plus left set, the last expectation would hold
    // whatever the machine was.
    image = goodPlugin();
    image.machine = 0xAA64;
    EXPECT_FALSE(loadsIntoThisHost(image));
}

}  // namespace
