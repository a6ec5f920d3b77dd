// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/memory/memory_console.h"
#include "platform/pc/pc_colours.h"
#include "toolkit/toolkit.h"

namespace {

// Checks how the toolkit sets up the screen and picks its colours, against a console held in
// memory. The InitScreen test runs once for each listed video mode: it spoils the toolkit's
// globals and the screen, then expects the defaults and a cleared screen back. The SetColours test
// walks a table and reads the resulting attribute from PcScreen. Both work on shared globals, so
// they reset the console and set what they depend on before the call.
struct InitCase {
    uint8_t VideoMode;
    bool Colour;
    // The mode expected after InitScreen: 2 for the monochrome case, 3 for the others, even when
    // the start was mode 0 or 2.
    uint8_t TextMode;
    uint8_t ClearedAttr;  // the colours the first screen is cleared in
};

// GoogleTest finds this by the argument's namespace, so it must stay beside InitCase. The cast
// prints a number where a uint8_t would print as a character.
void PrintTo(const InitCase& c, std::ostream* os) { *os << "video mode " << int(c.VideoMode); }

class InitScreenTest : public ::testing::TestWithParam<InitCase> {};

TEST_P(InitScreenTest, DetectsTheAdapterAndClearsInItsColours)
{
    const InitCase& c = GetParam();
    MemoryConsole::Reset(c.VideoMode);
    // Leave something behind that InitScreen must reset.
    WinLeft = 9;
    TextFg = colourCyan;
    Highlight = true;
    // Leaves letters in cells that the loop below expects to be blank.
    WriteText("stale");

    InitScreen();

    EXPECT_EQ(ColourDisplay, c.Colour);
    EXPECT_EQ(PcScreen.Mode, c.TextMode);
    EXPECT_FALSE(Highlight);
    EXPECT_EQ(WinLeft, 1);
    EXPECT_EQ(WinTop, 1);
    EXPECT_EQ(WinRight, 79);
    EXPECT_EQ(WinBottom, 23);
    EXPECT_EQ(FrameFg, colourYellow);
    EXPECT_EQ(FrameBg, colourBlue);
    EXPECT_EQ(TextFg, colourLightCyan);
    EXPECT_EQ(TextBg, colourBlack);
    EXPECT_EQ(HiFg, colourYellow);
    EXPECT_EQ(HiBg, colourRed);
    // ASSERT stops at the first wrong cell; EXPECT could report 2000 of them.
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            ASSERT_EQ(MemoryConsole::CellAt(col, row), (PcCell{' ', c.ClearedAttr})) << col << "," << row;
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 1);
}

INSTANTIATE_TEST_SUITE_P(VideoModes,
                         InitScreenTest,
                         ::testing::Values(InitCase{7, false, 2, MakeAttr(colourLightGrey, colourBlack, false)},
                                           InitCase{3, true, 3, MakeAttr(colourLightCyan, colourBlack, false)},
                                           InitCase{2, true, 3, MakeAttr(colourLightCyan, colourBlack, false)},
                                           InitCase{0, true, 3, MakeAttr(colourLightCyan, colourBlack, false)}),
                         [](const ::testing::TestParamInfo<InitCase>& instance) {
                             // GoogleTest needs these names unique, so no two cases may share a
                             // video mode.
                             return "mode" + std::to_string(instance.param.VideoMode);
                         });

struct ColoursCase {
    bool Colour;
    bool Highlighted;
    uint8_t Fg, Bg;
    uint8_t ExpectedAttr;
};

TEST(SetColours, GivesTheColoursOrTheMonochromeLooks)
{
    // A foreground from 16 up asks for blinking: 30 is 16 + 14, blinking yellow. Background 8
    // comes out as black, 0.
    const ColoursCase cases[] = {
        {true, false, colourYellow, colourBlue, MakeAttr(colourYellow, colourBlue, false)},
        {true, true, colourYellow, colourBlue, MakeAttr(colourYellow, colourBlue, false)},
        {true, false, 30, colourBlue, MakeAttr(colourYellow, colourBlue, true)},  // blinking yellow on blue
        {true, false, 16, 8, MakeAttr(colourBlack, colourBlack, true)},           // blinking black on black
        {false, false, colourYellow, colourBlue, MakeAttr(colourLightGrey, colourBlack, false)},  // normal video
        {false, true, colourYellow, colourBlue, MakeAttr(colourBlack, colourLightGrey, false)},   // inverse video
        {false, false, 30, colourRed, MakeAttr(colourLightGrey, colourBlack, false)},  // no blink in monochrome
    };
    for (const ColoursCase& c : cases) {
        MemoryConsole::Reset();
        // SetColours chooses the look from these two globals, so both are set before the call.
        ColourDisplay = c.Colour;
        Highlight = c.Highlighted;
        SetColours(c.Fg, c.Bg);
        EXPECT_EQ(PcScreen.Attr, c.ExpectedAttr)
            << "colour " << c.Colour << " highlight " << c.Highlighted << " fg " << int(c.Fg) << " bg " << int(c.Bg);
        EXPECT_EQ(Highlight, c.Highlighted) << "SetColours must not change Highlight";
    }
}

}  // namespace
