// SPDX-License-Identifier: MIT
// The reference a real terminal emulator is compared with: the screen the
// in-memory console says the program shows, written with nothing but plain
// SGR colours, cursor moves and UTF-8, then held until the writer is ended.
//   screen_writer DIR SCREEN MARKER
// DIR holds the configuration both runs read; SCREEN is "start" (the
// program as it starts), "edit" (Enter on the command bar: the first field
// being edited) or "grid" (the cells in reverse video, so that the test
// can find the cells in a screenshot). Once the terminal has answered a
// cursor report after the screen, MARKER is written with the cursor's
// column, row and whether it shows, then the terminal's columns and rows.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/program_flow.h"
#include "platform/memory/memory_console.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc_screen.h"
#include "tests/support/console_runs.h"

namespace {

// PC colour n is SGR colour n with red and blue exchanged.
constexpr int SgrColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC cursor's look from its start scan line: bit 5 hides it, line 0 is
// a block, any other an underline.
bool CursorHidden() { return (PcScreen.CursorStart & 0x20) != 0; }
bool CursorIsBlock() { return PcScreen.CursorStart == 0; }

std::string Sgr(uint8_t attr)
{
    int fg = AttrForeground(attr);
    std::string s = "\x1b[0;" + std::to_string((fg >= 8 ? 90 : 30) + SgrColour[fg & 7]) + ";" +
                    std::to_string(40 + SgrColour[AttrBackground(attr)]);
    if (AttrBlinks(attr)) s += ";5";
    return s + "m";
}

std::string ScreenBytes()
{
    std::string out = "\x1b[0m\x1b[2J";
    for (int row = 1; row <= ScreenRows; ++row) {
        out += "\x1b[" + std::to_string(row) + "H";
        int last = -1;
        for (int column = 1; column <= ScreenColumns; ++column) {
            PcCell cell = MemoryConsole::CellAt(column, row);
            if (cell.Attr != last) out += Sgr(cell.Attr);
            last = cell.Attr;
            char bytes[4];
            out.append(bytes, size_t(EncodeUtf8(Cp437Glyph(cell.Char), bytes)));
        }
    }
    out += "\x1b[0m\x1b[" + std::to_string(PcScreen.Row) + ";" + std::to_string(PcScreen.Column) + "H";
    if (CursorHidden()) return out + "\x1b[?25l";
    return out + (CursorIsBlock() ? "\x1b[2 q" : "\x1b[4 q") + "\x1b[?25h";
}

// Every cell in reverse video but the first, which keeps the window from
// being of one colour where the emulator has no padding around the cells.
std::string GridBytes()
{
    std::string out = "\x1b[?25l\x1b[0m\x1b[2J\x1b[7m";
    for (int row = 1; row <= ScreenRows; ++row) out += "\x1b[" + std::to_string(row) + "H" + std::string(80, ' ');
    return out + "\x1b[0m\x1b[H \x1b[H";
}

void WriteAll(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

// The terminal has drawn everything before it once it answers a cursor
// report (ESC [ 6 n) with ESC [ row ; column R.
bool AnswersCursorReport()
{
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    WriteAll("\x1b[6n");
    char ch = 0;
    bool answered = false;
    while (read(STDIN_FILENO, &ch, 1) == 1)
        if (ch == 'R') {
            answered = true;
            break;
        }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return answered;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("Usage: screen_writer DIR start|edit|grid MARKER\n", stderr);
        return 64;
    }
    const std::string screen = argv[2];
    if (screen == "grid") {
        WriteAll(GridBytes());
    } else {
        if (chdir(argv[1]) != 0) {
            std::perror(argv[1]);
            return 1;
        }
        MemoryConsole::Reset(3);
        if (screen == "edit") MemoryConsole::QueuePlain('\r');
        RunResult run = RunHere([] { RunProgram(); });
        if (!run.KeysExhausted) {
            std::fputs("screen_writer: the program did not wait for a key\n", stderr);
            return 1;
        }
        WriteAll(ScreenBytes());
    }
    if (!AnswersCursorReport()) return 1;
    winsize size{};
    ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
    if (std::FILE* marker = std::fopen(argv[3], "w")) {
        std::fprintf(marker,
                     "%d %d %d %d %d\n",
                     PcScreen.Column,
                     PcScreen.Row,
                     screen != "grid" && !CursorHidden(),
                     size.ws_col,
                     size.ws_row);
        std::fclose(marker);
    }
    for (;;) pause();
}
