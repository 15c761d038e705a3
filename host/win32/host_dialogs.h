// The host's small dialogs: where to load a raw image and where to start,
// where to start an image that sets no reset vector, and which memory to save.
// Each returns false when cancelled; a malformed entry is named in a message
// box and the dialog stays open.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "machine/memory_range.h"

struct LoadAddressChoice {
    std::uint32_t address = 0;
    std::optional<std::uint32_t> start;  // empty: from the reset vector
};
bool askLoadAddress(HWND owner, LoadAddressChoice& choice);

// `message` says why a start address is wanted; `start` holds the proposal.
bool askStartAddress(HWND owner, const std::string& message, std::uint32_t& start);

bool askMemoryRange(HWND owner, MemoryRange& range);
