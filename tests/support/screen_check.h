// SPDX-License-Identifier: MIT
// The PC screen model against a screen as an emulator shows it, for every
// terminal test: the one comparison, and the one table of how the PC's
// colours look.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/pc/pc_screen.h"
#include "tests/support/emulated_screen.h"

// The PC's sixteen text colours as a user sees them: the colour adapter's
// red, green and blue, and its intensity bit. Brown is red and green.
struct PcColourLook {
    const char* Name;
    Hue Seen;
    int Vga;  // the VGA palette's value, 0xRRGGBB
};
extern const PcColourLook PcColours[16];

// How the terminal is expected to show the model.
struct ExpectedLook {
    bool Mono = false;           // inverse, bold and blink, no colours
    bool BrightColours = false;  // bright foregrounds in a bright colour; else bold
    // 0 or more: the colours are checked as the VGA values (Vga above),
    // each channel within this much; -1: as the terminal's palette numbers.
    int VgaTolerance = -1;
    // The glyph a code must show and its font; the PC's own glyph in font 0
    // when empty.
    std::function<char32_t(uint8_t code, int& font)> Glyph{};
    // One cell left out of the comparison (1-based); 0, 0 for none.
    int UncheckedRow = 0;
    int UncheckedColumn = 0;
};

// The cell at row, column (1-based) as the emulator shows it.
using ShownCell = std::function<ScreenCell(int row, int column)>;

// The first of the model's 80 x 25 cells the screen does not show as the PC
// would, described; "" when all match.
std::string FirstMismatch(const PcScreenState& model, const ExpectedLook& look, const ShownCell& shown);
