// SPDX-License-Identifier: MIT
#include "platform/windows/console_sequences.h"

#include <cstdio>

#include "platform/pc/ascii_glyphs.h"
#include "platform/text_lines.h"
#include "platform/vt/fixed_sequences.h"

namespace {

// DECSET 1049: the alternate screen, the cursor saved on the way in and
// restored on the way out, as xterm's smcup and rmcup.
constexpr char AltScreenOn[] = "\x1b[?1049h";
constexpr char AltScreenOff[] = "\x1b[?1049l";

}  // namespace

bool InWindowsTerminal(const char* wtSession) { return wtSession != nullptr && wtSession[0] != '\0'; }

TerminalCaps WindowsTerminalCaps()
{
    return TerminalCaps{
        .Colours = 256,
        .DirectColour = true,
        .Bce = true,
        .Ech = true,
        .LateWrap = true,
        .AutoMargins = true,
        .Civis = XtermHideCursor,
        .Cnorm = XtermShowCursor,
        .ShapeBlock = DecscusrBlock,
        .ShapeUnderline = DecscusrUnderline,
        .ShapeDefault = DecscusrDefault,
        .AltScreenOn = AltScreenOn,
        .AltScreenOff = AltScreenOff,
    };
}

void StartSequenceScreen(SequenceScreen& screen, const ConsoleChoices& choices, bool altScreen, std::string& out)
{
    RenderStyle& style = screen.Style;
    style = RenderStyle{};
    style.Caps = WindowsTerminalCaps();
    style.Mono = !choices.Colour;
    style.Vga = VgaPaletteFor(choices.Colours, style.Caps, nullptr);
    // UTF-8 under output code page 65001 carries every PC glyph; ascii keeps
    // to ASCII for a font that lacks them (no alternate character set).
    style.Glyphs = choices.ChosenCharset == csAscii ? csAscii : csUtf8;
    if (style.Glyphs == csAscii) style.Ascii = AsciiGlyphsFor("", "", "", "");
    screen.AltScreen = altScreen;
    ForgetTerminalView(screen.View);
    if (altScreen) out += style.Caps.AltScreenOn;
}

void SetSequenceWindow(SequenceScreen& screen, int columns, int rows)
{
    ForgetTerminalView(screen.View);
    screen.View.TerminalColumns = columns;
    screen.View.TerminalRows = rows;
}

void DrawSequenceFrame(const PcScreenState& pc, SequenceScreen& screen, std::string& out)
{
    RenderScreen(pc, screen.View, screen.Style, out);
}

void DrawSequenceNotice(SequenceScreen& screen, std::string& out)
{
    TerminalView& view = screen.View;
    out += ResetAttributes;
    out += ClearWholeScreen;
    // Broken before the last column: a write there would wrap by itself.
    int width = view.TerminalColumns > 1 ? view.TerminalColumns - 1 : 1;
    std::vector<std::string> lines = SizeNoticeLines("console window", view.TerminalColumns, view.TerminalRows, width);
    for (size_t i = 0; i < lines.size(); ++i) out += (i > 0 ? "\r\n" : "") + lines[i];
    out += screen.Style.Caps.Civis;
    // The next frame clears the notice away and draws every cell.
    ForgetTerminalView(view);
}

std::string SequenceBlankScreen() { return std::string(ResetAttributes) + ClearWholeScreen; }

std::string SequenceHandBack(const SequenceScreen& screen)
{
    const TerminalCaps& caps = screen.Style.Caps;
    std::string s = ResetAttributes;
    s += caps.Cnorm;
    // Whether or not a shape went out: Windows Terminal takes DECSCUSR.
    s += caps.ShapeDefault;
    if (screen.AltScreen) s += caps.AltScreenOff;
    return s;
}
