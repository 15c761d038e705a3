/*
 * Each list is one calloc block that stores no length, so appending scans for the terminator to
 * find the end.
 */
#include "message_list.h"

#include <cstdlib>

int createMessageList(MessageList& list, std::uint32_t capacity)
{
    list = nullptr;
    if (capacity == 0) {
        return 0;
    }
    const std::size_t slots = static_cast<std::size_t>(capacity) + 1;
    if (slots == 0) {  // capacity + 1 does not fit a 32-bit size
        return 0;
    }
    auto* storage = static_cast<std::uint32_t*>(std::calloc(slots, sizeof(std::uint32_t)));
    if (storage == nullptr) {
        return 0;
    }
    storage[0] = MESSAGE_LIST_END;
    list = storage;
    return 1;
}

void appendMessage(MessageList list, std::uint32_t value)
{
    if (list == nullptr || value == MESSAGE_LIST_END) {
        return;
    }
    std::size_t end = 0;
    while (list[end] != MESSAGE_LIST_END) {
        ++end;
    }
    // With capacity 2, the second append fills slot 1 and puts the terminator in slot 2, the last.
    list[end] = value;
    list[end + 1] = MESSAGE_LIST_END;
}

void freeMessageList(MessageList list)
{
    // free ignores null, so a list never created needs no check.
    std::free(list);
}
