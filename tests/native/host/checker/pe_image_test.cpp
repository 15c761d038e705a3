// The PE reader over files made by hand: what it finds in a well-formed one,
// and that a cut or broken one gives a reason rather than a read past its end.
#include <gtest/gtest.h>

#include "checker/pe_image.h"
#include "pe_file_builder.h"

namespace {

// The well-formed sample: two imports, a delay import, a gap in the ordinals and a forwarder. It
// returns the builder, and the broken cases build it and then overwrite one word at a fixed
// offset, so they depend on its 32-bit layout.
PeFileBuilder pluginLikeFile()
{
    return PeFileBuilder()
        .import("KERNEL32.dll")
        .import("msvcrt.dll")
        .delayImport("winmm.dll")
        .exportEntry(1, "IOFunc")
        .exportEntry(2, "InitDll")
        .exportEntry(3, "OnMessage")
        .exportEntry(5, "")
        .exportEntry(6, "Elsewhere", true);
}

TEST(PeImage, ReadsMachineKindImportsAndExportsOfALibrary)
{
    const std::vector<std::uint8_t> bytes = pluginLikeFile().build();
    const PeReadResult result = readPeImage(bytes);
    // Must stop the test rather than go on, since the image is dereferenced next.
    ASSERT_TRUE(result.image) << result.error;
    const PeImage& image = *result.image;
    EXPECT_EQ(image.machine, PE_MACHINE_I386);
    EXPECT_FALSE(image.pe32Plus);
    EXPECT_TRUE(image.isDll);
    EXPECT_EQ(image.imports, (std::vector<std::string>{"KERNEL32.dll", "msvcrt.dll"}));
    EXPECT_EQ(image.delayImports, (std::vector<std::string>{"winmm.dll"}));
    // The exports are expected by rising ordinal, and the forwarder keeps its own name with the
    // flag set.
    EXPECT_EQ(image.exports, (std::vector<PeExport>{{1, "IOFunc", false},
                                                    {2, "InitDll", false},
                                                    {3, "OnMessage", false},
                                                    {5, "", false},
                                                    {6, "Elsewhere", true}}))
        << "ordinal 4 is an empty slot and not listed";
}

TEST(PeImage, TellsA64BitLibraryAndAProgram)
{
    // In PE32+ the directories start 16 bytes later than in PE32, so finding a.dll shows that the
    // reader took the offset from the header kind.
    const PeReadResult wide = readPeImage(PeFileBuilder().machine(0x8664).pe32Plus(true).import("a.dll").build());
    ASSERT_TRUE(wide.image) << wide.error;
    EXPECT_TRUE(wide.image->pe32Plus);
    EXPECT_EQ(peMachineName(wide.image->machine), "x86-64");
    EXPECT_EQ(wide.image->imports, (std::vector<std::string>{"a.dll"})) << "the 64-bit header's directories";

    // With nothing imported or exported the directories are zero, which must read as absent
    // tables, not as a broken file.
    const PeReadResult program = readPeImage(PeFileBuilder().dll(false).build());
    ASSERT_TRUE(program.image) << program.error;
    EXPECT_FALSE(program.image->isDll);
    // A machine without a known name is given as its number in hex.
    EXPECT_EQ(peMachineName(0x1234), "0x1234");
}

struct BrokenFileCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* expectedWords;
};

class PeImageBrokenFile : public testing::TestWithParam<BrokenFileCase> {};

// A refused file must leave no image and give an error that names the trouble without a line
// break.
TEST_P(PeImageBrokenFile, GivesAReasonInOneLine)
{
    const PeReadResult result = readPeImage(GetParam().bytes);
    EXPECT_FALSE(result.image);
    EXPECT_NE(result.error.find(GetParam().expectedWords), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
}

// Takes the bytes by value, so the caller's file stays whole. It writes four bytes, little-endian,
// which also covers the field after a 16-bit one.
std::vector<std::uint8_t> withWord(std::vector<std::uint8_t> bytes, std::size_t offset, std::uint32_t value)
{
    pe_file_builder_detail::put32(bytes, offset, value);
    return bytes;
}

// The offsets follow the builder's layout: 0x3C holds the PE header's position, 0x98 is the
// optional header (0x80 + 4 + 20), and 96 bytes further lies the export directory's RVA. If the
// builder moves a header, these rows must move too.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeImageBrokenFile,
    testing::Values(
        BrokenFileCase{"empty", {}, "MZ header"},
        BrokenFileCase{"text", {'h', 'e', 'l', 'l', 'o'}, "MZ header"},
        BrokenFileCase{"dos_program", {'M', 'Z', 0, 0}, "without a PE header"},
        BrokenFileCase{"pe_header_past_end", withWord(pluginLikeFile().build(), 0x3C, 0x7FFFFFF0),
                       "without a PE header"},
        BrokenFileCase{"unknown_optional_header", withWord(pluginLikeFile().build(), 0x98, 0x0107), "no known kind"},
        BrokenFileCase{"import_table_without_end", PeFileBuilder().import("a.dll").unendedImports().build(),
                       "import table"},
        BrokenFileCase{"export_table_outside", withWord(pluginLikeFile().build(), 0x98 + 96, 0x00F00000),
                       "export table"}),
    [](const testing::TestParamInfo<BrokenFileCase>& info) { return info.param.name; });

// Every cut of a good file: the reader reads nothing past the end (the
// sanitizers watch) and hands out an image only where the tables fit.
TEST(PeImage, EveryCutOfAFileGivesAnImageOrAReason)
{
    const std::vector<std::uint8_t> whole = pluginLikeFile().build();
    for (std::size_t length = 0; length < whole.size(); ++length) {
        // A copy of exactly this length, so that a read past the cut also leaves the vector and
        // does not quietly find the rest of the whole file.
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        const PeReadResult result = readPeImage(cut);
        // The two must differ, which means exactly one of image and error is given.
        EXPECT_NE(result.image.has_value(), !result.error.empty()) << length;
        // Only cuts inside the headers must be refused; a longer cut may go either way, as long as
        // the line above holds.
        if (length < PeFileBuilder::SECTION_FILE_OFFSET) {
            EXPECT_FALSE(result.image) << "cut inside the headers at " << length;
        }
    }
}

}  // namespace
