// SPDX-License-Identifier: MIT
// The PC's text screen as both consoles keep it: 80 x 25 cells of a CP437
// byte and an attribute byte, the current attribute, the cursor and the
// cursor type. The screen operations of console.h work on this model; each
// console decides how the model reaches the user.
//
// The model calls nothing of a console. The operations that change what is
// shown come here as model operations (PcWriteChars for WriteChars...), and
// each console defines console.h's names for them around these, so that it
// can act first (on a pending Ctrl+Break). The others (the cursor's place
// and type, the colours) are console.h's own, defined here.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "platform/pc/pc_colours.h"

// The PC attribute byte: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
constexpr uint8_t AttrBlink = 0x80;
constexpr uint8_t MakeAttr(uint8_t fg, uint8_t bg, bool blink)
{
    return uint8_t((fg & 0x0F) | ((bg & 0x07) << 4) | (blink ? AttrBlink : 0));
}
constexpr uint8_t AttrForeground(uint8_t attr) { return attr & 0x0F; }
constexpr uint8_t AttrBackground(uint8_t attr) { return (attr >> 4) & 0x07; }
constexpr bool AttrBlinks(uint8_t attr) { return (attr & AttrBlink) != 0; }

// The colours at program start: the terminal's default, taken as 7 on 0.
constexpr uint8_t StartAttr = MakeAttr(colourLightGrey, colourBlack, false);

struct PcCell {
    uint8_t Char;
    uint8_t Attr;
    bool operator==(const PcCell&) const = default;
};

struct PcScreenState {
    PcCell Cells[ScreenRows][ScreenColumns];  // [row - 1][column - 1]
    uint8_t Column;                           // cursor, 1..80
    uint8_t Row;                              // cursor, 1..25
    uint8_t Attr;                             // current colours
    uint8_t CursorStart;                      // scan lines last set
    uint8_t CursorEnd;
    uint8_t Mode;  // text mode last set (2 or 3)
};

extern PcScreenState PcScreen;

// A fresh screen as the PC shows it at program start: blank in the start
// colours, cursor at 1,1 in the colour adapter's normal shape.
void ResetPcScreen();

// Stores one glyph at the cursor and moves it on, wrapping and scrolling.
void PutGlyph(uint8_t ch);
// CR LF as a terminal takes it once its colours are reset: the cursor to
// column 1 of the next row; on the last row the screen scrolls up, and the
// new row is blank in the start colours.
void PutLineBreak();

// The model's side of console.h's WriteChars, WriteText, WriteCharPadded,
// WriteNumberPadded, ClearScreen and SetTextMode, as console.h describes
// them.
void PcWriteChars(const uint8_t* chars, int count);
void PcWriteText(const char* text);
void PcWriteCharPadded(uint8_t ch, int width);
void PcWriteNumberPadded(int value, int width);
void PcClearScreen();
void PcSetTextMode(uint8_t mode);
