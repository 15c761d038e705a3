// Program images: raw, Intel HEX and address-prefixed, their errors, format
// detection, and the report after a load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger_memory.h"
#include "machine/image_formats.h"
#include "machine/load_report.h"

namespace {

// Cases of the tables below print as their names.
template <typename Case>
    requires requires(const Case& c) { c.name; }
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the case
// types. The constraint limits it to types with a name member; Segment has none and keeps the
// default printing.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// Iterators do not convert to bytes, so the braces pick the vector's range constructor and copy
// the characters one by one.
std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

// The expected side of a comparison, kept apart from the parser's ImageSegment; the tests compare
// or copy the two field by field.
struct Segment {
    std::uint16_t address;
    std::vector<std::uint8_t> bytes;
};

struct ImageCase {
    const char* name;
    std::vector<std::uint8_t> file;
    ImageFormat format;
    // Empty means that the caller gives no load address. The type is wider than 16 bits so that a
    // case can ask for 0x10000, just past memory.
    std::optional<std::uint32_t> address;
    std::vector<Segment> segments;
    const char* error;  // empty when the image loads
    // Defaults to no start address, so a case that leaves it out still asserts that the parser
    // reported none.
    std::optional<std::uint16_t> start = std::nullopt;
};

class ParseImage : public testing::TestWithParam<ImageCase> {};

TEST_P(ParseImage, GivesSegmentsOrOneLineNamingTheFile)
{
    const ImageCase& c = GetParam();
    // The format is passed explicitly, so the made-up extension in "prog.x" plays no part; the
    // name is there to be found in the messages.
    const ParsedImage image = parseImage("prog.x", c.file, c.format, c.address);
    // Compares the whole message, so changing its wording, its number format or its singular and
    // plural means changing the tables too.
    EXPECT_EQ(image.error, c.error);
    EXPECT_EQ(image.start, c.start);
    // Guards the indexing below. The error cases list no segments, so this also requires a failed
    // parse to return none, even when good records came before the bad one.
    ASSERT_EQ(image.segments.size(), c.segments.size());
    for (std::size_t index = 0; index < c.segments.size(); ++index) {
        EXPECT_EQ(image.segments[index].address, c.segments[index].address) << index;
        EXPECT_EQ(image.segments[index].bytes, c.segments[index].bytes) << index;
    }
}

// 0x1000 bytes from $F000 fill memory exactly to $FFFF; the next constant has one byte more and
// would reach $10000.
const std::vector<std::uint8_t> FULL_PAGE_F000(0x1000, 0xEA);
const std::vector<std::uint8_t> ONE_TOO_MANY(0x1001, 0xEA);

// A well-known record: 16 bytes at $0100, checksum $40.
constexpr std::string_view SAMPLE_RECORD = ":10010000214601360121470136007EFE09D2190140\n";
// No data, address 0 and type 01. The bytes before the checksum add up to $01, and $FF brings the
// sum to $100, which is zero in its low byte.
constexpr std::string_view END_RECORD = ":00000001FF\n";

// Adds no line ends of its own: each string brings the one it needs, which lets the cases mix CR,
// LF and CR LF or leave a line empty.
std::vector<std::uint8_t> hexFile(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (std::string_view line : lines) {
        text += line;
    }
    return bytesOf(text);
}

// The address check works on the end of the image: $F000 + 4096 = $10000 still fits, while 4097
// bytes do not. A single byte at $10000 is refused by the same message, which then says "1 byte".
INSTANTIATE_TEST_SUITE_P(
    Raw, ParseImage,
    testing::Values(
        ImageCase{"AtItsAddress", {1, 2, 3}, ImageFormat::Raw, 0x0800, {{0x0800, {1, 2, 3}}}, ""},
        ImageCase{"UpToTheLastByte", FULL_PAGE_F000, ImageFormat::Raw, 0xF000, {{0xF000, FULL_PAGE_F000}}, ""},
        ImageCase{"PastTheLastByte", ONE_TOO_MANY, ImageFormat::Raw, 0xF000, {},
                  "program image 'prog.x' of 4097 bytes does not fit at $F000: it would end past $FFFF"},
        ImageCase{"AddressPastMemory", {1}, ImageFormat::Raw, 0x10000, {},
                  "program image 'prog.x' of 1 byte does not fit at $10000: it would end past $FFFF"},
        ImageCase{"Empty", {}, ImageFormat::Raw, 0x0800, {}, "program image 'prog.x' is empty"},
        ImageCase{"WithoutAddress", {1}, ImageFormat::Raw, std::nullopt, {},
                  "program image 'prog.x' is a raw image: give its load address"}),
    [](const testing::TestParamInfo<ImageCase>& info) { return info.param.name; });

// The first two bytes are the load address, low byte first: 01 08 gives $0801. They are not part
// of the data, so the four-byte file FF FF 01 02 is reported as 2 bytes, of which the second would
// land on $10000. An address from the caller is refused even when it equals the one in the file.
INSTANTIATE_TEST_SUITE_P(
    AddressPrefixed, ParseImage,
    testing::Values(
        ImageCase{"LoadsAtItsAddress", {0x01, 0x08, 0xA9, 0x00}, ImageFormat::AddressPrefixed, std::nullopt,
                  {{0x0801, {0xA9, 0x00}}}, ""},
        ImageCase{"TooShort", {0x01}, ImageFormat::AddressPrefixed, std::nullopt, {},
                  "program image 'prog.x' is too short to hold its load address"},
        ImageCase{"NothingAfterTheAddress", {0x01, 0x08}, ImageFormat::AddressPrefixed, std::nullopt, {},
                  "program image 'prog.x' holds nothing after its load address $0801"},
        ImageCase{"PastTheLastByte", {0xFF, 0xFF, 1, 2}, ImageFormat::AddressPrefixed, std::nullopt, {},
                  "program image 'prog.x' of 2 bytes does not fit at $FFFF: it would end past $FFFF"},
        ImageCase{"AddressGivenToo", {0x01, 0x08, 1}, ImageFormat::AddressPrefixed, 0x0801, {},
                  "program image 'prog.x' carries its own load address: give none"}),
    [](const testing::TestParamInfo<ImageCase>& info) { return info.param.name; });

// A record's bytes, checksum included, must add up to zero modulo 256: 02+08+00+00+A9+00 is $B3,
// so $4D completes it. Apart from a case's intended defect, checksums must stay right, or a
// different error may be reported. A segment base counts sixteenfold: $0100 with offset $0010
// gives $1010, and $0F00 with $FFFF gives $1EFFF, past memory. Empty lines count in line numbers.
// The control-character literal is split in two because a \x escape would otherwise swallow the
// hexadecimal digits after it.
INSTANTIATE_TEST_SUITE_P(
    IntelHex, ParseImage,
    testing::Values(
        ImageCase{"SampleRecord", hexFile({SAMPLE_RECORD, END_RECORD}), ImageFormat::IntelHex, std::nullopt,
                  {{0x0100,
                    {0x21, 0x46, 0x01, 0x36, 0x01, 0x21, 0x47, 0x01, 0x36, 0x00, 0x7E, 0xFE, 0x09, 0xD2, 0x19, 0x01}}},
                  ""},
        // Adjacent records join; lower case, CR LF, blanks and an empty line are fine.
        ImageCase{"AdjacentAndApart",
                  hexFile({":02080000a9004d\r\n", "\n", ":01080200EA0B  \n", ":02FFFC000008FB\n", END_RECORD}),
                  ImageFormat::IntelHex, std::nullopt,
                  {{0x0800, {0xA9, 0x00, 0xEA}}, {0xFFFC, {0x00, 0x08}}}, ""},
        // Line ends of any system, mixed too; a CR LF is one line end, not two.
        ImageCase{"CarriageReturnLineEnds", hexFile({":02080000A9004D\r", ":01080200EA0B\r", END_RECORD}),
                  ImageFormat::IntelHex, std::nullopt, {{0x0800, {0xA9, 0x00, 0xEA}}}, ""},
        ImageCase{"LinesCountedAcrossMixedLineEnds",
                  hexFile({":02080000A9004D\r\n", ":01080200EA0B\r", "\r", ":01080300EA00\n", END_RECORD}),
                  ImageFormat::IntelHex, std::nullopt, {},
                  "program image 'prog.x': bad checksum at line 4: $00, the record needs $0A"},
        ImageCase{"SegmentBase", hexFile({":020000020100FB\n", ":01001000EA05\n", END_RECORD}),
                  ImageFormat::IntelHex, std::nullopt, {{0x1010, {0xEA}}}, ""},
        ImageCase{"LinearBaseZero", hexFile({":020000040000FA\n", ":01001000EA05\n", END_RECORD}),
                  ImageFormat::IntelHex, std::nullopt, {{0x0010, {0xEA}}}, ""},
        ImageCase{"Empty", {}, ImageFormat::IntelHex, std::nullopt, {}, "program image 'prog.x' is empty"},
        ImageCase{"NoColon", hexFile({SAMPLE_RECORD, "10010000\n"}), ImageFormat::IntelHex, std::nullopt, {},
                  "program image 'prog.x': bad record at line 2: it does not start with ':'"},
        ImageCase{"OddDigits", hexFile({":00010\n"}), ImageFormat::IntelHex, std::nullopt, {},
                  "program image 'prog.x': bad record at line 1: an odd number of hexadecimal digits"},
        ImageCase{"NotHexadecimal", hexFile({":00000G01FF\n"}), ImageFormat::IntelHex, std::nullopt, {},
                  "program image 'prog.x': bad record at line 1: '0G' is not a hexadecimal byte"},
        ImageCase{"ControlCharacterShownNotWritten", hexFile({":0\x1b" "000001FF\n"}), ImageFormat::IntelHex,
                  std::nullopt, {},
                  "program image 'prog.x': bad record at line 1: '0\\x1B' is not a hexadecimal byte"},
        ImageCase{"TooShort", hexFile({":00000001\n"}), ImageFormat::IntelHex, std::nullopt, {},
                  "program image 'prog.x': bad record at line 1: too short for a record"},
        ImageCase{"LengthDisagrees", hexFile({":02000000FE\n"}), ImageFormat::IntelHex, std::nullopt, {},
                  "program image 'prog.x': bad record at line 1: its length byte says 2 data bytes, it holds 0"},
        // The checksum is right for the bytes as they stand: only the length can refuse them.
        ImageCase{"MoreBytesThanTheLengthSays", hexFile({":02080000EAEAEA38\n", END_RECORD}), ImageFormat::IntelHex,
                  std::nullopt, {},
                  "program image 'prog.x': bad record at line 1: its length byte says 2 data bytes, it holds 3"},
        ImageCase{"Checksum", hexFile({SAMPLE_RECORD, "\n", ":01080000EA00\n", END_RECORD}),
                  ImageFormat::IntelHex, std::nullopt, {},
                  "program image 'prog.x': bad checksum at line 3: $00, the record needs $0D"},
        ImageCase{"UnsupportedType", hexFile({":00000006FA\n", END_RECORD}), ImageFormat::IntelHex, std::nullopt, {},
                  "program image 'prog.x': bad record at line 1: record type $06 is not supported (00 to 05 are)"},
        // The start records of common tools: a segment and offset, or a linear address.
        ImageCase{"SegmentStart", hexFile({":01F01000EA15\n", ":040000030F000010DA\n", END_RECORD}),
                  ImageFormat::IntelHex, std::nullopt, {{0xF010, {0xEA}}}, "", 0xF010},
        ImageCase{"LinearStart", hexFile({":040000050000F00007\n", ":01F01000EA15\n", END_RECORD}),
                  ImageFormat::IntelHex, std::nullopt, {{0xF010, {0xEA}}}, "", 0xF000},
        ImageCase{"StartAboveMemory", hexFile({":0400000500010000F6\n", END_RECORD}), ImageFormat::IntelHex,
                  std::nullopt, {}, "program image 'prog.x': start address at line 1 ($10000) leaves $0000..$FFFF"},
        ImageCase{"StartOfThreeBytes", hexFile({":030000050000F008\n", END_RECORD}), ImageFormat::IntelHex,
                  std::nullopt, {},
                  "program image 'prog.x': bad record at line 1: a start address record holds 4 data bytes"},
        ImageCase{"TwoStarts", hexFile({":040000050000F00007\n", ":040000050000E00017\n", END_RECORD}),
                  ImageFormat::IntelHex, std::nullopt, {},
                  "program image 'prog.x': bad record at line 2: a second start address, $E000, after $F000"},
        ImageCase{"LinearBaseAboveMemory", hexFile({":020000040001F9\n", END_RECORD}), ImageFormat::IntelHex,
                  std::nullopt, {}, "program image 'prog.x': extended address at line 1 ($10000) leaves $0000..$FFFF"},
        ImageCase{"SegmentBaseAboveMemory", hexFile({":020000021000EC\n", END_RECORD}), ImageFormat::IntelHex,
                  std::nullopt, {}, "program image 'prog.x': extended address at line 1 ($10000) leaves $0000..$FFFF"},
        ImageCase{"ExtendedAddressOfOneByte", hexFile({":0100000401FA\n", END_RECORD}), ImageFormat::IntelHex,
                  std::nullopt, {},
                  "program image 'prog.x': bad record at line 1: an extended address record holds 2 data bytes"},
        ImageCase{"ExtendedAddressOfThreeBytes", hexFile({":03000004000000F9\n", END_RECORD}), ImageFormat::IntelHex,
                  std::nullopt, {},
                  "program image 'prog.x': bad record at line 1: an extended address record holds 2 data bytes"},
        ImageCase{"DataPastTheLastByte", hexFile({":02FFFF00EAEA2C\n", END_RECORD}), ImageFormat::IntelHex,
                  std::nullopt, {}, "program image 'prog.x': data at line 1 ($FFFF, 2 bytes) does not fit below $10000"},
        ImageCase{"DataPastTheLastByteOfASegment", hexFile({":020000020F00ED\n", ":01FFFF00EA17\n", END_RECORD}),
                  ImageFormat::IntelHex, std::nullopt, {},
                  "program image 'prog.x': data at line 2 ($1EFFF, 1 byte) does not fit below $10000"},
        ImageCase{"Overlap", hexFile({":02080000A9004D\n", ":01080100EA0C\n", END_RECORD}), ImageFormat::IntelHex,
                  std::nullopt, {}, "program image 'prog.x': bad record at line 2: it gives $0801 again"},
        ImageCase{"EndRecordWithData", hexFile({":01000001EA14\n"}), ImageFormat::IntelHex, std::nullopt, {},
                  "program image 'prog.x': bad record at line 1: the end record carries data"},
        ImageCase{"AfterTheEnd", hexFile({END_RECORD, SAMPLE_RECORD}), ImageFormat::IntelHex, std::nullopt, {},
                  "program image 'prog.x': bad record at line 2: it follows the end record"},
        ImageCase{"NoEnd", hexFile({SAMPLE_RECORD}), ImageFormat::IntelHex, std::nullopt, {},
                  "program image 'prog.x' has no end record (type 01)"},
        ImageCase{"NoData", hexFile({END_RECORD}), ImageFormat::IntelHex, std::nullopt, {},
                  "program image 'prog.x' holds no data"},
        ImageCase{"AddressGivenToo", hexFile({SAMPLE_RECORD, END_RECORD}), ImageFormat::IntelHex, 0x0100, {},
                  "program image 'prog.x' carries its own load address: give none"}),
    [](const testing::TestParamInfo<ImageCase>& info) { return info.param.name; });

TEST(ImageFormat, FollowsTheExtensionOrAnExplicitName)
{
    EXPECT_EQ(imageFormatForPath("prog.hex"), ImageFormat::IntelHex);
    // Letter case does not matter, and the backslashes and drive letter of a Windows path do not
    // disturb the search for the extension.
    EXPECT_EQ(imageFormatForPath("C:\\dir\\PROG.IHX"), ImageFormat::IntelHex);
    EXPECT_EQ(imageFormatForPath("games/x.Prg"), ImageFormat::AddressPrefixed);
    EXPECT_EQ(imageFormatForPath("demo.bin"), ImageFormat::Raw);
    EXPECT_EQ(imageFormatForPath("dir.hex/image"), ImageFormat::Raw) << "a dot in a folder's name";
    // A path always yields a format, with raw as the fallback; an explicit name that is unknown
    // yields nothing, as "elf" shows below.
    EXPECT_EQ(imageFormatForPath("noextension"), ImageFormat::Raw);
    EXPECT_EQ(imageFormatNamed("raw"), ImageFormat::Raw);
    EXPECT_EQ(imageFormatNamed("HEX"), ImageFormat::IntelHex);
    EXPECT_EQ(imageFormatNamed("prg"), ImageFormat::AddressPrefixed);
    EXPECT_EQ(imageFormatNamed("elf"), std::nullopt);
}

TEST(ImageFormat, ErrorsShowTheControlCharactersOfAFileName)
{
    // The empty contents are just a quick way to an error that quotes the name. The newline and
    // the $7F must come out as visible \x0A and \x7F, which keeps the message on one line. In the
    // literal, the dot ends the \x escape.
    const ParsedImage image = parseImage("odd\nname\x7F.hex", {}, ImageFormat::IntelHex, std::nullopt);
    EXPECT_EQ(image.error, "program image 'odd\\x0Aname\\x7F.hex' is empty");
}

// The three segment lists separate what the report must tell apart: bytes of this load, bytes that
// some load covered, and bytes that merely sit in memory.
struct LoadReportCase {
    const char* name;
    std::vector<Segment> segments;      // this load, placed in memory and in `loaded`
    std::vector<Segment> earlierLoads;  // covered, placed in memory
    std::vector<Segment> otherMemory;   // in memory, not loaded
    // Has to be spelled out in each table row, because the members after it are given by position.
    bool deviceOverVector = false;      // $FFF0..$FFFF belong to a device
    const char* summary;
    // Whether the report must carry NO_RESET_VECTOR_WARNING; otherwise its warning must be empty.
    bool warns;
};

class DescribeLoad : public testing::TestWithParam<LoadReportCase> {};

TEST_P(DescribeLoad, SaysWhatWasLoadedAndWhetherTheResetVectorIsSet)
{
    const LoadReportCase& c = GetParam();
    DebuggerMemory memory;
    AddressSet loaded;
    std::vector<ImageSegment> thisLoad;
    // Copies a segment into memory and, when cover is set, also marks its addresses as loaded. The
    // copy has no bounds check, so a case's segment must end by $FFFF.
    const auto put = [&](const Segment& segment, bool cover) {
        std::copy(segment.bytes.begin(), segment.bytes.end(), memory.bytes.begin() + segment.address);
        if (cover) {
            // Takes a first address and a count, not a last address.
            loaded.insertRange(segment.address, segment.bytes.size());
        }
    };
    // Just these segments go into thisLoad, which the summary's byte count and ranges describe:
    // code of 3 bytes and a vector of 2 give "5 bytes".
    for (const Segment& segment : c.segments) {
        put(segment, true);
        thisLoad.push_back({segment.address, segment.bytes});
    }
    // Covered like this load but absent from thisLoad, so a vector may point into these bytes
    // while the summary leaves them out.
    for (const Segment& segment : c.earlierLoads) {
        put(segment, true);
    }
    for (const Segment& segment : c.otherMemory) {
        put(segment, false);
    }
    // The device range takes in $FFFC and $FFFD, so the reader gives no value for either byte of
    // the vector.
    if (c.deviceOverVector) {
        memory.deviceFirst = 0xFFF0;
        memory.deviceLast = 0xFFFF;
    }
    // The reader holds a pointer to memory rather than a copy, so memory must outlive the call;
    // the bytes and device range set above are seen as they stand now.
    const LoadReport report = describeLoad("prog.x", thisLoad, loaded, memory.reader());
    EXPECT_EQ(report.summary, c.summary);
    EXPECT_EQ(report.warning, c.warns ? NO_RESET_VECTOR_WARNING : "");
}

// The reset vector of a 6502 sits at $FFFC and $FFFD, low byte first, so 00 08 means $0800.
const Segment VECTORS_TO_0800{0xFFFC, {0x00, 0x08}};
const Segment CODE_AT_0800{0x0800, {0xA9, 0x00, 0x60}};

// A vector target counts as present if a load covers it, even with a zero byte, or if memory there
// is not zero. At $0800 with neither, the summary still names the vector but the report warns. A
// vector of $0000 warns even when page zero is loaded. Both vector bytes must come from this load:
// half a vector, or one left by an earlier image, is "no reset vector". A vector on a device gives
// no warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescribeLoad,
    testing::Values(
        LoadReportCase{"VectorIntoThisImage", {CODE_AT_0800, VECTORS_TO_0800}, {}, {}, false,
                       "loaded prog.x: 5 bytes at $0800..$0802, $FFFC..$FFFD; reset vector $0800", false},
        LoadReportCase{"VectorIntoAnEarlierImage", {VECTORS_TO_0800}, {{0x0800, {0x00}}}, {}, false,
                       "loaded prog.x: 2 bytes at $FFFC..$FFFD; reset vector $0800", false},
        LoadReportCase{"VectorIntoMemorySomethingWrote", {VECTORS_TO_0800}, {}, {{0x0800, {0xEA}}}, false,
                       "loaded prog.x: 2 bytes at $FFFC..$FFFD; reset vector $0800", false},
        LoadReportCase{"VectorIntoEmptyMemory", {VECTORS_TO_0800}, {}, {}, false,
                       "loaded prog.x: 2 bytes at $FFFC..$FFFD; reset vector $0800", true},
        LoadReportCase{"VectorZero", {{0xFFFC, {0x00, 0x00}}}, {}, {}, false,
                       "loaded prog.x: 2 bytes at $FFFC..$FFFD; reset vector $0000", true},
        LoadReportCase{"VectorZeroThoughPageZeroIsLoaded", {{0x0000, {0xEA}}, {0xFFFC, {0x00, 0x00}}}, {}, {}, false,
                       "loaded prog.x: 3 bytes at $0000..$0000, $FFFC..$FFFD; reset vector $0000", true},
        // Another program's vector is not this image's.
        LoadReportCase{"NoVectorOverAnEarlierOne", {CODE_AT_0800}, {VECTORS_TO_0800}, {}, false,
                       "loaded prog.x: 3 bytes at $0800..$0802; no reset vector", true},
        LoadReportCase{"HalfAVector", {{0xFFFD, {0x08}}}, {}, {{0xFFFC, {0x00}}, {0x0800, {0xEA}}}, false,
                       "loaded prog.x: 1 byte at $FFFD..$FFFD; no reset vector", true},
        LoadReportCase{"VectorOnADevice", {CODE_AT_0800}, {}, {}, true,
                       "loaded prog.x: 3 bytes at $0800..$0802; reset vector on a device", false}),
    [](const testing::TestParamInfo<LoadReportCase>& info) { return info.param.name; });

TEST(DescribeLoad, AVectorPointingAtADeviceIsNotEmptyMemory)
{
    DebuggerMemory memory;
    memory.place(0xFFFC, {0x15, 0xD0});
    // Covers the vector's target $D015 but not the vector itself, which stays readable in plain
    // memory. This is the reverse of the VectorOnADevice case.
    memory.deviceFirst = 0xD015;
    memory.deviceLast = 0xD01E;
    AddressSet loaded;
    // Marks just the two vector bytes as loaded. The target $D015 is neither covered nor written,
    // so the device range alone must keep the warning away.
    loaded.insertRange(0xFFFC, 2);
    const std::vector<ImageSegment> segments = {{0xFFFC, {0x15, 0xD0}}};
    const LoadReport report = describeLoad("vectors.bin", segments, loaded, memory.reader());
    EXPECT_EQ(report.summary, "loaded vectors.bin: 2 bytes at $FFFC..$FFFD; reset vector $D015");
    EXPECT_EQ(report.warning, "");
}

// A run's images in turn: the vector that counts is the last one given.
TEST(ResetVectorWarning, ComesFromTheLastImageThatGaveAVector)
{
    // An image without a vector carries the warning in its own report, yet that warning must not
    // decide the outcome once another image has supplied a vector.
    const LoadReport code{"loaded code", std::string(NO_RESET_VECTOR_WARNING), ResetVectorSource::NotSet, ""};
    const LoadReport vectors{"loaded vectors", "", ResetVectorSource::Image, ""};
    // Gives a vector, but one that leads to empty memory, so its source is Image and its warning
    // is set at the same time.
    const LoadReport vectorsToNothing{"loaded vectors", std::string(NO_RESET_VECTOR_WARNING), ResetVectorSource::Image, ""};
    // A device that answers for the vector counts as a source too, so plain code loaded after it
    // does not bring the warning back.
    const LoadReport device{"loaded", "", ResetVectorSource::Device, ""};
    struct Case {
        std::vector<LoadReport> reports;
        std::string_view warning;
    };
    // Reports stand in load order. With vectors, vectorsToNothing and code, the last one is passed
    // over because it set no vector, and the middle one's warning wins over the good vector before
    // it. Swapping the order, as in vectorsToNothing then vectors, clears the warning. With no
    // reports at all there is no vector, so the warning stands.
    const std::vector<Case> cases = {
        {{}, NO_RESET_VECTOR_WARNING},
        {{code}, NO_RESET_VECTOR_WARNING},
        {{vectors, code}, ""},
        {{code, vectors}, ""},
        {{vectors, vectorsToNothing, code}, NO_RESET_VECTOR_WARNING},
        {{vectorsToNothing, vectors}, ""},
        {{device, code}, ""},
    };
    // These cases have no names, so the index in the failure text is what identifies the row.
    for (std::size_t index = 0; index < cases.size(); ++index) {
        EXPECT_EQ(resetVectorWarning(cases[index].reports), cases[index].warning) << "case " << index;
    }
}

}  // namespace
