// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/pc/pc_screen.h"
#include "platform/text_lines.h"
#include "platform/vt/fixed_sequences.h"

namespace {

struct TerminalOutput {
    int Tty = -1;              // the terminal, asked for its size
    int TtyOut = -1;           // the same terminal, written to; -1 until StartOutput
    bool Drawing = false;      // in the program's modes: the screen is drawn (SetDrawing)
    RenderStyle Style;         // how the PC screen is drawn, and what the terminal can do (Style.Caps)
    TerminalView View;         // what the terminal shows, as far as the console knows, and its size
    bool TooSmall = false;     // smaller than 80 x 25: a notice instead of the screen
    bool NoticeShown = false;  // that notice is on the terminal now
    bool ShapeSent = false;    // a cursor shape went out, so the user's own goes back at the end
};

TerminalOutput Out;

// Lines for the terminal: CR LF between them.
std::string JoinedForTheTerminal(const std::vector<std::string>& lines)
{
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i > 0 ? "\r\n" : "") + lines[i];
    return out;
}

void ShowTooSmallNotice()
{
    // Broken before the last column: a write there would wrap by itself.
    int width = Out.View.TerminalColumns > 1 ? Out.View.TerminalColumns - 1 : 1;
    WriteTty(AlternateSetOff() + ResetAttributes + ClearWholeScreen +
             JoinedForTheTerminal(SizeNoticeLines("terminal", Out.View.TerminalColumns, Out.View.TerminalRows, width)));
    Out.NoticeShown = true;
}

// The renderer drew the cursor as the view shows it: a shape may have gone out.
void NoteCursorShape()
{
    if (Out.View.Cursor == lookBlock || Out.View.Cursor == lookUnderline)
        Out.ShapeSent = Out.ShapeSent || !Out.Style.Caps.ShapeBlock.empty();
}

}  // namespace

void WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // the terminal is gone; nothing more can be shown
        }
        data += n;
        size -= size_t(n);
    }
}

void WriteTty(const std::string& bytes) { WriteAll(Out.TtyOut, bytes.data(), bytes.size()); }

void StartOutput(int tty, int ttyOut, const RenderStyle& style)
{
    Out.Tty = tty;
    Out.TtyOut = ttyOut;
    Out.Style = style;
}

const TerminalCaps& OutputCaps() { return Out.Style.Caps; }

void SetOutputCharset(Charset charset)
{
    RenderStyle& style = Out.Style;
    style.Glyphs = charset;
    if (charset == csAscii) {
        const TerminalCaps& caps = style.Caps;
        style.Ascii = AsciiGlyphsFor(caps.Acsc.c_str(), caps.Smacs.c_str(), caps.Rmacs.c_str(), caps.Enacs.c_str());
    }
}

std::string AlternateSetOff() { return Out.Style.Glyphs == csAscii ? Out.Style.Ascii.LeaveAlternate : std::string(); }

void SetDrawing(bool drawing) { Out.Drawing = drawing; }

void ReadTerminalSize()
{
    TerminalView& view = Out.View;
    ForgetTerminalView(view);
    winsize ws{};
    if (ioctl(Out.Tty, TIOCGWINSZ, &ws) == 0) {
        view.TerminalRows = ws.ws_row;
        view.TerminalColumns = ws.ws_col;
    }
    // A size of 0 means the terminal does not say; take it as large enough.
    Out.TooSmall = view.TerminalRows > 0 && view.TerminalColumns > 0 &&
                   (view.TerminalRows < ScreenRows || view.TerminalColumns < ScreenColumns);
    Out.NoticeShown = false;
}

void ReadTerminalSizeIfChanged()
{
    winsize ws{};
    if (ioctl(Out.Tty, TIOCGWINSZ, &ws) != 0) return;
    if (ws.ws_row != Out.View.TerminalRows || ws.ws_col != Out.View.TerminalColumns) ReadTerminalSize();
}

bool TerminalTooSmall() { return Out.TooSmall; }

void Flush()
{
    if (!Out.Drawing) return;
    if (Out.TooSmall) {
        if (!Out.NoticeShown) ShowTooSmallNotice();
        return;
    }
    std::string out;
    RenderScreen(PcScreen, Out.View, Out.Style, out);
    NoteCursorShape();
    WriteTty(out);
}

void PlaceTerminalCursor()
{
    if (!Out.Drawing || Out.TooSmall) return;
    char seq[16];
    std::snprintf(seq, sizeof seq, CursorPositionFormat, PcScreen.Row, PcScreen.Column);
    WriteTty(seq);
}

std::string CursorShapeHandBack() { return Out.ShapeSent ? Out.Style.Caps.ShapeDefault : std::string(); }

void Ring(uint16_t hz, uint16_t ms)
{
    std::string s;
    if (Out.Style.Caps.LinuxConsole) {
        // The Linux console sets its bell's pitch and length by these
        // (docs/TERMINALS.md, "Bell").
        char seq[48];
        std::snprintf(seq, sizeof seq, LinuxBellPitchAndLength, unsigned(hz), unsigned(ms));
        s += seq;
    }
    s += Out.Style.Caps.Bell;
    WriteTty(s);
}

void SleepMs(int64_t ms)
{
    timespec left{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}
