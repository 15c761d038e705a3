#include "debugger/listing_text.h"

#include "debugger/text_pieces.h"
#include "machine/hex_text.h"

namespace {

// Offsets that read the same in decimal and hexadecimal need no '$'.
std::string offsetText(std::uint16_t offset)
{
    return offset <= 9 ? std::to_string(offset) : dollarHex(offset, 2);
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
    return sourceLineText(
        symbols,
        [&sources](const SourceFile& file, std::uint32_t line) {
            const std::optional<std::string_view> text = sources.line(file, line);
            return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
        },
        address);
}

std::optional<std::string> sourceLineText(const SymbolTable& symbols, const SourceLineLookup& lineOf,
                                          std::uint16_t address)
{
    const std::optional<SourceLocation> location = symbols.sourceAt(address);
    if (!location || location->file >= symbols.sourceFiles().size()) {
        return std::nullopt;
    }
    const SourceFile& file = symbols.sourceFiles()[location->file];
    std::string text = file.name + ":" + std::to_string(location->line);
    if (const std::optional<std::string> line = lineOf(file, location->line)) {
        text += ": ";
        text += trimmed(*line);
    }
    return text;
}

BreakpointMarks breakpointMarks(const Disassembly& line, const AddressSet& breakpoints)
{
    BreakpointMarks marks;
    for (std::uint8_t offset = 0; offset < line.length && offset < marks.addresses.size(); ++offset) {
        const auto address = static_cast<std::uint16_t>(line.address + offset);
        if (breakpoints.contains(address)) {
            marks.addresses[marks.count++] = address;
            marks.onFirstByte = marks.onFirstByte || offset == 0;
        }
    }
    return marks;
}
