// SPDX-License-Identifier: MIT
// The Win32 console drawn with escape sequences instead of the classic
// calls, in Windows Terminal: there the cursor's size set by
// SetConsoleCursorInfo is ignored, a second screen buffer is not drawn
// right and leaks into the scrollback, and WriteConsoleOutputW of frame and
// shade glyphs is slow (its public issue tracker). The bytes are the
// terminal renderer's (platform/vt/), for a terminal whose abilities are
// written out here: the alternate screen, DECSCUSR cursor shapes, UTF-8.
// Pure, and free of windows.h: console_output writes what these make, and
// the keys are read with ReadConsoleInputW as on the classic path.
#pragma once

#include <string>

#include "platform/console_back_end.h"
#include "platform/pc/pc_screen.h"
#include "platform/vt/screen_renderer.h"

// Whether the program runs in Windows Terminal: WT_SESSION, which it sets
// for the programs it runs, is set and not empty. There the console is
// drawn with sequences where it keeps ENABLE_VIRTUAL_TERMINAL_PROCESSING
// once set (read back with GetConsoleMode); anywhere else it keeps the
// classic calls, which every Windows console since NT draws right (wine
// 8.0 takes the flag and shows the sequences as text).
bool InWindowsTerminal(const char* wtSession);

// What Windows Terminal does with the sequences it is sent, as the
// documentation of the console's virtual-terminal sequences lists them and
// as xterm, whose behaviour they follow, does: 256 and 24-bit colours,
// erases in the current background, ECH, the late wrap (with
// DISABLE_NEWLINE_AUTO_RETURN), DECTCEM, DECSCUSR and the alternate screen
// of mode 1049. Untried on a real one (docs/WINDOWS.md).
TerminalCaps WindowsTerminalCaps();

// What the console shows and how it is drawn there.
struct SequenceScreen {
    RenderStyle Style;       // Windows Terminal's abilities, the run's colours and glyphs
    TerminalView View;       // what the terminal shows, as far as the console knows, and its size
    bool AltScreen = false;  // drawn on the alternate screen, the operator's own kept apart
};

// The screen for a run with these choices: monochrome where colour is not
// wanted, the VGA colours in 24-bit where asked, the PC's glyphs as UTF-8
// (ASCII look-alikes for --charset ascii). The bytes that take the screen
// (the alternate screen on, where it is used) go to out.
void StartSequenceScreen(SequenceScreen& screen, const ConsoleChoices& choices, bool altScreen, std::string& out);

// The window's size as read; what the terminal shows is then unknown, and
// the next frame draws it whole.
void SetSequenceWindow(SequenceScreen& screen, int columns, int rows);

// The bytes that bring the terminal to what the PC screen model holds.
void DrawSequenceFrame(const PcScreenState& pc, SequenceScreen& screen, std::string& out);

// The notice of a window smaller than 80 x 25, on a cleared screen, the
// cursor hidden.
void DrawSequenceNotice(SequenceScreen& screen, std::string& out);

// The screen left blank in the terminal's own colours, the cursor at home:
// the normal end on the operator's own screen.
std::string SequenceBlankScreen();

// What every way out sends while the sequences are still taken: default
// colours, the cursor shown in the operator's own shape, and last the
// alternate screen left, so that the operator's own screen is back. Fixed
// for the run, so that it can be made before any way out needs it.
std::string SequenceHandBack(const SequenceScreen& screen);
