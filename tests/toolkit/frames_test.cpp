// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/memory/memory_console.h"
#include "platform/pc/pc_colours.h"
#include "toolkit/toolkit.h"

namespace {

// Draws windows and centred text on a console held in memory and reads the cells back. The window
// tests share a fixture that gives the frame style and colours known values; a test then sets the
// window's edges through the globals, calls DrawWindow and checks cells, colours and the edges as
// DrawWindow left them. DrawWindow writes corrected values back into those globals, so a test that
// draws several cases has to start each from fresh values. CentreText needs no window and is
// tested without the fixture.
class DrawWindowTest : public ::testing::Test {
protected:
    // Also called by hand between the cases of the correction test, so it must work when repeated.
    void SetUp() override
    {
        MemoryConsole::Reset();
        // Must come before the colours below, since InitScreen sets its own defaults for them.
        InitScreen();
        FrameStyle = 3;
        FrameFg = colourBrown;
        FrameBg = colourBlue;
        TextFg = colourYellow;
        TextBg = colourBlue;
        HiFg = colourYellow;
        HiBg = colourRed;
    }
    // Stores the edges unchecked, so that tests can hand DrawWindow values out of range.
    static void SetWindow(uint8_t l, uint8_t t, uint8_t r, uint8_t b)
    {
        WinLeft = l;
        WinTop = t;
        WinRight = r;
        WinBottom = b;
    }
    static uint8_t CharAt(int c, int r) { return MemoryConsole::CellAt(c, r).Char; }
    static uint8_t AttrAt(int c, int r) { return MemoryConsole::CellAt(c, r).Attr; }
};

// The x lands at 1,1, left of the window, and must survive; the word at 40,3 lies inside and must
// be wiped by the fill.
TEST_F(DrawWindowTest, DoubleFrameWithFill)
{
    SetWindow(5, 1, 75, 5);
    WriteText("x");  // something inside, to see the fill
    MoveCursor(40, 3);
    WriteText("inside");
    DrawWindow(true);

    const uint8_t frame = MakeAttr(colourBrown, colourBlue, false);
    const uint8_t text = MakeAttr(colourYellow, colourBlue, false);
    EXPECT_EQ(CharAt(5, 1), 0xC9);
    EXPECT_EQ(CharAt(75, 1), 0xBB);
    EXPECT_EQ(CharAt(5, 5), 0xC8);
    EXPECT_EQ(CharAt(75, 5), 0xBC);
    // Columns 6 to 74 lie between the corners at 5 and 75.
    for (int c = 6; c <= 74; ++c) {
        EXPECT_EQ(CharAt(c, 1), 0xCD) << c;
        EXPECT_EQ(CharAt(c, 5), 0xCD) << c;
        EXPECT_EQ(AttrAt(c, 1), frame) << c;
    }
    for (int r = 2; r <= 4; ++r) {
        EXPECT_EQ(CharAt(5, r), 0xBA);
        EXPECT_EQ(CharAt(75, r), 0xBA);
        for (int c = 6; c <= 74; ++c) EXPECT_EQ(MemoryConsole::CellAt(c, r), (PcCell{' ', text})) << c << "," << r;
    }
    // Outside the window nothing changes.
    EXPECT_EQ(CharAt(1, 1), 'x');
    EXPECT_EQ(CharAt(76, 1), ' ');
    EXPECT_EQ(PcScreen.Attr, text) << "the text colours stay selected";
    EXPECT_EQ(WinLeft, 5);
    EXPECT_EQ(WinRight, 75);
}

// The six letters fill columns 40 to 45 of row 3, inside the window, and must still be there after
// the frame is drawn.
TEST_F(DrawWindowTest, WithoutFillTheInsideKeepsItsContents)
{
    MoveCursor(40, 3);
    WriteText("inside");
    SetWindow(5, 1, 75, 5);
    DrawWindow(false);
    EXPECT_EQ(MemoryConsole::RowText(3, 40, 45), "inside");
}

TEST_F(DrawWindowTest, EveryStyleDrawsItsCornersAndEdges)
{
    for (int style = 1; style <= FrameStyleCount; ++style) {
        MemoryConsole::Reset();
        FrameStyle = uint8_t(style);
        SetWindow(10, 5, 20, 9);
        DrawWindow(false);
        // Styles count from 1, table rows from 0. The first eight entries are top left, top, top
        // right, left, right, bottom left, bottom, bottom right; column 15 and row 7 are the
        // middles of the edges.
        const uint8_t* row = FrameStyleTable[style - 1];
        EXPECT_EQ(CharAt(10, 5), row[0]) << style;
        EXPECT_EQ(CharAt(15, 5), row[1]) << style;
        EXPECT_EQ(CharAt(20, 5), row[2]) << style;
        EXPECT_EQ(CharAt(10, 7), row[3]) << style;
        EXPECT_EQ(CharAt(20, 7), row[4]) << style;
        EXPECT_EQ(CharAt(10, 9), row[5]) << style;
        EXPECT_EQ(CharAt(15, 9), row[6]) << style;
        EXPECT_EQ(CharAt(20, 9), row[7]) << style;
    }
    // Spot checks of the constant table against the code points it must hold.
    EXPECT_EQ(FrameStyleTable[1][0], 0xDA);
    EXPECT_EQ(FrameStyleTable[6][6], 0xDC);
    EXPECT_EQ(FrameStyleTable[8][3], 0xDD);
    // Entry 14 lies beyond the eight that the loop above compares.
    EXPECT_EQ(FrameStyleTable[14][14], 0xF9);
}

struct CorrectionCase {
    const char* Name;
    uint8_t In[4];  // left, top, right, bottom
    uint8_t Out[4];
    uint8_t FrameFgIn, TextBgIn;
    uint8_t FrameFgOut, TextBgOut;
    // True for the cases in which DrawWindow has to correct a value; the blinking is the sign of
    // it.
    bool Blinks;
};

TEST_F(DrawWindowTest, CorrectsOutOfRangeValuesAndBlinks)
{
    // Equal columns 40, 40 become 39, 40, but at column 1 the right edge moves instead, giving 1,
    // 2. Columns 90 and 85 end as 79 and 80, and 60, 20 are swapped. The frame colour stops at 16
    // and the text background at 8.
    const CorrectionCase cases[] = {
        {"in range", {5, 1, 75, 5}, {5, 1, 75, 5}, 6, 1, 6, 1, false},
        {"equal columns", {40, 3, 40, 8}, {39, 3, 40, 8}, 6, 1, 6, 1, true},
        {"equal columns at 1", {1, 3, 1, 8}, {1, 3, 2, 8}, 6, 1, 6, 1, true},
        {"equal columns at 2", {2, 3, 2, 8}, {1, 3, 2, 8}, 6, 1, 6, 1, true},
        {"both beyond 80", {90, 3, 85, 8}, {79, 3, 80, 8}, 6, 1, 6, 1, true},
        {"reversed", {60, 3, 20, 8}, {20, 3, 60, 8}, 6, 1, 6, 1, true},
        {"top 0, bottom 30", {5, 0, 20, 30}, {5, 1, 20, 25}, 6, 1, 6, 1, true},
        {"equal rows", {5, 10, 20, 10}, {5, 9, 20, 10}, 6, 1, 6, 1, true},
        {"colours beyond bounds", {5, 1, 75, 5}, {5, 1, 75, 5}, 20, 9, 16, 8, true},
        {"colours at the bounds", {5, 1, 75, 5}, {5, 1, 75, 5}, 15, 8, 15, 8, false},
    };
    for (const CorrectionCase& c : cases) {
        // GoogleTest runs SetUp once for the whole test, so without this call a case would start
        // with the colours and screen of the one before.
        SetUp();
        SetWindow(c.In[0], c.In[1], c.In[2], c.In[3]);
        FrameFg = c.FrameFgIn;
        TextBg = c.TextBgIn;
        DrawWindow(true);
        EXPECT_EQ(WinLeft, c.Out[0]) << c.Name;
        EXPECT_EQ(WinTop, c.Out[1]) << c.Name;
        EXPECT_EQ(WinRight, c.Out[2]) << c.Name;
        EXPECT_EQ(WinBottom, c.Out[3]) << c.Name;
        EXPECT_EQ(FrameFg, c.FrameFgOut) << c.Name;
        EXPECT_EQ(TextBg, c.TextBgOut) << c.Name;
        // Read at the corrected edges, as the ones passed in may lie off the screen.
        uint8_t corner = AttrAt(WinLeft, WinTop);
        EXPECT_EQ(AttrBlinks(corner), c.Blinks) << c.Name;
        EXPECT_EQ(AttrBlinks(PcScreen.Attr), c.Blinks) << c.Name << ": text colours";
        // A corrected frame colour of 16 is colour 0 in the attribute, with the blink held apart
        // from it: 20 becomes 16, and 16 % 16 is 0.
        EXPECT_EQ(AttrForeground(corner), c.FrameFgOut % 16) << c.Name;
    }
    // The blink is for that call only.
    SetUp();
    SetWindow(5, 1, 75, 5);
    DrawWindow(true);
    EXPECT_FALSE(AttrBlinks(AttrAt(5, 1)));
}

// The equal columns 40, 40 are corrected to 39, 40, which leaves no column between the sides to
// fill. Columns 38 and 41 must stay blank.
TEST_F(DrawWindowTest, TwoColumnWindowHasOnlyCornersAndNoFill)
{
    SetWindow(40, 3, 40, 6);
    MoveCursor(39, 4);
    WriteText("ab");
    DrawWindow(true);
    EXPECT_EQ(CharAt(39, 3), 0xC9);
    EXPECT_EQ(CharAt(40, 3), 0xBB);
    EXPECT_EQ(CharAt(39, 4), 0xBA);
    EXPECT_EQ(CharAt(41, 4), ' ');
    EXPECT_EQ(CharAt(38, 3), ' ');
}

// Row 4 is already the bottom edge, so it holds corners where sides would be, and the edge covers
// the text written there.
TEST_F(DrawWindowTest, TwoRowWindowHasNoSidesAndNoFill)
{
    MoveCursor(11, 4);
    WriteText("keep");
    SetWindow(10, 3, 20, 4);
    DrawWindow(true);
    EXPECT_EQ(CharAt(10, 3), 0xC9);
    EXPECT_EQ(CharAt(10, 4), 0xC8);
    EXPECT_EQ(CharAt(11, 4), 0xCD);
    EXPECT_EQ(CharAt(20, 4), 0xBC);
}

struct CentreCase {
    int Length;
    int Column;  // 0: the cursor stays where it was
};

TEST(CentreText, CentresOnColumn41)
{
    // The start column is 41 less half the length, rounded up: 5 letters give 41 - 3 = 38, and 80
    // give 1. At 81 it would be 0, off the screen, so the text starts at the cursor.
    const CentreCase cases[] = {{0, 41}, {4, 39}, {5, 38}, {34, 24}, {64, 9}, {80, 1}, {81, 0}, {100, 0}};
    for (const CentreCase& c : cases) {
        MemoryConsole::Reset();
        // Parks the cursor away from row 7, so that a text too long to centre can be told by where
        // it starts.
        MoveCursor(3, 20);
        std::string text(size_t(c.Length), 'a');
        // Marks the first letter, so that the cell checks prove where the text begins and not just
        // that it covers the cell.
        if (c.Length > 0) text[0] = 'S';
        CentreText(7, text.c_str());
        if (c.Column == 0) {
            EXPECT_EQ(MemoryConsole::CellAt(3, 20).Char, 'S') << c.Length;
        } else {
            // 80 letters fill row 7 to its last column, and the cursor moves on to row 8.
            EXPECT_EQ(CursorRow(), c.Length == 80 ? 8 : 7) << c.Length;
            if (c.Length > 0) {
                EXPECT_EQ(MemoryConsole::CellAt(c.Column, 7).Char, 'S') << c.Length;
            } else {
                // An empty text leaves no letter to look for, so the cursor's column is checked
                // instead.
                EXPECT_EQ(CursorColumn(), 41);
            }
        }
    }
}

}  // namespace
