// SPDX-License-Identifier: MIT
// The Win32 console's parts, as they call each other: console_output (the
// screen buffer drawn on, its window's size, the cursor, the speaker),
// console_input (key events to PC keys, held while the window is too small)
// and console_lifetime (the back end's side of the console core, the console
// taken and handed back, Ctrl+Break and the control events).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

#include "platform/console_back_end.h"
#include "platform/windows/console_frame.h"

// --- console_output ---------------------------------------------------------

// The buffer drawn on, how the PC's codes are drawn there, and the attribute
// of an empty cell (the size notice's).
void StartOutput(HANDLE screen, FrameGlyphs glyphs, bool monochrome, WORD blankAttr);
// Drawn with escape sequences from now on (console_sequences.h), on the
// alternate screen where altScreen says: the console has taken
// ENABLE_VIRTUAL_TERMINAL_PROCESSING, and the output code page is 65001.
// The bytes that take the screen are written at once.
void StartSequenceOutput(const ConsoleChoices& choices, bool altScreen);
// With sequences: the screen blank in the terminal's own colours, the
// cursor at home (the normal end on the operator's own screen).
void BlankSequenceScreen();
// With sequences: the bytes every way out sends (the operator's colours,
// cursor and screen back), while the console still takes them. Made at the
// start, so that a crash handler writes them without making anything.
void HandBackSequences();
// Drawn only while the console is the program's.
void SetDrawing(bool drawing);
// Reads the window's size; what the buffer shows is then taken as unknown.
void ReadWindowSize();
// Reads it again where it has changed: a window resized without its buffer
// sends no event.
void ReadWindowSizeIfChanged();
// Narrower than 80 columns or shorter than 25 rows: a notice instead of the
// screen, and keys held back.
bool WindowTooSmall();
// Brings the buffer to what the PC screen model holds (or the notice): the
// changed rectangle in one WriteConsoleOutputW, then the cursor.
void Flush();
// Sounds a tone with Beep, where Beep takes its pitch.
void Ring(uint16_t hz, uint16_t ms);

// --- console_input ----------------------------------------------------------

void StartInput(HANDLE input, HANDLE wake);
// The next key, if there is one: its PC bytes (1, or 0 and the scan code)
// and how many; 0 when none is. While the window is too small the keys
// wait, in order.
int TakeKey(uint8_t key[2]);
// Waits up to timeoutMs for input or the wake event, then reads every event
// the console holds: keys into the queue, a Ctrl+Break noted, a new buffer
// size read.
void ReadInput(DWORD timeoutMs);
// Keys read that wait to be taken (held while the window is too small).
bool KeysHeld();
// The key event of the key TakeKey gave last, as ShowConsoleKey shows it.
void ShowLastKeyEvent(char* text, size_t size);

// --- console_lifetime -------------------------------------------------------

// Ctrl+Break, from its key or from the control handler: acted on at the
// next key read or screen output, unless DisableBreak came first.
void NoteBreak();
