// SPDX-License-Identifier: MIT
// What the console core (console_core.cpp) asks of the back end it runs on: the
// Unix terminal, the Win32 console or the in-memory console, whichever one
// the program links. The core owns console.h's operations, the key being
// read, the tone's timing and what the environment asks for; a back end
// reads input, takes keys, draws the PC screen model, rings and hands the
// console back. None of these calls the core back.
#pragma once

#include <cstdint>

#include "platform/console.h"

// --- What the back end is ---------------------------------------------------

struct ConsoleBackEndTraits {
    // The ring itself lasts the tone (Win32's Beep waits it out on Windows):
    // a tone for a key with more keys behind it then goes unrung, since its
    // ring would hold them up.
    bool RingLastsTheTone;
    // Every tone is rung and none waits for the keys behind it: the in-memory
    // console, whose tests check each tone the program plays.
    bool RingsEveryTone;
};

extern const ConsoleBackEndTraits BackEndTraits;

// --- Taking the console -----------------------------------------------------

// What the operator asked for before OpenConsole.
struct ConsoleChoices {
    Charset ChosenCharset;  // ChooseCharset; csAuto: the back end decides
    bool OwnScreen;         // draw on a screen of the program's own where there is one
    bool Colour;            // colours wanted: NO_COLOR is not set
    ColourChoice Colours;   // ChooseColours: the terminal's palette or the VGA values
};

// Takes the console for the program (or ends it, where there is none). The
// video mode that VideoModeByte reads from then on: 3 colour, 7 monochrome.
uint8_t BackEndOpen(const ConsoleChoices& choices);
// The console is the program's: keys can be read from it.
bool BackEndTaken();

// --- What came between console calls ----------------------------------------

// Acts on what was noted since the last console call (Ctrl+Break, a
// signal, a control event, a resize), here and never in a handler. Where
// breaksEnd is false (after DisableBreak) a Ctrl+Break or an ending signal
// no longer ends the run. keyBeingRead: a key taken has bytes not yet read.
void BackEndActOnNotes(bool breaksEnd, bool keyBeingRead);

// --- Keys ---------------------------------------------------------------------

// Waits up to timeoutMs (0: not at all) for input, then reads what came.
void BackEndReadInput(int timeoutMs);
// How long a sequence begun may still wait for the rest of it before it is
// decided; -1 when none is pending.
int BackEndMsUntilKeyDecided();
// After a wait: the console's size read again where it may have changed
// without a notice.
void BackEndReadSizeIfChanged();
// The next key, if one is ready: its PC bytes (1, or 0 and the scan code)
// and how many; 0 when none is. While the console is too small for the PC
// screen the keys wait, in order.
int BackEndTakeKey(uint8_t key[2]);
// Input read that is not yet a key to take: bytes of a key still coming,
// or keys held while the console is too small.
bool BackEndInputPending();
// What the console received for the key BackEndTakeKey last gave, as
// visible ASCII into text (size bytes, ended with a NUL; cut to fit).
void BackEndKeySent(char* text, int size);

// --- The screen and the speaker ---------------------------------------------

// Brings the console to what the PC screen model holds.
void BackEndDraw();
// Sounds a tone of hz lasting ms, once.
void BackEndRing(uint16_t hz, uint16_t ms);
// The back end's monotonic millisecond clock, and a wait on it.
int64_t BackEndNowMs();
void BackEndSleepMs(int64_t ms);

// --- Handing back -------------------------------------------------------------

// console.h's EndProgram and EndWithReport on this back end.
[[noreturn]] void BackEndEndProgram(int exitCode, const char* note);
[[noreturn]] void BackEndEndWithReport(const char* line, int exitCode, const char* note);

// --- For the in-memory console --------------------------------------------------

// The core as at program start, for a fresh run in the same process, with
// the video mode VideoModeByte reads.
void ResetConsoleCore(uint8_t videoMode);
// Bytes of the key taken that are not yet read.
int ConsoleKeyBytesUnread();
// watch is called at each of the program's waits for a key (KeyWaiting),
// before the wait; not at ReadKeyChar's. nullptr: none.
void WatchConsoleKeyWaits(void (*watch)());
