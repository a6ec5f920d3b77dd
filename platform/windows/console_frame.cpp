// SPDX-License-Identifier: MIT
#include "platform/windows/console_frame.h"

#include "platform/pc/ascii_glyphs.h"
#include "platform/pc/cp437.h"

ConsoleCell ConsoleCellFor(PcCell cell, FrameGlyphs glyphs)
{
    char16_t ch = glyphs == glyphsAscii ? char16_t(AsciiLookAlike(cell.Char)) : char16_t(Cp437Glyph(cell.Char));
    return ConsoleCell{ch, cell.Attr};
}

void FrameFor(const PcScreenState& screen, FrameGlyphs glyphs, ConsoleFrame& frame)
{
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c) frame.Cells[r][c] = ConsoleCellFor(screen.Cells[r][c], glyphs);
}

CellRect ChangedRect(const ConsoleFrame& shown, const ConsoleFrame& wanted)
{
    // Starts inside out, so the first differing cell sets all four sides; equal frames keep Left
    // 80 above Right -1, which Empty() reports.
    CellRect rect{ScreenColumns, ScreenRows, -1, -1};
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c) {
            if (shown.Cells[r][c] == wanted.Cells[r][c]) continue;
            if (c < rect.Left) rect.Left = c;
            if (c > rect.Right) rect.Right = c;
            if (r < rect.Top) rect.Top = r;
            // Rows are walked downwards, so the latest differing row is the lowest and needs no
            // comparison.
            rect.Bottom = r;
        }
    return rect;
}

ConsoleCursorShape CursorShapeFor(uint8_t startLine, uint8_t endLine, bool monochrome)
{
    if (startLine & 0x20) return ConsoleCursorShape{100, false};
    int lines = monochrome ? 14 : 8;
    int start = startLine & 0x1F;
    int end = endLine & 0x1F;
    // Tested before the clamping below, which could otherwise make a two-part cursor look like an
    // ordinary one.
    if (start > end) return ConsoleCursorShape{100, true};
    if (end >= lines) end = lines - 1;
    // Both lines may lie past the cell: 12 to 13 in colour becomes 7 to 7, giving 1 * 100 / 8 = 12
    // per cent.
    if (start > end) start = end;
    int percent = (end - start + 1) * 100 / lines;
    return ConsoleCursorShape{uint32_t(percent < 1 ? 1 : percent), true};
}
