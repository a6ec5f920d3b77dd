// SPDX-License-Identifier: MIT
// The PC screen as the Win32 console's cells: glyphs and attributes, the
// rectangle one frame writes, the cursor's shapes and the size notice's
// lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/console_frame.h"

namespace {

struct CellCase {
    PcCell Cell;
    FrameGlyphs Glyphs;
    ConsoleCell Expected;
};

// The attribute word is the PC's byte itself: blink (bit 7) is the console's
// bright background.
constexpr CellCase Cells[] = {
    {{'A', 0x1E}, glyphsPc, {u'A', 0x1E}},
    {{0xC9, 0x07}, glyphsPc, {u'\u2554', 0x07}},  // the double frame's corner
    {{0x01, 0x70}, glyphsPc, {u'\u263A', 0x70}},  // the smiley, not a control
    {{0x00, 0x07}, glyphsPc, {u' ', 0x07}},
    {{0xFF, 0x07}, glyphsPc, {u'\u00A0', 0x07}},
    {{'X', 0x9E}, glyphsPc, {u'X', 0x9E}},  // yellow on blue, blinking: on light blue
    {{'X', 0x8F}, glyphsPc, {u'X', 0x8F}},
    {{0xC9, 0x07}, glyphsAscii, {u'+', 0x07}},
    {{0xB0, 0x07}, glyphsAscii, {u'#', 0x07}},
    {{'A', 0x07}, glyphsAscii, {u'A', 0x07}},
};

TEST(ConsoleFrame, CellsKeepThePcAttributeAndDrawItsGlyph)
{
    for (const CellCase& c : Cells) {
        ConsoleCell got = ConsoleCellFor(c.Cell, c.Glyphs);
        EXPECT_EQ(int(got.Char), int(c.Expected.Char)) << int(c.Cell.Char);
        EXPECT_EQ(got.Attr, c.Expected.Attr) << int(c.Cell.Char);
    }
}

// Two frames that differ in the given cells (column, row from 0; an odd
// column changes the attribute only) and the rectangle written.
struct ChangeCase {
    const char* Name;
    std::vector<std::pair<int, int>> Changed;
    CellRect Expected;
};

TEST(ConsoleFrame, ChangedRectHoldsEveryChangeAndNoMore)
{
    const ChangeCase cases[] = {
        {"nothing changed", {}, {ScreenColumns, ScreenRows, -1, -1}},
        {"one cell", {{5, 3}}, {5, 3, 5, 3}},
        {"an attribute alone", {{7, 0}}, {7, 0, 7, 0}},
        {"the last cell", {{79, 24}}, {79, 24, 79, 24}},
        {"two corners", {{0, 0}, {79, 24}}, {0, 0, 79, 24}},
        {"a field and a counter", {{10, 2}, {3, 7}, {40, 7}}, {3, 2, 40, 7}},
    };
    ConsoleFrame shown{};
    for (auto& row : shown.Cells)
        for (ConsoleCell& cell : row) cell = {u' ', 0x07};
    for (const ChangeCase& c : cases) {
        ConsoleFrame wanted = shown;
        for (auto [column, row] : c.Changed) {
            ConsoleCell& cell = wanted.Cells[row][column];
            if (column % 2 == 1)
                cell.Attr = 0x70;
            else
                cell.Char = u'x';
        }
        CellRect got = ChangedRect(shown, wanted);
        EXPECT_EQ(got, c.Expected) << c.Name << ": " << got.Left << "," << got.Top << "-" << got.Right << ","
                                   << got.Bottom;
        EXPECT_EQ(got.Empty(), c.Changed.empty()) << c.Name;
    }
}

struct ShapeCase {
    uint8_t Start, End;
    bool Monochrome;
    ConsoleCursorShape Expected;
};

// The toolkit's three shapes on both adapters, and the odd settings.
constexpr ShapeCase Shapes[] = {
    {6, 7, false, {25, true}},          // normal, colour
    {0, 7, false, {100, true}},         // block, colour
    {12, 13, true, {14, true}},         // normal, monochrome
    {0, 13, true, {100, true}},         // block, monochrome
    {0x20, 0x20, false, {100, false}},  // hidden
    {0x26, 0x07, true, {100, false}},   // bit 5 hides whatever the lines
    {7, 0, false, {100, true}},         // drawn in two parts by the PC: the whole cell
    {6, 13, false, {25, true}},         // past the colour cell's last line
};

TEST(ConsoleFrame, CursorShapesAsPartsOfTheCell)
{
    for (const ShapeCase& c : Shapes) {
        ConsoleCursorShape got = CursorShapeFor(c.Start, c.End, c.Monochrome);
        EXPECT_EQ(got.Size, c.Expected.Size) << int(c.Start) << "-" << int(c.End) << " mono " << c.Monochrome;
        EXPECT_EQ(got.Visible, c.Expected.Visible) << int(c.Start) << "-" << int(c.End);
    }
}

}  // namespace
