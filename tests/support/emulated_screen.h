// SPDX-License-Identifier: MIT
// A terminal emulator (libvterm) fed bytes in process, and the one reading
// of an emulator's cells that every terminal test uses: the character, the
// colours as palette numbers and as the hues a user sees, the attributes.
#pragma once

#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

// A colour as a user sees it: which of red, green and blue are lit, and
// whether it is of the bright kind.
struct Hue {
    bool Red = false;
    bool Green = false;
    bool Blue = false;
    bool Bright = false;
    bool operator==(const Hue&) const = default;
};

// One screen cell as the emulator holds it.
struct ScreenCell {
    char32_t Char = 0;  // 0 for a never-written cell, read as blank
    int Fg = -1;        // palette indexes; -1 for the terminal's default
    int Bg = -1;
    Hue FgHue{};     // what they look like: the default foreground is light
    Hue BgHue{};     // grey, the default background black
    int FgRgb = -1;  // the colours drawn, as 0xRRGGBB in the emulator's
    int BgRgb = -1;  // palette; -1 for the terminal's default
    bool Bold = false;
    bool Blink = false;
    bool Reverse = false;
    int Font = 0;  // 0, or the alternate font an SGR 11-19 chose
};

// The cell at row, column (1-based) of a libvterm screen.
ScreenCell ReadScreenCell(VTermScreen* screen, int row, int column);

// An 80 x 25 (or any size) terminal in process. lateWrap false makes it one
// without terminfo's xenl (ansi, pcansi, cons25, sun): writing the last
// column moves the cursor to the start of the next row at once, scrolling
// at the bottom, where an xenl terminal waits for the next character. It
// wraps so only while automatic margins are on: DECAWM (ESC [ ? 7 l, the
// rmam of the entries that have one) turns them off, ESC [ ? 7 h on again.
class EmulatedTerminal {
public:
    EmulatedTerminal(int rows, int columns, bool utf8, bool lateWrap = true);
    ~EmulatedTerminal();
    EmulatedTerminal(const EmulatedTerminal&) = delete;
    EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

    void Feed(std::string_view bytes);
    ScreenCell Cell(int row, int column) const;  // 1-based
    int CursorRow() const;                       // 1-based
    int CursorColumn() const;
    bool CursorVisible() const { return cursorVisible_; }
    int CursorShape() const { return cursorShape_; }  // VTERM_PROP_CURSORSHAPE_*: 1 block, 2 underline, 3 bar
    // The alternate screen is shown; the screen from before it is kept apart
    // and shown again when it is left, as xterm does.
    bool OnAltScreen() const { return altScreen_; }

private:
    void FeedWrappingAtOnce(std::string_view bytes);
    friend struct EmulatedTerminalCallbacks;

    VTerm* vt_;
    VTermScreen* screen_;
    int columns_;
    bool utf8_;
    bool lateWrap_;
    // The escape sequence being read, so that only characters count as
    // writes: 0 none, 1 after ESC, 2 in a CSI, 3 after ESC and an
    // intermediate byte.
    int escape_ = 0;
    std::string csi_;      // the parameters of the CSI being read
    bool margins_ = true;  // automatic margins (DECAWM)
    int utf8Left_ = 0;     // continuation bytes of the character being read
    int glyphColumn_ = 0;  // the column its first byte came in, 0-based
    bool cursorVisible_ = true;
    int cursorShape_ = 1;
    bool altScreen_ = false;
};
