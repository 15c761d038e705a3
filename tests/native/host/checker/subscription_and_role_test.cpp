// The MessageList's rules, judged on the words read from a plug-in's
// memory, and the role told by a plug-in's subscriptions and range.
#include <gtest/gtest.h>

#include <map>

#include "checker/role_inference.h"
#include "checker/subscription_checks.h"
#include "plugin_interface.h"

namespace {

// Drives the list reader, the list checks and the role inference with hand-made data. Only the
// reader's test goes through memoryHolding, whose answers bring readMessageList to each of its
// four ends. The checks get ListReading values built directly, so they are judged apart from the
// reader. The role cases pass subscriptions and an I/O range straight to inferRole, and the
// processor case borrows its entries from the list checks' sample.
constexpr std::uint32_t LIST_ADDRESS = 0x10000;

// Memory that holds `words` from LIST_ADDRESS on, and `readable` words in all.
WordReader memoryHolding(std::vector<std::uint32_t> words, std::size_t readable)
{
    // The words move into the closure because the reader is called after this function has
    // returned.
    return [words = std::move(words), readable](std::uint32_t address) -> std::optional<std::uint32_t> {
        // Four bytes to a word: address 0x10008 is index 2. An address below LIST_ADDRESS wraps
        // round in unsigned arithmetic to a huge index and so counts as unreadable.
        const std::size_t index = (address - LIST_ADDRESS) / 4;
        if (index >= readable) {
            return std::nullopt;
        }
        // Readable words beyond the given ones are 0, which is not the end mark, so a short list
        // can run on without an end.
        return index < words.size() ? words[index] : 0;
    };
}

TEST(MessageListReading, StopsAtTheEndTheLimitOrUnreadableMemory)
{
    // The 999 behind the mark must not show up among the entries. With 1 << 20 readable words,
    // only the mark can stop this reading.
    const ListReading ended =
        readMessageList(LIST_ADDRESS, memoryHolding({256, 257, MESSAGE_LIST_END, 999}, 1 << 20));
    EXPECT_EQ(ended.end, ListReading::End::Terminated);
    EXPECT_EQ(ended.entries, (std::vector<std::uint32_t>{256, 257}));

    // Address 0 is told apart from unreadable memory, though nothing can be read here either, and
    // it counts as an ended list.
    const ListReading null = readMessageList(0, memoryHolding({}, 0));
    EXPECT_EQ(null.end, ListReading::End::Null);
    EXPECT_TRUE(null.ended());

    // One entry, then zeros without an end mark, so it is the limit that stops the reading.
    const ListReading endless = readMessageList(LIST_ADDRESS, memoryHolding({273}, 1 << 20));
    EXPECT_EQ(endless.end, ListReading::End::NoEnd);
    EXPECT_EQ(endless.entries.size(), 1024u) << "read no further than the limit";

    // Memory ends after two words, before any mark. The entries read up to there are kept.
    const ListReading cut = readMessageList(LIST_ADDRESS, memoryHolding({256, 257}, 2));
    EXPECT_EQ(cut.end, ListReading::End::Unreadable);
    EXPECT_EQ(cut.entries.size(), 2u);
}

// A properly ended reading. As in the reader's own result, the end mark is not among the entries.
ListReading listOf(std::vector<std::uint32_t> entries)
{
    return {ListReading::End::Terminated, LIST_ADDRESS, std::move(entries)};
}

// The check is a plain function pointer, so one table can cover the end, uniqueness and
// known-number checks, which share a signature.
struct ListCheckCase {
    const char* name;
    CheckVerdict (*check)(const ListReading&);
    ListReading list;
    VerdictKind expected;
    // A part of the verdict's text, not the whole of it.
    const char* expectedWords;
};

class MessageListCheck : public testing::TestWithParam<ListCheckCase> {};

TEST_P(MessageListCheck, JudgesTheList)
{
    const ListCheckCase& c = GetParam();
    const CheckVerdict verdict = c.check(c.list);
    EXPECT_EQ(verdict.kind, c.expected) << verdict.text;
    EXPECT_NE(verdict.text.find(c.expectedWords), std::string::npos) << verdict.text;
}

// 1034 stands between 1030 and 1031: the numbers need not ascend for the end and uniqueness checks
// to pass.
const ListReading ZORVEL_LIST = listOf({1024, 1025, 1026, 1027, 1028, 1029, 1030, 1034, 1031, 1032, 1033, 1035, 1036});
const ListReading NULL_LIST{ListReading::End::Null, 0, {}};
// Holds 256 twice on purpose. The uniqueness check must still answer Skip, since a list without an
// end is not judged any further.
const ListReading ENDLESS_LIST{ListReading::End::NoEnd, LIST_ADDRESS, {256, 256}};
// Three entries were read, so the failure is reported at entry 3, counting from 0.
const ListReading CUT_LIST{ListReading::End::Unreadable, LIST_ADDRESS, {256, 257, 273}};

// The known-number cases mark out what is judged: 1039 and 0x7FFF fail, while 15 and 273 below
// 1024, and 0x8000 and 0xC123 above 0x7FFF, pass. A repeated number is named once, in the order of
// the list: 256, then 1037.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageListCheck,
    testing::Values(
        ListCheckCase{"ended", checkListEnd, ZORVEL_LIST, VerdictKind::Pass, ""},
        ListCheckCase{"null", checkListEnd, NULL_LIST, VerdictKind::Pass, ""},
        ListCheckCase{"endless", checkListEnd, ENDLESS_LIST, VerdictKind::Fail,
                      "no MESSAGE_LIST_END (0xBFFF) in the first 1024 entries"},
        ListCheckCase{"cut", checkListEnd, CUT_LIST, VerdictKind::Fail, "cannot be read at entry 3"},
        ListCheckCase{"unique", checkListUnique, ZORVEL_LIST, VerdictKind::Pass, ""},
        ListCheckCase{"twice", checkListUnique, listOf({256, 257, 256, 1037, 1037}), VerdictKind::Fail,
                      "256 (WM_KEYDOWN), 1037 (CPUM_STARTED) more than once"},
        ListCheckCase{"unique_of_endless", checkListUnique, ENDLESS_LIST, VerdictKind::Skip, "has no end"},
        ListCheckCase{"known", checkListKnown, listOf({273, 1037, 1038, 0x8000, 0xC123, 15}), VerdictKind::Pass,
                      ""},
        ListCheckCase{"unknown_private", checkListKnown, listOf({1024, 1039, 0x7FFF}), VerdictKind::Fail,
                      "private number 1039, 32767, which no message of the interface has"},
        ListCheckCase{"known_of_cut", checkListKnown, CUT_LIST, VerdictKind::Skip, "has no end"}),
    [](const testing::TestParamInfo<ListCheckCase>& info) { return info.param.name; });

// The last two arguments are wording, not data. One opens the sentence and the other closes it, as
// the full text expected below shows.
TEST(MessageListCheck, SeesAListThatChangedOrGrew)
{
    const ListReading first = listOf({256, 257});
    const std::string before = "it held before";
    EXPECT_EQ(checkListUnchanged(first, listOf({256, 257}), "after a second InitDll", before).kind,
              VerdictKind::Pass);
    ListReading moved = listOf({256, 257});
    moved.address = LIST_ADDRESS + 64;
    EXPECT_EQ(checkListUnchanged(first, moved, "after a second InitDll", before).kind, VerdictKind::Pass)
        << "the entries count, not where they are";

    // The old entries followed by the same ones again, as an InitDll that appends on every call
    // would leave them.
    const CheckVerdict grew =
        checkListUnchanged(first, listOf({256, 257, 256, 257}), "after a second InitDll", before);
    EXPECT_EQ(grew.kind, VerdictKind::Fail);
    EXPECT_EQ(grew.text, "after a second InitDll the list holds 4 entries: 256 257 256 257 (it grew), not the "
                         "2 entries: 256 257 it held before");
    // The same length with one other entry is a change but no growth, so the text must not say
    // that it grew.
    const CheckVerdict changed =
        checkListUnchanged(first, listOf({256, 273}), "after the messages were delivered", "InitDll handed over");
    EXPECT_EQ(changed.kind, VerdictKind::Fail);
    EXPECT_EQ(changed.text.find("grew"), std::string::npos) << changed.text;
    // The two readings are equal, yet without an end there is nothing complete to compare, hence
    // Skip and not Pass.
    EXPECT_EQ(checkListUnchanged(ENDLESS_LIST, ENDLESS_LIST, "later", before).kind, VerdictKind::Skip);
}

struct RoleCase {
    const char* name;
    std::vector<std::uint32_t> subscriptions;
    // The rows without a range have 0 here and in ioLast.
    std::uint32_t ioFirst;
    std::uint32_t ioLast;
    PluginRole expected;
    const char* expectedWhy;
};

class RoleInference : public testing::TestWithParam<RoleCase> {};

TEST_P(RoleInference, TellsTheRoleAndWhy)
{
    const RoleCase& c = GetParam();
    const InferredRole inferred = inferRole(c.subscriptions, c.ioFirst, c.ioLast);
    EXPECT_EQ(inferred.role, c.expected) << inferred.why;
    EXPECT_NE(inferred.why.find(c.expectedWhy), std::string::npos) << inferred.why;
}

// One sign is not enough for a panel or a keyboard: 273 without the notifications, or the key
// messages without a range, fall back to Device. CPUM_START alone does make a processor, whereas
// CPUM_STARTED and CPUM_REQUEST_RESET beside a range leave a device a device.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoleInference,
    testing::Values(
        RoleCase{"processor", ZORVEL_LIST.entries, 0, 0, PluginRole::Processor,
                 "it takes CPUM_SET_SPEED, CPUM_GET_REGISTERS, CPUM_STEP"},
        RoleCase{"processor_by_start_alone", {CPUM_START}, 0, 0, PluginRole::Processor, "CPUM_START"},
        RoleCase{"panel", {273, 1037, 1038}, 0, 0, PluginRole::Panel,
                 "it takes WM_COMMAND and CPUM_STARTED, CPUM_STOPPED and none of a processor's"},
        RoleCase{"keyboard", {256, 257}, 0xD015, 0xD01E, PluginRole::Keyboard,
                 "it takes WM_KEYDOWN, WM_KEYUP and claims the I/O range 0xD015..0xD01E"},
        RoleCase{"device_with_requests", {CPUM_STARTED, CPUM_REQUEST_RESET}, 0xC000, 0xC00F, PluginRole::Device,
                 "it claims the I/O range 0xC000..0xC00F"},
        RoleCase{"keys_without_range", {256, 257}, 0, 0, PluginRole::Device, "fits no other role"},
        RoleCase{"commands_without_notifications", {273}, 0, 0, PluginRole::Device, "fits no other role"},
        RoleCase{"nothing", {}, 0, 0, PluginRole::Device, "fits no other role"}),
    [](const testing::TestParamInfo<RoleCase>& info) { return info.param.name; });

}  // namespace
