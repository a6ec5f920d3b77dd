// SPDX-License-Identifier: MIT
// The diff from what the terminal shows to the PC screen model, as bytes.
#include "platform/vt/screen_renderer.h"

#include <cstring>

#include "platform/pc/cp437.h"
#include "platform/pc/pc_colours.h"
#include "platform/vt/fixed_sequences.h"

namespace {

// PC colour n is ANSI colour n with bits 0 and 2 exchanged (the PC counts
// blue as bit 0, ANSI counts red).
constexpr uint8_t AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// 16 colours or more: bright foregrounds as SGR 90-97 rather than bold.
// The VGA values give every colour its own, bold never stands in.
bool HasBrightColours(const RenderStyle& style) { return style.Caps.Colours >= 16 || style.Vga != vgaNone; }

// The colour adapter's palette: two thirds of full (0xAA) for the dark
// colours, a third (0x55) added for the bright ones, brown with its green
// halved.
constexpr RgbColour VgaPaletteValues[16] = {
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
};

// The 256-colour palette past its first sixteen, as xterm defines it and
// the others copy: a 6 x 6 x 6 cube (16..231), then 24 greys (232..255).
constexpr RgbColour PaletteEntry(int index)
{
    constexpr uint8_t Level[6] = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
        uint8_t grey = uint8_t(8 + 10 * (index - 232));
        return {grey, grey, grey};
    }
    int cube = index - 16;
    return {Level[cube / 36], Level[cube / 6 % 6], Level[cube % 6]};
}

constexpr int DistanceSquared(RgbColour a, RgbColour b)
{
    int r = a.Red - b.Red, g = a.Green - b.Green, bl = a.Blue - b.Blue;
    return r * r + g * g + bl * bl;
}

constexpr uint8_t NearestEntry(RgbColour want)
{
    int best = 16;
    for (int i = 17; i < 256; ++i)
        if (DistanceSquared(PaletteEntry(i), want) < DistanceSquared(PaletteEntry(best), want)) best = i;
    return uint8_t(best);
}

struct CubeTable {
    uint8_t Index[16];
};

constexpr CubeTable MakeCubeTable()
{
    CubeTable table{};
    for (int i = 0; i < 16; ++i) table.Index[i] = NearestEntry(VgaPaletteValues[i]);
    return table;
}

constexpr CubeTable CubeNearest = MakeCubeTable();

// Backspaces are cheaper than CUB up to this many columns.
constexpr int MaxBackspaces = 3;

bool IsBlank(uint8_t ch) { return ch == ' ' || ch == 0; }

void AppendNumber(std::string& out, int n)
{
    char digits[12];
    int len = 0;
    do {
        digits[len++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (len > 0) out += digits[--len];
}

// CSI n <final>, with n left out where it is 1 (the default).
std::string CsiCount(int n, char final)
{
    std::string s = Csi;
    if (n != 1) AppendNumber(s, n);
    s += final;
    return s;
}

std::string CursorPosition(int row, int column)
{
    std::string s = Csi;
    if (row != 1 || column != 1) {
        AppendNumber(s, row);
        if (column != 1) {
            s += ';';
            AppendNumber(s, column);
        }
    }
    s += CsiCursorPosition;
    return s;
}

// The alternate set a code is drawn in: on for the line drawing of the
// ASCII fallback, off for everything else.
AlternateSet AlternateFor(uint8_t ch, const RenderStyle& style)
{
    return style.Glyphs == csAscii && style.Ascii.Alternate[ch] ? altOn : altOff;
}

// The glyph's bytes alone; the alternate set must already be as it needs.
void AppendGlyphBytes(std::string& out, uint8_t ch, const RenderStyle& style)
{
    switch (style.Glyphs) {
    case csCp437:
        out += char(Cp437TerminalByte(ch));
        return;
    case csAscii:
        out += char(style.Ascii.Byte[ch]);
        return;
    default:
        break;
    }
    char bytes[4];
    out.append(bytes, size_t(EncodeUtf8(Cp437Glyph(ch), bytes)));
}

void AppendGlyph(std::string& out, uint8_t ch, TerminalView& view, const RenderStyle& style)
{
    if (style.Glyphs == csAscii) {
        AlternateSet want = AlternateFor(ch, style);
        if (view.Alternate != want) out += want == altOn ? style.Ascii.EnterAlternate : style.Ascii.LeaveAlternate;
        view.Alternate = want;
    }
    AppendGlyphBytes(out, ch, style);
}

// Two blanks look alike when their background (colour) or their reverse
// video (monochrome) is the same; other attributes do not show on a blank.
bool LooksAlike(PcCell a, PcCell b, const RenderStyle& style)
{
    SgrState sa = SgrFor(a.Attr, style);
    SgrState sb = SgrFor(b.Attr, style);
    if (IsBlank(a.Char) && IsBlank(b.Char)) return sa.Bg == sb.Bg && sa.Reverse == sb.Reverse;
    return a.Char == b.Char && sa == sb;
}

// The last column of the terminal's last row, where a terminal with
// automatic margins and no late wrap scrolls after the write (ansi, pcansi,
// cons25, sun; docs/TERMINALS.md, "Late wrap"). A terminal that does not say
// its size is taken as just 80 x 25.
bool IsTerminalCorner(const TerminalView& view, int r, int c)
{
    return r == ScreenRows - 1 && c == ScreenColumns - 1 &&
           (view.TerminalRows == 0 || view.TerminalRows == ScreenRows) &&
           (view.TerminalColumns == 0 || view.TerminalColumns == ScreenColumns);
}

CornerWrite CornerWriteAt(const TerminalView& view, int r, int c, const RenderStyle& style)
{
    return IsTerminalCorner(view, r, c) ? CornerWriteFor(style.Caps) : cornerPlain;
}

// Whether the terminal shows the model's cell, or shows what it can: a
// corner that cannot be written is not drawn, and the view keeps what the
// terminal really has there.
bool Shows(const TerminalView& view, const PcScreenState& screen, int r, int c, const RenderStyle& style)
{
    if (view.Known[r][c] && LooksAlike(view.Cells[r][c], screen.Cells[r][c], style)) return true;
    return CornerWriteAt(view, r, c, style) == cornerUnwritten;
}

void AppendParam(std::string& params, int value)
{
    if (!params.empty()) params += ';';
    AppendNumber(params, value);
}

// The PC colour an SGR colour number stands for: 30-37 and 40-47 the dark
// eight, 90-97 the bright ones (AnsiColour is its own inverse).
uint8_t PcColourOf(uint8_t sgr)
{
    if (sgr >= SgrBrightForeground) return uint8_t(8 + AnsiColour[sgr - SgrBrightForeground]);
    if (sgr >= SgrBackground) return AnsiColour[sgr - SgrBackground];
    return AnsiColour[sgr - SgrForeground];
}

// One colour of the SGR: its palette number, or with a VgaPalette
// 38;5;N / 48;5;N or 38;2;R;G;B / 48;2;R;G;B.
void AppendColour(std::string& params, uint8_t sgr, bool foreground, const RenderStyle& style)
{
    if (style.Vga == vgaNone) return AppendParam(params, sgr);
    uint8_t colour = PcColourOf(sgr);
    AppendParam(params, foreground ? 38 : 48);
    if (style.Vga == vgaCube) {
        AppendParam(params, 5);
        AppendParam(params, CubeNearest.Index[colour]);
        return;
    }
    RgbColour rgb = VgaPaletteValues[colour];
    AppendParam(params, 2);
    AppendParam(params, rgb.Red);
    AppendParam(params, rgb.Green);
    AppendParam(params, rgb.Blue);
}

std::string SgrChange(const TerminalView& view, const SgrState& want, const RenderStyle& style)
{
    const SgrState& cur = view.Sgr;
    if (view.SgrKnown && cur == want) return "";
    bool reset = !view.SgrKnown || (cur.Bold && !want.Bold) || (cur.Blink && !want.Blink) ||
                 (cur.Reverse && !want.Reverse) || (cur.Fg != 0 && want.Fg == 0) || (cur.Bg != 0 && want.Bg == 0);
    std::string params;
    if (reset) AppendParam(params, SgrReset);
    if (want.Bold && (reset || !cur.Bold)) AppendParam(params, SgrBold);
    if (want.Blink && (reset || !cur.Blink)) AppendParam(params, SgrBlink);
    if (want.Reverse && (reset || !cur.Reverse)) AppendParam(params, SgrReverse);
    if (want.Fg != 0 && (reset || cur.Fg != want.Fg)) AppendColour(params, want.Fg, true, style);
    if (want.Bg != 0 && (reset || cur.Bg != want.Bg)) AppendColour(params, want.Bg, false, style);
    // ESC [ m is the short form of the full reset.
    if (params == "0") params.clear();
    return Csi + params + CsiSgr;
}

void SetSgr(const SgrState& want, TerminalView& view, const RenderStyle& style, std::string& out)
{
    std::string change = SgrChange(view, want, style);
    // An smacs that is itself an SGR may have been reset by this one.
    if (!change.empty() && style.Ascii.SgrEndsAlternate) view.Alternate = altUnknown;
    out += change;
    view.Sgr = want;
    view.SgrKnown = true;
}

// A blank shows only its background (and reverse video): the current
// foreground, bold and blink may stay when that is cheaper.
void SetSgrForBlank(const SgrState& want, TerminalView& view, const RenderStyle& style, std::string& out)
{
    if (!view.SgrKnown) return SetSgr(want, view, style, out);
    SgrState keep = view.Sgr;
    keep.Bg = want.Bg;
    keep.Reverse = want.Reverse;
    if (SgrChange(view, keep, style).size() < SgrChange(view, want, style).size())
        SetSgr(keep, view, style, out);
    else
        SetSgr(want, view, style, out);
}

// Rewriting the cells between the cursor and the target is a way of moving
// right when they are few and already in the current colours.
bool RewriteRun(const TerminalView& view, int r, int from, int to, const RenderStyle& style, std::string& bytes)
{
    if (!view.SgrKnown) return false;
    for (int c = from; c < to; ++c) {
        if (!view.Known[r][c]) return false;
        PcCell cell = view.Cells[r][c];
        SgrState look = SgrFor(cell.Attr, style);
        bool alike = IsBlank(cell.Char) ? look.Bg == view.Sgr.Bg && look.Reverse == view.Sgr.Reverse : look == view.Sgr;
        // Nor may the alternate set change on the way.
        if (!alike || (style.Glyphs == csAscii && AlternateFor(cell.Char, style) != view.Alternate)) return false;
        AppendGlyphBytes(bytes, cell.Char, style);
    }
    return true;
}

void KeepShortest(std::string& best, std::string candidate)
{
    if (candidate.size() < best.size()) best = std::move(candidate);
}

// Moves the terminal cursor to row r, column c (0-based) by the shortest
// sequence this terminal understands.
void MoveTo(int r, int c, TerminalView& view, const RenderStyle& style, std::string& out)
{
    int row = r + 1;
    int column = c + 1;
    if (view.Row == row && view.Column == column) return;
    std::string best = CursorPosition(row, column);
    if (view.Row != 0) {
        int dr = row - view.Row;
        std::string vertical;
        if (dr > 0)
            vertical = dr < 4 ? std::string(size_t(dr), '\n') : CsiCount(dr, CsiCursorDown);
        else if (dr < 0)
            vertical = CsiCount(-dr, CsiCursorUp);
        // A carriage return is safe even with a wrap pending after column 80.
        KeepShortest(best, "\r" + vertical + (column > 1 ? CsiCount(column - 1, CsiCursorForward) : ""));
        int from = view.Column;
        if (from <= ScreenColumns) {
            if (column == from) KeepShortest(best, vertical);
            if (column > from) {
                KeepShortest(best, vertical + CsiCount(column - from, CsiCursorForward));
                std::string rewrite;
                if (dr == 0 && RewriteRun(view, r, from - 1, c, style, rewrite)) KeepShortest(best, rewrite);
            }
            if (column < from) {
                int back = from - column;
                KeepShortest(best,
                             vertical + (back <= MaxBackspaces ? std::string(size_t(back), '\b')
                                                               : CsiCount(back, CsiCursorBack)));
            }
        }
    }
    out += best;
    view.Row = row;
    view.Column = column;
}

void AdvanceAfterWrite(TerminalView& view, const RenderStyle& style)
{
    if (view.Column < ScreenColumns) {
        ++view.Column;
        return;
    }
    // Past column 80 the terminals differ (pending wrap, wider terminal, or
    // an immediate wrap without xenl: ansi, pcansi, cons25, sun): only a
    // carriage return or an absolute move is trusted next. docs/TERMINALS.md,
    // "Late wrap".
    view.Column = ScreenColumns + 1;
    if (!style.Caps.LateWrap) view.Row = 0;
}

// The cells from c on that are blank in one look, and how many of them the
// terminal does not show yet.
int BlankRun(const PcScreenState& screen, const TerminalView& view, int r, int c, const RenderStyle& style, int& toDraw)
{
    PcCell first = screen.Cells[r][c];
    toDraw = 0;
    if (!IsBlank(first.Char)) return 0;
    int n = 0;
    while (c + n < ScreenColumns) {
        PcCell cell = screen.Cells[r][c + n];
        if (!IsBlank(cell.Char) || !LooksAlike(cell, first, style)) break;
        if (!Shows(view, screen, r, c + n, style)) ++toDraw;
        ++n;
    }
    return n;
}

bool CanErase(const SgrState& look, const RenderStyle& style)
{
    if (!style.Caps.Ech) return false;
    // Without bce (tmux, screen, ansi) an erase leaves the default
    // background, which is right only for a cell that has no background of
    // its own. docs/TERMINALS.md, "Erase and background".
    return style.Caps.Bce || (look.Bg == 0 && !look.Reverse);
}

// Returns the number of cells it erased with ECH, 0 when writing them is
// cheaper or ECH cannot be used.
int TryErase(const PcScreenState& screen, TerminalView& view, int r, int c, const RenderStyle& style, std::string& out)
{
    int toDraw = 0;
    int n = BlankRun(screen, view, r, c, style, toDraw);
    SgrState look = SgrFor(screen.Cells[r][c].Attr, style);
    std::string erase = CsiCount(n, CsiEraseChars);
    // The erase leaves the cursor in place, so a move past the run follows.
    if (n == 0 || !CanErase(look, style) || toDraw <= int(erase.size()) + 4) return 0;
    MoveTo(r, c, view, style, out);
    SetSgrForBlank(look, view, style, out);
    out += erase;
    for (int i = 0; i < n; ++i) {
        view.Cells[r][c + i] = screen.Cells[r][c + i];
        view.Known[r][c + i] = true;
    }
    return n;
}

// The colours for cell, then its glyph where the cursor is.
void WriteCellHere(PcCell cell, TerminalView& view, const RenderStyle& style, std::string& out)
{
    if (IsBlank(cell.Char))
        SetSgrForBlank(SgrFor(cell.Attr, style), view, style, out);
    else
        SetSgr(SgrFor(cell.Attr, style), view, style, out);
    AppendGlyph(out, cell.Char, view, style);
}

void PaintCell(
    const PcScreenState& screen, TerminalView& view, int r, int c, const RenderStyle& style, std::string& out)
{
    PcCell cell = screen.Cells[r][c];
    MoveTo(r, c, view, style, out);
    WriteCellHere(cell, view, style, out);
    view.Cells[r][c] = cell;
    view.Known[r][c] = true;
    AdvanceAfterWrite(view, style);
}

// The corner's character written in column 79 and pushed into column 80 by
// an insert, then column 79 drawn again: no write lands in column 80.
void InsertIntoCorner(
    const PcScreenState& screen, TerminalView& view, int r, const RenderStyle& style, std::string& out)
{
    int c = ScreenColumns - 2;
    PcCell corner = screen.Cells[r][c + 1];
    MoveTo(r, c, view, style, out);
    WriteCellHere(corner, view, style, out);
    AdvanceAfterWrite(view, style);
    MoveTo(r, c, view, style, out);
    if (!style.Caps.InsertChar.empty()) {
        out += style.Caps.InsertChar;
        PaintCell(screen, view, r, c, style, out);
    } else {
        out += style.Caps.InsertOn;
        PaintCell(screen, view, r, c, style, out);
        out += style.Caps.InsertOff;
    }
    view.Cells[r][c + 1] = corner;
    view.Known[r][c + 1] = true;
}

void DrawCell(const PcScreenState& screen, TerminalView& view, int r, int c, const RenderStyle& style, std::string& out)
{
    switch (CornerWriteAt(view, r, c, style)) {
    case cornerMarginsOff:
        // On again in the same string: the console writes it in one go, and
        // every way out sends smam too (terminal_lifetime).
        MoveTo(r, c, view, style, out);
        out += style.Caps.MarginsOff;
        PaintCell(screen, view, r, c, style, out);
        out += style.Caps.MarginsOn;
        return;
    case cornerInsert:
        InsertIntoCorner(screen, view, r, style, out);
        return;
    case cornerUnwritten:
        return;
    default:
        PaintCell(screen, view, r, c, style, out);
        return;
    }
}

// The PC background most of the screen's blanks stand on: a clear in that
// colour leaves them drawn already.
uint8_t CommonBlankBackground(const PcScreenState& screen)
{
    int count[8] = {};
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c)
            if (IsBlank(screen.Cells[r][c].Char)) ++count[AttrBackground(screen.Cells[r][c].Attr)];
    uint8_t best = 0;
    for (uint8_t bg = 1; bg < 8; ++bg)
        if (count[bg] > count[best]) best = bg;
    return best;
}

void ClearTerminal(const PcScreenState& screen, TerminalView& view, const RenderStyle& style, std::string& out)
{
    // With bce the clear paints the current background, so it can lay down
    // the screen's commonest blank at once: on a terminal just 80 columns
    // wide, where the rows below the PC screen are cheap to give back their
    // default colours. Otherwise (and in monochrome) it leaves the
    // terminal's default colours: exactly light grey on black in
    // monochrome, no PC colour at all in colour.
    bool paintBackground =
        !style.Mono && style.Caps.Bce && view.TerminalColumns == ScreenColumns && view.TerminalRows >= ScreenRows;
    uint8_t background = paintBackground ? CommonBlankBackground(screen) : 0;
    SgrState clearSgr{};
    if (paintBackground) clearSgr.Bg = SgrFor(MakeAttr(colourLightGrey, background, false), style).Bg;
    view.SgrKnown = false;
    SetSgr(clearSgr, view, style, out);
    // enacs again too: whoever had the terminal meanwhile may have reset it.
    if (style.Glyphs == csAscii) out += style.Ascii.EnableAlternate;
    out += ResetNewlineMode;
    out += ClearWholeScreen;
    view.Row = 1;
    view.Column = 1;
    if (paintBackground && view.TerminalRows > ScreenRows) {
        // The rows below the PC screen are the terminal's own again.
        SetSgr(SgrState{}, view, style, out);
        out += CursorPosition(ScreenRows + 1, 1) + EraseBelow;
        view.Row = 0;
        view.Column = 0;
    }
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c) {
            view.Cells[r][c] = PcCell{.Char = ' ', .Attr = MakeAttr(colourLightGrey, background, false)};
            view.Known[r][c] = style.Mono || paintBackground;
        }
    view.NeedsClear = false;
}

// The cursor goes where the PC's is, last, also while it is hidden: screen
// readers and braille displays follow the terminal's cursor, and the
// program rests a hidden one on the item in focus.
void ShowCursor(const PcScreenState& screen, TerminalView& view, const RenderStyle& style, std::string& out)
{
    CursorLook want = CursorLookFor(screen.CursorStart);
    MoveTo(screen.Row - 1, screen.Column - 1, view, style, out);
    if (want == lookHidden || view.Cursor == want) return;
    bool wasShown = view.Cursor == lookUnderline || view.Cursor == lookBlock;
    // cnorm may reset the shape (the Linux console's does), so the shape
    // follows it.
    if (!wasShown) out += style.Caps.Cnorm;
    out += want == lookBlock ? style.Caps.ShapeBlock : style.Caps.ShapeUnderline;
    view.Cursor = want;
}

}  // namespace

void ForgetTerminalView(TerminalView& view)
{
    view.NeedsClear = true;
    view.SgrKnown = false;
    view.Row = 0;
    view.Column = 0;
    view.Cursor = lookUnknown;
    view.Alternate = altUnknown;
    std::memset(view.Known, 0, sizeof view.Known);
}

CursorLook CursorLookFor(uint8_t startLine)
{
    if (startLine & 0x20) return lookHidden;
    return startLine == 0 ? lookBlock : lookUnderline;
}

SgrState SgrFor(uint8_t attr, const RenderStyle& style)
{
    uint8_t fg = AttrForeground(attr);
    uint8_t bg = AttrBackground(attr);
    SgrState s{};
    s.Blink = AttrBlinks(attr);
    if (style.Mono) {
        // Light grey behind a dark foreground is the PC's inverse video.
        s.Reverse = bg == colourLightGrey && fg < 8;
        s.Bold = fg >= 8;
        return s;
    }
    bool bright = fg >= 8;
    uint8_t ansi = AnsiColour[fg & 7];
    if (bright && HasBrightColours(style))
        s.Fg = uint8_t(SgrBrightForeground + ansi);
    else {
        s.Fg = uint8_t(SgrForeground + ansi);
        s.Bold = bright;
    }
    s.Bg = uint8_t(SgrBackground + AnsiColour[bg]);
    return s;
}

VgaPalette VgaPaletteFor(ColourChoice colours, const TerminalCaps& caps, const char* colorterm)
{
    if (colours != coloursVga) return vgaNone;
    if (DrawsDirectColour(caps, colorterm)) return vgaDirect;
    return caps.Colours >= 256 ? vgaCube : vgaNone;
}

RgbColour VgaColour(uint8_t colour) { return VgaPaletteValues[colour & 15]; }

uint8_t NearestCubeColour(uint8_t colour) { return CubeNearest.Index[colour & 15]; }

namespace {

// Draws, in reading order, every cell the terminal does not show yet, or
// only those of one colour.
void DrawCells(
    const PcScreenState& screen, TerminalView& view, const RenderStyle& style, const SgrState* only, std::string& out)
{
    for (int r = 0; r < ScreenRows; ++r) {
        int c = 0;
        while (c < ScreenColumns) {
            if (Shows(view, screen, r, c, style) || (only && !(SgrFor(screen.Cells[r][c].Attr, style) == *only))) {
                ++c;
                continue;
            }
            int erased = TryErase(screen, view, r, c, style, out);
            if (erased > 0) {
                c += erased;
                continue;
            }
            DrawCell(screen, view, r, c, style, out);
            ++c;
        }
    }
}

// The first colour still to be drawn, in reading order; false when the
// terminal shows everything.
bool NextColour(const PcScreenState& screen, const TerminalView& view, const RenderStyle& style, SgrState& colour)
{
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c)
            if (!Shows(view, screen, r, c, style)) {
                colour = SgrFor(screen.Cells[r][c].Attr, style);
                return true;
            }
    return false;
}

// The cells one colour at a time: a window's frame and its text each take
// one colour change instead of two on every row.
void DrawByColour(const PcScreenState& screen, TerminalView& view, const RenderStyle& style, std::string& out)
{
    SgrState colour;
    while (NextColour(screen, view, style, colour)) DrawCells(screen, view, style, &colour, out);
}

int CellsToDraw(const PcScreenState& screen, const TerminalView& view, const RenderStyle& style)
{
    int n = 0;
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c)
            if (!Shows(view, screen, r, c, style)) ++n;
    return n;
}

// Below this many changed cells the reading order is taken without trying
// the other: a key press changes a few cells, a repaint a few hundred.
constexpr int ManyCells = 160;

// The cells still to draw, in whichever order is shorter.
void DrawChanged(const PcScreenState& screen, TerminalView& view, const RenderStyle& style, std::string& out)
{
    if (CellsToDraw(screen, view, style) < ManyCells) return DrawCells(screen, view, style, nullptr, out);
    // Both orders on copies of the view; the shorter one is sent.
    TerminalView byRows = view;
    std::string rowsOut;
    DrawCells(screen, byRows, style, nullptr, rowsOut);
    TerminalView byColour = view;
    std::string colourOut;
    DrawByColour(screen, byColour, style, colourOut);
    bool colourWins = colourOut.size() < rowsOut.size();
    view = colourWins ? byColour : byRows;
    out += colourWins ? colourOut : rowsOut;
}

// Every row erased to its end, top to bottom, as the clear left it: an
// emulator that keeps only the cells written, in the order first written (a
// screen reader's), then holds each row's cells left to right whatever order
// they are drawn in, and pairs colours with the right columns.
void EraseEachRow(TerminalView& view, const RenderStyle& style, std::string& out)
{
    for (int r = 0; r < ScreenRows; ++r) {
        MoveTo(r, 0, view, style, out);
        // The clear's own colours, where the erase paints them (bce).
        if (view.Known[r][0]) SetSgrForBlank(SgrFor(view.Cells[r][0].Attr, style), view, style, out);
        out += EraseRowEnd;
    }
}

// The first paint after a clear, each row's cells first written left to
// right: either every cell drawn in reading order, or each row erased first
// and the cells then drawn in the shorter order; the shorter is sent.
void DrawAfterClear(const PcScreenState& screen, TerminalView& view, const RenderStyle& style, std::string& out)
{
    TerminalView whole = view;
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c)
            // The terminal's corner, the last cell, spoils no order and is
            // best left to the clear where that drew it right.
            if (!IsTerminalCorner(whole, r, c)) whole.Known[r][c] = false;
    std::string wholeOut;
    DrawCells(screen, whole, style, nullptr, wholeOut);
    TerminalView erased = view;
    std::string erasedOut;
    EraseEachRow(erased, style, erasedOut);
    DrawChanged(screen, erased, style, erasedOut);
    bool erasedWins = erasedOut.size() < wholeOut.size();
    view = erasedWins ? erased : whole;
    out += erasedWins ? erasedOut : wholeOut;
}

}  // namespace

void RenderScreen(const PcScreenState& screen, TerminalView& view, const RenderStyle& style, std::string& out)
{
    bool cleared = view.NeedsClear;
    if (cleared) ClearTerminal(screen, view, style, out);
    if (CursorLookFor(screen.CursorStart) == lookHidden && view.Cursor != lookHidden) {
        out += style.Caps.Civis;
        view.Cursor = lookHidden;
    }
    if (cleared)
        DrawAfterClear(screen, view, style, out);
    else
        DrawChanged(screen, view, style, out);
    ShowCursor(screen, view, style, out);
}
