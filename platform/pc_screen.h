// SPDX-License-Identifier: MIT
// The PC's text screen as both consoles keep it: 80 x 25 cells of a CP437
// byte and an attribute byte, the current attribute, the cursor and the
// cursor type. The screen operations of console.h work on this model; each
// console decides how the model reaches the user.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "platform/pc_colours.h"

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

// Each console defines this; the screen operations call it before they
// change the screen, so the console can act on a pending Ctrl+Break.
void BeforeScreenOutput();
