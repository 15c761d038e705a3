// The rules of a plug-in's MessageList, judged on the words read from it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "checker/check_verdict.h"

struct ListReading {
    enum class End : std::uint8_t {
        Terminated,  // MESSAGE_LIST_END found
        Null,        // no list: the plug-in subscribes to nothing
        NoEnd,       // no terminator within LIST_READ_LIMIT entries
        Unreadable,  // the memory stopped being readable first
    };
    End end = End::Null;
    std::uint32_t address = 0;
    std::vector<std::uint32_t> entries;  // those before the terminator, or all that were read

    bool ended() const { return end == End::Terminated || end == End::Null; }
    bool operator==(const ListReading&) const = default;
};

// Reads the list at `address` one word at a time; `readWord` gives nothing
// where the memory cannot be read.
using WordReader = std::function<std::optional<std::uint32_t>(std::uint32_t address)>;
ListReading readMessageList(std::uint32_t address, const WordReader& readWord);

CheckVerdict checkListEnd(const ListReading& list);
CheckVerdict checkListUnique(const ListReading& list);
CheckVerdict checkListKnown(const ListReading& list);

// The list read again `when` ("after the messages were delivered") against
// what it held `before` ("InitDll handed over").
CheckVerdict checkListUnchanged(const ListReading& first, const ListReading& again, const std::string& when,
                                const std::string& before);

// "13 entries: 1024 1025 ...", or "null".
std::string describeList(const ListReading& list);
