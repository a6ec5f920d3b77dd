// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_screen.h"

#include <sys/ioctl.h>

#include <cstdio>
#include <string>

#include "platform/pc_screen.h"
#include "platform/terminal/fixed_sequences.h"
#include "platform/terminal/screen_renderer.h"
#include "platform/terminal/speaker_and_cursor.h"
#include "platform/terminal/terminal_charset.h"
#include "platform/terminal/terminal_state.h"

namespace {

// The text in lines of at most width columns, broken between words; a word
// longer than a line is broken where the line ends.
std::string BrokenBetweenWords(const std::string& text, int width)
{
    std::string out;
    // Columns used on the current line, at most width, which the caller keeps at 1 or more.
    int column = 0;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(i, end - i);
        i = end + 1;
        // The 1 is the space before the word: at width 10, "Please" (6) and "make" (4) need 11, so
        // "make" starts a new line.
        if (column > 0 && column + 1 + int(word.size()) > width) {
            out += "\r\n";
            column = 0;
        } else if (column > 0) {
            out += ' ';
            ++column;
        }
        for (char ch : word) {
            // Checked before a character is added, so text that ends exactly at the width gets no
            // line break after it.
            if (column == width) {
                out += "\r\n";
                column = 0;
            }
            out += ch;
            ++column;
        }
    }
    return out;
}

void ShowTooSmallNotice()
{
    char text[128];
    std::snprintf(text,
                  sizeof text,
                  "Please make this terminal at least 80 x 25 (it is %d x %d now).",
                  Console.View.TerminalColumns,
                  Console.View.TerminalRows);
    // Broken before the last column: a write there would wrap by itself.
    int width = Console.View.TerminalColumns > 1 ? Console.View.TerminalColumns - 1 : 1;
    // The last drawn screen may have left line drawing or colours switched on, so both are ended
    // before the clear and the text.
    WriteTty(AlternateSetOff() + ResetAttributes + ClearWholeScreen + BrokenBetweenWords(text, width));
    Console.NoticeShown = true;
}

}  // namespace

// One short side is enough for the notice: 132 x 24 is too small although it is wide enough.
void ReadTerminalSize()
{
    TerminalView& view = Console.View;
    ForgetTerminalView(view);
    winsize ws{};
    if (ioctl(Console.Tty, TIOCGWINSZ, &ws) == 0) {
        view.TerminalRows = ws.ws_row;
        view.TerminalColumns = ws.ws_col;
    }
    // A size of 0 means the terminal does not say; take it as large enough.
    Console.TooSmall = view.TerminalRows > 0 && view.TerminalColumns > 0 &&
                       (view.TerminalRows < ScreenRows || view.TerminalColumns < ScreenColumns);
    // After a resize that is still too small, Flush has to write the notice again with the new
    // numbers.
    Console.NoticeShown = false;
}

void ReadTerminalSizeIfChanged()
{
    winsize ws{};
    if (ioctl(Console.Tty, TIOCGWINSZ, &ws) != 0) return;
    // Only on a difference, since a reread drops what is known of the screen and has it drawn
    // anew.
    if (ws.ws_row != Console.View.TerminalRows || ws.ws_col != Console.View.TerminalColumns) ReadTerminalSize();
}

void Flush()
{
    // Outside the program's modes the screen is the user's, so nothing is drawn on it.
    if (!Console.RawMode) return;
    if (Console.TooSmall) {
        if (!Console.NoticeShown) ShowTooSmallNotice();
        return;
    }
    std::string out;
    RenderScreen(PcScreen, Console.View, Console.Style, out);
    NoteCursorShape(Console.View);
    WriteTty(out);
}

void PlaceTerminalCursor()
{
    if (!Console.RawMode || Console.TooSmall) return;
    char seq[16];
    std::snprintf(seq, sizeof seq, CursorPositionFormat, PcScreen.Row, PcScreen.Column);
    WriteTty(seq);
}
