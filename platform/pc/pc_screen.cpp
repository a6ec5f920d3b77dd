// SPDX-License-Identifier: MIT
// The screen operations of the console, on the PC screen model.
#include "platform/pc/pc_screen.h"

#include "platform/console.h"

// Keeps the text screen in memory: output becomes cells in PcScreen, and nothing is sent to a
// terminal from here. Written text goes through PutGlyph, which applies the current colours, moves
// the cursor and scrolls at the bottom. PcScreen begins zeroed, with the cursor at 0,0 outside its
// 1-based range, so ResetPcScreen must run before the first PutGlyph, which would otherwise index
// row -1.
PcScreenState PcScreen;

namespace {

void FillRow(int rowIndex, uint8_t attr)
{
    for (PcCell& cell : PcScreen.Cells[rowIndex]) cell = PcCell{' ', attr};
}

void ScrollUp(uint8_t newRowAttr)
{
    // Top to bottom, so that a row is copied up before the next pass overwrites it.
    for (int r = 1; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c) PcScreen.Cells[r - 1][c] = PcScreen.Cells[r][c];
    FillRow(ScreenRows - 1, newRowAttr);
}

}  // namespace

void ResetPcScreen()
{
    PcScreen.Attr = StartAttr;
    for (int r = 0; r < ScreenRows; ++r) FillRow(r, StartAttr);
    PcScreen.Column = 1;
    PcScreen.Row = 1;
    PcScreen.CursorStart = 6;
    PcScreen.CursorEnd = 7;
    PcScreen.Mode = 3;
}

void PutGlyph(uint8_t ch)
{
    // Wrapping is immediate: a glyph at column 80 of row 25 scrolls at once and leaves the cursor
    // at 1,25.
    PcScreen.Cells[PcScreen.Row - 1][PcScreen.Column - 1] = PcCell{ch, PcScreen.Attr};
    if (PcScreen.Column < ScreenColumns) {
        ++PcScreen.Column;
        return;
    }
    PcScreen.Column = 1;
    if (PcScreen.Row < ScreenRows)
        ++PcScreen.Row;
    else
        ScrollUp(PcScreen.Attr);
}

void PutLineBreak()
{
    PcScreen.Column = 1;
    if (PcScreen.Row < ScreenRows)
        ++PcScreen.Row;
    else
        ScrollUp(StartAttr);
}

void MoveCursor(uint8_t column, uint8_t row)
{
    // A place off the screen leaves the cursor alone; PutGlyph indexes the cells unchecked.
    if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
    PcScreen.Column = column;
    PcScreen.Row = row;
}

uint8_t CursorColumn() { return PcScreen.Column; }
uint8_t CursorRow() { return PcScreen.Row; }

void PcWriteChars(const uint8_t* chars, int count)
{
    for (int i = 0; i < count; ++i) PutGlyph(chars[i]);
}

void PcWriteText(const char* text)
{
    for (const char* p = text; *p != '\0'; ++p) PutGlyph(uint8_t(*p));
}

void PcWriteCharPadded(uint8_t ch, int width)
{
    for (int i = 1; i < width; ++i) PutGlyph(' ');
    PutGlyph(ch);
}

void PcWriteNumberPadded(int value, int width)
{
    char digits[12];
    int n = 0;
    // Negated as unsigned, since the lowest int has no positive counterpart.
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[n++] = '-';
    // The digits lie in reverse: -42 at width 5 is held as 24-, so two blanks go out, then -42.
    for (int i = n; i < width; ++i) PutGlyph(' ');
    while (n > 0) PutGlyph(uint8_t(digits[--n]));
}

void SetForeground(uint8_t colour)
{
    bool blink = colour > 15;
    // Colour 20 gives foreground 4 blinking; 12 gives foreground 12 and ends a blink.
    PcScreen.Attr = MakeAttr(colour % 16, AttrBackground(PcScreen.Attr), blink);
}

// 0x8F keeps foreground and blink; colour 9 becomes background 1.
void SetBackground(uint8_t colour) { PcScreen.Attr = uint8_t((PcScreen.Attr & 0x8F) | ((colour % 8) << 4)); }

void PcClearScreen()
{
    for (int r = 0; r < ScreenRows; ++r) FillRow(r, PcScreen.Attr);
    PcScreen.Column = 1;
    PcScreen.Row = 1;
}

void PcSetTextMode(uint8_t mode)
{
    PcScreen.Mode = mode;
    PcScreen.Attr = StartAttr & uint8_t(~AttrBlink);
    for (int r = 0; r < ScreenRows; ++r) FillRow(r, PcScreen.Attr);
    PcScreen.Column = 1;
    PcScreen.Row = 1;
}

void SetCursorType(uint8_t startLine, uint8_t endLine)
{
    PcScreen.CursorStart = startLine;
    PcScreen.CursorEnd = endLine;
}
