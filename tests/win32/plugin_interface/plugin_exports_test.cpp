// The three plug-in DLLs as a host sees them: their export tables, their
// entry points and what InitDll registers.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "plugin_exports.h"
#include "test_machine.h"

namespace {

// One named export, with the ordinal that callers pass to GetProcAddress, not the raw index stored
// in the table.
struct ExportEntry {
    std::string name;
    WORD ordinal;
};

// Reads the export directory of a loaded module.
std::vector<ExportEntry> exportsOf(HMODULE module)
{
    // A module handle is the address where the image is mapped, so each relative address in the
    // headers becomes a pointer by adding it to this base.
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // The 32-bit header layout is fixed here. A 64-bit module puts the data directories at another
    // offset, so this reads correctly only for 32-bit DLLs.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<ExportEntry> entries;
    // Without an export directory the address is zero, and following it would take the DOS header
    // for export data. The empty result fails the caller's size check instead.
    if (directory.VirtualAddress == 0) {
        return entries;
    }
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const auto* nameOrdinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        // The ordinal table holds zero-based indexes into the function table, so the base is
        // added: base 1 and index 0 give ordinal 1.
        entries.push_back({reinterpret_cast<const char*>(base + names[i]),
                           static_cast<WORD>(exports->Base + nameOrdinals[i])});
    }
    // The loop walks names only, so an export with just an ordinal shows up solely in this count.
    EXPECT_EQ(exports->NumberOfFunctions, 3u) << "functions exported without a name";
    return entries;
}

class PluginLibrary : public testing::TestWithParam<const char*> {};

TEST_P(PluginLibrary, ExportsExactlyTheThreeEntryPointsAtOrdinalsOneToThree)
{
    HMODULE module = LoadLibraryA(binaryPath(GetParam()).c_str());
    ASSERT_NE(module, nullptr);
    const std::vector<ExportEntry> entries = exportsOf(module);
    // Stops the test before the indexing below. The name table is sorted by character code, which
    // puts IOFunc before InitDll ('O' is 0x4F, 'n' is 0x6E).
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "IOFunc");
    EXPECT_EQ(entries[0].ordinal, 1);
    EXPECT_EQ(entries[1].name, "InitDll");
    EXPECT_EQ(entries[1].ordinal, 2);
    EXPECT_EQ(entries[2].name, "OnMessage");
    EXPECT_EQ(entries[2].ordinal, 3);
    FreeLibrary(module);
}

TEST_P(PluginLibrary, ResolvesByNameAndByOrdinalToTheSameFunctions)
{
    HMODULE module = LoadLibraryA(binaryPath(GetParam()).c_str());
    ASSERT_NE(module, nullptr);
    const char* names[] = {"IOFunc", "InitDll", "OnMessage"};
    for (WORD ordinal = 1; ordinal <= 3; ++ordinal) {
        FARPROC byName = GetProcAddress(module, names[ordinal - 1]);
        // An ordinal travels in the low word of the name pointer, with the high word zero.
        FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
        EXPECT_NE(byName, nullptr) << names[ordinal - 1];
        EXPECT_EQ(byName, byOrdinal) << names[ordinal - 1];
    }
    FreeLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(AllThree, PluginLibrary, testing::Values("zorvel.dll", "quimbal.dll", "pellimor.dll"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // Test names may not contain a dot, so "zorvel.dll" becomes "zorvel".
                             return name.substr(0, name.find('.'));
                         });

// The expected messages leave out the terminator, which the test checks separately.
struct RegistrationCase {
    const char* file;
    std::vector<std::uint32_t> messages;
    std::uint32_t ioFirst;
    std::uint32_t ioLast;
};

class PluginRegistrationTest : public testing::TestWithParam<RegistrationCase> {};

TEST_P(PluginRegistrationTest, InitDllRegistersItsListAndRange)
{
    const RegistrationCase& expected = GetParam();
    // Naming the file here makes the host load it and call InitDll, so the registration is already
    // filled in below.
    TestMachine machine({expected.file});
    ASSERT_TRUE(machine.loadErrors().empty()) << machine.loadErrors().front();
    const LoadedPlugin& plugin = machine.plugins().plugins().at(0);
    ASSERT_NE(plugin.registration.messages, nullptr);
    const MessageList list = plugin.registration.messages;
    for (std::size_t i = 0; i < expected.messages.size(); ++i) {
        EXPECT_EQ(list[i], expected.messages[i]) << "slot " << i;
    }
    // With two messages, as for pellimor.dll, this is slot 2; an extra subscription would appear
    // here.
    EXPECT_EQ(list[expected.messages.size()], MESSAGE_LIST_END) << "terminator slot";
    EXPECT_EQ(plugin.registration.ioFirst, expected.ioFirst);
    EXPECT_EQ(plugin.registration.ioLast, expected.ioLast);
}

INSTANTIATE_TEST_SUITE_P(
    AllThree, PluginRegistrationTest,
    testing::Values(
        RegistrationCase{"zorvel.dll",
                         {1024, 1025, 1026, 1027, 1028, 1029, 1030, 1034, 1031, 1032, 1033, 1035, 1036},
                         0,
                         0},
        RegistrationCase{"quimbal.dll", {273, 1037, 1038}, 0, 0},
        RegistrationCase{"pellimor.dll", {256, 257}, 0xD015, 0xD01E}),
    [](const testing::TestParamInfo<RegistrationCase>& info) {
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

}  // namespace
