/*
 * Turns the bytes of a program file into segments with their load addresses, or into an error
 * text. A caller picks a format by path or by name and passes it to parseImage, which checks that
 * a load address is given exactly when the format needs one. Raw and address-prefixed images
 * become one block through placeBlock. Intel HEX goes through HexReader, which takes the text line
 * by line and builds segments only once the whole file has been accepted.
 */
#include "machine/image_formats.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "machine/address_set.h"
#include "machine/hex_text.h"

namespace {

constexpr std::uint32_t MEMORY_SIZE = 0x10000;

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 0x7F may have.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// One block of bytes at an address, checked to lie below 0x10000.
ParsedImage placeBlock(std::string_view fileName, std::uint32_t address, std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) {
        return imageError(programImageName(fileName) + " is empty");
    }
    // The address is tested first so that the subtraction cannot wrap. At 0xFFFE two bytes fit and
    // three do not.
    if (address >= MEMORY_SIZE || bytes.size() > MEMORY_SIZE - address) {
        return imageError(programImageName(fileName) + " of " + byteCountText(bytes.size()) + " does not fit at " +
                       dollarHex(address, 4) + ": it would end past $FFFF");
    }
    return {{ImageSegment{static_cast<std::uint16_t>(address), {bytes.begin(), bytes.end()}}}, "", std::nullopt};
}

ParsedImage parseAddressPrefixed(std::string_view fileName, std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 2) {
        return imageError(programImageName(fileName) + " is too short to hold its load address");
    }
    // Low byte first: 01 08 gives $0801.
    const std::uint32_t address = bytes[0] | static_cast<std::uint32_t>(bytes[1]) << 8;
    if (bytes.size() == 2) {
        return imageError(programImageName(fileName) + " holds nothing after its load address " + dollarHex(address, 4));
    }
    return placeBlock(fileName, address, bytes.subspan(2));
}

// Intel HEX: records are read into a 64 KB picture of memory, and the
// addresses they cover become the segments.
class HexReader {
public:
    // The picture starts as zeros, so only covered_ can tell a zero the file gave from an address
    // it never mentioned.
    explicit HexReader(std::string_view fileName) : fileName_(fileName), memory_(MEMORY_SIZE) {}

    ParsedImage parse(std::string_view text)
    {
        std::size_t lineNumber = 0;
        while (!text.empty()) {
            std::string_view line = takeLine(text);
            ++lineNumber;
            // Trailing blanks are dropped, and a line left empty is skipped but still counted, so
            // error messages match the line numbers of the file.
            while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
                line.remove_suffix(1);
            }
            if (line.empty()) {
                continue;
            }
            if (ended_) {
                return badRecord(lineNumber, "it follows the end record");
            }
            if (std::string error = readRecord(line, lineNumber); !error.empty()) {
                return imageError(std::move(error));
            }
        }
        if (!ended_) {
            return imageError(programImageName(fileName_) + " has no end record (type 01)");
        }
        // A file with only an end record, or with a start address but no data bytes, is refused
        // here.
        if (covered_.empty()) {
            return imageError(programImageName(fileName_) + " holds no data");
        }
        return {segments(), "", start_};
    }

private:
    struct Record {
        std::uint8_t type;
        std::uint16_t offset;
        std::vector<std::uint8_t> data;
    };

    // A line ends at CR LF, LF or CR, whichever the file's system writes.
    static std::string_view takeLine(std::string_view& text)
    {
        // Without a line break find_first_of returns npos, which the minimum turns into the rest
        // of the text.
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = text.substr(0, end);
        // CR LF must count as one break, or each such line would be followed by an empty one and
        // the line numbers would double.
        const bool crLf = text.substr(end, 2) == "\r\n";
        text.remove_prefix(std::min(end + (crLf ? 2 : 1), text.size()));
        return line;
    }

    std::string badRecordText(std::size_t lineNumber, std::string_view what) const
    {
        return programImageName(fileName_) + ": bad record at line " + std::to_string(lineNumber) + ": " +
               std::string(what);
    }

    ParsedImage badRecord(std::size_t lineNumber, std::string_view what) const
    {
        return imageError(badRecordText(lineNumber, what));
    }

    // Returns an error text, empty when the record was taken.
    std::string readRecord(std::string_view line, std::size_t lineNumber)
    {
        // Taking the front needs a non-empty line, which parse ensures by skipping blank ones.
        if (line.front() != ':') {
            return badRecordText(lineNumber, "it does not start with ':'");
        }
        line.remove_prefix(1);
        // An even length means that each step below takes a full pair of digits.
        if (line.size() % 2 != 0) {
            return badRecordText(lineNumber, "an odd number of hexadecimal digits");
        }
        std::vector<std::uint8_t> bytes;
        for (std::size_t index = 0; index < line.size(); index += 2) {
            const std::optional<std::uint32_t> value = parseHexDigits(line.substr(index, 2));
            if (!value) {
                return badRecordText(lineNumber,
                                     "'" + printableText(line.substr(index, 2)) + "' is not a hexadecimal byte");
            }
            bytes.push_back(static_cast<std::uint8_t>(*value));
        }
        // Five bytes are the least a record has: length, two of offset, type and checksum. The
        // fixed indexes below rely on this test.
        if (bytes.size() < 5) {
            return badRecordText(lineNumber, "too short for a record");
        }
        if (bytes.size() != bytes[0] + 5u) {
            return badRecordText(lineNumber, "its length byte says " + std::to_string(bytes[0]) + " data bytes, it holds " +
                                                 std::to_string(bytes.size() - 5));
        }
        // The checksum makes all bytes of the record add up to zero modulo 256. For :0100000041BE
        // the bytes before the last sum to 0x42, and its negation is 0xBE.
        std::uint8_t sum = 0;
        for (std::size_t index = 0; index + 1 < bytes.size(); ++index) {
            sum = static_cast<std::uint8_t>(sum + bytes[index]);
        }
        const auto expected = static_cast<std::uint8_t>(-sum);
        if (bytes.back() != expected) {
            return programImageName(fileName_) + ": bad checksum at line " + std::to_string(lineNumber) + ": " +
                   dollarHex(bytes.back(), 2) + ", the record needs " + dollarHex(expected, 2);
        }
        // The offset is stored high byte first; the data lies between the four leading bytes and
        // the checksum.
        const Record record{bytes[3], static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]),
                            {bytes.begin() + 4, bytes.end() - 1}};
        return takeRecord(record, lineNumber);
    }

    std::string takeRecord(const Record& record, std::size_t lineNumber)
    {
        switch (record.type) {
        case 0x00:
            return takeData(record, lineNumber);
        case 0x01:
            if (!record.data.empty()) {
                return badRecordText(lineNumber, "the end record carries data");
            }
            // Reading goes on after this, so that parse can refuse any further record.
            ended_ = true;
            return "";
        case 0x02:
        case 0x04:
            return takeExtendedAddress(record, lineNumber);
        case 0x03:
        case 0x05:
            return takeStartAddress(record, lineNumber);
        default:
            return badRecordText(lineNumber, "record type " + dollarHex(record.type, 2) +
                                                 " is not supported (00 to 05 are)");
        }
    }

    std::string takeExtendedAddress(const Record& record, std::size_t lineNumber)
    {
        if (record.data.size() != 2) {
            return badRecordText(lineNumber, "an extended address record holds 2 data bytes");
        }
        const std::uint32_t value = static_cast<std::uint32_t>(record.data[0]) << 8 | record.data[1];
        // Type 02 gives a paragraph of 16 bytes: 0x0800 becomes 0x8000, while 0x1000 is already
        // too high. Type 04 gives the upper 16 bits, so only zero passes the range test.
        const std::uint32_t base = record.type == 0x02 ? value << 4 : value << 16;
        if (base >= MEMORY_SIZE) {
            return programImageName(fileName_) + ": extended address at line " + std::to_string(lineNumber) + " (" +
                   dollarHex(base, 4) + ") leaves $0000..$FFFF";
        }
        // The base holds for the data records that follow, until another extended address replaces
        // it.
        base_ = base;
        return "";
    }

    // 03 gives a segment and an offset (CS:IP), 05 a linear address (EIP);
    // either way the 6502 starts at an address within 64 KB.
    std::string takeStartAddress(const Record& record, std::size_t lineNumber)
    {
        if (record.data.size() != 4) {
            return badRecordText(lineNumber, "a start address record holds 4 data bytes");
        }
        const auto word = [&record](std::size_t at) {
            return static_cast<std::uint32_t>(record.data[at]) << 8 | record.data[at + 1];
        };
        // For type 03, segment 0x0100 and offset 0x0020 give 0x1020. For type 05 the upper word
        // must be zero to pass the test below.
        const std::uint64_t start = record.type == 0x03 ? std::uint64_t{word(0)} * 16 + word(2)
                                                          : std::uint64_t{word(0)} << 16 | word(2);
        if (start >= MEMORY_SIZE) {
            return programImageName(fileName_) + ": start address at line " + std::to_string(lineNumber) + " (" +
                   dollarHex(static_cast<std::uint32_t>(start), 4) + ") leaves $0000..$FFFF";
        }
        // Repeating the same start address is accepted; only a different one is an error.
        if (start_ && *start_ != start) {
            return badRecordText(lineNumber, "a second start address, " + dollarHex(static_cast<std::uint32_t>(start), 4) +
                                                 ", after " + dollarHex(*start_, 4));
        }
        start_ = static_cast<std::uint16_t>(start);
        return "";
    }

    std::string takeData(const Record& record, std::size_t lineNumber)
    {
        // Base and offset are both below 0x10000, so the sum cannot overflow, and it does not wrap
        // either: from 0xFFF0 on, 16 bytes fit and 17 are refused.
        const std::uint32_t first = base_ + record.offset;
        if (first + record.data.size() > MEMORY_SIZE) {
            return programImageName(fileName_) + ": data at line " + std::to_string(lineNumber) + " (" +
                   dollarHex(first, 4) + ", " + byteCountText(record.data.size()) + ") does not fit below $10000";
        }
        for (std::size_t index = 0; index < record.data.size(); ++index) {
            const auto address = static_cast<std::uint16_t>(first + index);
            // An address may be given once, even if the value is the same. Bytes stored before a
            // failure do no harm, since parse then returns the error and builds no segments.
            if (covered_.contains(address)) {
                return badRecordText(lineNumber, "it gives " + dollarHex(address, 4) + " again");
            }
            covered_.insert(address);
            memory_[address] = record.data[index];
        }
        return "";
    }

    // Walks memory upwards, so segments come out in address order whatever the order of the
    // records, and records that touch are joined. Data at $0200, $0201 and $0300 gives two
    // segments, the first of two bytes.
    std::vector<ImageSegment> segments() const
    {
        std::vector<ImageSegment> result;
        for (std::uint32_t address = 0; address < MEMORY_SIZE; ++address) {
            if (!covered_.contains(static_cast<std::uint16_t>(address))) {
                continue;
            }
            // The sum is the address just past the last segment; a gap makes it differ and starts
            // a new one.
            const bool continues = !result.empty() && result.back().address + result.back().bytes.size() == address;
            if (!continues) {
                result.push_back({static_cast<std::uint16_t>(address), {}});
            }
            result.back().bytes.push_back(memory_[address]);
        }
        return result;
    }

    // Only a view: the caller's text must outlive the reader.
    std::string_view fileName_;
    std::vector<std::uint8_t> memory_;
    AddressSet covered_;
    std::uint32_t base_ = 0;
    std::optional<std::uint16_t> start_;
    bool ended_ = false;
};

}  // namespace

// Error texts quote the name through this function, so control characters in a file name cannot
// break the message.
std::string programImageName(std::string_view fileName)
{
    return "program image '" + printableText(fileName) + "'";
}

ImageFormat imageFormatForPath(std::string_view path)
{
    const std::size_t dot = path.find_last_of('.');
    const std::size_t separator = path.find_last_of("/\\");
    // A dot before the last separator belongs to a directory: "build.v2/game" has no extension and
    // is raw. A file named just ".hex" does count as Intel HEX.
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator)) {
        return ImageFormat::Raw;
    }
    const std::string extension = lowerCase(path.substr(dot));
    if (extension == ".hex" || extension == ".ihx") {
        return ImageFormat::IntelHex;
    }
    if (extension == ".prg") {
        return ImageFormat::AddressPrefixed;
    }
    return ImageFormat::Raw;
}

std::optional<ImageFormat> imageFormatNamed(std::string_view name)
{
    struct Name {
        std::string_view text;
        ImageFormat format;
    };
    constexpr std::array<Name, 3> NAMES = {
        {{"raw", ImageFormat::Raw}, {"hex", ImageFormat::IntelHex}, {"prg", ImageFormat::AddressPrefixed}}};
    // The table is in lower case, so names match in any case; an unknown name gives nullopt
    // instead of falling back to raw as a path does.
    const std::string lower = lowerCase(name);
    for (const Name& entry : NAMES) {
        if (entry.text == lower) {
            return entry.format;
        }
    }
    return std::nullopt;
}

ParsedImage parseImage(std::string_view fileName, std::span<const std::uint8_t> bytes, ImageFormat format,
                       std::optional<std::uint32_t> address)
{
    // This test is what allows the address to be dereferenced for a raw image below.
    if (format == ImageFormat::Raw && !address) {
        return imageError(programImageName(fileName) + " is a raw image: give its load address");
    }
    if (formatCarriesAddress(format) && address) {
        return imageError(programImageName(fileName) + " carries its own load address: give none");
    }
    switch (format) {
    case ImageFormat::Raw:
        return placeBlock(fileName, *address, bytes);
    case ImageFormat::AddressPrefixed:
        return parseAddressPrefixed(fileName, bytes);
    case ImageFormat::IntelHex:
        // Without this test an empty file would be reported as lacking its end record.
        if (bytes.empty()) {
            return imageError(programImageName(fileName) + " is empty");
        }
        // The text is a view of the caller's bytes, not a copy, and the reader lives for this one
        // call, so no state passes from one file to the next.
        return HexReader(fileName).parse({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    }
    // Reached only when `format` holds a value outside the cases above.
    return imageError(programImageName(fileName) + ": unknown format");
}
