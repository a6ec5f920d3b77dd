// SPDX-License-Identifier: MIT
// The in-memory PC screen: the console that tests link instead of the real
// terminal. A test queues PC keys, runs the program (or any part of it) and
// then reads the screen, the cursor, the tones played and how the run ended.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory/memory_run.h"
#include "platform/pc/pc_screen.h"

namespace MemoryConsole {

// A fresh console: blank screen, no keys, no tones, nothing on standard
// output. videoMode is what VideoModeByte reads (7 = monochrome).
void Reset(uint8_t videoMode = 3);

// PC keys as the keyboard delivers them: plain bytes, or 0 followed by a scan
// code. QueueKeys takes raw bytes (use "\0" pairs for extended keys).
void QueueKeys(std::string_view pcBytes);
void QueuePlain(uint8_t ch);
void QueueExtended(uint8_t scanCode);
// One PC key (1 byte, or 0 and a scan code) with what KeySent shows for it,
// as if a terminal had sent that; a key queued otherwise shows its PC bytes
// in hex ("00 3B").
void QueueSent(std::string_view pcKey, std::string_view sent);
// Ctrl+Break: acts at the next key read or screen output (DisableBreak: at
// that call), as the terminal console's does: "^C" at the cursor, a line
// break on the screen, exit code 255.
void QueueBreak();
size_t KeysLeft();

// watch is called at each of the program's waits for a key (KeyWaiting),
// before the wait, until the next Reset; not at ReadKeyChar's. For a test
// that checks what must hold whenever the program waits; nullptr: none.
void WatchKeyWaits(void (*watch)());

// Screen contents. Columns and rows count from 1.
PcCell CellAt(int column, int row);
// The CP437 bytes of columns first..last of a row.
std::string RowText(int row, int first = 1, int last = ScreenColumns);
// The whole screen, one line per row, for failure messages.
std::string Dump();

const std::vector<Tone>& Tones();

// What went to standard output and to standard error since Reset.
const std::string& StandardOutput();
const std::string& StandardErrors();

}  // namespace MemoryConsole
