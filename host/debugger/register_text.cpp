/*
 * Converts processor registers to text and typed text back to register values. One table of rules,
 * indexed by RegisterName, supplies the labels, limits and error wording for both directions.
 * parseRegister turns text into a number and passes it to checkRegisterValue, which applies the
 * limits and completes a short stack pointer; flag letters for P skip that step. The functions
 * work on what they are given and change no register record themselves.
 */
#include "debugger/register_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "debugger/text_pieces.h"
#include "machine/hex_text.h"
#include "machine/load_report.h"

namespace {

constexpr std::string_view FLAG_LETTERS = "NV-BDIZC";  // bit 7 first

// `maximum` is inclusive. Labels must be upper case, because registerNamed raises only the typed
// letter before comparing.
struct RegisterRule {
    std::string_view label;
    std::uint32_t maximum;
    std::string_view range;  // as the error names it
};

// Indexed by RegisterName.
constexpr std::array<RegisterRule, 6> RULES = {{
    {"PC", 0xFFFF, "0000..FFFF"},
    {"A", 0xFF, "00..FF"},
    {"X", 0xFF, "00..FF"},
    {"Y", 0xFF, "00..FF"},
    {"P", 0xFF, "00..FF or flags like NV-BDIZC with '.' for a clear bit"},
    {"SP", 0x1FF, "00..FF or 0100..01FF"},
}};

constexpr std::uint32_t STACK_PAGE = 0x100;

// Reads the places from bit 7 down, so "N......C" gives 0x81. A letter counts only in its own
// place.
std::optional<std::uint8_t> parseFlagPlaces(std::string_view text)
{
    if (text.size() != FLAG_LETTERS.size()) {
        return std::nullopt;
    }
    std::uint8_t p = 0;
    for (std::size_t place = 0; place < text.size(); ++place) {
        const char letter = FLAG_LETTERS[place];
        const char given = text[place];
        // '-' is kept out of the lower-case test because adding the case offset to it gives 'M',
        // which would then pass for bit 5.
        const bool set = given == letter || (letter != '-' && given == letter + ('a' - 'A'));
        if (!set && given != '.') {
            return std::nullopt;
        }
        p = static_cast<std::uint8_t>(p << 1 | (set ? 1 : 0));
    }
    return p;
}

ParsedRegister refused(const RegisterRule& rule, std::string_view what)
{
    return {0, std::string(rule.label) + ": " + std::string(what) + "; it takes " + std::string(rule.range)};
}

}  // namespace

// The reverse of parseFlagPlaces: 0x24 becomes "..-..I..".
std::string formatFlags(std::uint8_t p)
{
    std::string text(FLAG_LETTERS);
    for (std::size_t place = 0; place < text.size(); ++place) {
        if ((p >> (7 - place) & 1) == 0) {
            text[place] = '.';
        }
    }
    return text;
}

std::string formatRegisterValues(const CpuRegisters& registers)
{
    std::string text = "A=";
    appendHex(text, registers.a, 2);
    text += " X=";
    appendHex(text, registers.x, 2);
    text += " Y=";
    appendHex(text, registers.y, 2);
    text += " P=";
    appendHex(text, registers.p, 2);
    text += " SP=";
    appendHex(text, registers.sp, 4);
    return text;
}

std::string formatRegisters(const CpuRegisters& registers, std::optional<std::uint64_t> cycles)
{
    std::string text = "PC=";
    appendHex(text, registers.pc, 4);
    text += ' ';
    text += formatRegisterValues(registers);
    if (cycles) {
        text += " CYCLES=" + std::to_string(*cycles);
    }
    return text;
}

// Judged by the stack pointer alone, which must lie in 0x0100..0x01FF. Values accepted by
// checkRegisterValue fall in that page, so an edited stack pointer does not make the processor
// look unreset.
bool hasBeenReset(const CpuRegisters& registers)
{
    return registers.sp >= STACK_PAGE && registers.sp < 2 * STACK_PAGE;
}

// Memory is read only when no reset has happened yet, to show the reset vector in place of the
// registers.
std::string registersReport(const CpuRegisters& registers, std::optional<std::uint64_t> cycles,
                            const ByteReader& memory)
{
    if (hasBeenReset(registers)) {
        return formatRegisters(registers, cycles);
    }
    return "registers: the processor has not been reset yet (" + resetVectorText(readResetVector(memory)) + ")";
}

std::string_view registerLabel(RegisterName name)
{
    return RULES[static_cast<std::size_t>(name)].label;
}

std::uint32_t registerValue(const CpuRegisters& registers, RegisterName name)
{
    switch (name) {
    case RegisterName::Pc:
        return registers.pc & 0xFFFF;
    case RegisterName::A:
        return registers.a;
    case RegisterName::X:
        return registers.x;
    case RegisterName::Y:
        return registers.y;
    case RegisterName::P:
        return registers.p;
    case RegisterName::Sp:
        return registers.sp;
    }
    return 0;
}

ParsedRegister parseRegister(RegisterName name, std::string_view text)
{
    const RegisterRule& rule = RULES[static_cast<std::size_t>(name)];
    text = trimmed(text);
    if (text.empty()) {
        return refused(rule, "no value given");
    }
    // Eight characters for P are always read as flags, with no second try as a number: "00000024"
    // is refused here, while "24" goes on to the hexadecimal path.
    if (name == RegisterName::P && text.size() == FLAG_LETTERS.size()) {
        const std::optional<std::uint8_t> p = parseFlagPlaces(text);
        if (!p) {
            return refused(rule, "'" + std::string(text) + "' are not flag places");
        }
        return {*p, ""};
    }
    const std::optional<std::uint32_t> value = parseHexDigits(withoutHexPrefix(text));
    if (!value) {
        return refused(rule, "'" + std::string(text) + "' is not a hexadecimal number");
    }
    return checkRegisterValue(name, *value, text);
}

ParsedRegister checkRegisterValue(RegisterName name, std::uint32_t value, std::string_view shown)
{
    const RegisterRule& rule = RULES[static_cast<std::size_t>(name)];
    // A short stack pointer gets its page added, so FD becomes 0x01FD. `value` is below 0x100
    // here, so the OR acts as an addition.
    if (name == RegisterName::Sp && value <= 0xFF) {
        return {STACK_PAGE | value, ""};
    }
    if (value > rule.maximum) {
        return refused(rule, "'" + std::string(shown) + "' is out of range");
    }
    return {value, ""};
}

std::optional<RegisterName> registerNamed(std::string_view label)
{
    for (std::size_t index = 0; index < RULES.size(); ++index) {
        const std::string_view name = RULES[index].label;
        // The sizes are compared first because std::equal reads as many characters from `label` as
        // `name` has.
        const bool same = name.size() == label.size() &&
                          std::equal(name.begin(), name.end(), label.begin(), [](char wanted, char given) {
                              return wanted == std::toupper(static_cast<unsigned char>(given));
                          });
        if (same) {
            // The cast holds only while RULES keeps the order of RegisterName.
            return static_cast<RegisterName>(index);
        }
    }
    return std::nullopt;
}
