/*
 * Reads the memory tools' fields, runs fill, search, compare or assemble on them, and answers with
 * one line of status text. layout must run first, because it stores the window in which control()
 * finds the fields. Each tool parses its fields and stops at the first one refused, before any
 * memory is touched. Search and compare store addresses as item data in the results list, and
 * chosenResult reads the chosen one back from there.
 */
#include "win32/debugger_window/memory_tools_pane.h"

#include "debugger/line_assembler.h"
#include "debugger/listing_text.h"
#include "machine/hex_text.h"
#include "win32/windows_text.h"

namespace {

// What a field's refusal is prefixed with, so that the line says which one.
std::string inField(const char* field, const std::string& error)
{
    return std::string(field) + ": " + error;
}

}  // namespace

RECT MemoryToolsPane::layout(HWND window, const PaneBuilder& builder, int left, int top, int width)
{
    window_ = window;
    const PaneMetrics& metrics = builder.metrics();
    const int row = metrics.editHeight + metrics.gap;
    // The height has to match the rows placed below: the space above groupTop, three rows of
    // fields, the list, and 8 pixels of margin. The gap counted in the third row is the one used
    // up between the list and the assemble row, so a row added here needs another `row` in this
    // sum.
    const RECT frame{left, top, left + width,
                     top + builder.fonts().textHeight() + 4 + 3 * row + builder.textListHeight(ROWS) + 8};
    builder.addGroup(L"Memory tools", frame);
    const int inner = left + 8;
    const int right = left + width - 8;
    const int field = builder.fieldWidth();

    int y = builder.groupTop(frame);
    int x = builder.addLabel(L"Fro&m", inner, y);
    builder.addField(IDC_DEBUGGER_TOOLS_FROM, x, y, field, WS_GROUP);
    x = builder.addLabel(L"to", x + field + metrics.gap, y);
    builder.addField(IDC_DEBUGGER_TOOLS_TO, x, y, field, WS_GROUP);
    x = builder.addLabel(L"bytes", x + field + metrics.gap, y);
    // The buttons are placed from the right edge and the bytes field takes what is left.
    // addRowButton makes a button 8 pixels wider than buttonWidth says, which is the 16 for two
    // buttons.
    const int buttonsLeft = right - builder.buttonWidth(L"F&ill") - builder.buttonWidth(L"Search") - 16 - metrics.gap;
    HWND bytes = builder.addField(IDC_DEBUGGER_TOOLS_BYTES, x, y, buttonsLeft - metrics.gap - x, WS_GROUP);
    // Zero lifts the limit of 10 characters that addField sets, which a list of bytes would soon
    // exceed.
    SendMessageW(bytes, EM_LIMITTEXT, 0, 0);
    x = builder.addRowButton(L"F&ill", IDC_DEBUGGER_TOOLS_FILL, buttonsLeft, y);
    builder.addRowButton(L"Search", IDC_DEBUGGER_TOOLS_SEARCH, x + metrics.gap / 2, y);

    y += row;
    x = builder.addLabel(L"Compare the range with", inner, y);
    builder.addField(IDC_DEBUGGER_TOOLS_OTHER, x, y, field, WS_GROUP);
    builder.addRowButton(L"Compare", IDC_DEBUGGER_TOOLS_COMPARE, x + field + metrics.gap, y);

    y += row;
    y = builder.addTextList(IDC_DEBUGGER_TOOLS_RESULTS, inner, y, right - inner, ROWS) + metrics.gap;

    x = builder.addLabel(L"Assemble at", inner, y);
    builder.addField(IDC_DEBUGGER_ASSEMBLE_AT, x, y, field, WS_GROUP);
    x += field + metrics.gap;
    // The 8 is again what addRowButton adds to buttonWidth, so the button ends at `right`.
    const int assembleLeft = right - builder.buttonWidth(L"Assemble") - 8;
    HWND line = builder.addField(IDC_DEBUGGER_ASSEMBLE_LINE, x, y, assembleLeft - metrics.gap - x, WS_GROUP);
    SendMessageW(line, EM_LIMITTEXT, 0, 0);
    builder.addRowButton(L"Assemble", IDC_DEBUGGER_ASSEMBLE, assembleLeft, y);
    return frame;
}

// Search and Compare stay enabled while the processor runs, since they are given only the reader
// and not writer_.
void MemoryToolsPane::allowEdits(bool paused)
{
    for (int id : {IDC_DEBUGGER_TOOLS_FILL, IDC_DEBUGGER_ASSEMBLE, IDC_DEBUGGER_ASSEMBLE_LINE}) {
        EnableWindow(control(id), paused);
    }
}

std::optional<std::string> MemoryToolsPane::command(int id)
{
    switch (id) {
    case IDC_DEBUGGER_TOOLS_FILL:
        return fill();
    case IDC_DEBUGGER_TOOLS_SEARCH:
        return search();
    case IDC_DEBUGGER_TOOLS_COMPARE:
        return compare();
    case IDC_DEBUGGER_ASSEMBLE:
        return assemble();
    default:
        return std::nullopt;
    }
}

// Return in the range or bytes fields searches and does not fill, so that changing memory from
// them takes the Fill button itself.
std::optional<std::string> MemoryToolsPane::enterPressed(int focusedId)
{
    switch (focusedId) {
    case IDC_DEBUGGER_TOOLS_FROM:
    case IDC_DEBUGGER_TOOLS_TO:
    case IDC_DEBUGGER_TOOLS_BYTES:
        return search();
    case IDC_DEBUGGER_TOOLS_OTHER:
        return compare();
    case IDC_DEBUGGER_ASSEMBLE_AT:
    case IDC_DEBUGGER_ASSEMBLE_LINE:
        return assemble();
    default:
        return std::nullopt;
    }
}

std::optional<std::uint16_t> MemoryToolsPane::chosenResult() const
{
    return selectedAddress(control(IDC_DEBUGGER_TOOLS_RESULTS));
}

// Both ends are inclusive. `error` is set when nothing is returned, with the name of the refused
// field in front, since typedAddress does not know which field it was given.
std::optional<MemoryRange> MemoryToolsPane::typedRange(std::string& error) const
{
    const std::optional<std::uint16_t> first = typedAddress(control(IDC_DEBUGGER_TOOLS_FROM), model_.symbols(), error);
    if (!first) {
        error = inField("From", error);
        return std::nullopt;
    }
    const std::optional<std::uint16_t> last = typedAddress(control(IDC_DEBUGGER_TOOLS_TO), model_.symbols(), error);
    if (!last) {
        error = inField("To", error);
        return std::nullopt;
    }
    if (*last < *first) {
        error = "The range ends at " + dollarHex(*last, 4) + ", before it begins at " + dollarHex(*first, 4);
        return std::nullopt;
    }
    // The length is computed in 32 bits because the full range 0000 to FFFF holds 10000 hex bytes,
    // which 16 bits would turn into 0. From C000 to C00F it is 16, and equal ends give 1.
    return MemoryRange{*first, std::uint32_t{*last} - *first + 1};
}

// Shared by fill and search, so both take the same pattern syntax and report the same errors. The
// range is checked first, so its error is the one shown when the bytes are wrong as well.
std::optional<MemoryToolsPane::RangeAndBytes> MemoryToolsPane::typedRangeAndBytes(std::string& error) const
{
    const std::optional<MemoryRange> range = typedRange(error);
    if (!range) {
        return std::nullopt;
    }
    ParsedPattern parsed = parseBytePattern(windowText(control(IDC_DEBUGGER_TOOLS_BYTES)));
    if (!parsed.ok()) {
        error = inField("Bytes", parsed.error);
        return std::nullopt;
    }
    return RangeAndBytes{*range, std::move(parsed.pattern)};
}

std::string MemoryToolsPane::fill()
{
    std::string error;
    const std::optional<RangeAndBytes> typed = typedRangeAndBytes(error);
    if (!typed) {
        return error;
    }
    const WriteResult written = fillMemory(memory_, writer_, typed->range, typed->bytes);
    return written.ok() ? fillSummary(typed->range, typed->bytes) : written.error;
}

// A refused field or a failed search returns before the list is refilled, so the earlier results
// stay. A search that succeeds without a match empties the list.
std::string MemoryToolsPane::search()
{
    std::string error;
    const std::optional<RangeAndBytes> typed = typedRangeAndBytes(error);
    if (!typed) {
        return error;
    }
    const SearchResult found = searchMemory(memory_, typed->range, typed->bytes);
    if (!found.ok()) {
        return found.error;
    }
    std::vector<ListItem> items;
    items.reserve(found.matches.size());
    for (std::uint16_t match : found.matches) {
        // The address goes in as item data beside the text, so chosenResult need not parse the
        // line, whose text may contain a name.
        items.push_back({toWide(addressWithName(model_.symbols(), match, DATA_NAME_REACH)), match});
    }
    fillTextList(control(IDC_DEBUGGER_TOOLS_RESULTS), items);
    return found.summary(typed->range, typed->bytes);
}

// The range comes from the same From and To fields as the other tools use; the bytes field is not
// read, so its content cannot stop a comparison.
std::string MemoryToolsPane::compare()
{
    std::string error;
    const std::optional<MemoryRange> range = typedRange(error);
    if (!range) {
        return error;
    }
    const std::optional<std::uint16_t> other =
        typedAddress(control(IDC_DEBUGGER_TOOLS_OTHER), model_.symbols(), error);
    if (!other) {
        return inField("Compare with", error);
    }
    const CompareResult compared = compareMemory(memory_, *range, *other);
    if (!compared.ok()) {
        return compared.error;
    }
    std::vector<ListItem> items;
    items.reserve(compared.differences.size());
    for (const ByteDifference& difference : compared.differences) {
        // The data is the address held in the difference, which is what choosing the line gives to
        // chosenResult.
        items.push_back({toWide(difference.text()), difference.address});
    }
    fillTextList(control(IDC_DEBUGGER_TOOLS_RESULTS), items);
    return compared.summary(*range, *other);
}

// Nothing is written until the whole line has assembled. After three bytes at C000 the address
// field reads C003 and the line field is empty, ready for the next instruction; after a failure
// both keep their text to be corrected.
std::string MemoryToolsPane::assemble()
{
    std::string error;
    const std::optional<std::uint16_t> address =
        typedAddress(control(IDC_DEBUGGER_ASSEMBLE_AT), model_.symbols(), error);
    if (!address) {
        return inField("Assemble at", error);
    }
    HWND lineField = control(IDC_DEBUGGER_ASSEMBLE_LINE);
    const std::string line = windowText(lineField);
    const SymbolTable& symbols = model_.symbols();
    // Operand names are resolved through the model's symbols, the same table typedAddress uses for
    // the address. The lambda holds a reference to it, which is enough as it is used only during
    // this call.
    const AssembledLine assembled = assembleLine(line, *address, [&symbols](std::string_view name) {
        const NameLookup lookup = symbols.find(name);
        return lookup.ok() ? std::optional<std::uint16_t>(lookup.symbol->value) : std::nullopt;
    });
    if (!assembled.ok()) {
        SetFocus(lineField);
        // errorColumn counts from 0, as EM_SETSEL does, and -1 extends the selection to the end of
        // the text. The message counts from 1, so an errorColumn of 4 is reported as column 5.
        SendMessageW(lineField, EM_SETSEL, assembled.errorColumn, -1);
        return "column " + std::to_string(assembled.errorColumn + 1) + ": " + assembled.error;
    }
    const WriteResult written = writeBytes(memory_, writer_, *address, assembled.bytes);
    if (!written.ok()) {
        return written.error;
    }
    std::string bytes;
    for (std::uint8_t byte : assembled.bytes) {
        bytes += (bytes.empty() ? "" : " ") + hexText(byte, 2);
    }
    // The next line goes where this one ends, as the assembler would place it.
    setWindowText(control(IDC_DEBUGGER_ASSEMBLE_AT), hexText(*address + assembled.bytes.size(), 4));
    // `line` is a copy taken before this, so the status text below can still quote what was typed.
    setWindowText(lineField, "");
    return "Assembled " + dollarHex(*address, 4) + ": " + bytes + "  " + line;
}
