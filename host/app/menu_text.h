// A menu item's text as a tooltip shows it: "&Resume/Start execution" is
// "Resume/Start execution", "Step &over\tF10" is "Step over".
#pragma once

#include <string>
#include <string_view>

// Drops the accelerator part from the first tab on and each mnemonic '&'
// ("&&" stands for one '&').
std::wstring menuItemLabel(std::wstring_view text);
