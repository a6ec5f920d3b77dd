// SPDX-License-Identifier: MIT
// The Win32 console's output: the PC screen model written to the screen
// buffer as CHAR_INFO cells, only the rectangle that changed and in one call
// a frame; the cursor's place and shape; the size notice while the window is
// smaller than 80 x 25; the PC speaker's tones through Beep. In Windows
// Terminal the same, as the terminal renderer's bytes (console_sequences.h),
// one WriteFile a frame.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc/pc_screen.h"
#include "platform/text_lines.h"
#include "platform/windows/console_host.h"
#include "platform/windows/console_sequences.h"

namespace {

struct ConsoleOutput {
    HANDLE Screen = INVALID_HANDLE_VALUE;          // the buffer drawn on
    bool Drawing = false;                          // the console is the program's (SetDrawing)
    FrameGlyphs Glyphs = glyphsPc;                 // how the PC's codes are drawn
    bool Monochrome = false;                       // the PC cursor's cell is 14 lines high, not 8
    WORD BlankAttr = 0x07;                         // an empty cell's attribute: the console's own colours
    ConsoleFrame Shown{};                          // what the buffer shows, where ShownKnown
    ConsoleFrame Wanted{};                         // the frame being written (static: it is large)
    CHAR_INFO Cells[ScreenRows][ScreenColumns]{};  // Wanted as the console takes it
    bool ShownKnown = false;                       // false: the next flush writes every cell
    COORD CursorShown{-1, -1};                     // the buffer's cursor, as last set
    ConsoleCursorShape ShapeShown{0, false};       // its shape, as last set; Size 0 until then
    int WindowColumns = ScreenColumns;             // the window's size, as last read
    int WindowRows = ScreenRows;
    bool TooSmall = false;     // smaller than 80 x 25: the notice instead of the screen
    bool NoticeShown = false;  // the notice is in the buffer now
    bool Sequences = false;    // drawn with escape sequences (StartSequenceOutput), not the classic calls
    SequenceScreen Terminal;   // with Sequences: what the terminal shows and how it is drawn
    std::string HandBack;      // with Sequences: what every way out writes (SequenceHandBack)
};

ConsoleOutput Out;

void ForgetShown()
{
    Out.ShownKnown = false;
    Out.CursorShown = COORD{-1, -1};
    Out.ShapeShown = ConsoleCursorShape{0, false};
}

void SetShape(ConsoleCursorShape shape)
{
    if (shape == Out.ShapeShown) return;
    CONSOLE_CURSOR_INFO info{DWORD(shape.Size), shape.Visible ? TRUE : FALSE};
    SetConsoleCursorInfo(Out.Screen, &info);
    Out.ShapeShown = shape;
}

// Bytes for the console as they stand: UTF-8 under output code page 65001.
void WriteBytes(const std::string& bytes)
{
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        DWORD done = 0;
        if (!WriteFile(Out.Screen, data, DWORD(left), &done, nullptr) || done == 0) return;
        data += done;
        left -= done;
    }
}

void ShowTooSmallNotice()
{
    if (Out.Sequences) {
        std::string out;
        DrawSequenceNotice(Out.Terminal, out);
        WriteBytes(out);
        Out.NoticeShown = true;
        return;
    }
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(Out.Screen, &info)) return;
    DWORD cells = DWORD(info.dwSize.X) * DWORD(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterW(Out.Screen, L' ', cells, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(Out.Screen, Out.BlankAttr, cells, COORD{0, 0}, &done);
    // Broken to the window's width: the buffer may be wider than what shows.
    int width = Out.WindowColumns > 1 ? Out.WindowColumns : 1;
    SHORT row = info.srWindow.Top;
    for (const std::string& line : SizeNoticeLines("console window", Out.WindowColumns, Out.WindowRows, width)) {
        std::wstring wide(line.begin(), line.end());
        WriteConsoleOutputCharacterW(
            Out.Screen, wide.data(), DWORD(wide.size()), COORD{info.srWindow.Left, row++}, &done);
    }
    SetShape(ConsoleCursorShape{Out.ShapeShown.Size != 0 ? Out.ShapeShown.Size : 25, false});
    Out.NoticeShown = true;
}

void WriteFrame()
{
    FrameFor(PcScreen, Out.Glyphs, Out.Wanted);
    CellRect rect =
        Out.ShownKnown ? ChangedRect(Out.Shown, Out.Wanted) : CellRect{0, 0, ScreenColumns - 1, ScreenRows - 1};
    if (rect.Empty()) return;
    for (int r = rect.Top; r <= rect.Bottom; ++r)
        for (int c = rect.Left; c <= rect.Right; ++c) {
            Out.Cells[r][c].Char.UnicodeChar = wchar_t(Out.Wanted.Cells[r][c].Char);
            Out.Cells[r][c].Attributes = Out.Wanted.Cells[r][c].Attr;
        }
    SMALL_RECT region{SHORT(rect.Left), SHORT(rect.Top), SHORT(rect.Right), SHORT(rect.Bottom)};
    if (WriteConsoleOutputW(Out.Screen,
                            &Out.Cells[0][0],
                            COORD{ScreenColumns, ScreenRows},
                            COORD{SHORT(rect.Left), SHORT(rect.Top)},
                            &region)) {
        Out.Shown = Out.Wanted;
        Out.ShownKnown = true;
    }
}

void PlaceCursor()
{
    COORD at{SHORT(PcScreen.Column - 1), SHORT(PcScreen.Row - 1)};
    if (at.X != Out.CursorShown.X || at.Y != Out.CursorShown.Y) {
        SetConsoleCursorPosition(Out.Screen, at);
        Out.CursorShown = at;
    }
    SetShape(CursorShapeFor(PcScreen.CursorStart, PcScreen.CursorEnd, Out.Monochrome));
}

}  // namespace

void StartOutput(HANDLE screen, FrameGlyphs glyphs, bool monochrome, WORD blankAttr)
{
    Out.Screen = screen;
    Out.Glyphs = glyphs;
    Out.Monochrome = monochrome;
    Out.BlankAttr = blankAttr;
    ForgetShown();
}

void StartSequenceOutput(const ConsoleChoices& choices, bool altScreen)
{
    Out.Sequences = true;
    std::string out;
    StartSequenceScreen(Out.Terminal, choices, altScreen, out);
    Out.HandBack = SequenceHandBack(Out.Terminal);
    WriteBytes(out);
}

void BlankSequenceScreen()
{
    if (Out.Sequences) WriteBytes(SequenceBlankScreen());
}

void HandBackSequences()
{
    if (Out.Sequences) WriteBytes(Out.HandBack);
}

void SetDrawing(bool drawing) { Out.Drawing = drawing; }

void ReadWindowSize()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(Out.Screen, &info)) {
        Out.WindowColumns = info.srWindow.Right - info.srWindow.Left + 1;
        Out.WindowRows = info.srWindow.Bottom - info.srWindow.Top + 1;
    }
    Out.TooSmall = Out.WindowColumns < ScreenColumns || Out.WindowRows < ScreenRows;
    Out.NoticeShown = false;
    ForgetShown();
    SetSequenceWindow(Out.Terminal, Out.WindowColumns, Out.WindowRows);
}

void ReadWindowSizeIfChanged()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(Out.Screen, &info)) return;
    if (info.srWindow.Right - info.srWindow.Left + 1 != Out.WindowColumns ||
        info.srWindow.Bottom - info.srWindow.Top + 1 != Out.WindowRows)
        ReadWindowSize();
}

bool WindowTooSmall() { return Out.TooSmall; }

void Flush()
{
    if (!Out.Drawing) return;
    if (Out.TooSmall) {
        if (!Out.NoticeShown) ShowTooSmallNotice();
        return;
    }
    if (Out.Sequences) {
        std::string out;
        DrawSequenceFrame(PcScreen, Out.Terminal, out);
        WriteBytes(out);
        return;
    }
    WriteFrame();
    PlaceCursor();
}

void Ring(uint16_t hz, uint16_t ms)
{
    // Beep takes 37 Hz to 32767 Hz, and on Windows plays the tone for its
    // whole length before it returns; under wine it returns at once.
    if (hz >= 37 && hz <= 32767) Beep(hz, ms);
}
