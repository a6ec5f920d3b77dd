// SPDX-License-Identifier: MIT
// The terminal console's state, in one place, and the writes to the terminal
// every part of it makes. The flags that signal handlers set are apart, in
// terminal_signals.h: only those may be touched from a handler.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen_renderer.h"

// Bytes read from the terminal ahead of the key decoder. A paste far larger
// than the decoder's queue is taken off the terminal at once, so that a
// Ctrl-C behind it reaches the terminal's driver (which turns it into the
// interrupt) without waiting for every key ahead of it to be acted on.
// Beyond this much the console stops reading until keys have been taken: a
// paste is slowed down, never cut.
constexpr size_t UnreadCapacity = 256 * 1024;

struct TerminalConsoleState {
    int Tty = -1;                        // the terminal, read from; -1 until OpenConsole
    int TtyOut = -1;                     // the same terminal, written to (one descriptor, or standard output)
    bool Controlling = false;            // Tty is the controlling terminal, whose resizes send SIGWINCH
    termios SavedModes{};                // its modes as the program found them, given back on every way out
    bool RawMode = false;                // the terminal is in the program's modes, to be given back
    RenderStyle Style;                   // how the PC screen is drawn on it, and what it can do (Style.Caps)
    TerminalView View;                   // what the terminal shows, as far as the console knows, and its size
    TerminalKeys Keys;                   // the strings the terminal's keys send, from the entry of Style.Caps
    KeyDecoderState* Decoder = nullptr;  // terminal bytes to PC keys, built from Keys
    Charset ChosenCharset = csAuto;      // the operator's choice (ChooseCharset); csAuto: decided at start-up
    bool KeepScreen = false;             // KeepLastScreen: drawn on the operator's own screen, left there at the end
    bool AltScreen = false;              // drawn on the terminal's alternate screen, left on every way out
    uint8_t VideoMode = 3;               // what VideoModeByte reads: 3 colour, 7 monochrome
    bool ShapeSent = false;              // a cursor shape went out, so the user's own goes back at the end
    uint8_t ReadyKey[2] = {};            // the decoded key being read: 1 byte, or 0 and its scan code
    int ReadyCount = 0;                  // bytes in ReadyKey
    int ReadyNext = 0;                   // the next of them ReadKeyChar gives
    bool TooSmall = false;               // smaller than 80 x 25: a notice instead of the screen, keys held back
    bool NoticeShown = false;            // that notice is on the terminal now
    uint8_t Unread[UnreadCapacity];      // bytes read ahead of the decoder, in order: a ring
    size_t UnreadHead = 0;               // where the oldest of them is
    size_t UnreadCount = 0;              // how many there are
    uint16_t ToneHz = 0;                 // the tone ToneOn set
    bool ToneSounding = false;           // between ToneOn and ToneOff
    int64_t LastBellMs = INT64_MIN / 2;  // when the last bell went out
    bool ToneRung = false;               // the bell for this tone has gone out
    bool BreakDisabled = false;          // set by DisableBreak: Ctrl+Break and end signals no longer end the run
    int WakePipe[2] = {-1, -1};          // signal handlers write a byte here to wake the poll
    char CrashHandBack[256] = {};        // the hand-back, prepared for a fault handler, which may only write
    size_t CrashHandBackSize = 0;        // its length
};

extern TerminalConsoleState Console;

// Any monotonic millisecond clock; the key decoder's timeouts run on it.
int64_t NowMs();

// Writes all of it, retrying after a signal; a terminal that is gone takes
// nothing more.
void WriteAll(int fd, const char* data, size_t size);
void WriteTty(const std::string& bytes);
