// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/memory_console.h"
#include "toolkit/toolkit.h"

namespace {

struct InitCase {
    uint8_t VideoMode;
    bool Colour;
    uint8_t TextMode;
    uint8_t ClearedAttr;  // the colours the first screen is cleared in
};

void PrintTo(const InitCase& c, std::ostream* os) { *os << "video mode " << int(c.VideoMode); }

class InitScreenTest : public ::testing::TestWithParam<InitCase> {};

TEST_P(InitScreenTest, DetectsTheAdapterAndClearsInItsColours)
{
    const InitCase& c = GetParam();
    MemoryConsole::Reset(c.VideoMode);
    // Leave something behind that InitScreen must reset.
    WinLeft = 9;
    TextFg = 3;
    Highlight = true;
    WriteText("stale");

    InitScreen();

    EXPECT_EQ(ColourDisplay, c.Colour);
    EXPECT_EQ(PcScreen.Mode, c.TextMode);
    EXPECT_FALSE(Highlight);
    EXPECT_EQ(WinLeft, 1);
    EXPECT_EQ(WinTop, 1);
    EXPECT_EQ(WinRight, 79);
    EXPECT_EQ(WinBottom, 23);
    EXPECT_EQ(FrameFg, 14);
    EXPECT_EQ(FrameBg, 1);
    EXPECT_EQ(TextFg, 11);
    EXPECT_EQ(TextBg, 0);
    EXPECT_EQ(HiFg, 14);
    EXPECT_EQ(HiBg, 4);
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            ASSERT_EQ(MemoryConsole::CellAt(col, row), (PcCell{' ', c.ClearedAttr})) << col << "," << row;
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 1);
}

INSTANTIATE_TEST_SUITE_P(VideoModes,
                         InitScreenTest,
                         ::testing::Values(InitCase{7, false, 2, MakeAttr(7, 0, false)},
                                           InitCase{3, true, 3, MakeAttr(11, 0, false)},
                                           InitCase{2, true, 3, MakeAttr(11, 0, false)},
                                           InitCase{0, true, 3, MakeAttr(11, 0, false)}),
                         [](const ::testing::TestParamInfo<InitCase>& info) {
                             return "mode" + std::to_string(info.param.VideoMode);
                         });

struct ColoursCase {
    bool Colour;
    bool Highlighted;
    uint8_t Fg, Bg;
    uint8_t ExpectedAttr;
};

TEST(SetColours, GivesTheColoursOrTheMonochromeLooks)
{
    const ColoursCase cases[] = {
        {true, false, 14, 1, MakeAttr(14, 1, false)},
        {true, true, 14, 1, MakeAttr(14, 1, false)},
        {true, false, 30, 1, MakeAttr(14, 1, true)},   // blinking yellow on blue
        {true, false, 16, 8, MakeAttr(0, 0, true)},    // blinking black on black
        {false, false, 14, 1, MakeAttr(7, 0, false)},  // normal video
        {false, true, 14, 1, MakeAttr(0, 7, false)},   // inverse video
        {false, false, 30, 4, MakeAttr(7, 0, false)},  // no blink in monochrome
    };
    for (const ColoursCase& c : cases) {
        MemoryConsole::Reset();
        ColourDisplay = c.Colour;
        Highlight = c.Highlighted;
        SetColours(c.Fg, c.Bg);
        EXPECT_EQ(PcScreen.Attr, c.ExpectedAttr)
            << "colour " << c.Colour << " highlight " << c.Highlighted << " fg " << int(c.Fg) << " bg " << int(c.Bg);
        EXPECT_EQ(Highlight, c.Highlighted) << "SetColours must not change Highlight";
    }
}

}  // namespace
