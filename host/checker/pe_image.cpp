/*
 * Reads the headers of a PE library from a byte buffer and reports its machine, its kind, the
 * libraries it imports or delay-loads and what it exports, without loading it. readPeImage walks
 * from the MZ header to the PE header, then fills an ImageLayout with the data directories and the
 * section table. The table readers must run after that, because they turn addresses relative to
 * the image into file offsets through the layout. File contents are read through FileBytes, which
 * answers with an empty optional when the bytes are not there, and readPeImage turns that
 * emptiness into a failure text.
 */
#include "checker/pe_image.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// Offsets and sizes of the records of the PE format that are read here.
constexpr std::size_t DOS_NEW_HEADER_OFFSET = 0x3C;
constexpr std::size_t COFF_HEADER_SIZE = 20;
constexpr std::size_t SECTION_HEADER_SIZE = 40;
constexpr std::size_t IMPORT_DESCRIPTOR_SIZE = 20;
constexpr std::size_t DELAY_DESCRIPTOR_SIZE = 32;
constexpr std::uint16_t OPTIONAL_MAGIC_PE32 = 0x010B;
constexpr std::uint16_t OPTIONAL_MAGIC_PE32_PLUS = 0x020B;
constexpr std::uint16_t CHARACTERISTIC_DLL = 0x2000;
constexpr std::uint32_t DIRECTORY_EXPORT = 0;
constexpr std::uint32_t DIRECTORY_IMPORT = 1;
constexpr std::uint32_t DIRECTORY_DELAY_IMPORT = 13;

// Bounds on what a broken or hostile file can make the reader do.
constexpr std::size_t MAX_LIBRARIES = 4096;
// Checked before readExports sizes a vector by the function count, so a wild count in the file
// cannot ask for gigabytes.
constexpr std::uint32_t MAX_EXPORTS = 65536;
// The ending zero byte counts towards this, so the longest name accepted has 511 characters.
constexpr std::size_t MAX_NAME_LENGTH = 512;

struct MachineName {
    std::uint16_t machine;
    std::string_view name;
};

constexpr std::array<MachineName, 7> MACHINE_NAMES{{
    {PE_MACHINE_I386, "i386"},
    {0x8664, "x86-64"},
    {0xAA64, "ARM64"},
    {0x01C4, "ARM Thumb-2"},
    {0x01C0, "ARM"},
    {0x0200, "Itanium"},
    {0x0EBC, "EFI byte code"},
}};

// Filled by position in readPeImage, so the order of these fields must match the order of the
// reads there.
struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t virtualSize;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

// An rva of 0 means the image has no such table, which the readers take as an empty result and not
// as an error.
struct Directory {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};

// The file's bytes as little-endian words, every read checked against its end.
class FileBytes {
public:
    explicit FileBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool has(std::size_t offset, std::size_t length) const
    {
        // Subtracting after the first test keeps the sum offset + length from wrapping: with 100
        // bytes, offset 98 and length 4 compare 4 with 2 and fail.
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    std::optional<std::uint16_t> word(std::size_t offset) const
    {
        if (!has(offset, 2)) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }
    std::optional<std::uint32_t> dword(std::size_t offset) const
    {
        // Both halves are checked on their own, so a value cut off by the end of the file gives
        // nothing and not a partial number.
        const auto low = word(offset);
        const auto high = word(offset + 2);
        if (!low || !high) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(*low) | static_cast<std::uint32_t>(*high) << 16;
    }
    // A name ended by a zero byte within MAX_NAME_LENGTH bytes.
    std::optional<std::string> name(std::size_t offset) const
    {
        std::string text;
        for (std::size_t i = offset; has(i, 1) && text.size() < MAX_NAME_LENGTH; ++i) {
            if (bytes_[i] == 0) {
                return text;
            }
            text += static_cast<char>(bytes_[i]);
        }
        // Reached when the file ends or the limit is hit before a zero byte; a cut-off name is
        // refused and not returned shortened.
        return std::nullopt;
    }

private:
    // A view and not a copy: the caller's buffer must outlive this object.
    std::span<const std::uint8_t> bytes_;
};

// Where the headers put things: sections and the data directories, and the
// file offset of an address relative to the image.
class ImageLayout {
public:
    ImageLayout(const FileBytes& file, std::uint32_t headerSize, std::uint32_t imageBase)
        : file_(file), headerSize_(headerSize), imageBase_(imageBase)
    {
    }

    void addSection(const Section& section) { sections_.push_back(section); }
    void setDirectories(std::vector<Directory> directories) { directories_ = std::move(directories); }

    Directory directory(std::uint32_t index) const
    {
        // An image may declare fewer directories than the index asked for; the missing ones read
        // as absent tables.
        return index < directories_.size() ? directories_[index] : Directory{};
    }
    std::uint32_t imageBase() const { return imageBase_; }

    std::optional<std::size_t> offsetOf(std::uint32_t rva) const
    {
        // The headers are mapped at the start of the image unchanged, so there the address is the
        // file offset. It may still lie past the end of the file, which the FileBytes read then
        // catches.
        if (rva < headerSize_) {
            return rva;
        }
        for (const Section& section : sections_) {
            // Either size can be the larger: raw data is padded to the file alignment, while
            // zero-filled memory makes the virtual size bigger. With address 0x1000, virtual size
            // 0x300, raw size 0x200 and raw offset 0x400, rva 0x1100 gives 0x500, and 0x1250
            // belongs to the section but has no file offset.
            const std::uint32_t extent = std::max(section.virtualSize, section.rawSize);
            if (rva >= section.virtualAddress && rva - section.virtualAddress < extent) {
                const std::uint32_t into = rva - section.virtualAddress;
                if (into >= section.rawSize) {
                    return std::nullopt;  // memory the loader zero-fills: nothing of it is in the file
                }
                return static_cast<std::size_t>(section.rawOffset) + into;
            }
        }
        return std::nullopt;
    }
    std::optional<std::uint32_t> dwordAt(std::uint32_t rva) const
    {
        const auto offset = offsetOf(rva);
        return offset ? file_.dword(*offset) : std::nullopt;
    }
    std::optional<std::uint16_t> wordAt(std::uint32_t rva) const
    {
        const auto offset = offsetOf(rva);
        return offset ? file_.word(*offset) : std::nullopt;
    }
    std::optional<std::string> nameAt(std::uint32_t rva) const
    {
        const auto offset = offsetOf(rva);
        return offset ? file_.name(*offset) : std::nullopt;
    }

private:
    // Held by reference, so the FileBytes must live as long as the layout.
    const FileBytes& file_;
    std::uint32_t headerSize_;
    std::uint32_t imageBase_;
    std::vector<Section> sections_;
    std::vector<Directory> directories_;
};

using Libraries = std::vector<std::string>;

// Where a descriptor of a table of imported libraries names its library:
// the name's RVA, 0 for the descriptor that ends the table, nothing for one
// that reaches outside the file.
using DescriptorName = std::optional<std::uint32_t> (*)(const ImageLayout& layout, std::uint32_t descriptor);

// Walks the descriptors until nameOf reports the end and collects their library names. An absent
// directory gives an empty list; an empty optional means the table is broken, so callers must keep
// the two apart.
std::optional<Libraries> readLibraryNames(const ImageLayout& layout, std::uint32_t directoryIndex,
                                          std::size_t descriptorSize, DescriptorName nameOf)
{
    Libraries libraries;
    const Directory directory = layout.directory(directoryIndex);
    if (directory.rva == 0) {
        return libraries;
    }
    for (std::size_t i = 0; i < MAX_LIBRARIES; ++i) {
        const auto nameRva = nameOf(layout, directory.rva + static_cast<std::uint32_t>(i * descriptorSize));
        // An empty optional does not equal 0, so an unreadable descriptor falls through to the
        // failure below and is not mistaken for the end of the table.
        if (nameRva == 0u) {
            return libraries;
        }
        const auto name = nameRva ? layout.nameAt(*nameRva) : std::nullopt;
        if (!name) {
            return std::nullopt;
        }
        libraries.push_back(*name);
    }
    // No ending descriptor turned up within MAX_LIBRARIES entries, so the table counts as endless.
    return std::nullopt;
}

// An import descriptor; the all-zero one ends the table.
std::optional<std::uint32_t> importName(const ImageLayout& layout, std::uint32_t descriptor)
{
    const auto lookup = layout.dwordAt(descriptor);
    const auto nameRva = layout.dwordAt(descriptor + 12);
    const auto addresses = layout.dwordAt(descriptor + 16);
    if (!lookup || !nameRva || !addresses) {
        return std::nullopt;
    }
    return *lookup == 0 && *nameRva == 0 && *addresses == 0 ? 0 : *nameRva;
}

// A delay-load descriptor; old ones (attribute bit 0 clear) hold addresses
// rather than offsets from the image base.
std::optional<std::uint32_t> delayImportName(const ImageLayout& layout, std::uint32_t descriptor)
{
    const auto attributes = layout.dwordAt(descriptor);
    const auto nameField = layout.dwordAt(descriptor + 4);
    if (!attributes || !nameField) {
        return std::nullopt;
    }
    if (*nameField == 0) {
        return 0;
    }
    // With an image base of 0x10000000, an old descriptor's name field 0x10002040 becomes rva
    // 0x2040. The subtraction is modulo 2^32, which is why the low half of a 64-bit base is
    // enough.
    return (*attributes & 1) != 0 ? *nameField : *nameField - layout.imageBase();
}

// Joins two tables: the name table and its parallel ordinal table say which function slot a name
// belongs to, and the function table gives the addresses. Functions exported by ordinal alone keep
// an empty name.
std::optional<std::vector<PeExport>> readExports(const ImageLayout& layout)
{
    std::vector<PeExport> exports;
    const Directory directory = layout.directory(DIRECTORY_EXPORT);
    if (directory.rva == 0) {
        return exports;
    }
    const auto base = layout.dwordAt(directory.rva + 16);
    const auto functionCount = layout.dwordAt(directory.rva + 20);
    const auto nameCount = layout.dwordAt(directory.rva + 24);
    const auto functions = layout.dwordAt(directory.rva + 28);
    const auto names = layout.dwordAt(directory.rva + 32);
    const auto nameOrdinals = layout.dwordAt(directory.rva + 36);
    if (!base || !functionCount || !nameCount || !functions || !names || !nameOrdinals ||
        *functionCount > MAX_EXPORTS || *nameCount > MAX_EXPORTS) {
        return std::nullopt;
    }
    std::vector<std::string> namesByIndex(*functionCount);
    for (std::uint32_t i = 0; i < *nameCount; ++i) {
        const auto nameRva = layout.dwordAt(*names + 4 * i);
        // This is the slot in the function table, not yet the ordinal: the base is added further
        // down. It must be below functionCount, as it indexes namesByIndex.
        const auto index = layout.wordAt(*nameOrdinals + 2 * i);
        const auto name = nameRva ? layout.nameAt(*nameRva) : std::nullopt;
        if (!index || !name || *index >= *functionCount) {
            return std::nullopt;
        }
        // When two names share a slot, the later one stays.
        namesByIndex[*index] = *name;
    }
    for (std::uint32_t i = 0; i < *functionCount; ++i) {
        const auto address = layout.dwordAt(*functions + 4 * i);
        if (!address) {
            return std::nullopt;
        }
        if (*address == 0) {
            // Skipping leaves the numbering of the others alone: with base 5 and slots 0x1000, 0
            // and 0x1040, the exports get ordinals 5 and 7.
            continue;  // an unused ordinal
        }
        // An address inside the export directory itself points to the text naming another
        // library's function, not to code. With the directory at 0x3000 and size 0x100, 0x3080 is
        // forwarded and 0x3100 is not.
        const bool forwarded = *address >= directory.rva && *address - directory.rva < directory.size;
        exports.push_back({*base + i, namesByIndex[i], forwarded});
    }
    return exports;
}

}  // namespace

// A machine not in the table comes back as its number in four hex digits, for example "0x01F0".
std::string peMachineName(std::uint16_t machine)
{
    const auto known = std::ranges::find(MACHINE_NAMES, machine, &MachineName::machine);
    if (known != MACHINE_NAMES.end()) {
        return std::string(known->name);
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(machine));
    return text;
}

PeReadResult readPeImage(std::span<const std::uint8_t> bytes)
{
    const FileBytes file(bytes);
    // Comparing the optional directly also rejects a file shorter than two bytes, as an empty
    // optional equals no value.
    if (file.word(0) != 0x5A4D) {
        return {std::nullopt, "not a Windows library: the file does not begin with an MZ header"};
    }
    const auto peOffset = file.dword(DOS_NEW_HEADER_OFFSET);
    if (!peOffset || file.dword(*peOffset) != 0x00004550) {
        return {std::nullopt, "not a Windows library: an MZ file without a PE header (a DOS program?)"};
    }
    // The COFF header follows the four-byte PE signature, and the optional header follows the COFF
    // header.
    const std::size_t coff = static_cast<std::size_t>(*peOffset) + 4;
    const std::size_t optional = coff + COFF_HEADER_SIZE;
    const auto machine = file.word(coff);
    const auto sectionCount = file.word(coff + 2);
    const auto optionalSize = file.word(coff + 16);
    const auto characteristics = file.word(coff + 18);
    const auto magic = file.word(optional);
    if (!machine || !sectionCount || !optionalSize || !characteristics || !magic) {
        return {std::nullopt, "not a Windows library: the file ends inside its PE header"};
    }
    if (*magic != OPTIONAL_MAGIC_PE32 && *magic != OPTIONAL_MAGIC_PE32_PLUS) {
        return {std::nullopt, "not a Windows library: its PE header is of no known kind"};
    }
    PeImage image;
    image.machine = *machine;
    image.pe32Plus = *magic == OPTIONAL_MAGIC_PE32_PLUS;
    image.isDll = (*characteristics & CHARACTERISTIC_DLL) != 0;

    // Only the low half of a 64-bit image base matters for the old delay-load form.
    const auto imageBase = file.dword(optional + (image.pe32Plus ? 24 : 28));
    const auto headerSize = file.dword(optional + 60);
    // PE32+ has wider fields before the count, so everything from here on sits 16 bytes further
    // along than in PE32.
    const std::size_t directoryCountAt = optional + (image.pe32Plus ? 108 : 92);
    const auto directoryCount = file.dword(directoryCountAt);
    if (!imageBase || !headerSize || !directoryCount) {
        return {std::nullopt, "not a Windows library: the file ends inside its optional header"};
    }
    ImageLayout layout(file, *headerSize, *imageBase);
    std::vector<Directory> directories;
    // The declared count is capped at the format's 16 entries. In a PE32 image the import
    // directory, index 1, is read at optional + 92 + 4 + 8 = optional + 104.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(*directoryCount, 16); ++i) {
        const std::size_t entry = directoryCountAt + 4 + 8 * i;
        const auto rva = file.dword(entry);
        const auto size = file.dword(entry + 4);
        if (!rva || !size) {
            return {std::nullopt, "not a Windows library: the file ends inside its data directories"};
        }
        directories.push_back({*rva, *size});
    }
    layout.setDirectories(std::move(directories));
    // The section table starts where the declared size of the optional header ends, whatever
    // number of directories was read.
    const std::size_t sections = optional + *optionalSize;
    for (std::size_t i = 0; i < *sectionCount; ++i) {
        const std::size_t header = sections + i * SECTION_HEADER_SIZE;
        if (!file.has(header, SECTION_HEADER_SIZE)) {
            return {std::nullopt, "not a Windows library: the file ends inside its section table"};
        }
        // The check of the whole header above is what allows these reads to be dereferenced
        // untested.
        layout.addSection({*file.dword(header + 12), *file.dword(header + 8), *file.dword(header + 16),
                           *file.dword(header + 20)});
    }

    auto imports = readLibraryNames(layout, DIRECTORY_IMPORT, IMPORT_DESCRIPTOR_SIZE, importName);
    auto delayImports = readLibraryNames(layout, DIRECTORY_DELAY_IMPORT, DELAY_DESCRIPTOR_SIZE, delayImportName);
    auto exports = readExports(layout);
    if (!imports || !delayImports) {
        return {std::nullopt, "a broken library: its import table reaches outside the file or has no end"};
    }
    if (!exports) {
        return {std::nullopt, "a broken library: its export table reaches outside the file"};
    }
    image.imports = std::move(*imports);
    image.delayImports = std::move(*delayImports);
    image.exports = std::move(*exports);
    return {std::move(image), ""};
}
