/*
 * Turns addresses and disassembled lines into text with symbol names, labels and source lines, and
 * finds the breakpoints a line covers. Names go through addressName(), both for single addresses
 * and for the operand callback in namedText(), so an address within reach of a label is spelt
 * alike in both. The two source-line functions share sourceText() and differ in where the line's
 * text comes from and whether folders are shown. Nothing is kept between calls.
 */
#include "debugger/listing_text.h"

#include "debugger/text_pieces.h"
#include "machine/hex_text.h"

namespace {

// Offsets that read the same in decimal and hexadecimal need no '$'.
std::string offsetText(std::uint16_t offset)
{
    return offset <= 9 ? std::to_string(offset) : dollarHex(offset, 2);
}

enum class FileName : std::uint8_t { AsGiven, WithoutFolders };

std::optional<std::string> sourceText(const SymbolTable& symbols, const SourceLineLookup& lineOf,
                                      std::uint16_t address, FileName fileName)
{
    const std::optional<SourceLocation> location = symbols.sourceAt(address);
    // A file index outside the table is treated like an address without debug information, so the
    // lookup below stays within bounds.
    if (!location || location->file >= symbols.sourceFiles().size()) {
        return std::nullopt;
    }
    const SourceFile& file = symbols.sourceFiles()[location->file];
    std::string_view name = file.name;
    // Both kinds of slash count as separators on any host: "src/demo.s" and "src\demo.s" both
    // become "demo.s". A name without either stays whole.
    if (const std::size_t folder = name.find_last_of("/\\");
        fileName == FileName::WithoutFolders && folder != std::string_view::npos) {
        name.remove_prefix(folder + 1);
    }
    std::string text = std::string(name) + ":" + std::to_string(location->line);
    if (const std::optional<std::string> line = lineOf(file, location->line)) {
        text += ": ";
        text += trimmed(*line);
    }
    return text;
}

}  // namespace

std::optional<std::string> addressName(const SymbolTable& symbols, std::uint16_t address, std::uint16_t reach)
{
    const std::optional<SymbolTable::NearLabel> near = symbols.labelBefore(address, reach);
    if (!near) {
        return std::nullopt;
    }
    return near->offset == 0 ? near->symbol->name : near->symbol->name + "+" + offsetText(near->offset);
}

std::string addressWithName(const SymbolTable& symbols, std::uint16_t address, std::uint16_t reach)
{
    const std::optional<std::string> name = addressName(symbols, address, reach);
    return dollarHex(address, 4) + (name ? " (" + *name + ")" : "");
}

std::string namedText(const Disassembly& line, const SymbolTable& symbols)
{
    return instructionText(line, [&symbols](std::uint16_t address, OperandUse use) {
        // The same distance can give different results: 32 bytes past a label, a jump target is
        // written "label+$20", while a data operand stays a plain address.
        const std::uint16_t reach = use == OperandUse::Code ? CODE_NAME_REACH : DATA_NAME_REACH;
        std::optional<std::string> name = addressName(symbols, address, reach);
        return name ? std::move(*name) : plainAddress(address, use);
    });
}

std::optional<std::string> labelLine(const Disassembly& line, const SymbolTable& symbols)
{
    const Symbol* label = symbols.labelAt(line.address);
    if (label == nullptr) {
        return std::nullopt;
    }
    return label->name + ":";
}

std::optional<std::string> sourceLineText(const SymbolTable& symbols, SourceText& sources, std::uint16_t address)
{
    // SourceText hands out a view, but the lookup type returns an owned string, hence the copy.
    // The lambda holds `sources` by reference and is used only within this call.
    const SourceLineLookup lineOf = [&sources](const SourceFile& file, std::uint32_t line) {
        const std::optional<std::string_view> text = sources.line(file, line);
        return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
    };
    return sourceText(symbols, lineOf, address, FileName::AsGiven);
}

std::optional<std::string> sourceLineBeside(const SymbolTable& symbols, const SourceLineLookup& lineOf,
                                            std::uint16_t address)
{
    return sourceText(symbols, lineOf, address, FileName::WithoutFolders);
}

BreakpointMarks breakpointMarks(const Disassembly& line, const AddressSet& breakpoints)
{
    BreakpointMarks marks;
    // The second bound keeps the marks inside their array whatever length the line reports.
    for (std::uint8_t offset = 0; offset < line.length && offset < marks.addresses.size(); ++offset) {
        // The cast wraps the address: a three-byte line at $FFFF covers $FFFF, $0000 and $0001.
        const auto address = static_cast<std::uint16_t>(line.address + offset);
        if (breakpoints.contains(address)) {
            // `count` is also the next free slot, so the marks are packed from the front in the
            // order of the line's bytes.
            marks.addresses[marks.count++] = address;
            marks.onFirstByte = marks.onFirstByte || offset == 0;
        }
    }
    return marks;
}
