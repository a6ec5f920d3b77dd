// SPDX-License-Identifier: MIT
// The tests' side of the in-memory console: the keys they queue, and the
// screen, the tones and the output they read back.
#include "platform/memory/memory_console.h"

#include <cstdio>

#include "platform/console_back_end.h"
#include "platform/memory/memory_back_end.h"

namespace MemoryConsole {

void Reset(uint8_t videoMode)
{
    ResetPcScreen();
    ResetConsoleCore(videoMode);
    Memory = MemoryConsoleState{};
    Memory.VideoMode = videoMode;
}

void QueueKeys(std::string_view pcBytes)
{
    for (char c : pcBytes) Memory.Keys.push_back({uint8_t(c), false});
}

void QueuePlain(uint8_t ch) { Memory.Keys.push_back({ch, false}); }

void QueueExtended(uint8_t scanCode)
{
    Memory.Keys.push_back({0, false});
    Memory.Keys.push_back({scanCode, false});
}

void QueueBreak() { Memory.Keys.push_back({0, true}); }

void WatchKeyWaits(void (*watch)()) { WatchConsoleKeyWaits(watch); }

// A key taken by the console but not yet read is still the test's.
size_t KeysLeft() { return Memory.Keys.size() + size_t(ConsoleKeyBytesUnread()); }

PcCell CellAt(int column, int row) { return PcScreen.Cells[row - 1][column - 1]; }

std::string RowText(int row, int first, int last)
{
    std::string text;
    for (int c = first; c <= last; ++c) text += char(PcScreen.Cells[row - 1][c - 1].Char);
    return text;
}

std::string Dump()
{
    std::string text;
    for (int r = 1; r <= ScreenRows; ++r) {
        char label[8];
        std::snprintf(label, sizeof label, "%2d|", r);
        text += label;
        text += RowText(r);
        text += "|\n";
    }
    char cursor[64];
    std::snprintf(cursor,
                  sizeof cursor,
                  "cursor %d,%d lines %d-%d\n",
                  PcScreen.Column,
                  PcScreen.Row,
                  PcScreen.CursorStart,
                  PcScreen.CursorEnd);
    return text + cursor;
}

const std::vector<Tone>& Tones() { return Memory.Tones; }

const std::string& StandardOutput() { return Memory.Output; }

const std::string& StandardErrors() { return Memory.Errors; }

}  // namespace MemoryConsole
