// SPDX-License-Identifier: MIT
// The PC's 16 text colours, as the colour adapter numbers them. The first
// eight serve as foreground and background; the bright eight (8..15) as
// foreground only. A foreground above 15 blinks in colour (value mod 16).
#pragma once

#include <cstdint>

enum PcColour : uint8_t {
    colourBlack = 0,
    colourBlue = 1,
    colourGreen = 2,
    colourCyan = 3,
    colourRed = 4,
    colourMagenta = 5,
    colourBrown = 6,
    colourLightGrey = 7,
    colourDarkGrey = 8,
    colourLightBlue = 9,
    colourLightGreen = 10,
    colourLightCyan = 11,
    colourLightRed = 12,
    colourLightMagenta = 13,
    colourYellow = 14,
    colourWhite = 15,
};
