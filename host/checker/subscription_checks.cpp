/*
 * Reads a plug-in's zero-address or terminated message list and judges the result. readMessageList
 * runs first and records both the entries and how the reading stopped; the checks work on that
 * ListReading and do not touch the plug-in's memory again. checkListEnd judges how the list
 * stopped, while the others skip a list without a proper end, so that one fault is not reported
 * several times. Verdicts carry describeList's text as their evidence.
 */
#include "checker/subscription_checks.h"

#include <algorithm>
#include <set>

#include "checker/check_table.h"
#include "checker/message_names.h"
#include "plugin_interface.h"

namespace {

// A list that is not ended cannot be judged entry by entry.
std::optional<CheckVerdict> skipUnended(const ListReading& list)
{
    if (list.ended()) {
        return std::nullopt;
    }
    return CheckVerdict::skip("the MessageList has no end (see list-end)");
}

std::string entryWord(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

}  // namespace

// Stops at the first of three things: the terminator, a word that cannot be read, or the read
// limit. The entries read up to then are kept in each case, so that a failure can show them.
ListReading readMessageList(std::uint32_t address, const WordReader& readWord)
{
    ListReading list;
    list.address = address;
    // The reading keeps its default end, Null, and readWord is not called.
    if (address == 0) {
        return list;
    }
    for (std::uint32_t i = 0; i < LIST_READ_LIMIT; ++i) {
        // Entries are 32-bit words, so entry 3 is read at address + 12.
        const std::optional<std::uint32_t> word = readWord(address + 4 * i);
        if (!word) {
            list.end = ListReading::End::Unreadable;
            return list;
        }
        if (*word == MESSAGE_LIST_END) {
            list.end = ListReading::End::Terminated;
            return list;
        }
        list.entries.push_back(*word);
    }
    list.end = ListReading::End::NoEnd;
    return list;
}

std::string describeList(const ListReading& list)
{
    if (list.end == ListReading::End::Null) {
        return "null (subscribes to nothing)";
    }
    std::string text = entryWord(list.entries.size()) + ":";
    for (std::uint32_t message : list.entries) {
        text += " " + std::to_string(message);
    }
    return text;
}

CheckVerdict checkListEnd(const ListReading& list)
{
    const std::string at = " (list at " + hexWord(list.address) + ")";
    switch (list.end) {
    case ListReading::End::Terminated:
    case ListReading::End::Null:
        return CheckVerdict::pass({describeList(list) + (list.end == ListReading::End::Null ? "" : at)});
    case ListReading::End::NoEnd:
        return CheckVerdict::fail("no MESSAGE_LIST_END (0xBFFF) in the first " + std::to_string(LIST_READ_LIMIT) +
                                      " entries" + at + ", where the list must end with it",
                                  {describeList(list)});
    case ListReading::End::Unreadable:
        break;
    }
    // The number is the index, from 0, of the word that failed: after two good entries the text
    // says entry 2.
    return CheckVerdict::fail("the memory of the list" + at + " cannot be read at entry " +
                                  std::to_string(list.entries.size()) + ", before any MESSAGE_LIST_END",
                              {describeList(list)});
}

CheckVerdict checkListUnique(const ListReading& list)
{
    if (auto skip = skipUnended(list)) {
        return *skip;
    }
    std::set<std::uint32_t> seen;
    // A set of its own names a repeated message once, however often it recurs, and in ascending
    // order: 1030 1024 1030 1030 gives just 1030.
    std::set<std::uint32_t> twice;
    for (std::uint32_t message : list.entries) {
        // insert() gives false in `second` when the message was already there.
        if (!seen.insert(message).second) {
            twice.insert(message);
        }
    }
    if (twice.empty()) {
        return CheckVerdict::pass({describeList(list)});
    }
    std::string names;
    for (std::uint32_t message : twice) {
        names += (names.empty() ? "" : ", ") + describeMessage(message);
    }
    return CheckVerdict::fail(names + " more than once, where each message may be listed once",
                              {describeList(list)});
}

CheckVerdict checkListKnown(const ListReading& list)
{
    if (auto skip = skipUnended(list)) {
        return *skip;
    }
    std::string unknown;
    for (std::uint32_t message : list.entries) {
        if (isUnknownPrivateMessage(message)) {
            unknown += (unknown.empty() ? "" : ", ") + std::to_string(message);
        }
    }
    if (unknown.empty()) {
        return CheckVerdict::pass({describeList(list)});
    }
    return CheckVerdict::fail("private number " + unknown +
                                  ", which no message of the interface has (its messages are 1024..1038)",
                              {describeList(list)});
}

CheckVerdict checkListUnchanged(const ListReading& first, const ListReading& again, const std::string& when,
                                const std::string& before)
{
    // Only the first reading must have an end. A second reading that lost its end is a change, and
    // the comparison below fails it.
    if (auto skip = skipUnended(first)) {
        return *skip;
    }
    const std::vector<std::string> evidence = {before + ": " + describeList(first), when + ": " + describeList(again)};
    // The address is not compared, so a list that moved but holds the same entries in the same
    // order passes; reordered entries fail.
    if (again.end == first.end && again.entries == first.entries) {
        return CheckVerdict::pass(evidence);
    }
    // Without an end the second reading may be longer only because it ran on into other memory, so
    // growth is claimed only for an ended list.
    const std::string grew =
        again.entries.size() > first.entries.size() && again.ended() ? " (it grew)" : "";
    return CheckVerdict::fail(when + " the list holds " + describeList(again) + grew + ", not the " +
                                  describeList(first) + " " + before,
                              evidence);
}
