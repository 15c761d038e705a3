#include "app/menu_text.h"

std::wstring menuItemLabel(std::wstring_view text)
{
    text = text.substr(0, text.find(L'\t'));
    std::wstring label;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == L'&') {
            ++index;  // the next character stands as it is, a second '&' too
            if (index == text.size()) {
                break;
            }
        }
        label += text[index];
    }
    return label;
}
