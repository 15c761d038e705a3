// A Windows library's file made by hand for the PE reader's tests: the
// headers and one section that holds the export, import and delay-import
// tables, as a linker lays them out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Collects what the file should hold through chained setters, then build() lays it all out. The
// setters check nothing and build() changes no member, so one builder can be built repeatedly with
// equal results.
class PeFileBuilder {
public:
    // An RVA in the section maps to a file offset by subtracting this and adding
    // SECTION_FILE_OFFSET: 0x1028 lies at 0x228 in the file.
    static constexpr std::uint32_t SECTION_RVA = 0x1000;
    // The headers must end before this offset. The 64-bit form is the longer one: its section
    // header starts at 0x188 and ends at 0x1B0.
    static constexpr std::uint32_t SECTION_FILE_OFFSET = 0x200;

    // Sets the machine field only; a 64-bit file needs pe32Plus(true) as well, since neither
    // setter touches the other's field.
    PeFileBuilder& machine(std::uint16_t value)
    {
        machine_ = value;
        return *this;
    }
    PeFileBuilder& pe32Plus(bool value)
    {
        pe32Plus_ = value;
        return *this;
    }
    PeFileBuilder& dll(bool value)
    {
        dll_ = value;
        return *this;
    }
    PeFileBuilder& import(std::string library)
    {
        imports_.push_back(std::move(library));
        return *this;
    }
    PeFileBuilder& delayImport(std::string library)
    {
        delayImports_.push_back(std::move(library));
        return *this;
    }
    // Ordinals count from 1; an empty name exports by ordinal only.
    PeFileBuilder& exportEntry(std::uint32_t ordinal, std::string name, bool forwarded = false)
    {
        exports_.push_back({ordinal, std::move(name), forwarded});
        return *this;
    }
    // The import table gets no all-zero descriptor at its end.
    PeFileBuilder& unendedImports()
    {
        // Read only when at least one import was added; without imports there is no table to leave
        // open.
        unendedImports_ = true;
        return *this;
    }

    std::vector<std::uint8_t> build() const;

private:
    struct Export {
        std::uint32_t ordinal;
        std::string name;
        bool forwarded;
    };

    std::uint16_t machine_ = 0x014C;
    bool pe32Plus_ = false;
    bool dll_ = true;
    bool unendedImports_ = false;
    std::vector<std::string> imports_;
    std::vector<std::string> delayImports_;
    std::vector<Export> exports_;
};

namespace pe_file_builder_detail {

// Writes the low 16 bits, low byte first, and first grows the buffer with zeros if the offset lies
// past its end. 0x8664 becomes the bytes 64 86.
inline void put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    if (bytes.size() < offset + 2) {
        bytes.resize(offset + 2);
    }
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Writes the low half before the high half, so 0x00004550 becomes 50 45 00 00, the PE signature.
inline void put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    put16(bytes, offset, value & 0xFFFF);
    put16(bytes, offset + 2, value >> 16);
}

// The section's bytes, handed out from its start; each piece's RVA is returned.
class SectionSpace {
public:
    // Appends zeroed bytes and returns where they start; the first call returns 0x1000. Callers
    // keep RVAs rather than pointers because later calls may move the buffer.
    std::uint32_t reserve(std::size_t size)
    {
        const std::uint32_t rva = PeFileBuilder::SECTION_RVA + static_cast<std::uint32_t>(bytes.size());
        bytes.resize(bytes.size() + size);
        return rva;
    }
    std::uint32_t text(const std::string& value)
    {
        // The extra byte stays zero from reserve() and ends the string.
        const std::uint32_t rva = reserve(value.size() + 1);
        for (std::size_t i = 0; i < value.size(); ++i) {
            bytes[rva - PeFileBuilder::SECTION_RVA + i] = static_cast<std::uint8_t>(value[i]);
        }
        return rva;
    }
    // The RVA must come from this section: one below SECTION_RVA would wrap around in the
    // subtraction.
    void put32At(std::uint32_t rva, std::uint32_t value) { put32(bytes, rva - PeFileBuilder::SECTION_RVA, value); }
    void put16At(std::uint32_t rva, std::uint32_t value) { put16(bytes, rva - PeFileBuilder::SECTION_RVA, value); }

    std::vector<std::uint8_t> bytes;
};

}  // namespace pe_file_builder_detail

// Lays out the section first, noting where each table lands, and only then writes the headers,
// which need those addresses and the section's final size. The section's bytes are appended last.
inline std::vector<std::uint8_t> PeFileBuilder::build() const
{
    using namespace pe_file_builder_detail;
    SectionSpace section;
    struct Directory {
        std::uint32_t rva = 0;
        std::uint32_t size = 0;
    };
    Directory exportDirectory;
    Directory importDirectory;
    Directory delayDirectory;

    if (!exports_.empty()) {
        std::uint32_t highest = 0;
        for (const Export& entry : exports_) {
            // The address table is indexed by ordinal, so the highest one sets its length:
            // ordinals 1, 2, 3, 5 and 6 give six slots, with the fourth left zero.
            highest = std::max(highest, entry.ordinal);
        }
        const std::uint32_t directory = section.reserve(40);
        std::vector<std::uint32_t> forwarders;
        for (const Export& entry : exports_) {
            // Forwarder strings must lie inside the export directory's range, as that is how a PE
            // reader tells a forwarder from a code address. They are therefore placed before the
            // size is taken.
            forwarders.push_back(entry.forwarded ? section.text("OTHER." + entry.name) : 0);
        }
        // The directory starts the section, so the bytes used so far are its size. With the one
        // forwarder OTHER.Elsewhere that is 40 + 16 = 56. The tables that follow stay outside this
        // range.
        exportDirectory = {directory, static_cast<std::uint32_t>(section.bytes.size())};
        const std::uint32_t functions = section.reserve(4 * highest);
        std::uint32_t named = 0;
        for (const Export& entry : exports_) {
            named += entry.name.empty() ? 0 : 1;
        }
        const std::uint32_t names = section.reserve(4 * named);
        const std::uint32_t ordinals = section.reserve(2 * named);
        std::uint32_t nameIndex = 0;
        for (std::size_t i = 0; i < exports_.size(); ++i) {
            const Export& entry = exports_[i];
            // A plain export gets a made-up address outside the directory's range, such as 0x3005
            // for ordinal 5; nothing is stored there.
            section.put32At(functions + 4 * (entry.ordinal - 1), entry.forwarded ? forwarders[i] : 0x3000 + entry.ordinal);
            if (!entry.name.empty()) {
                section.put32At(names + 4 * nameIndex, section.text(entry.name));
                // This table holds indexes into the address table, not ordinals: ordinal 3 is
                // stored as 2, and the base of 1 written below makes up the difference.
                section.put16At(ordinals + 2 * nameIndex, entry.ordinal - 1);
                ++nameIndex;
            }
        }
        section.put32At(directory + 16, 1);  // ordinal base
        section.put32At(directory + 20, highest);
        section.put32At(directory + 24, named);
        section.put32At(directory + 28, functions);
        section.put32At(directory + 32, names);
        section.put32At(directory + 36, ordinals);
    }
    // The import descriptors come last, so that a table without its end runs
    // off the end of the file.
    std::vector<std::uint32_t> importNames;
    // Reserved even without imports, so the section is never empty.
    const std::uint32_t thunk = section.reserve(8);  // one empty lookup table serves them all
    for (const std::string& library : imports_) {
        importNames.push_back(section.text(library));
    }
    if (!delayImports_.empty()) {
        // The extra descriptor stays zero and ends the table; the library names are appended after
        // it.
        const std::uint32_t descriptors = section.reserve(32 * (delayImports_.size() + 1));
        delayDirectory = {descriptors, static_cast<std::uint32_t>(32 * (delayImports_.size() + 1))};
        for (std::size_t i = 0; i < delayImports_.size(); ++i) {
            const std::uint32_t descriptor = descriptors + static_cast<std::uint32_t>(32 * i);
            section.put32At(descriptor, 1);  // addresses relative to the image base
            section.put32At(descriptor + 4, section.text(delayImports_[i]));
        }
    }

    if (!imports_.empty()) {
        // Leaving out the end also shortens the directory's size: one unended import gives 20
        // bytes, which are the last of the file.
        const std::size_t count = imports_.size() + (unendedImports_ ? 0 : 1);
        const std::uint32_t descriptors = section.reserve(20 * count);
        importDirectory = {descriptors, static_cast<std::uint32_t>(20 * count)};
        for (std::size_t i = 0; i < imports_.size(); ++i) {
            const std::uint32_t descriptor = descriptors + static_cast<std::uint32_t>(20 * i);
            // The lookup table and the address table at offset 16 share the same empty thunk;
            // offset 12 holds the library's name.
            section.put32At(descriptor, thunk);
            section.put32At(descriptor + 12, importNames[i]);
            section.put32At(descriptor + 16, thunk);
        }
    }

    std::vector<std::uint8_t> file(SECTION_FILE_OFFSET, 0);
    file[0] = 'M';
    file[1] = 'Z';
    const std::size_t pe = 0x80;
    put32(file, 0x3C, pe);
    put32(file, pe, 0x00004550);
    const std::size_t coff = pe + 4;
    // Sixteen directories of 8 bytes take 128, after 96 bytes of fields in PE32 or 112 in PE32+.
    const std::uint32_t optionalSize = pe32Plus_ ? 240 : 224;
    put16(file, coff, machine_);
    put16(file, coff + 2, 1);
    put16(file, coff + 16, optionalSize);
    put16(file, coff + 18, 0x0102 | (dll_ ? 0x2000 : 0));
    const std::size_t optional = coff + 20;
    put16(file, optional, pe32Plus_ ? 0x020B : 0x010B);
    // The image base is 8 bytes wide in PE32+ and starts 4 bytes earlier; its upper half stays
    // zero.
    put32(file, optional + (pe32Plus_ ? 24 : 28), 0x10000000);
    put32(file, optional + 60, SECTION_FILE_OFFSET);
    const std::size_t directoryCount = optional + (pe32Plus_ ? 108 : 92);
    put32(file, directoryCount, 16);
    const auto putDirectory = [&](std::size_t index, Directory directory) {
        put32(file, directoryCount + 4 + 8 * index, directory.rva);
        put32(file, directoryCount + 8 + 8 * index, directory.size);
    };
    putDirectory(0, exportDirectory);
    putDirectory(1, importDirectory);
    putDirectory(13, delayDirectory);
    // The section table follows the optional header directly, so this moves with optionalSize:
    // 0x178 for PE32.
    const std::size_t sectionHeader = optional + optionalSize;
    const std::uint32_t sectionSize = static_cast<std::uint32_t>(section.bytes.size());
    put32(file, sectionHeader, 0x6164722E);  // ".rda"
    put32(file, sectionHeader + 8, sectionSize);
    put32(file, sectionHeader + 12, SECTION_RVA);
    put32(file, sectionHeader + 16, sectionSize);
    put32(file, sectionHeader + 20, SECTION_FILE_OFFSET);
    // Holds the headers to their fixed length, so that the section lands exactly where its header
    // says.
    file.resize(SECTION_FILE_OFFSET);
    file.insert(file.end(), section.bytes.begin(), section.bytes.end());
    return file;
}
