// SPDX-License-Identifier: MIT
// The PC screen as the Win32 console's cells, and what changed between two
// frames. Pure, and free of windows.h: the console copies a frame's cells
// into CHAR_INFOs (the same two fields, Char as UnicodeChar and Attr as
// Attributes) and writes the changed rectangle with one WriteConsoleOutputW.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/pc/pc_screen.h"

// A console cell: the UTF-16 character and the attribute word.
struct ConsoleCell {
    char16_t Char;
    uint16_t Attr;
    bool operator==(const ConsoleCell&) const = default;
};

struct ConsoleFrame {
    ConsoleCell Cells[ScreenRows][ScreenColumns];  // [row - 1][column - 1]
};

// How the PC's codes are drawn: their own glyphs (Unicode, the table of
// cp437.h), or printable ASCII look-alikes for --charset ascii.
enum FrameGlyphs : uint8_t { glyphsPc, glyphsAscii };

// One PC cell as the console shows it. The attribute byte is the console's
// low byte as it stands: bits 0-3 the foreground, 4-6 the background, and
// bit 7, the PC's blink, the console's BACKGROUND_INTENSITY: a blinking
// cell shows on the bright twin of its background, as a PC's adapter shows
// it with blinking turned off.
ConsoleCell ConsoleCellFor(PcCell cell, FrameGlyphs glyphs);

// The whole screen model as console cells.
void FrameFor(const PcScreenState& screen, FrameGlyphs glyphs, ConsoleFrame& frame);

// A rectangle of cells, 0-based and inclusive as a SMALL_RECT; Left > Right
// when it holds none.
struct CellRect {
    int Left, Top, Right, Bottom;
    bool Empty() const { return Left > Right || Top > Bottom; }
    bool operator==(const CellRect&) const = default;
};

// The smallest rectangle that holds every cell where the two frames differ:
// what one WriteConsoleOutputW writes to bring the console from shown to
// wanted.
CellRect ChangedRect(const ConsoleFrame& shown, const ConsoleFrame& wanted);

// The PC's cursor type as CONSOLE_CURSOR_INFO: the part of the cell the
// cursor fills, 1..100 per cent, and whether it shows. The PC's cell has 8
// scan lines on a colour adapter and 14 on a monochrome one; bit 5 of the
// first line hides the cursor; a first line below the last (a cursor the PC
// draws in two parts) is taken as the whole cell.
struct ConsoleCursorShape {
    uint32_t Size;
    bool Visible;
    bool operator==(const ConsoleCursorShape&) const = default;
};
ConsoleCursorShape CursorShapeFor(uint8_t startLine, uint8_t endLine, bool monochrome);
