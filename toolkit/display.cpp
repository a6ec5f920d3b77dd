// SPDX-License-Identifier: MIT
// Display mode and colour scheme: the toolkit's interface variables, the
// start-up of the screen and the colour selection.
#include "platform/console.h"
#include "platform/pc/pc_colours.h"
#include "toolkit/toolkit.h"

bool ColourDisplay = true;
bool Highlight = false;
uint8_t WinLeft = 1, WinTop = 1, WinRight = 79, WinBottom = 23;
uint8_t FrameFg = colourYellow, FrameBg = colourBlue;
uint8_t TextFg = colourLightCyan, TextBg = colourBlack;
uint8_t HiFg = colourYellow, HiBg = colourRed;
uint8_t FrameStyle;
uint8_t InputClass;

namespace {

constexpr uint8_t MonochromeVideoMode = 7;
constexpr uint8_t TextModeBlackAndWhite = 2;
constexpr uint8_t TextModeColour = 3;

}  // namespace

void InitScreen()
{
    WinLeft = 1;
    WinRight = 79;
    WinTop = 1;
    WinBottom = 23;
    FrameFg = colourYellow;
    FrameBg = colourBlue;
    TextFg = colourLightCyan;
    TextBg = colourBlack;
    HiFg = colourYellow;
    HiBg = colourRed;
    Highlight = false;
    if (VideoModeByte() == MonochromeVideoMode) {
        // Mode 2, not 7: the monochrome adapter's own mode would lose the
        // 80-column colour-compatible layout the screens are drawn for.
        ColourDisplay = false;
        SetTextMode(TextModeBlackAndWhite);
    } else {
        ColourDisplay = true;
        SetTextMode(TextModeColour);
        SetForeground(TextFg);
        SetBackground(TextBg);
    }
    ClearScreen();
}

void SetColours(uint8_t fg, uint8_t bg)
{
    if (ColourDisplay) {
        SetForeground(fg);
        SetBackground(bg);
    } else if (Highlight) {
        SetForeground(colourBlack);
        SetBackground(colourLightGrey);
    } else {
        SetForeground(colourLightGrey);
        SetBackground(colourBlack);
    }
}
