// SPDX-License-Identifier: MIT
// The sixteen PC colours through the real terminal console with the VGA
// values chosen, for a test to sample from a screenshot:
//   colour_swatch
// Row 3 holds colour n as full blocks in columns 5n+1 to 5n+3, row 7 the
// eight backgrounds as blanks in columns 10n+1 to 10n+8; the cursor is
// hidden. It then reads keys until it is ended.
#include "platform/console.h"

int main()
{
    ChooseColours(coloursVga);
    OpenConsole();
    SetCursorType(0x20, 0);
    SetBackground(0);
    ClearScreen();
    const uint8_t block[3] = {219, 219, 219};
    for (uint8_t colour = 0; colour < 16; ++colour)
        for (uint8_t row = 2; row <= 4; ++row) {
            MoveCursor(uint8_t(5 * colour + 1), row);
            SetForeground(colour);
            WriteChars(block, 3);
        }
    const uint8_t blanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (uint8_t colour = 0; colour < 8; ++colour)
        for (uint8_t row = 6; row <= 8; ++row) {
            MoveCursor(uint8_t(10 * colour + 1), row);
            SetBackground(colour);
            WriteChars(blanks, 8);
        }
    for (;;)
        if (KeyWaiting()) ReadKeyChar();
}
