// The subscription list every plug-in hands to the host.
#pragma once

#include "plugin_interface.h"

// Allocates capacity + 1 zero-filled slots holding only the terminator.
// A capacity of 0, or a failed allocation, leaves `list` null and returns 0.
int createMessageList(MessageList& list, std::uint32_t capacity);

// Stores `value` where the terminator was and moves the terminator one slot on.
// Does nothing for a null list or for MESSAGE_LIST_END itself. The capacity
// is not checked: each creator sizes its list for all of its appends.
void appendMessage(MessageList list, std::uint32_t value);

void freeMessageList(MessageList list);
