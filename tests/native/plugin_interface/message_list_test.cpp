/*
 * Checks that a message list keeps appended values in order with MESSAGE_LIST_END behind the last
 * one, and that a failed creation reports 0 and hands back a null list. MessageList is a plain
 * pointer without an owner, so the tests pair createMessageList with freeMessageList themselves.
 * Between the two, values go in through appendMessage and the slots are read directly. A list of
 * capacity n has n + 1 slots, the extra one being for the terminator.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "message_list.h"

namespace {

// The slots of a list up to and including its terminator.
std::vector<std::uint32_t> slotsOf(MessageList list)
{
    // The loop has no bound but the terminator, so the list must be non-null and terminated. The
    // slot is stored before it is tested, which is why the result includes the terminator.
    std::vector<std::uint32_t> slots;
    for (std::size_t i = 0;; ++i) {
        slots.push_back(list[i]);
        if (list[i] == MESSAGE_LIST_END) {
            return slots;
        }
    }
}

// A plug-in whose list could not be made still appends its subscriptions
// and frees the list at detach; both must accept the null list.
TEST(MessageList, CreateWithZeroCapacityHandsBackANullListThatAppendAndFreeAccept)
{
    // A non-null start value makes the null check below meaningful: it passes only if
    // createMessageList stored null itself.
    MessageList list = reinterpret_cast<MessageList>(0x1);
    EXPECT_EQ(createMessageList(list, 0), 0);
    // This has to stop the test, since the calls below would otherwise work on the made-up pointer
    // 0x1.
    ASSERT_EQ(list, nullptr);
    appendMessage(list, 256);
    freeMessageList(list);
}

TEST(MessageList, CreateHoldsOnlyTheTerminatorFollowedByZeroSlots)
{
    MessageList list = nullptr;
    ASSERT_EQ(createMessageList(list, 3), 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], MESSAGE_LIST_END);
    EXPECT_EQ(list[1], 0u);
    EXPECT_EQ(list[2], 0u);
    // Index 3 is the fourth slot of a list created with capacity 3, and it still belongs to the
    // list.
    EXPECT_EQ(list[3], 0u);
    freeMessageList(list);
}

// capacity + 1 slots wrap to 0 only where size_t has 32 bits: the Windows
// build runs this case.
TEST(MessageList, CreateRefusesACapacityWhoseSizeWraps)
{
    // GTEST_SKIP returns from the test, so the rest runs only where size_t has 4 bytes.
    if constexpr (sizeof(std::size_t) != 4) {
        GTEST_SKIP() << "size_t has " << sizeof(std::size_t) << " bytes here; capacity + 1 cannot wrap";
    }
    MessageList list = reinterpret_cast<MessageList>(0x1);
    // In 32 bits 0xFFFFFFFF + 1 is 0, so an unchecked creation would ask for no slots and then
    // have nowhere to put the terminator.
    EXPECT_EQ(createMessageList(list, 0xFFFFFFFFu), 0);
    EXPECT_EQ(list, nullptr);
}

struct AppendCase {
    const char* name;
    std::uint32_t capacity;
    std::vector<std::uint32_t> appended;
    // Must end with MESSAGE_LIST_END, because slotsOf returns the terminator too.
    std::vector<std::uint32_t> expected;  // slots up to the terminator
};

class MessageListAppend : public testing::TestWithParam<AppendCase> {};

TEST_P(MessageListAppend, LeavesTheExpectedSlots)
{
    const AppendCase& c = GetParam();
    MessageList list = nullptr;
    // Checked with ASSERT because the appends and slotsOf need a real list.
    ASSERT_EQ(createMessageList(list, c.capacity), 1);
    for (std::uint32_t value : c.appended) {
        appendMessage(list, value);
    }
    EXPECT_EQ(slotsOf(list), c.expected);
    freeMessageList(list);
}

// No row appends more ordinary values than its capacity. The row filled to capacity 2 uses all
// three slots: 256, 257 and the terminator. In the thirteen entries 1034 stands before 1031, so a
// list that sorted its values would fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageListAppend,
    testing::Values(
        AppendCase{"nothing_appended", 2, {}, {MESSAGE_LIST_END}},
        AppendCase{"one_value", 2, {256}, {256, MESSAGE_LIST_END}},
        AppendCase{"order_is_kept", 3, {273, 1037, 1038}, {273, 1037, 1038, MESSAGE_LIST_END}},
        AppendCase{"terminator_value_is_ignored", 2, {MESSAGE_LIST_END, 256, MESSAGE_LIST_END}, {256, MESSAGE_LIST_END}},
        AppendCase{"zero_is_an_ordinary_value", 2, {0, 5}, {0, 5, MESSAGE_LIST_END}},
        AppendCase{"filled_to_capacity", 2, {256, 257}, {256, 257, MESSAGE_LIST_END}},
        AppendCase{"thirteen_entries",
                   13,
                   {1024, 1025, 1026, 1027, 1028, 1029, 1030, 1034, 1031, 1032, 1033, 1035, 1036},
                   {1024, 1025, 1026, 1027, 1028, 1029, 1030, 1034, 1031, 1032, 1033, 1035, 1036, MESSAGE_LIST_END}}),
    [](const testing::TestParamInfo<AppendCase>& info) { return info.param.name; });

}  // namespace
