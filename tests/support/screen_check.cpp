// SPDX-License-Identifier: MIT
#include "tests/support/screen_check.h"

#include <cstdio>

#include "platform/pc/cp437.h"

const PcColourLook PcColours[16] = {
    {"black", Hue{}},
    {"blue", Hue{.Blue = true}},
    {"green", Hue{.Green = true}},
    {"cyan", Hue{.Green = true, .Blue = true}},
    {"red", Hue{.Red = true}},
    {"magenta", Hue{.Red = true, .Blue = true}},
    {"brown", Hue{.Red = true, .Green = true}},
    {"light grey", Hue{.Red = true, .Green = true, .Blue = true}},
    {"dark grey", Hue{.Bright = true}},
    {"light blue", Hue{.Blue = true, .Bright = true}},
    {"light green", Hue{.Green = true, .Bright = true}},
    {"light cyan", Hue{.Green = true, .Blue = true, .Bright = true}},
    {"light red", Hue{.Red = true, .Bright = true}},
    {"light magenta", Hue{.Red = true, .Blue = true, .Bright = true}},
    {"yellow", Hue{.Red = true, .Green = true, .Bright = true}},
    {"white", Hue{.Red = true, .Green = true, .Blue = true, .Bright = true}},
};

namespace {

// One of the terminal's sixteen palette colours, never the default or a
// colour of the larger palettes.
bool IsPaletteColour(int index) { return index >= 0 && index < 16; }

bool ShowsColours(const ScreenCell& cell, int fg, int bg, bool blank, const ExpectedLook& look)
{
    Hue wantFg = PcColours[fg].Seen;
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
            if (r == look.UncheckedRow && c == look.UncheckedColumn) continue;
            PcCell pc = model.Cells[r - 1][c - 1];
            ScreenCell cell = shown(r, c);
            int fg = AttrForeground(pc.Attr);
            int bg = AttrBackground(pc.Attr);
            bool blank = pc.Char == ' ' || pc.Char == 0;
            char32_t glyph = cell.Char == 0 ? U' ' : cell.Char;
            int font = 0;
            char32_t want = look.Glyph ? look.Glyph(pc.Char, font) : Cp437Glyph(pc.Char);
            bool ok = glyph == want && (blank || cell.Font == font);
            if (look.Mono) {
                ok = ok && cell.Fg == -1 && cell.Bg == -1 && cell.Reverse == (bg == 7 && fg < 8);
                if (!blank) ok = ok && cell.Bold == (fg >= 8) && cell.Blink == AttrBlinks(pc.Attr);
            } else {
                ok = ok && ShowsColours(cell, fg, bg, blank, look);
                if (!blank) ok = ok && cell.Blink == AttrBlinks(pc.Attr);
            }
            if (!ok) {
                char text[240];
                std::snprintf(text,
                              sizeof text,
                              "cell %d,%d: model %02X attr %02X (%s on %s); shown U+%04X font %d fg %d (%s) bg %d (%s) "
                              "bold %d blink %d reverse %d",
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
                              cell.Bg,
                              HueName(cell.BgHue),
                              cell.Bold,
                              cell.Blink,
                              cell.Reverse);
                return text;
            }
        }
    return "";
}
