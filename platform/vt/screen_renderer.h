// SPDX-License-Identifier: MIT
// Brings the terminal from what it shows to what the PC screen model holds,
// with as few bytes as it can: users on slow ssh or serial links feel every
// byte. Pure: it appends to a string and updates its record of the terminal;
// the console writes the string in one go.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/pc/ascii_glyphs.h"
#include "platform/pc/pc_screen.h"
#include "platform/vt/vt_caps.h"

// How the PC's colours are sent: as the terminal's own palette numbers, or
// as the colour adapter's exact values, in 24-bit colour or as the nearest
// of the 256-colour cube.
enum VgaPalette : uint8_t { vgaNone, vgaCube, vgaDirect };

// How the terminal is driven; fixed for a run. What the terminal can do is
// in Caps, read from its terminfo entry; the choices beside it are the run's
// own.
struct RenderStyle {
    bool Mono = false;         // no colour codes: reverse, bold and blink only
    Charset Glyphs = csUtf8;   // csUtf8, csCp437 or csAscii: how the PC's characters go out
    AsciiGlyphs Ascii{};       // the bytes for csAscii, with the alternate set's strings
    VgaPalette Vga = vgaNone;  // the adapter's own colours (--colours=vga), as far as the terminal draws them
    TerminalCaps Caps{};
};

// The SGR state of the terminal, as parameters: 0 means "terminal default".
// With a VgaPalette the numbers name the colour, and go out as its values.
struct SgrState {
    uint8_t Fg;  // 30-37 or 90-97
    uint8_t Bg;  // 40-47
    bool Bold, Blink, Reverse;
    bool operator==(const SgrState&) const = default;
};

enum CursorLook : uint8_t { lookUnknown, lookHidden, lookUnderline, lookBlock };

// Whether the terminal's alternate character set (smacs) is on.
enum AlternateSet : uint8_t { altUnknown, altOff, altOn };

// What the terminal shows, as far as the console knows.
struct TerminalView {
    PcCell Cells[ScreenRows][ScreenColumns];
    bool Known[ScreenRows][ScreenColumns];  // false: must be drawn
    int Row;                                // terminal cursor, 1-based; 0 when unknown
    int Column;                             // 1..80; 81 after column 80 was written (wrap pending)
    bool SgrKnown;
    SgrState Sgr;
    CursorLook Cursor;
    AlternateSet Alternate;
    bool NeedsClear;      // contents unknown: clear, then draw every cell
    int TerminalRows;     // the terminal's size, the console's one record of it;
    int TerminalColumns;  // 0 when the terminal does not say
};

// The terminal is about to be cleared (or its contents are unknown): the next
// render clears it and draws every cell.
void ForgetTerminalView(TerminalView& view);

// The look the PC's cursor type asks for: bit 5 of the start line hides it,
// start line 0 is a block, anything else an underline.
CursorLook CursorLookFor(uint8_t startLine);

SgrState SgrFor(uint8_t attr, const RenderStyle& style);

// The VGA colours the terminal can draw when they are asked for: 24-bit
// where it takes direct colours, else the 256-colour cube, else none (its
// own palette, as without the choice).
VgaPalette VgaPaletteFor(ColourChoice colours, const TerminalCaps& caps, const char* colorterm);

// The colour adapter's red, green and blue for PC colour n (0..15), and the
// index of the 256-colour palette (16..255, past the terminal's own sixteen)
// nearest to it.
struct RgbColour {
    uint8_t Red, Green, Blue;
    bool operator==(const RgbColour&) const = default;
};
RgbColour VgaColour(uint8_t colour);
uint8_t NearestCubeColour(uint8_t colour);

// Appends the bytes that make the terminal show screen, cursor included.
void RenderScreen(const PcScreenState& screen, TerminalView& view, const RenderStyle& style, std::string& out);
