// SPDX-License-Identifier: MIT
// Console services: the PC text screen, keyboard, speaker and video BIOS.
//
// The console core (console_core.cpp) implements these functions once, over
// the back end the program links (console_back_end.h): the real terminal or
// the Win32 console (the program links one) or an in-memory PC screen (the
// tests link it). Callers never know which one runs.
//
// Positions are absolute, column 1..80 and row 1..25. Colours are the PC's:
// foreground 0..15, background 0..7, blink.
#pragma once

#include <cstdint>

#include "platform/short_text.h"

// The PC's text screen: 80 columns by 25 rows.
constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

// --- Screen -----------------------------------------------------------------

// An off-screen position is ignored; the cursor stays where it was.
void MoveCursor(uint8_t column, uint8_t row);
uint8_t CursorColumn();
uint8_t CursorRow();

// Every byte is a glyph (CP437), control bytes included. Each character moves
// the cursor one column right; past column 80 the text goes on at the start
// of the next row, past row 25 the screen scrolls up.
void WriteChars(const uint8_t* chars, int count);
void WriteText(const char* text);
template <int N>
inline void WriteText(const ShortText<N>& text)
{
    WriteChars(text.Chars, text.Len);
}

// width - 1 spaces, then the character; width 0 or 1 writes it alone.
void WriteCharPadded(uint8_t ch, int width);
// Decimal, with spaces in front up to the width.
void WriteNumberPadded(int value, int width);

// 0..15 a colour; above 15, colour mod 16 blinking; background kept.
void SetForeground(uint8_t colour);
// Background colour mod 8; foreground and blink kept.
void SetBackground(uint8_t colour);
// Every cell blank in the current colours; cursor to 1,1.
void ClearScreen();
// 2 black-and-white, 3 colour: 80 x 25 text, cleared, colours reset to those
// at program start (7 on 0), not blinking.
void SetTextMode(uint8_t mode);

// --- Keyboard ---------------------------------------------------------------

// True while a key waits; takes nothing. Callers spin on it before each read,
// so it may wait a little for input instead of returning at once.
bool KeyWaiting();
// The next key's character, waiting for one. An extended key gives 0, and the
// next call its PC scan code.
uint8_t ReadKeyChar();

// What the console received for the key ReadKeyChar last began to give,
// as visible ASCII: the bytes the terminal sent, a token each ("ESC [ A"),
// or the Win32 console's key event ("VK 26h, scan 48h, ..."); empty before
// the first key. A key test shows it beside the key, for the operator whose
// key seems not to arrive as it should; the program's reading never needs it.
constexpr int KeySentSize = 72;
const char* KeySent();

// --- Speaker ----------------------------------------------------------------

void ToneOn(uint16_t hz);
void WaitMs(uint16_t ms);
void ToneOff();

// --- Video BIOS -------------------------------------------------------------

// Interrupt 10h function 01h: CH = first scan line, CL = last scan line.
// Bit 5 of the first line hides the cursor.
void SetCursorType(uint8_t startLine, uint8_t endLine);
// The BIOS data byte at 0040:0049; 7 means a monochrome adapter.
uint8_t VideoModeByte();

// --- Character set ----------------------------------------------------------

// How the PC's characters reach the terminal: as their Unicode glyphs in
// UTF-8, as the CP437 bytes themselves, or as ASCII with the terminal's own
// line-drawing characters.
enum Charset : uint8_t { csAuto, csUtf8, csCp437, csAscii };

// The operator's explicit choice, made before OpenConsole. csAuto (what
// holds without a call) lets the console decide from the locale and the
// terminal.
void ChooseCharset(Charset charset);

// --- Colours ----------------------------------------------------------------

// Whose colours the PC's sixteen are drawn in: the terminal's own palette
// (its SGR 30-37, 90-97, 40-47, whatever the user set them to), or the
// colour adapter's exact values where the terminal can draw them.
enum ColourChoice : uint8_t { coloursTerminal, coloursVga };

// The operator's choice, made before OpenConsole; coloursTerminal holds
// without a call. A monochrome console (NO_COLOR) ignores it.
void ChooseColours(ColourChoice colours);

// --- The operator's screen --------------------------------------------------

// Where the terminal has an alternate screen, the program draws there, and
// every way out gives the operator's own screen back before the last words
// (a report, "^C") go on it. This call, made before OpenConsole, keeps the
// program on the operator's screen instead, its last screen left visible at
// the end; so does CONFIGMAKER_NO_ALT_SCREEN set and not empty.
void KeepLastScreen();

// --- Program lifetime -------------------------------------------------------

// Takes the console for the program. Must run before any other operation.
void OpenConsole();
// The exit code after Ctrl+Break at a key read or screen output.
constexpr int ExitOnBreak = 255;
// From here to the end, Ctrl+Break and the signals that would end the
// program (hang-up, terminate, quit) no longer end it: what follows (the
// save) runs to its end, and the program ends with that end's own exit code.
// One that came before this call still ends the program here, so 255 and
// 128 + signal always mean nothing was saved.
void DisableBreak();

// Normal end: the console is handed back and the program ends with exitCode.
// A note, when given, then goes to standard error as a line of its own.
[[noreturn]] void EndProgram(int exitCode, const char* note = nullptr);
// Failure end: the screen stays as it is, the line (which carries its own
// CR LF) goes to standard output, at the cursor when that is the screen, and
// the program ends with exitCode. A note, when given, then goes to standard
// error as a line of its own, once the terminal is handed back.
[[noreturn]] void EndWithReport(const char* line, int exitCode, const char* note = nullptr);
