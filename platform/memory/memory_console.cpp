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

namespace {

// The PC bytes of a key in hex, as KeySent shows a key queued without words.
std::string InHex(std::string_view pcKey)
{
    std::string hex;
    for (char c : pcKey) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X", unsigned(uint8_t(c)));
        hex += (hex.empty() ? "" : " ") + std::string(two);
    }
    return hex;
}

// One key: its first byte carries what KeySent shows for it.
void PushKey(std::string_view pcKey, std::string sent)
{
    for (size_t i = 0; i < pcKey.size(); ++i)
        Memory.Keys.push_back({uint8_t(pcKey[i]), false, i == 0 ? sent : std::string()});
}

}  // namespace

void QueueKeys(std::string_view pcBytes)
{
    for (size_t i = 0; i < pcBytes.size();) {
        size_t n = pcBytes[i] == '\0' && i + 1 < pcBytes.size() ? 2 : 1;
        PushKey(pcBytes.substr(i, n), InHex(pcBytes.substr(i, n)));
        i += n;
    }
}

void QueueSent(std::string_view pcKey, std::string_view sent) { PushKey(pcKey, std::string(sent)); }

void QueuePlain(uint8_t ch) { QueueKeys(std::string_view(reinterpret_cast<const char*>(&ch), 1)); }

void QueueExtended(uint8_t scanCode)
{
    const char key[2] = {'\0', char(scanCode)};
    QueueKeys(std::string_view(key, 2));
}

void QueueBreak() { Memory.Keys.push_back({0, true, std::string()}); }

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
