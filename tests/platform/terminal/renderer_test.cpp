// SPDX-License-Identifier: MIT
// The renderer's bytes: minimal for the small changes an editor makes, and
// right (as a real emulator shows them) for any sequence of changes.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>

#include "platform/console.h"
#include "platform/pc/ascii_glyphs.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc_colours.h"
#include "platform/pc/pc_screen.h"
#include "platform/vt/screen_renderer.h"
#include "tests/support/case_names.h"
#include "tests/support/emulated_screen.h"
#include "tests/support/screen_check.h"
#include "tests/support/xterm_caps.h"

namespace {

RenderStyle XtermStyle() { return RenderStyle{.Glyphs = csUtf8, .Caps = XtermCaps()}; }

// tmux/screen: eight colours, no bce, no ECH in the entry.
RenderStyle ScreenStyle()
{
    TerminalCaps caps = XtermCaps();
    caps.Colours = 8;
    caps.Ech = false;
    caps.Bce = false;
    return RenderStyle{.Glyphs = csUtf8, .Caps = caps};
}

RenderStyle MonoStyle()
{
    TerminalCaps caps = XtermCaps();
    caps.Bce = false;
    return RenderStyle{.Mono = true, .Glyphs = csUtf8, .Caps = caps};
}

// --colours=vga: the adapter's values in 24-bit colour, or the nearest of
// the 256-colour cube; asked for on a monochrome terminal it changes nothing.
RenderStyle VgaDirectStyle()
{
    RenderStyle s = XtermStyle();
    s.Vga = vgaDirect;
    return s;
}

RenderStyle VgaCubeStyle()
{
    RenderStyle s = ScreenStyle();
    s.Caps.Colours = 256;
    s.Vga = vgaCube;
    return s;
}

RenderStyle VgaMonoStyle()
{
    RenderStyle s = MonoStyle();
    s.Vga = vgaDirect;
    return s;
}

// The ASCII fallback on xterm: lines from the VT100 set that ESC ( 0 selects.
RenderStyle AsciiXtermStyle()
{
    RenderStyle s = XtermStyle();
    s.Glyphs = csAscii;
    s.Ascii = AsciiGlyphsFor("``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0", "\x1b(B", "");
    return s;
}

// An alternate set switched by SGR, as the ANSI.SYS family's ESC [ 11 m:
// the emulator shows it as font 1, and every SGR reset ends it.
RenderStyle AsciiSgrStyle()
{
    RenderStyle s = ScreenStyle();
    s.Glyphs = csAscii;
    s.Ascii = AsciiGlyphsFor("jjkkllmmnnqqttuuvvwwxx", "\x1b[11m", "\x1b[10m", "");
    return s;
}

std::string Visible(const std::string& bytes)
{
    std::string out;
    for (char byte : bytes) {
        unsigned char c = static_cast<unsigned char>(byte);
        if (c == 0x1b)
            out += "\\e";
        else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out += char(c);
    }
    return out;
}

// An editor-like screen: light cyan on black, a label, the cursor after it.
void DrawFormScreen()
{
    ResetPcScreen();
    SetForeground(11);
    SetBackground(0);
    ClearScreen();
    MoveCursor(5, 10);
    WriteText("Name: ");
}

struct ByteCase {
    const char* Name;
    void (*Change)();
    const char* Expected;
};

void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.Name; }

const ByteCase ByteCases[] = {
    {"nothing changed", [] {}, ""},
    {"typed character at the cursor", [] { WriteText("x"); }, "x"},
    {"typed character in a new colour",
     [] {
         SetForeground(14);
         WriteText("x");
     },
     "\x1b[93mx"},
    {"two cells on: the blanks between are rewritten",
     [] {
         MoveCursor(13, 10);
         WriteText("z");
         MoveCursor(11, 10);
     },
     "  z\b\b\b"},
    {"far on the same row: relative moves",
     [] {
         MoveCursor(40, 10);
         WriteText("y");
         MoveCursor(11, 10);
     },
     "\x1b[29Cy\x1b[30D"},
    {"start of the next row", [] { MoveCursor(1, 11); }, "\r\n"},
    // Down in the same column: line feeds while they are shorter than a
    // cursor-down, which is four bytes up to nine rows.
    {"three rows down: line feeds", [] { MoveCursor(11, 13); }, "\n\n\n"},
    {"four rows down: a cursor-down", [] { MoveCursor(11, 14); }, "\x1b[4B"},
    {"seven rows down: a cursor-down", [] { MoveCursor(11, 17); }, "\x1b[7B"},
    {"another row and column", [] { MoveCursor(30, 20); }, "\x1b[20;30H"},
    {"cursor hidden", [] { SetCursorType(0x20, 0x20); }, "\x1b[?25l"},
    {"cursor as a block", [] { SetCursorType(0, 7); }, "\x1b[1 q"},
    {"monochrome shapes: 12-13 is an underline", [] { SetCursorType(12, 13); }, ""},
    {"blink turned off needs a reset",
     [] {
         SetForeground(11 + 16);
         WriteText("b");
         SetForeground(11);
         WriteText("c");
     },
     "\x1b[5mb\x1b[0;96;40mc"},
    {"a long blank run in a new background is erased",
     [] {
         SetBackground(1);
         MoveCursor(20, 12);
         for (int i = 0; i < 30; ++i) WriteText(" ");
         MoveCursor(11, 10);
     },
     "\n\n\x1b[9C\x1b[44m\x1b[30X\x1b[10;11H"},
    // The blank takes yellow as its foreground, which no blank shows: the
    // light cyan already set stays.
    {"a blank keeps the foreground set",
     [] {
         SetForeground(14);
         MoveCursor(5, 10);
         WriteText(" ");
     },
     "\x1b[6D "},
    {"a move to column 1 leaves the column out", [] { MoveCursor(1, 20); }, "\x1b[20H"},
    {"one row up leaves the count of 1 out", [] { MoveCursor(11, 9); }, "\x1b[A"},
};

class RendererBytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(RendererBytes, SendsOnlyWhatChanged)
{
    RenderStyle style = XtermStyle();
    TerminalView view{};
    ForgetTerminalView(view);
    DrawFormScreen();
    std::string first;
    RenderScreen(PcScreen, view, style, first);
    GetParam().Change();
    std::string out;
    RenderScreen(PcScreen, view, style, out);
    EXPECT_EQ(Visible(out), Visible(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Changes, RendererBytes, ::testing::ValuesIn(ByteCases), CaseName);

TEST(RendererBytes, AHiddenCursorIsHiddenOnce)
{
    RenderStyle style = XtermStyle();
    TerminalView view{};
    ForgetTerminalView(view);
    DrawFormScreen();
    SetCursorType(0x20, 0x20);
    std::string first;
    RenderScreen(PcScreen, view, style, first);
    ASSERT_NE(first.find("\x1b[?25l"), std::string::npos) << Visible(first);
    WriteText("x");
    std::string out;
    RenderScreen(PcScreen, view, style, out);
    // The first frame left the terminal's hidden cursor where the PC's is,
    // so the x needs no move, and the cursor is not hidden again.
    EXPECT_EQ(Visible(out), Visible("x"));
}

TEST(RendererBytes, MonochromeResetIsTheShortForm)
{
    // The label is bold in monochrome (a bright foreground); plain text
    // after it needs the full reset, ESC [ m.
    RenderStyle style = MonoStyle();
    TerminalView view{};
    ForgetTerminalView(view);
    DrawFormScreen();
    std::string first;
    RenderScreen(PcScreen, view, style, first);
    SetForeground(7);
    WriteText("c");
    std::string out;
    RenderScreen(PcScreen, view, style, out);
    EXPECT_EQ(Visible(out), Visible("\x1b[mc"));
}

// A repaint of many cells is drawn both in reading order and one colour at a
// time, and the shorter sent. Two rows, each 40 plain a then 40 bold b, on a
// monochrome terminal already showing the blank screen: in reading order a
// row costs one change to bold and one back; one colour at a time saves
// nothing on that and moves further. (Right after a clear every row is
// written whole in reading order, so the blank screen is rendered first.)
TEST(RendererBytes, AFullRepaintSendsTheShorterOrder)
{
    RenderStyle style = MonoStyle();
    TerminalView view{};
    ForgetTerminalView(view);
    ResetPcScreen();
    SetForeground(7);
    SetBackground(0);
    ClearScreen();
    SetCursorType(0x20, 0x20);
    std::string blank;
    RenderScreen(PcScreen, view, style, blank);
    const std::string as(40, 'a');
    const std::string bs(40, 'b');
    for (int row = 0; row < 2; ++row) {
        SetForeground(7);
        WriteText(as.c_str());
        SetForeground(15);
        WriteText(bs.c_str());
    }
    std::string out;
    RenderScreen(PcScreen, view, style, out);
    // From home, where the hidden cursor was; then it goes where the PC's is,
    // the next row's start.
    EXPECT_EQ(Visible(out), Visible(as + "\x1b[1m" + bs + "\r\n" + "\x1b[m" + as + "\x1b[1m" + bs + "\r\n"));
}

TEST(RendererBytes, WithoutBceBlanksAreWrittenNotErased)
{
    RenderStyle style = ScreenStyle();
    TerminalView view{};
    ForgetTerminalView(view);
    DrawFormScreen();
    std::string first;
    RenderScreen(PcScreen, view, style, first);
    EXPECT_EQ(first.find("X"), std::string::npos) << Visible(first);
}

TEST(RendererBytes, HighlightMoveBetweenTwoLabels)
{
    // Two 16-character command labels swap highlight colours.
    RenderStyle style = XtermStyle();
    TerminalView view{};
    ForgetTerminalView(view);
    auto label = [](int column, int fg, int bg) {
        SetForeground(uint8_t(fg));
        SetBackground(uint8_t(bg));
        MoveCursor(uint8_t(column), 4);
        WriteText("[ edit record ] ");
    };
    ResetPcScreen();
    SetCursorType(0x20, 0x20);
    label(3, 14, 4);
    label(23, 11, 0);
    std::string first;
    RenderScreen(PcScreen, view, style, first);
    label(3, 11, 0);
    label(23, 14, 4);
    std::string out;
    RenderScreen(PcScreen, view, style, out);
    EXPECT_LT(out.size(), 75u) << Visible(out);
}

// --- Whatever the changes, an emulator fed the bytes shows the model. ------

// What libvterm draws for the VT100 line-drawing set's letters ` to ~.
constexpr char32_t DecGraphics[31] = {
    U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0', U'\u00B1',
    U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C', U'\u23BA',
    U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534', U'\u252C',
    U'\u2502', U'\u2A7D', U'\u2A7E', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7',
};

// The glyph the emulator must show for a code, and its font (1 for an
// alternate set switched by SGR).
char32_t ExpectedGlyph(uint8_t code, const RenderStyle& style, int& font)
{
    font = 0;
    if (style.Glyphs != csAscii) return Cp437Glyph(code);
    uint8_t byte = style.Ascii.Byte[code];
    if (!style.Ascii.Alternate[code]) return byte;
    if (style.Ascii.SgrEndsAlternate) {
        font = 1;
        return byte;
    }
    return byte >= 0x60 && byte <= 0x7E ? DecGraphics[byte - 0x60] : byte;
}

// The model against what the emulator shows, "" when all match; the
// bottom-right cell is left out where skipCorner says.
std::string FirstMismatch(const EmulatedTerminal& emu, const RenderStyle& style, bool skipCorner = false)
{
    ExpectedLook look{
        .Mono = style.Mono,
        .BrightColours = style.Caps.Colours >= 16,
        // The cube's nearest entries are at most 10 off (0x55 as 95).
        .VgaTolerance = style.Vga == vgaDirect ? 0
                        : style.Vga == vgaCube ? 10
                                               : -1,
        .Glyph = [&style](uint8_t code, int& font) { return ExpectedGlyph(code, style, font); },
        .UncheckedRow = skipCorner ? ScreenRows : 0,
        .UncheckedColumn = skipCorner ? ScreenColumns : 0,
    };
    return FirstMismatch(PcScreen, look, [&emu](int r, int c) { return emu.Cell(r, c); });
}

void RandomChange(std::mt19937& rng)
{
    auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
    switch (pick(8)) {
    case 0:
        SetForeground(uint8_t(pick(32)));
        break;
    case 1:
        SetBackground(uint8_t(pick(8)));
        break;
    case 2:
        MoveCursor(uint8_t(1 + pick(80)), uint8_t(1 + pick(25)));
        break;
    case 3: {
        // Any bytes, controls and runs of blanks included; some run past
        // column 80 or the last row.
        uint8_t text[120];
        int n = 1 + pick(pick(4) == 0 ? 120 : 12);
        bool blanks = pick(3) == 0;
        for (int i = 0; i < n; ++i) text[i] = blanks ? ' ' : uint8_t(pick(256));
        WriteChars(text, n);
        break;
    }
    case 4:
        if (pick(10) == 0) ClearScreen();
        break;
    case 5:
        SetCursorType(uint8_t(pick(3) == 0 ? 0x20 : pick(2) * 6), 7);
        break;
    default:
        WriteText("Field text");
        break;
    }
}

struct StyleCase {
    const char* Name;
    RenderStyle (*Make)();
};

void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.Name; }

class RendererAgainstEmulator : public ::testing::TestWithParam<StyleCase> {};

TEST_P(RendererAgainstEmulator, RandomChangesShowAsTheModel)
{
    RenderStyle style = GetParam().Make();
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        EmulatedTerminal emu(ScreenRows, ScreenColumns, style.Glyphs == csUtf8);
        TerminalView view{};
        ForgetTerminalView(view);
        ResetPcScreen();
        for (int batch = 0; batch < 40; ++batch) {
            int changes = 1 + int(rng() % 20);
            for (int i = 0; i < changes; ++i) RandomChange(rng);
            std::string out;
            RenderScreen(PcScreen, view, style, out);
            emu.Feed(out);
            std::string mismatch = FirstMismatch(emu, style);
            ASSERT_EQ(mismatch, "") << "seed " << seed << " batch " << batch;
            // Hidden or not: a screen reader follows it.
            ASSERT_EQ(emu.CursorRow(), PcScreen.Row) << "seed " << seed << " batch " << batch;
            ASSERT_EQ(emu.CursorColumn(), PcScreen.Column) << "seed " << seed << " batch " << batch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Styles,
                         RendererAgainstEmulator,
                         ::testing::Values(StyleCase{"xterm256", XtermStyle},
                                           StyleCase{"screen", ScreenStyle},
                                           StyleCase{"mono", MonoStyle},
                                           StyleCase{"ascii_xterm", AsciiXtermStyle},
                                           StyleCase{"ascii_sgr", AsciiSgrStyle},
                                           StyleCase{"vga_direct", VgaDirectStyle},
                                           StyleCase{"vga_cube", VgaCubeStyle},
                                           StyleCase{"vga_mono", VgaMonoStyle}),
                         CaseName);

// --- What a screen reader's emulator keeps ----------------------------------

// A window on a black screen: blanks of two backgrounds and text of two
// colours on most rows, so that both drawing orders are in play.
void DrawWindowScreen()
{
    ResetPcScreen();
    SetForeground(7);
    SetBackground(0);
    ClearScreen();
    SetBackground(1);
    for (int row = 5; row <= 15; ++row) {
        MoveCursor(10, uint8_t(row));
        SetForeground(14);
        WriteText("|");
        SetForeground(15);
        WriteText(" Field name: value                                        ");
        SetForeground(14);
        WriteText("|");
    }
    SetCursorType(0x20, 0x20);
    MoveCursor(12, 10);
}

// Which cells an emulator that keeps only what was written holds, in the
// order first written: glyphs and erases of part of one row count, an erase
// of whole rows (the clear) does not, as a screen reader's emulator has it.
struct FirstWrites {
    int Order[ScreenRows][ScreenColumns];
    int Next = 0;

    void Key(int row, int column)
    {
        if (row >= 0 && row < ScreenRows && column >= 0 && column < ScreenColumns && Order[row][column] < 0)
            Order[row][column] = Next++;
    }
};

int KeyGlyph(VTermGlyphInfo*, VTermPos pos, void* user)
{
    static_cast<FirstWrites*>(user)->Key(pos.row, pos.col);
    return 1;
}

int KeyErase(VTermRect rect, int, void* user)
{
    if (rect.end_row - rect.start_row == 1)
        for (int c = rect.start_col; c < rect.end_col; ++c) static_cast<FirstWrites*>(user)->Key(rect.start_row, c);
    return 1;
}

// The first paint after a clear: every row's cells first written left to
// right, top to bottom, whichever way the renderer draws them, so that a
// reader pairing colours with columns by that order pairs them right.
TEST_P(RendererAgainstEmulator, AfterAClearEachRowIsFirstWrittenLeftToRight)
{
    RenderStyle style = GetParam().Make();
    for (void (*draw)() : {DrawFormScreen, DrawWindowScreen}) {
        FirstWrites writes{};
        std::memset(writes.Order, -1, sizeof writes.Order);
        VTerm* vt = vterm_new(ScreenRows, ScreenColumns);
        vterm_set_utf8(vt, style.Glyphs == csUtf8 ? 1 : 0);
        VTermState* state = vterm_obtain_state(vt);
        VTermStateCallbacks callbacks{};
        callbacks.putglyph = KeyGlyph;
        callbacks.erase = KeyErase;
        vterm_state_set_callbacks(state, &callbacks, &writes);
        vterm_state_reset(state, 1);
        TerminalView view{};
        ForgetTerminalView(view);
        draw();
        std::string out;
        RenderScreen(PcScreen, view, style, out);
        vterm_input_write(vt, out.data(), out.size());
        vterm_free(vt);
        for (int r = 0; r < ScreenRows; ++r)
            for (int c = 0; c < ScreenColumns; ++c) {
                // The terminal's corner may be left as the clear drew it.
                if (r == ScreenRows - 1 && c == ScreenColumns - 1) continue;
                ASSERT_GE(writes.Order[r][c], 0) << "row " << r + 1 << " column " << c + 1 << " never written";
                int before = c > 0 ? writes.Order[r][c - 1] : r > 0 ? writes.Order[r - 1][ScreenColumns - 1] : -1;
                ASSERT_GT(writes.Order[r][c], before) << "row " << r + 1 << " column " << c + 1 << " out of order";
            }
    }
}

// A terminal left in newline mode (fenrir's emulator sets it) takes a bare
// line feed to column 1 of the next row; the renderer moves down by line
// feeds, so it takes the terminal out of that mode first.
TEST_P(RendererAgainstEmulator, ATerminalLeftInNewlineModeShowsTheModel)
{
    RenderStyle style = GetParam().Make();
    EmulatedTerminal emu(ScreenRows, ScreenColumns, style.Glyphs == csUtf8);
    emu.Feed("\x1b[20h");
    TerminalView view{};
    ForgetTerminalView(view);
    DrawWindowScreen();
    std::string out;
    RenderScreen(PcScreen, view, style, out);
    // Down two rows to the same column, then one row down and back.
    SetForeground(15);
    SetBackground(1);
    MoveCursor(25, 7);
    WriteText("x");
    MoveCursor(25, 9);
    WriteText("y");
    MoveCursor(20, 10);
    WriteText("z");
    RenderScreen(PcScreen, view, style, out);
    emu.Feed(out);
    EXPECT_EQ(FirstMismatch(emu, style), "") << Visible(out);
    EXPECT_EQ(emu.CursorRow(), PcScreen.Row);
    EXPECT_EQ(emu.CursorColumn(), PcScreen.Column);
}

// --- A terminal without late wrap ----------------------------------------------

// ansi, pcansi, cons25 and sun have no xenl: a write in column 80 puts the
// cursor on the next row at once (docs/TERMINALS.md, late wrap). Every
// terminal above waits, so a renderer that forgot the difference would look
// right there and land its next row one too low here. Two such terminals:
// sun's entry (no colours) and cons25's (colours, bce, ech) on a console of
// just 80 x 25.
struct EarlyWrapTerminal {
    const char* Name;
    RenderStyle Style;
    int Rows, Columns;
};

const EarlyWrapTerminal EarlyWrapTerminals[] = {
    {"sun", RenderStyle{.Mono = true, .Glyphs = csCp437, .Caps = TerminalCaps{.Bell = "\a"}}, 0, 0},
    {"cons25",
     RenderStyle{.Glyphs = csCp437, .Caps = TerminalCaps{.Colours = 8, .Bce = true, .Ech = true, .Bell = "\a"}},
     ScreenRows,
     ScreenColumns},
};

struct WrapCase {
    const char* Name;
    void (*Change)();
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.Name; }

// Each writes up to column 80 of row 9 and then goes on elsewhere.
void WriteToRowEnd()
{
    SetForeground(colourYellow);
    SetBackground(colourBlue);
    MoveCursor(76, 9);
    WriteText("[end]");
}

const WrapCase WrapCases[] = {
    {"the start of the next row",
     [] {
         WriteToRowEnd();
         MoveCursor(1, 10);
         WriteText("next");
     }},
    {"further along the next row",
     [] {
         WriteToRowEnd();
         MoveCursor(12, 10);
         WriteText("next");
     }},
    {"back on the same row",
     [] {
         WriteToRowEnd();
         MoveCursor(10, 9);
         WriteText("same");
     }},
    {"two rows down",
     [] {
         WriteToRowEnd();
         MoveCursor(1, 11);
         WriteText("below");
     }},
    {"only the cursor moves on",
     [] {
         WriteToRowEnd();
         MoveCursor(1, 10);
     }},
};

class RendererWithoutLateWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(RendererWithoutLateWrap, WhatFollowsColumn80LandsWhereTheModelHasIt)
{
    for (const EarlyWrapTerminal& terminal : EarlyWrapTerminals) {
        SCOPED_TRACE(terminal.Name);
        EmulatedTerminal emu(ScreenRows, ScreenColumns, false, false);
        TerminalView view{};
        ForgetTerminalView(view);
        view.TerminalRows = terminal.Rows;
        view.TerminalColumns = terminal.Columns;
        DrawFormScreen();
        std::string out;
        RenderScreen(PcScreen, view, terminal.Style, out);
        GetParam().Change();
        RenderScreen(PcScreen, view, terminal.Style, out);
        emu.Feed(out);
        EXPECT_EQ(FirstMismatch(emu, terminal.Style), "") << Visible(out);
        EXPECT_EQ(emu.CursorRow(), PcScreen.Row);
        EXPECT_EQ(emu.CursorColumn(), PcScreen.Column);
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, RendererWithoutLateWrap, ::testing::ValuesIn(WrapCases), CaseName);

}  // namespace

// --- The bottom-right cell without late wrap -------------------------------------

namespace {

// The caps of a real entry, as the console reads them.
TerminalCaps CapsOfEntry(const char* term)
{
    TerminalDescription terminal = LoadTerminal(term);
    if (!terminal.OwnEntry) ADD_FAILURE() << "no terminfo entry for " << term << " (ncurses-term)";
    return terminal.Caps;
}

// Entries with automatic margins and no late wrap, at exactly 80 x 25: a
// character written plainly into cell 80,25 scrolls the whole screen up.
// ansi has an insert (its ich), pcansi neither that nor rmam, qansi rmam.
struct CornerCase {
    const char* Term;
    CornerWrite Way;
};

void PrintTo(const CornerCase& c, std::ostream* os) { *os << c.Term; }

const CornerCase CornerCases[] = {
    {"ansi", cornerInsert},
    {"pcansi", cornerUnwritten},
    {"qansi", cornerMarginsOff},
};

// A status row along the bottom whose last cell is not blank. The console
// would scroll the PC screen after writing 80,25, as the PC does, so that
// cell is set in the model directly.
void DrawStatusRow(uint8_t corner, uint8_t attr)
{
    DrawFormScreen();
    SetForeground(colourBlack);
    SetBackground(colourCyan);
    MoveCursor(1, 25);
    WriteText(" F1 Help   F2 Save   Esc Quit");
    for (int c = 30; c < ScreenColumns; ++c) WriteText(c % 7 == 0 ? "|" : " ");
    PcScreen.Cells[ScreenRows - 1][ScreenColumns - 1] = PcCell{.Char = corner, .Attr = attr};
    MoveCursor(11, 5);
}

class RendererCorner : public ::testing::TestWithParam<CornerCase> {};

TEST_P(RendererCorner, FullPaintAndChangeNeverScroll)
{
    const CornerCase& tc = GetParam();
    RenderStyle style{.Glyphs = csCp437, .Caps = CapsOfEntry(tc.Term)};
    ASSERT_EQ(CornerWriteFor(style.Caps), tc.Way) << "the entry changed: " << tc.Term;
    bool unwritten = tc.Way == cornerUnwritten;
    EmulatedTerminal emu(ScreenRows, ScreenColumns, false, false);
    TerminalView view{};
    ForgetTerminalView(view);
    view.TerminalRows = ScreenRows;
    view.TerminalColumns = ScreenColumns;
    const struct {
        const char* Step;
        uint8_t Corner;
        uint8_t Attr;
    } steps[] = {
        {"full paint", 'Q', MakeAttr(colourWhite, colourRed, false)},
        {"the corner changed", 'R', MakeAttr(colourYellow, colourBlue, false)},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Step);
        DrawStatusRow(step.Corner, step.Attr);
        std::string out;
        RenderScreen(PcScreen, view, style, out);
        emu.Feed(out);
        // A scroll shows as row 1 holding row 2's cells, and so on.
        EXPECT_EQ(FirstMismatch(emu, style, unwritten), "") << Visible(out);
        EXPECT_EQ(emu.CursorRow(), PcScreen.Row);
        EXPECT_EQ(emu.CursorColumn(), PcScreen.Column);
        if (tc.Way == cornerMarginsOff) {
            EXPECT_LT(out.rfind(style.Caps.MarginsOff), out.rfind(style.Caps.MarginsOn)) << Visible(out);
        }
        if (unwritten) {
            // The renderer must not take the cell for drawn.
            EXPECT_NE(emu.Cell(ScreenRows, ScreenColumns).Char, char32_t(step.Corner));
            const PcCell& seen = view.Cells[ScreenRows - 1][ScreenColumns - 1];
            EXPECT_FALSE(view.Known[ScreenRows - 1][ScreenColumns - 1] && seen.Char == step.Corner);
        }
        // Nothing more to send once the terminal shows what it can.
        std::string again;
        RenderScreen(PcScreen, view, style, again);
        EXPECT_EQ(Visible(again), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, RendererCorner, ::testing::ValuesIn(CornerCases), CaseNameFrom<&CornerCase::Term>);

// --colours=vga on each kind of terminal: 24-bit where it takes direct
// colours, the cube where it has 256, else its own palette as without it.
TEST(VgaPalette, AsFarAsTheTerminalDrawsIt)
{
    struct Case {
        const char* Name;
        ColourChoice Choice;
        int Colours;
        bool DirectInEntry;
        const char* Colorterm;
        VgaPalette Expected;
    };
    const Case cases[] = {
        {"not asked for", coloursTerminal, 256, true, "truecolor", vgaNone},
        {"RGB in the entry", coloursVga, 256, true, nullptr, vgaDirect},
        {"COLORTERM truecolor", coloursVga, 256, false, "truecolor", vgaDirect},
        {"256 colours", coloursVga, 256, false, nullptr, vgaCube},
        {"88 colours", coloursVga, 88, false, nullptr, vgaNone},
        {"8 colours", coloursVga, 8, false, nullptr, vgaNone},
        {"8 colours but COLORTERM 24bit", coloursVga, 8, false, "24bit", vgaDirect},
    };
    for (const Case& c : cases) {
        TerminalCaps caps{.Colours = c.Colours, .DirectColour = c.DirectInEntry};
        EXPECT_EQ(VgaPaletteFor(c.Choice, caps, c.Colorterm), c.Expected) << c.Name;
    }
}

}  // namespace
