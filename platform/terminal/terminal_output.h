// SPDX-License-Identifier: MIT
// The terminal console's output: the PC screen model brought onto the
// terminal (on one smaller than 80 x 25, a notice instead), the terminal's
// size, the PC speaker's tones as the terminal's bell, and the cursor shape
// given back at the end. Every byte for the terminal goes out through
// WriteTty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/vt/screen_renderer.h"

// Writes all of it, retrying after a signal; a terminal that is gone takes
// nothing more.
void WriteAll(int fd, const char* data, size_t size);
// To the terminal; nothing before StartOutput.
void WriteTty(const std::string& bytes);

// The terminal, written to through ttyOut and asked its size through tty,
// and how the PC screen is drawn on it (style.Caps: what it can do).
void StartOutput(int tty, int ttyOut, const RenderStyle& style);
const TerminalCaps& OutputCaps();
// How the PC's characters go out, decided at start-up before the first
// screen; for csAscii the terminal's line drawing from its caps.
void SetOutputCharset(Charset charset);
// What ends the alternate character set, for the sequences written besides
// the renderer's (the hand-back, the size notice); "" when it is not in use.
std::string AlternateSetOff();

// While the terminal is in the program's modes the screen is drawn on it;
// not before, nor once it is handed back.
void SetDrawing(bool drawing);

// Reads the terminal's size; what it shows is then taken as unknown.
void ReadTerminalSize();
// Reads it again where it has changed. Only a controlling terminal sends
// SIGWINCH: any other is asked whenever the console wakes.
void ReadTerminalSizeIfChanged();
// Smaller than 80 x 25: a notice instead of the screen, and keys held back.
bool TerminalTooSmall();
// Brings the terminal to what the PC screen model holds (or the notice).
void Flush();
// The terminal's cursor where the PC's is, as the renderer leaves it too,
// hidden or not.
void PlaceTerminalCursor();
// What gives the user's own cursor shape back; "" when none was sent.
std::string CursorShapeHandBack();

// One bell for a tone of hz lasting ms (the Linux console takes both).
void Ring(uint16_t hz, uint16_t ms);
// Waits ms, whatever signals come meanwhile.
void SleepMs(int64_t ms);
