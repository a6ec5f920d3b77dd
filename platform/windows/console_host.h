// SPDX-License-Identifier: MIT
// The Win32 console's parts, as they call each other: console_output (the
// screen buffer drawn on, its window's size, the cursor, the speaker),
// console_input (key events to PC keys, held while the window is too small)
// and console_lifetime (console.h's operations, the console taken and handed
// back, Ctrl+Break and the control events).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

#include "platform/windows/console_frame.h"

// --- console_output ---------------------------------------------------------

// The buffer drawn on, how the PC's codes are drawn there, and the attribute
// of an empty cell (the size notice's).
void StartOutput(HANDLE screen, FrameGlyphs glyphs, bool monochrome, WORD blankAttr);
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
// The wait of the tone ToneOn started (console.h's WaitMs). keysBehind tells
// whether more keys wait after the one the tone is for: then the tone is
// neither sounded nor waited for.
void SoundTone(uint16_t ms, bool (*keysBehind)());

// --- console_input ----------------------------------------------------------

void StartInput(HANDLE input, HANDLE wake);
// A key's bytes are being read: 1 for a plain key, 0 and the scan code.
bool KeyBytesReady();
uint8_t NextKeyByte();
// Makes the next decoded key the one read, if there is one; while the window
// is too small the keys wait, in order.
bool TakeKey();
// Waits up to timeoutMs for input or the wake event, then reads every event
// the console holds: keys into the queue, a Ctrl+Break noted, a new buffer
// size read.
void ReadInput(DWORD timeoutMs);
// Reads what has come; true when a key waits after the one just read.
bool KeysBehind();

// --- console_lifetime -------------------------------------------------------

// Ctrl+Break, from its key or from the control handler: acted on at the
// next key read or screen output, unless DisableBreak came first.
void NoteBreak();
