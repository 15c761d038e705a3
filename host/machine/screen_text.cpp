/*
 * Copies the screen cells out of emulated memory as rows of text and draws a border round them.
 */
#include "machine/screen_text.h"

#include "machine/emulated_memory.h"

char screenCharacter(std::uint8_t cell)
{
    // Control codes, 0x7F and bytes from 0x80 up become blanks, so a cell cannot break the frame's
    // alignment.
    return cell >= 0x20 && cell <= 0x7E ? static_cast<char>(cell) : ' ';
}

std::vector<std::string> screenRows(const EmulatedMemory& memory)
{
    std::vector<std::string> rows;
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        std::string text(SCREEN_COLUMNS, ' ');
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            // Row 24, column 39 is offset 999, which gives 0x07E7.
            text[column] = screenCharacter(memory.peek(SCREEN_ADDRESS + row * SCREEN_COLUMNS + column));
        }
        rows.push_back(text);
    }
    return rows;
}

std::string framedScreen(const std::vector<std::string>& rows)
{
    const std::string edge = "+" + std::string(SCREEN_COLUMNS, '-') + "+\n";
    std::string text = edge;
    for (const std::string& row : rows) {
        text += "|" + row + "|\n";
    }
    return text + edge;
}
