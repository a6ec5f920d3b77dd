// SPDX-License-Identifier: MIT
// Framed windows and centred text.
#include "platform/console.h"
#include "toolkit/toolkit.h"

#include <cstring>

// Rows are FrameStyle 1..15; columns are the pieces named in toolkit.h.
const uint8_t FrameStyleTable[FrameStyleCount][FramePieceCount] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9, 0xC3, 0xC4, 0xB4, 0xC2, 0xB3, 0xC1, 0xC5},
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC, 0xCC, 0xCD, 0xB9, 0xCB, 0xBA, 0xCA, 0xCE},
    {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE, 0xC6, 0xCD, 0xB5, 0xD1, 0xB3, 0xCF, 0xD8},
    {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD, 0xC7, 0xC4, 0xB6, 0xD2, 0xBA, 0xD0, 0xD7},
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xC4, 0xDB, 0xDB, 0xB3, 0xDB, 0xC5},
    {0xDB, 0xDF, 0xDB, 0xDB, 0xDB, 0xDB, 0xDC, 0xDB, 0xDB, 0xC4, 0xDB, 0xDF, 0xB3, 0xDC, 0xC5},
    {0xDE, 0xDF, 0xDD, 0xDE, 0xDD, 0xDE, 0xDC, 0xDD, 0xDE, 0xC4, 0xDD, 0xDF, 0xB3, 0xDC, 0xC5},
    {0xDC, 0xDC, 0xDC, 0xDD, 0xDE, 0xDF, 0xDF, 0xDF, 0xDD, 0xC4, 0xDE, 0xDC, 0xB3, 0xDF, 0xC5},
    {0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xC4, 0xB0, 0xB0, 0xB3, 0xB0, 0xC5},
    {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xC4, 0xB1, 0xB1, 0xB3, 0xB1, 0xC5},
    {0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xC4, 0xB2, 0xB2, 0xB3, 0xB2, 0xC5},
    {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xC4, 0xFE, 0xFE, 0xB3, 0xFE, 0xC5},
    {0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA},
    {0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9},
};

namespace {

// Pieces of a FrameStyleTable row, numbered from 1 as in the table's layout.
enum FramePiece : uint8_t {
    pieceTopLeft = 1,
    pieceTop = 2,
    pieceTopRight = 3,
    pieceLeft = 4,
    pieceRight = 5,
    pieceBottomLeft = 6,
    pieceBottom = 7,
    pieceBottomRight = 8,
};

// CentreText centres on this column: the 41st of 80.
constexpr int CentreColumn = ScreenColumns / 2 + 1;

// 16 while a call has corrected a value: added to the foregrounds it makes
// the window blink, the only sign of a correction.
uint8_t WindowAdjusted = 0;

void ClampToRange(uint8_t lo, uint8_t hi, uint8_t& value)
{
    if (value > hi) {
        value = hi;
        WindowAdjusted = 16;
    } else if (value < lo) {
        // Only an edge of 0 is ever below its bound; it becomes 1.
        value = 1;
        WindowAdjusted = 16;
    }
}

void SeparateEqualEdges(uint8_t& first, uint8_t& second)
{
    if (first != second) return;
    if (first > 2) {
        --first;
    } else {
        first = 1;
        second = 2;
    }
    WindowAdjusted = 16;
}

void OrderEdges(uint8_t& first, uint8_t& second)
{
    if (first <= second) return;
    uint8_t t = first;
    first = second;
    second = t;
    WindowAdjusted = 16;
}

void PutFramePiece(int column, int row, FramePiece piece)
{
    MoveCursor(uint8_t(column), uint8_t(row));
    WriteCharPadded(FrameStyleTable[FrameStyle - 1][piece - 1], 0);
}

}  // namespace

void DrawWindow(bool fill)
{
    ClampToRange(1, ScreenColumns, WinLeft);
    ClampToRange(1, ScreenColumns, WinRight);
    ClampToRange(1, ScreenRows, WinTop);
    ClampToRange(1, ScreenRows, WinBottom);
    SeparateEqualEdges(WinLeft, WinRight);
    SeparateEqualEdges(WinTop, WinBottom);
    OrderEdges(WinLeft, WinRight);
    OrderEdges(WinTop, WinBottom);
    ClampToRange(0, 16, FrameFg);
    ClampToRange(0, 16, TextFg);
    ClampToRange(0, 16, HiFg);
    ClampToRange(0, 8, FrameBg);
    ClampToRange(0, 8, TextBg);
    ClampToRange(0, 8, HiBg);

    Highlight = false;
    SetColours(uint8_t(FrameFg + WindowAdjusted), FrameBg);
    for (int c = WinLeft + 1; c <= WinRight - 1; ++c) {
        PutFramePiece(c, WinTop, pieceTop);
        PutFramePiece(c, WinBottom, pieceBottom);
    }
    for (int r = WinTop + 1; r <= WinBottom - 1; ++r) {
        PutFramePiece(WinLeft, r, pieceLeft);
        PutFramePiece(WinRight, r, pieceRight);
    }
    PutFramePiece(WinLeft, WinTop, pieceTopLeft);
    PutFramePiece(WinRight, WinTop, pieceTopRight);
    PutFramePiece(WinLeft, WinBottom, pieceBottomLeft);
    PutFramePiece(WinRight, WinBottom, pieceBottomRight);

    Highlight = false;
    SetColours(uint8_t(TextFg + WindowAdjusted), TextBg);
    if (fill) {
        for (int r = WinTop + 1; r <= WinBottom - 1; ++r) {
            MoveCursor(uint8_t(WinLeft + 1), uint8_t(r));
            for (int i = 0; i < WinRight - WinLeft - 1; ++i) WriteCharPadded(' ', 0);
        }
    }
    WindowAdjusted = 0;
}

void CentreChars(uint8_t row, const uint8_t* chars, int count)
{
    // 1 + floor((80 - n) / 2), that is 41 - ceil(n / 2): a text longer than
    // 80 gives a column of 0 or less, which is off the screen, so the text
    // is written from where the cursor stands.
    int column = CentreColumn - (count + 1) / 2;
    if (column >= 1) MoveCursor(uint8_t(column), row);
    WriteChars(chars, count);
}

void CentreText(uint8_t row, const char* text)
{
    CentreChars(row, reinterpret_cast<const uint8_t*>(text), int(std::strlen(text)));
}
