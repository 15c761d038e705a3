/*
 * Judges a keyboard plug-in from recorded observations: what it registered, what it sent and wrote
 * on each key event, what its registers read afterwards, and the values its random register
 * delivered. Nothing here drives the plug-in; callers pass in the recordings and get a
 * CheckVerdict with evidence. The key checks gather one problem text per broken rule and show the
 * first few, while the random checks rest on counts, chi-square tests and comparisons of
 * sequences. The rules are split so that a single wrong behaviour tends to fail one check, which
 * is why several checks compare the plug-in with its own earlier reading instead of the table.
 */
#include "checker/keyboard_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "checker/message_names.h"
#include "key_table.h"
#include "plugin_interface.h"

namespace {

constexpr std::uint8_t VK_A = 0x41;
constexpr std::uint8_t VK_B = 0x42;
constexpr std::uint8_t VK_F1 = 0x70;
constexpr std::uint8_t SHIFT = VIRTUAL_KEY_SHIFT;
constexpr std::uint8_t CONTROL = VIRTUAL_KEY_CONTROL;
constexpr std::uint8_t NONE = KEY_NONE;
constexpr std::uint32_t VALUES = 255;  // RNG_VALUE delivers 0..254
// The standard normal quantile exceeded once in RANDOM_FALSE_ALARM_ODDS.
constexpr double Z_ONE_IN_A_MILLION = 4.7534;

// The fields are press or release, virtual key, auto-repeat, the IRQ source expected (0 for no
// IRQ), then KBD_KEY and KBD_MODIFIERS as they should read afterwards. A -1 leaves that register
// unjudged for the step; here the modifiers are left to the modifier sequence.
constexpr KeyStep DOWN_A{true, VK_A, false, SOURCE_KEY_PRESSED, VK_A, -1};
constexpr KeyStep REPEAT_A{true, VK_A, true, SOURCE_KEY_PRESSED, VK_A, -1};
constexpr KeyStep UP_A{false, VK_A, false, SOURCE_KEY_RELEASED, NONE, -1};

// Windows repeats a held key with more WM_KEYDOWN: each is another press.
constexpr KeyStep REPEAT_STEPS[] = {DOWN_A, REPEAT_A, REPEAT_A, REPEAT_A, UP_A};

// The device holds one key: a second press replaces it, any release ends it.
constexpr KeyStep ONE_KEY_STEPS[] = {
    DOWN_A,
    {true, VK_B, false, SOURCE_KEY_PRESSED, VK_B, -1},
    {false, VK_A, false, SOURCE_KEY_RELEASED, NONE, -1},
    {false, VK_B, false, 0, NONE, -1},
    DOWN_A,
    {true, VK_F1, false, 0, NONE, -1},
    {false, VK_F1, false, 0, NONE, -1},
};

// Shift and Control set and clear their bits, raise nothing and leave the key alone.
// What KBD_KEY reads with Shift held is keyboard-shifted-keys' to judge;
// that the key stays down shows in its release IRQ.
constexpr std::int16_t ANY_KEY = -1;
// The first four steps follow the bits alone: Shift gives 0x01, Control on top 0x03, releasing
// Shift leaves 0x02 and releasing Control 0x00. The rest repeats this with A held. The repeated
// Shift press must still read 0x01, which catches a device that toggles the bit on each message.
// Once Shift is up again, KBD_KEY has to read A before its release.
constexpr KeyStep MODIFIER_STEPS[] = {
    {true, SHIFT, false, 0, NONE, 0x01},      {true, CONTROL, false, 0, NONE, 0x03},
    {false, SHIFT, false, 0, NONE, 0x02},     {false, CONTROL, false, 0, NONE, 0x00},
    {true, VK_A, false, SOURCE_KEY_PRESSED, VK_A, 0x00},
    {true, SHIFT, false, 0, ANY_KEY, 0x01},   {true, SHIFT, true, 0, ANY_KEY, 0x01},
    {true, CONTROL, false, 0, ANY_KEY, 0x03}, {false, CONTROL, false, 0, ANY_KEY, 0x01},
    {false, SHIFT, false, 0, VK_A, 0x00},     {false, VK_A, false, SOURCE_KEY_RELEASED, NONE, 0x00},
};

// The step arrays and this table have static storage, so the span that keyScripts() returns stays
// valid for the whole run.
constexpr KeyScript KEY_SCRIPTS[] = {
    {"keyboard-repeat", REPEAT_STEPS},
    {"keyboard-one-key", ONE_KEY_STEPS},
    {"keyboard-modifiers", MODIFIER_STEPS},
};

// `of` carries both the number judged and the phrase after it. Five problems among 20 presses give
// "5 of 20 presses broke the rule: ", then the first three joined by semicolons and a final "...".
std::string firstOf(const std::vector<std::string>& problems, std::size_t total, const std::string& of)
{
    constexpr std::size_t SHOWN = 3;
    std::string text = std::to_string(total) + " of " + of + ": ";
    for (std::size_t i = 0; i < std::min(problems.size(), SHOWN); ++i) {
        text += (i == 0 ? "" : "; ") + problems[i];
    }
    return problems.size() > SHOWN ? text + "; ..." : text;
}

std::string keyName(std::uint8_t virtualKey)
{
    return "VK " + hexByte(virtualKey);
}

// The source and key shown are those recorded with each send, not the final ones, so the text
// reveals a register that was set too late.
std::string describeSends(const KeyEventSeen& event)
{
    if (event.sent.empty()) {
        return "sent nothing";
    }
    std::string text = "sent";
    for (const DeviceSend& send : event.sent) {
        text += " " + describeMessage(send.message) + " (" + std::to_string(send.wParam) + ", " +
                std::to_string(send.lParam) + ") with IRQ_SOURCE " + hexByte(send.sourceThen) + " and KBD_KEY " +
                hexByte(send.keyThen);
    }
    return text;
}

// Whether an IRQ was requested at all, where `source` (0 for none) says
// whether one is: the sequences judge no more, so that a wrong source byte
// fails the press or the release alone.
std::string irqCountProblem(const KeyEventSeen& event, std::uint8_t source)
{
    // Exactly one message is required where an IRQ is due, so a doubled request fails as well as a
    // missing one. Where none is due, any message at all fails. Parameters and memory writes are
    // left to requestProblem().
    const bool oneRequest = event.sent.size() == 1 && event.sent.front().message == CPUM_REQUEST_IRQ;
    if (source == 0 ? event.sent.empty() : oneRequest) {
        return "";
    }
    return describeSends(event) + (source == 0 ? ", where it raises no IRQ"
                                               : ", where it raises one IRQ (IRQ_SOURCE " + hexByte(source) + ")");
}

// What differs from one CPUM_REQUEST_IRQ (0, 0) with IRQ_SOURCE `source`
// (0: nothing sent at all) and one memory write; empty when nothing does.
std::string requestProblem(const KeyEventSeen& event, std::uint8_t source)
{
    // A key that raises no IRQ must not write memory either: setting IRQ_SOURCE without sending a
    // request already breaks the rule.
    if (source == 0) {
        return event.sent.empty() && event.writes == 0
                   ? ""
                   : describeSends(event) + " and made " + std::to_string(event.writes) +
                         " memory writes, where it raises no IRQ";
    }
    // The size test comes first because front() on an empty list is undefined.
    const bool oneRequest = event.sent.size() == 1 && event.sent.front().message == CPUM_REQUEST_IRQ &&
                            event.sent.front().wParam == 0 && event.sent.front().lParam == 0;
    const std::string where = ", where it writes " + hexByte(source) +
                              " to IRQ_SOURCE (0x020B) through writeMemory and then sends one CPUM_REQUEST_IRQ (0, 0)";
    if (!oneRequest) {
        return describeSends(event) + where;
    }
    // Looks at the byte as it stood when the request arrived. A device that sends first and writes
    // afterwards ends with the right value but fails here.
    if (event.sent.front().sourceThen != source) {
        return "IRQ_SOURCE held " + hexByte(event.sent.front().sourceThen) + " when its CPUM_REQUEST_IRQ arrived" +
               where;
    }
    // Reached only when the request and its source byte are right. Zero writes then means that the
    // byte did not get there through a counted write, and two or more means that something else
    // was written too or the byte was written twice.
    if (event.writes != 1) {
        return "made " + std::to_string(event.writes) + " memory writes" + where;
    }
    return "";
}

std::string describeStep(const KeyStep& step)
{
    const std::string name = step.virtualKey == SHIFT     ? "Shift"
                             : step.virtualKey == CONTROL ? "Control"
                                                          : keyName(step.virtualKey);
    return std::string(step.press ? (step.autoRepeat ? "WM_KEYDOWN (repeated) " : "WM_KEYDOWN ") : "WM_KEYUP ") + name;
}

std::string describeSeen(const KeyEventSeen& seen)
{
    return describeSends(seen) + ", " + std::to_string(seen.writes) + " memory writes; then KBD_KEY " +
           hexByte(seen.keyAfter) + ", KBD_MODIFIERS " + hexByte(seen.modifiersAfter);
}

// The format must hold exactly two conversions for doubles. Longer text is cut at 63 characters.
std::string formatted(const char* format, double a, double b)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string describeChiSquare(const ChiSquare& test, const std::string& of)
{
    return "chi-square of " + of + " over " + std::to_string(test.samples) + " samples: " +
           formatted("%.1f, the limit %.1f", test.statistic, test.limit) + " for " +
           std::to_string(test.degreesOfFreedom) + " degrees of freedom";
}

// `samples` must be the sum of `counts`, since the expected count per value is derived from it.
ChiSquare chiSquareOf(const std::array<std::uint32_t, VALUES>& counts, std::uint32_t samples)
{
    ChiSquare test;
    test.samples = samples;
    // The counts add up to the number of samples, so one of the 255 is determined by the others:
    // 254 degrees of freedom.
    test.degreesOfFreedom = VALUES - 1;
    const double expected = static_cast<double>(samples) / VALUES;
    for (std::uint32_t count : counts) {
        const double difference = static_cast<double>(count) - expected;
        // With 25500 samples each value is expected 100 times, and one seen 120 times adds 400 /
        // 100 = 4. Without samples the expected count is 0; the test avoids dividing by it and
        // leaves the statistic at 0, which is under the limit.
        test.statistic += expected > 0 ? difference * difference / expected : 0;
    }
    // The Wilson-Hilferty approximation of the chi-square quantile.
    const double k = test.degreesOfFreedom;
    const double term = 2.0 / (9.0 * k);
    // For 254 degrees of freedom this comes to about 376, against a mean of 254 for an even
    // spread.
    test.limit = k * std::pow(1.0 - term + Z_ONE_IN_A_MILLION * std::sqrt(term), 3.0);
    return test;
}

std::string sequenceText(std::span<const std::uint8_t> values)
{
    std::string text;
    for (std::size_t i = 0; i < std::min<std::size_t>(values.size(), 12); ++i) {
        // hexByte() puts "0x" in front, which is dropped to keep a run of values short.
        text += (i == 0 ? "" : " ") + hexByte(values[i]).substr(2);
    }
    return values.size() > 12 ? text + " ..." : text;
}

}  // namespace

CheckVerdict checkKeyboardRegistration(std::span<const std::uint32_t> subscriptions, std::uint32_t ioFirst,
                                       std::uint32_t ioLast)
{
    std::string listed;
    for (std::uint32_t message : subscriptions) {
        listed += (listed.empty() ? "" : ", ") + describeMessage(message);
    }
    const std::vector<std::string> evidence = {"the MessageList: " + (listed.empty() ? "empty" : listed),
                                               "the I/O range: " + hexWord(ioFirst) + ".." + hexWord(ioLast)};
    // Both messages are required, and further ones in the list are accepted. A missing message is
    // reported ahead of a wrong range, but the evidence shows both.
    for (std::uint32_t message : {PLUGIN_WM_KEYDOWN, PLUGIN_WM_KEYUP}) {
        if (std::ranges::find(subscriptions, message) == subscriptions.end()) {
            return CheckVerdict::fail("the MessageList lacks " + describeMessage(message) +
                                          ", where a keyboard takes WM_KEYDOWN and WM_KEYUP",
                                      evidence);
        }
    }
    // The range must match at both ends: claiming more addresses fails just as claiming fewer
    // does.
    if (ioFirst != KEYBOARD_RANGE_FIRST || ioLast != KEYBOARD_RANGE_LAST) {
        return CheckVerdict::fail("the keyboard claims " + hexWord(ioFirst) + ".." + hexWord(ioLast) +
                                      ", where it claims the ten addresses 0xD015..0xD01E",
                                  evidence);
    }
    return CheckVerdict::pass(evidence);
}

// Virtual key 0 gives KEY_NONE without a look at the table. The table, press and release checks
// all ask here, so they agree on which keys are known and should raise IRQs.
std::uint8_t expectedKeyCode(std::uint8_t virtualKey)
{
    return virtualKey == 0 ? KEY_NONE : keyTable[virtualKey];
}

bool isModifierKey(std::uint8_t virtualKey)
{
    return virtualKey == SHIFT || virtualKey == CONTROL;
}

CheckVerdict checkKeyTable(std::span<const KeyStroke> strokes)
{
    std::vector<std::string> problems;
    std::uint32_t mapped = 0;
    for (const KeyStroke& stroke : strokes) {
        const std::uint8_t expected = expectedKeyCode(stroke.virtualKey);
        mapped += expected != KEY_NONE ? 1 : 0;
        // Keys outside the table are judged too: they must read KEY_NONE while down.
        if (stroke.press.keyAfter != expected) {
            problems.push_back(keyName(stroke.virtualKey) + " read " + hexByte(stroke.press.keyAfter) +
                               " while down, where the table gives " + hexByte(expected));
        }
    }
    const std::vector<std::string> evidence = {
        "pressed and released " + std::to_string(strokes.size()) + " virtual keys (all but Shift and Control): " +
        std::to_string(mapped) + " of them in the table, the rest KEY_NONE (0xFF)"};
    if (problems.empty()) {
        return CheckVerdict::pass(evidence);
    }
    return CheckVerdict::fail(
        firstOf(problems, problems.size(), std::to_string(strokes.size()) + " keys read another KBD_KEY than the table's"),
        evidence);
}

// Pairs the two runs by position, so both must hold the same keys in the same order; strokes
// beyond the shorter run are not compared. The reference is the plug-in's own reading without
// Shift, so a wrong code that stays the same under Shift fails checkKeyTable() and not this check.
CheckVerdict checkShiftedKeys(std::span<const KeyStroke> plain, std::span<const KeyStroke> shifted)
{
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < plain.size() && i < shifted.size(); ++i) {
        if (shifted[i].press.keyAfter != plain[i].press.keyAfter) {
            problems.push_back(keyName(shifted[i].virtualKey) + " read " + hexByte(shifted[i].press.keyAfter) +
                               " with Shift held and " + hexByte(plain[i].press.keyAfter) + " without");
        }
    }
    const std::vector<std::string> evidence = {"pressed and released the " + std::to_string(shifted.size()) +
                                               " keys again with Shift held"};
    if (problems.empty()) {
        return CheckVerdict::pass(evidence);
    }
    return CheckVerdict::fail(firstOf(problems, problems.size(),
                                      std::to_string(shifted.size()) + " keys read another code with Shift held") +
                                  ", where the table's code does not depend on Shift (letters are capitals "
                                  "whatever its state)",
                              evidence);
}

CheckVerdict checkKeyPresses(std::span<const KeyStroke> strokes)
{
    std::vector<std::string> problems;
    for (const KeyStroke& stroke : strokes) {
        const std::uint8_t expected = expectedKeyCode(stroke.virtualKey);
        const bool known = expected != KEY_NONE;
        // Source 0 asks requestProblem() for complete silence, the rule for a key that is not in
        // the table.
        std::string problem = requestProblem(stroke.press, known ? SOURCE_KEY_PRESSED : 0);
        // front() is valid here because an empty problem for a known key means that exactly one
        // message was sent. For an unknown key it means that none was, so `known` has to be tested
        // first. Comparing with keyAfter and not with the table keeps a wrong code out of this
        // check: only a key register set after the request fails.
        if (problem.empty() && known && stroke.press.sent.front().keyThen != stroke.press.keyAfter) {
            problem = "KBD_KEY read " + hexByte(stroke.press.sent.front().keyThen) +
                      " when its CPUM_REQUEST_IRQ arrived and " + hexByte(stroke.press.keyAfter) +
                      " afterwards, where the key is in place before the request";
        }
        if (!problem.empty()) {
            problems.push_back("WM_KEYDOWN " + keyName(stroke.virtualKey) + (known ? "" : " (not in the table)") + ": " +
                               problem);
        }
    }
    const std::vector<std::string> evidence = {"WM_KEYDOWN of " + std::to_string(strokes.size()) + " virtual keys"};
    return problems.empty() ? CheckVerdict::pass(evidence)
                            : CheckVerdict::fail(firstOf(problems, problems.size(),
                                                         std::to_string(strokes.size()) + " presses broke the rule"),
                                                 evidence);
}

CheckVerdict checkKeyReleases(std::span<const KeyStroke> strokes)
{
    std::vector<std::string> problems;
    for (const KeyStroke& stroke : strokes) {
        const bool known = expectedKeyCode(stroke.virtualKey) != KEY_NONE;
        std::string problem = requestProblem(stroke.release, known ? SOURCE_KEY_RELEASED : 0);
        // This holds for unknown keys as well: after any release KBD_KEY must read 0xFF, even
        // though no IRQ is due.
        if (problem.empty() && stroke.release.keyAfter != KEY_NONE) {
            problem = "KBD_KEY reads " + hexByte(stroke.release.keyAfter) + " afterwards, where no key is down (0xFF)";
        }
        if (!problem.empty()) {
            problems.push_back("WM_KEYUP " + keyName(stroke.virtualKey) + (known ? "" : " (not in the table)") + ": " +
                               problem);
        }
    }
    const std::vector<std::string> evidence = {"WM_KEYUP of " + std::to_string(strokes.size()) + " virtual keys"};
    return problems.empty() ? CheckVerdict::pass(evidence)
                            : CheckVerdict::fail(firstOf(problems, problems.size(),
                                                         std::to_string(strokes.size()) + " releases broke the rule"),
                                                 evidence);
}

std::span<const KeyScript> keyScripts()
{
    return KEY_SCRIPTS;
}

// Builds the lParam that Windows passes with a key message: repeat count in the low word, bit 30
// set if the key was already down, bit 31 set for a release. A first press gives 0x00000001, a
// repeat 0x40000001 and a release 0xC0000001. The scan code bits stay zero.
std::uint32_t keyMessageBits(const KeyStep& step)
{
    constexpr std::uint32_t REPEAT_COUNT_ONE = 0x0001;
    constexpr std::uint32_t PREVIOUS_STATE = 1u << 30;
    constexpr std::uint32_t TRANSITION = 1u << 31;
    if (!step.press) {
        return REPEAT_COUNT_ONE | PREVIOUS_STATE | TRANSITION;
    }
    return REPEAT_COUNT_ONE | (step.autoRepeat ? PREVIOUS_STATE : 0);
}

CheckVerdict checkKeyScript(const KeyScript& script, std::span<const KeyEventSeen> seen)
{
    std::vector<std::string> evidence;
    std::vector<std::string> problems;
    // Stops at the shorter of the two, so an interrupted run still yields evidence for the steps
    // that were made.
    for (std::size_t i = 0; i < script.steps.size() && i < seen.size(); ++i) {
        const KeyStep& step = script.steps[i];
        const KeyEventSeen& event = seen[i];
        evidence.push_back(describeStep(step) + ": " + describeSeen(event));
        std::string problem = irqCountProblem(event, step.irqSource);
        // Each step reports its first problem only, in the order IRQ, key, modifiers. The test for
        // a negative value skips a register that the step does not judge.
        if (problem.empty() && step.keyAfter >= 0 && event.keyAfter != step.keyAfter) {
            problem = "KBD_KEY reads " + hexByte(event.keyAfter) + " afterwards, where it reads " +
                      hexByte(static_cast<std::uint32_t>(step.keyAfter));
        }
        if (problem.empty() && step.modifiersAfter >= 0 && event.modifiersAfter != step.modifiersAfter) {
            problem = "KBD_MODIFIERS reads " + hexByte(event.modifiersAfter) + " afterwards, where it reads " +
                      hexByte(static_cast<std::uint32_t>(step.modifiersAfter)) +
                      " (bit 0 Shift, bit 1 Control, no other bit)";
        }
        if (!problem.empty()) {
            problems.push_back("step " + std::to_string(i + 1) + ", " + describeStep(step) + ": " + problem);
        }
    }
    // Comes before the look at the problems: an incomplete sequence is skipped whatever its first
    // steps showed.
    if (seen.size() != script.steps.size()) {
        return CheckVerdict::skip("not every step of the sequence was made", evidence);
    }
    if (problems.empty()) {
        return CheckVerdict::pass(evidence);
    }
    return CheckVerdict::fail(firstOf(problems, problems.size(), std::to_string(seen.size()) + " steps broke the rule"),
                              evidence);
}

// `held` is the state recorded with A and Shift down before the probes. Every probe is measured
// against it and not against the probe before, so a register that one access changes for good is
// reported for the later ones too.
CheckVerdict checkRegisters(const KeyEventSeen& held, std::span<const RegisterProbe> probes)
{
    std::vector<std::string> evidence = {"with A and Shift held KBD_KEY reads " + hexByte(held.keyAfter) +
                                         " and KBD_MODIFIERS " + hexByte(held.modifiersAfter)};
    std::vector<std::string> problems;
    for (const RegisterProbe& probe : probes) {
        const std::string call = std::string(probe.write ? "a write of " : "a read of ") + hexWord(probe.address);
        evidence.push_back(call + ": data " + hexByte(probe.dataBefore) + " -> " + hexByte(probe.dataAfter) +
                           "; then KBD_KEY " + hexByte(probe.keyAfter) + ", KBD_MODIFIERS " +
                           hexByte(probe.modifiersAfter));
        // Only reads up to and including the random register may put a value into data. Writes,
        // and reads of the claimed addresses above it, must hand the byte back unchanged.
        const bool leavesData = probe.write || probe.address > KEYBOARD_RANDOM_REGISTER;
        if (leavesData && probe.dataAfter != probe.dataBefore) {
            problems.push_back(call + " changed the byte at data from " + hexByte(probe.dataBefore) + " to " +
                               hexByte(probe.dataAfter) + ", where it leaves it as it was");
        }
        if (probe.keyAfter != held.keyAfter || probe.modifiersAfter != held.modifiersAfter) {
            problems.push_back(call + " left KBD_KEY " + hexByte(probe.keyAfter) + " and KBD_MODIFIERS " +
                               hexByte(probe.modifiersAfter) + ", where they read " + hexByte(held.keyAfter) +
                               " and " + hexByte(held.modifiersAfter) +
                               " before: writes are ignored and reads change nothing");
        }
    }
    if (problems.empty()) {
        return CheckVerdict::pass(evidence);
    }
    return CheckVerdict::fail(firstOf(problems, problems.size(), std::to_string(probes.size()) + " accesses broke the rule"),
                              evidence);
}

ChiSquare valueUniformity(std::span<const std::uint8_t> values)
{
    std::array<std::uint32_t, VALUES> counts{};
    std::uint32_t samples = 0;
    for (std::uint8_t value : values) {
        // A 255 is left out of both the counts and the samples, which also keeps the index inside
        // the array. It is checkRandomRange() that fails such a value, so it does not disturb the
        // test of the spread.
        if (value < VALUES) {
            ++counts[value];
            ++samples;
        }
    }
    return chiSquareOf(counts, samples);
}

// Tests whether a read depends on the one before it. The differences of independent, evenly spread
// draws are themselves evenly spread modulo 255, while a plain counter spreads its values
// perfectly but puts every difference on 1.
ChiSquare successionUniformity(std::span<const std::uint8_t> values)
{
    std::array<std::uint32_t, VALUES> counts{};
    std::uint32_t samples = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (values[i] < VALUES && values[i - 1] < VALUES) {
            // VALUES is added before subtracting so that the result cannot go below zero: from 250
            // to 4 the difference is (4 + 255 - 250) % 255 = 9.
            ++counts[(values[i] + VALUES - values[i - 1]) % VALUES];
            ++samples;
        }
    }
    return chiSquareOf(counts, samples);
}

CheckVerdict checkRandomRange(std::span<const std::uint8_t> values)
{
    const auto above = static_cast<std::uint32_t>(std::ranges::count_if(values, [](std::uint8_t v) { return v >= VALUES; }));
    // The chance of n reads without a 255 is (255/256)^n, so the exponent is n times
    // log10(256/255), about 0.0017. For 100000 reads the text says 10^169, the fraction being cut
    // off.
    const std::vector<std::string> evidence = {
        std::to_string(values.size()) + " reads of RNG_VALUE (0xD017), the first " + sequenceText(values),
        "a generator of all 256 byte values goes so many reads without a 255 once in 10^" +
            std::to_string(static_cast<int>(static_cast<double>(values.size()) * std::log10(256.0 / 255.0))) +
            " runs"};
    if (above == 0) {
        return CheckVerdict::pass(evidence);
    }
    return CheckVerdict::fail("RNG_VALUE read 255 " + std::to_string(above) + " times in " +
                                  std::to_string(values.size()) + " reads, where it delivers 0..254 (the draw modulo 255)",
                              evidence);
}

CheckVerdict checkRandomDraws(std::span<const std::uint8_t> values)
{
    const ChiSquare spread = valueUniformity(values);
    const ChiSquare succession = successionUniformity(values);
    const std::vector<std::string> evidence = {describeChiSquare(spread, "the values"),
                                               describeChiSquare(succession, "the differences of successive reads")};
    // Tested ahead of the spread because a stuck or strongly patterned generator can fail both,
    // and the dependence between reads is then the more telling answer. A statistic equal to the
    // limit passes.
    if (succession.statistic > succession.limit) {
        return CheckVerdict::fail("successive reads of RNG_VALUE are not independent draws (" +
                                      describeChiSquare(succession, "their differences") +
                                      ", exceeded by a fresh draw at every read once in a million runs)",
                                  evidence);
    }
    if (spread.statistic > spread.limit) {
        return CheckVerdict::fail("the values of RNG_VALUE are not spread evenly over 0..254 (" +
                                      describeChiSquare(spread, "the values") +
                                      ", exceeded by a uniform draw once in a million runs)",
                                  evidence);
    }
    return CheckVerdict::pass(evidence);
}

CheckVerdict checkRandomThreads(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
                                std::uint32_t concurrentReads)
{
    const std::vector<std::string> evidence = {
        "a first new thread read " + sequenceText(first), "a second new thread read " + sequenceText(second),
        "two threads then read " + std::to_string(concurrentReads) + " values at once"};
    // Equal means the same length and the same values in order. Both spans need some values, as
    // two empty ones would count as the same sequence. The reads made at once by two threads are
    // only mentioned in the evidence and are not judged here.
    if (std::ranges::equal(first, second)) {
        return CheckVerdict::fail("two new threads read the same " + std::to_string(first.size()) +
                                      " values from RNG_VALUE: each thread has a generator of its own, unseeded, "
                                      "where the device has one generator, seeded in InitDll, for every thread "
                                      "(a good generator repeats so long a sequence once in 255^" +
                                      std::to_string(first.size()) + ")",
                                  evidence);
    }
    return CheckVerdict::pass(evidence);
}

// The two InitDll calls must lie far enough apart for the tick count to move. It advances in steps
// of several milliseconds, so calls closer than one step could give equal seeds, and equal values,
// in a device that does seed from the clock.
CheckVerdict checkRandomSeed(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
                             std::uint32_t millisecondsApart)
{
    const std::vector<std::string> evidence = {"after InitDll: " + sequenceText(first),
                                               "after a second InitDll " + std::to_string(millisecondsApart) +
                                                   " ms later: " + sequenceText(second)};
    if (std::ranges::equal(first, second)) {
        return CheckVerdict::fail("RNG_VALUE read the same " + std::to_string(first.size()) + " values after an InitDll " +
                                      std::to_string(millisecondsApart) +
                                      " ms later: the seed does not come from the clock, where InitDll seeds the "
                                      "generator with the tick count",
                                  evidence);
    }
    return CheckVerdict::pass(evidence);
}
