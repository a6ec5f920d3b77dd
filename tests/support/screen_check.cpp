// SPDX-License-Identifier: MIT
#include "tests/support/screen_check.h"

#include <cstdio>

#include "platform/pc/cp437.h"

// Compares the PC screen model cell by cell with the screen an emulator shows and puts the first
// difference into words. FirstMismatch splits a model cell's attribute into two colour numbers and
// passes them to ShowsColours, which compares palette numbers and hues, or hands over to
// ShowsVgaColours when a tolerance for RGB values is set. Both look colours up here by the PC's
// number, 0 to 15, so the order of the rows matters. Each row from 8 on is the row eight before it
// with Bright set.
const PcColourLook PcColours[16] = {
    {"black", Hue{}, 0x000000},
    {"blue", Hue{.Blue = true}, 0x0000AA},
    {"green", Hue{.Green = true}, 0x00AA00},
    {"cyan", Hue{.Green = true, .Blue = true}, 0x00AAAA},
    {"red", Hue{.Red = true}, 0xAA0000},
    {"magenta", Hue{.Red = true, .Blue = true}, 0xAA00AA},
    {"brown", Hue{.Red = true, .Green = true}, 0xAA5500},
    {"light grey", Hue{.Red = true, .Green = true, .Blue = true}, 0xAAAAAA},
    {"dark grey", Hue{.Bright = true}, 0x555555},
    {"light blue", Hue{.Blue = true, .Bright = true}, 0x5555FF},
    {"light green", Hue{.Green = true, .Bright = true}, 0x55FF55},
    {"light cyan", Hue{.Green = true, .Blue = true, .Bright = true}, 0x55FFFF},
    {"light red", Hue{.Red = true, .Bright = true}, 0xFF5555},
    {"light magenta", Hue{.Red = true, .Blue = true, .Bright = true}, 0xFF55FF},
    {"yellow", Hue{.Red = true, .Green = true, .Bright = true}, 0xFFFF55},
    {"white", Hue{.Red = true, .Green = true, .Blue = true, .Bright = true}, 0xFFFFFF},
};

namespace {

// One of the terminal's sixteen palette colours, never the default or a
// colour of the larger palettes.
bool IsPaletteColour(int index) { return index >= 0 && index < 16; }

// Each channel is held to the tolerance by itself: 0xAF5F00 against brown's 0xAA5500 differs by 5,
// 10 and 0, which passes at 10 and fails at 9.
bool Near(int shown, int want, int tolerance)
{
    // Without this, -1 would read as 0xFF in each channel and pass for white.
    if (shown < 0) return false;
    for (int shift : {16, 8, 0}) {
        int difference = ((shown >> shift) & 0xFF) - ((want >> shift) & 0xFF);
        if (difference > tolerance || difference < -tolerance) return false;
    }
    return true;
}

// What a real terminal draws for a colour: entries 16 to 255 of the
// 256-colour palette as xterm defines them (a 6 x 6 x 6 cube on the levels
// 0, 95, 135, 175, 215, 255, then 24 greys from 8 in steps of 10), where
// libvterm has a ramp of its own; any other colour as libvterm has it.
int DrawnRgb(int index, int rgb)
{
    if (index < 16 || index > 255) return rgb;
    // The product repeats one grey level in the three channels: 232 gives 0x080808, 255 gives
    // 0xEEEEEE.
    if (index >= 232) return (8 + 10 * (index - 232)) * 0x010101;
    constexpr int Level[6] = {0, 95, 135, 175, 215, 255};
    // Entry 130 is cube place 114, with the digits 3, 1, 0 in base 6, and so 0xAF5F00.
    int cube = index - 16;
    return Level[cube / 36] << 16 | Level[cube / 6 % 6] << 8 | Level[cube % 6];
}

// Brightness must come from the RGB value itself here, so bold is refused even for the bright
// colours.
bool ShowsVgaColours(const ScreenCell& cell, int fg, int bg, bool blank, const ExpectedLook& look)
{
    bool ok = Near(DrawnRgb(cell.Bg, cell.BgRgb), PcColours[bg].Vga, look.VgaTolerance) && !cell.Reverse;
    if (!blank) ok = ok && Near(DrawnRgb(cell.Fg, cell.FgRgb), PcColours[fg].Vga, look.VgaTolerance) && !cell.Bold;
    return ok;
}

bool ShowsColours(const ScreenCell& cell, int fg, int bg, bool blank, const ExpectedLook& look)
{
    if (look.VgaTolerance >= 0) return ShowsVgaColours(cell, fg, bg, blank, look);
    Hue wantFg = PcColours[fg].Seen;
    // Where bright colours are shown as bold, yellow (14) is expected in brown's hue with Bold
    // set.
    if (!look.BrightColours) wantFg.Bright = false;
    bool ok = IsPaletteColour(cell.Bg) && cell.BgHue == PcColours[bg].Seen && !cell.Reverse;
    if (!blank)
        ok = ok && IsPaletteColour(cell.Fg) && cell.FgHue == wantFg && cell.Bold == (fg >= 8 && !look.BrightColours);
    return ok;
}

const char* HueName(const Hue& hue)
{
    for (const PcColourLook& colour : PcColours)
        if (colour.Seen == hue) return colour.Name;
    return "?";
}

}  // namespace

std::string FirstMismatch(const PcScreenState& model, const ExpectedLook& look, const ShownCell& shown)
{
    for (int r = 1; r <= ScreenRows; ++r)
        for (int c = 1; c <= ScreenColumns; ++c) {
            // Rows and columns count from 1, so the default 0, 0 skips no cell.
            if (r == look.UncheckedRow && c == look.UncheckedColumn) continue;
            PcCell pc = model.Cells[r - 1][c - 1];
            ScreenCell cell = shown(r, c);
            int fg = AttrForeground(pc.Attr);
            int bg = AttrBackground(pc.Attr);
            // On a blank cell the font, foreground, bold and blink go unchecked, as nothing is
            // drawn in them; glyph and background still count.
            bool blank = pc.Char == ' ' || pc.Char == 0;
            char32_t glyph = cell.Char == 0 ? U' ' : cell.Char;
            int font = 0;
            // Glyph sets font through its reference; without a Glyph it stays 0.
            char32_t want = look.Glyph ? look.Glyph(pc.Char, font) : Cp437Glyph(pc.Char);
            bool ok = glyph == want && (blank || cell.Font == font);
            if (look.Mono) {
                // Black on light grey (0 on 7) must be reversed; white on light grey (15 on 7)
                // must be bold and not reversed.
                ok = ok && cell.Fg == -1 && cell.Bg == -1 && cell.Reverse == (bg == 7 && fg < 8);
                if (!blank) ok = ok && cell.Bold == (fg >= 8) && cell.Blink == AttrBlinks(pc.Attr);
            } else {
                ok = ok && ShowsColours(cell, fg, bg, blank, look);
                if (!blank) ok = ok && cell.Blink == AttrBlinks(pc.Attr);
            }
            if (!ok) {
                char text[240];
                // The column comes first in the text, though shown takes the row first. A longer
                // text would be cut at the buffer's size.
                std::snprintf(
                    text,
                    sizeof text,
                    "cell %d,%d: model %02X attr %02X (%s on %s); shown U+%04X font %d fg %d (%s, %06X) bg %d "
                    "(%s, %06X) bold %d blink %d reverse %d",
                    c,
                    r,
                    pc.Char,
                    pc.Attr,
                    PcColours[fg].Name,
                    PcColours[bg].Name,
                    unsigned(glyph),
                    cell.Font,
                    cell.Fg,
                    HueName(cell.FgHue),
                    unsigned(cell.FgRgb),
                    cell.Bg,
                    HueName(cell.BgHue),
                    unsigned(cell.BgRgb),
                    cell.Bold,
                    cell.Blink,
                    cell.Reverse);
                return text;
            }
        }
    return "";
}
