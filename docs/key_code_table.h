// The programmer's guide's table of key codes, made from the keyboard
// device's keyTable, so that the guide says what the device delivers.
#pragma once

#include <string>

// Markdown: one row per key or run of keys the table maps, in the order of
// their virtual-key codes, and a last row for every other key.
std::string keyCodeTableMarkdown();
