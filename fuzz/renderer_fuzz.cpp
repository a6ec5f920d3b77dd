// SPDX-License-Identifier: MIT
// Screen changes -> the renderer -> a terminal emulator (libvterm). The
// input is a terminal style and a run of changes to the PC screen model;
// now and then the renderer brings the emulator up to date, and what the
// emulator shows is compared with the model.
//
// Input: a style byte (see Styles), then operations of three bytes each:
// the operation, then two arguments.
//   0 foreground, 1 background, 2 move the cursor, 3 write text (the first
//   argument bytes of the input that follow), 4 clear the screen, 5 the
//   cursor's shape, 6 a cell set directly (any character, any attribute,
//   the bottom-right one too), 7 render now; every other value writes a
//   short text.
//
// What must hold, after every render:
// - every cell the emulator shows is the model's: the glyph (or the
//   style's stand-in for it), the colours as they look (or, in monochrome,
//   reverse, bold and blink), the blink; the bottom-right cell of a terminal
//   that cannot write it safely is left out;
// - the cursor is where the model has it, unless it is hidden;
// - a second render with nothing changed sends nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/pc/ascii_glyphs.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc_screen.h"
#include "platform/vt/screen_renderer.h"
#include "tests/support/emulated_screen.h"
#include "tests/support/screen_check.h"
#include "tests/support/xterm_caps.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "broken invariant: renderer: %s %s\n", what, detail.c_str());
    std::abort();
}

std::string Visible(const std::string& bytes)
{
    std::string out;
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c == 0x1b) {
            out += "\\e";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

struct Style {
    const char* Name;
    RenderStyle Render;
    bool Utf8;          // the emulator decodes UTF-8
    bool LateWrap;      // the emulator waits after column 80
    int Rows, Columns;  // the size the terminal reports; 0 when it does not
};

Style Styles[16];
int StyleCount = 0;

void Add(const char* name, RenderStyle render, int height = 0, int width = 0)
{
    bool late = render.Caps.LateWrap || !render.Caps.AutoMargins;
    Styles[StyleCount++] = Style{name, render, render.Glyphs == csUtf8, late, height, width};
}

// The caps of a real entry, as the console reads them.
TerminalCaps CapsOfEntry(const char* term)
{
    TerminalDescription terminal = LoadTerminal(term);
    if (!terminal.OwnEntry) {
        std::fprintf(stderr, "no terminfo entry for %s (ncurses-term)\n", term);
        std::exit(1);
    }
    return terminal.Caps;
}

void MakeStyles()
{
    RenderStyle xterm{.Glyphs = csUtf8, .Caps = XtermCaps()};
    // With automatic margins, as xterm's own entry has them.
    xterm.Caps.AutoMargins = true;
    Add("xterm-256color", xterm);
    RenderStyle screen = xterm;
    screen.Caps.Colours = 8;
    screen.Caps.Ech = false;
    screen.Caps.Bce = false;
    Add("screen", screen);
    RenderStyle mono = xterm;
    mono.Mono = true;
    mono.Caps.Bce = false;
    Add("mono", mono);
    RenderStyle asciiXterm = xterm;
    asciiXterm.Glyphs = csAscii;
    asciiXterm.Ascii = AsciiGlyphsFor("``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0", "\x1b(B", "");
    Add("ascii with the VT100 set", asciiXterm);
    RenderStyle asciiSgr = screen;
    asciiSgr.Glyphs = csAscii;
    asciiSgr.Ascii = AsciiGlyphsFor("jjkkllmmnnqqttuuvvwwxx", "\x1b[11m", "\x1b[10m", "");
    Add("ascii with an SGR set", asciiSgr);
    RenderStyle plainAscii = xterm;
    plainAscii.Glyphs = csAscii;
    plainAscii.Ascii = AsciiGlyphsFor("", "", "", "");
    Add("ascii alone", plainAscii);
    Add("sun", RenderStyle{.Mono = true, .Glyphs = csCp437, .Caps = TerminalCaps{.AutoMargins = true, .Bell = "\a"}});
    Add("cons25",
        RenderStyle{.Glyphs = csCp437,
                    .Caps = TerminalCaps{.Colours = 8, .Bce = true, .Ech = true, .AutoMargins = true, .Bell = "\a"}},
        ScreenRows,
        ScreenColumns);
    for (const char* term : {"ansi", "pcansi", "qansi"})
        Add(term, RenderStyle{.Glyphs = csCp437, .Caps = CapsOfEntry(term)}, ScreenRows, ScreenColumns);
}

// What libvterm draws for the VT100 line-drawing set's letters ` to ~.
constexpr char32_t DecGraphics[31] = {
    U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0', U'\u00B1',
    U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C', U'\u23BA',
    U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534', U'\u252C',
    U'\u2502', U'\u2A7D', U'\u2A7E', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7',
};

char32_t ExpectedGlyph(uint8_t code, const RenderStyle& style, int& font)
{
    font = 0;
    // A terminal that takes CP437 bytes shows them in its own font; the
    // emulator has none, and without UTF-8 shows a byte from 0xA0 on as the
    // ASCII character of its low seven bits.
    if (style.Glyphs == csCp437) return char32_t(Cp437TerminalByte(code) & 0x7F);
    if (style.Glyphs != csAscii) return Cp437Glyph(code);
    uint8_t byte = style.Ascii.Byte[code];
    if (!style.Ascii.Alternate[code]) return byte;
    if (style.Ascii.SgrEndsAlternate) {
        font = 1;
        return byte;
    }
    return byte >= 0x60 && byte <= 0x7E ? DecGraphics[byte - 0x60] : byte;
}

// CP437's 0xFF goes out as the byte 0xFF, which the emulator without UTF-8
// takes for DEL and shows nothing for: it cannot be compared, and stands
// for another character there.
uint8_t Showable(uint8_t code, const RenderStyle& style)
{
    return style.Glyphs == csCp437 && code == 0xFF ? 0xDB : code;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeStyles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const Style& style = Styles[data[0] % StyleCount];
    const RenderStyle& render = style.Render;
    // A terminal that does not say its size is taken for just 80 x 25.
    const bool skipCorner = CornerWriteFor(render.Caps) == cornerUnwritten;
    const ExpectedLook look{
        .Mono = render.Mono,
        .BrightColours = render.Caps.Colours >= 16,
        .Glyph = [&render](uint8_t code, int& font) { return ExpectedGlyph(code, render, font); },
        .UncheckedRow = skipCorner ? ScreenRows : 0,
        .UncheckedColumn = skipCorner ? ScreenColumns : 0,
    };
    EmulatedTerminal emu(ScreenRows, ScreenColumns, style.Utf8, style.LateWrap);
    static TerminalView view;
    ForgetTerminalView(view);
    view.TerminalRows = style.Rows;
    view.TerminalColumns = style.Columns;
    ResetPcScreen();
    std::string sent;  // everything the emulator was fed, for the message

    auto renderAndCompare = [&](size_t at) {
        std::string out;
        RenderScreen(PcScreen, view, render, out);
        emu.Feed(out);
        sent += out;
        std::string mismatch = FirstMismatch(PcScreen, look, [&emu](int r, int c) { return emu.Cell(r, c); });
        const std::string where = std::string(style.Name) + ", after the operation at byte " + std::to_string(at);
        if (!mismatch.empty()) Fail("the emulator shows another screen:", mismatch + "; " + where);
        if (CursorLookFor(PcScreen.CursorStart) != lookHidden &&
            (emu.CursorRow() != PcScreen.Row || emu.CursorColumn() != PcScreen.Column))
            Fail("the cursor is elsewhere:",
                 std::to_string(emu.CursorColumn()) + "," + std::to_string(emu.CursorRow()) + " not " +
                     std::to_string(PcScreen.Column) + "," + std::to_string(PcScreen.Row) + "; " + where);
        std::string again;
        RenderScreen(PcScreen, view, render, again);
        if (!again.empty()) Fail("a render with nothing changed sends", Visible(again) + "; " + where);
    };

    size_t at = 1;
    while (at + 3 <= size) {
        const uint8_t op = data[at], a = data[at + 1], b = data[at + 2];
        const size_t opAt = at;
        at += 3;
        switch (op % 16) {
        case 0:
            SetForeground(uint8_t(a % 32));
            break;
        case 1:
            SetBackground(uint8_t(a % 8));
            break;
        case 2:
            MoveCursor(uint8_t(1 + a % ScreenColumns), uint8_t(1 + b % ScreenRows));
            break;
        case 3: {
            size_t n = std::min<size_t>(a, size - at);
            uint8_t text[256];
            for (size_t i = 0; i < n; ++i) text[i] = Showable(data[at + i], render);
            WriteChars(text, int(n));
            at += n;
            break;
        }
        case 4:
            ClearScreen();
            break;
        case 5:
            SetCursorType(uint8_t(a % 3 == 0 ? 0x20 : a % 16), uint8_t(b % 16));
            break;
        case 6: {
            // Any cell, the last one included, as a window's frame sets it.
            int cell = (a << 8 | b) % (ScreenRows * ScreenColumns);
            uint8_t ch = Showable(at < size ? data[at++] : 0xDB, render);
            PcScreen.Cells[cell / ScreenColumns][cell % ScreenColumns] = PcCell{.Char = ch, .Attr = uint8_t(a ^ b)};
            break;
        }
        case 7:
            renderAndCompare(opAt);
            break;
        default:
            WriteText("Field text");
            break;
        }
    }
    renderAndCompare(size);
    return 0;
}
