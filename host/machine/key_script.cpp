/*
 * Turns the text of --keys into a flat list of key events, walking it once from left to right.
 * Plain characters are looked up by keyOfCharacter and braced names in NAMED_KEYS, and both go
 * through typeKey as a press followed at once by its release. Shift and Ctrl instead emit one
 * event per tag, with two flags tracking whether each is down. The walk stops at the first error
 * and leaves the events gathered so far in the result, so callers must look at the error first.
 */
#include "machine/key_script.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "key_table.h"

namespace {

struct NamedKey {
    std::string_view name;
    std::uint8_t virtualKey;
};

// Names are kept in lowercase because the lookup compares them with text already lowercased; an
// entry with a capital would never match.
constexpr std::array<NamedKey, 10> NAMED_KEYS{{
    {"return", 0x0D},
    {"enter", 0x0D},
    {"backspace", 0x08},
    {"left", 0x25},
    {"up", 0x26},
    {"right", 0x27},
    {"down", 0x28},
    {"escape", 0x1B},
    {"tab", 0x09},
    {"space", 0x20},
}};

struct CharacterKey {
    char character;
    std::uint8_t virtualKey;
};

// Punctuation on the keys of a US layout, unshifted.
constexpr std::array<CharacterKey, 11> PUNCTUATION_KEYS{{
    {' ', 0x20},
    {',', 0xBC},
    {'.', 0xBE},
    {'-', 0xBD},
    {'/', 0xBF},
    {';', 0xBA},
    {'=', 0xBB},
    {'\'', 0xDE},
    {'[', 0xDB},
    {']', 0xDD},
    {'\\', 0xDC},
}};

std::optional<std::uint8_t> keyOfCharacter(char c)
{
    // Windows gives letter and digit keys the codes of the ASCII capitals and digits, so 'a' and
    // 'A' both become 0x41 and '7' becomes 0x37. The cast matters because the ctype functions are
    // undefined for negative char values.
    if (std::isalpha(static_cast<unsigned char>(c))) {
        return static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c);
    }
    const auto found = std::find_if(PUNCTUATION_KEYS.begin(), PUNCTUATION_KEYS.end(),
                                    [c](const CharacterKey& key) { return key.character == c; });
    if (found == PUNCTUATION_KEYS.end()) {
        return std::nullopt;
    }
    return found->virtualKey;
}

std::string lowercase(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

void typeKey(std::vector<KeyEvent>& events, std::uint8_t virtualKey)
{
    events.push_back({virtualKey, true});
    events.push_back({virtualKey, false});
}

}  // namespace

ParsedKeys parseKeyScript(std::string_view text)
{
    ParsedKeys parsed;
    bool shiftHeld = false;
    bool controlHeld = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '{') {
            const auto key = keyOfCharacter(text[i]);
            if (!key) {
                parsed.error = std::string("--keys: no key types '") + text[i] + "' (see --help for the notation)";
                return parsed;
            }
            typeKey(parsed.events, *key);
            continue;
        }
        const std::size_t close = text.find('}', i);
        if (close == std::string_view::npos) {
            parsed.error = "--keys: '{' without a closing '}'";
            return parsed;
        }
        const std::string name = lowercase(text.substr(i + 1, close - i - 1));
        // Continues at the closing brace, which the loop's increment then steps over. A '}' met
        // outside a tag reaches keyOfCharacter and is refused.
        i = close;
        const bool release = name.starts_with('/');
        const std::string_view modifier = release ? std::string_view(name).substr(1) : std::string_view(name);
        if (modifier == "shift" || modifier == "ctrl") {
            bool& held = modifier == "shift" ? shiftHeld : controlHeld;
            // A press needs the key up and a release needs it down, so a second {Shift} or a
            // leading {/Ctrl} is an error.
            if (held != release) {
                parsed.error = "--keys: {" + name + "} " + (release ? "without a matching press" : "while already held");
                return parsed;
            }
            held = !release;
            parsed.events.push_back({modifier == "shift" ? VIRTUAL_KEY_SHIFT : VIRTUAL_KEY_CONTROL, !release});
            continue;
        }
        const auto named = std::find_if(NAMED_KEYS.begin(), NAMED_KEYS.end(),
                                        [&name](const NamedKey& key) { return key.name == name; });
        // A slash is understood only before the two modifiers, so {/Return} ends up here, as does
        // an empty {}.
        if (named == NAMED_KEYS.end()) {
            parsed.error = "--keys: unknown key name {" + name + "}";
            return parsed;
        }
        typeKey(parsed.events, named->virtualKey);
    }
    // Modifiers left held are released at the end, as fingers would be.
    if (controlHeld) {
        parsed.events.push_back({VIRTUAL_KEY_CONTROL, false});
    }
    if (shiftHeld) {
        parsed.events.push_back({VIRTUAL_KEY_SHIFT, false});
    }
    return parsed;
}
