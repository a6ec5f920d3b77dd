// SPDX-License-Identifier: MIT
// The in-memory console: keys come from a queue the test fills, tones are
// recorded, and the end of the program is an exception the test catches.
#include "platform/memory_console.h"

#include <cstdio>
#include <deque>

#include "platform/console.h"

namespace {

// A queued entry: a PC key byte, or a Ctrl+Break.
struct QueuedKey {
    uint8_t Byte;
    bool Break;
};

// Everything but the screen, which is the model's (PcScreen); Reset makes
// all of it fresh.
struct MemoryConsoleState {
    std::deque<QueuedKey> Keys;              // what the test queued, taken from the front
    std::vector<MemoryConsole::Tone> Tones;  // every tone played, in order
    std::string Output;                      // what went to standard output
    std::string Errors;                      // what went to standard error
    uint8_t VideoMode = 3;                   // what VideoModeByte reads
    bool BreakPending = false;               // a Ctrl+Break taken from the queue, to act at the next chance
    bool BreakDisabled = false;              // set by DisableBreak: a queued Ctrl+Break no longer acts
    uint16_t ToneHz = 0;                     // the tone ToneOn set
    bool ToneSounding = false;               // between ToneOn and ToneOff
    void (*KeyWaitWatch)() = nullptr;        // called at each of the program's waits for a key
};

MemoryConsoleState Memory;

[[noreturn]] void EndOnBreak()
{
    Memory.BreakPending = false;
    // As the terminal console answers it: "^C" at the cursor and a line
    // break, on the screen (standard output has nothing), then the end.
    PcWriteText("^C");
    PutLineBreak();
    throw MemoryConsole::ProgramEnded{ExitOnBreak};
}

// A Ctrl+Break at the head of the queue is taken out of it; it acts at the
// next key read or screen output, unless breaks are disabled by then.
void TakeBreak()
{
    while (!Memory.Keys.empty() && Memory.Keys.front().Break) {
        Memory.Keys.pop_front();
        if (!Memory.BreakDisabled) Memory.BreakPending = true;
    }
}

// Before a key read and before the screen changes: a pending Ctrl+Break
// acts first.
void ActOnBreak()
{
    TakeBreak();
    if (Memory.BreakPending) EndOnBreak();
}

// A key is queued: the run ends here when none is.
void NeedQueuedKey()
{
    ActOnBreak();
    if (Memory.Keys.empty()) throw MemoryConsole::KeysRanOut("the program waits for a key and none is queued");
}

}  // namespace

// --- console.h: the screen operations that change what is shown ---------------

void WriteChars(const uint8_t* chars, int count)
{
    ActOnBreak();
    PcWriteChars(chars, count);
}

void WriteText(const char* text)
{
    ActOnBreak();
    PcWriteText(text);
}

void WriteCharPadded(uint8_t ch, int width)
{
    ActOnBreak();
    PcWriteCharPadded(ch, width);
}

void WriteNumberPadded(int value, int width)
{
    ActOnBreak();
    PcWriteNumberPadded(value, width);
}

void ClearScreen()
{
    ActOnBreak();
    PcClearScreen();
}

void SetTextMode(uint8_t mode)
{
    ActOnBreak();
    PcSetTextMode(mode);
}

// --- console.h: the rest --------------------------------------------------------

void DisableBreak()
{
    ActOnBreak();
    Memory.BreakDisabled = true;
}

bool KeyWaiting()
{
    if (Memory.KeyWaitWatch != nullptr) Memory.KeyWaitWatch();
    NeedQueuedKey();
    return true;
}

uint8_t ReadKeyChar()
{
    NeedQueuedKey();
    uint8_t b = Memory.Keys.front().Byte;
    Memory.Keys.pop_front();
    return b;
}

void ToneOn(uint16_t hz)
{
    Memory.ToneHz = hz;
    Memory.ToneSounding = true;
}

void WaitMs(uint16_t ms)
{
    if (Memory.ToneSounding) Memory.Tones.push_back({Memory.ToneHz, ms});
}

void ToneOff() { Memory.ToneSounding = false; }

uint8_t VideoModeByte() { return Memory.VideoMode; }

// The in-memory screen holds CP437 codes: no character set to choose.
void ChooseCharset(Charset) {}

// Nor a palette: its cells hold the PC's colour numbers.
void ChooseColours(ColourChoice) {}

// Nor an alternate screen.
void KeepLastScreen() {}

void OpenConsole() {}

void EndProgram(int exitCode, const char* note)
{
    if (note != nullptr) Memory.Errors += std::string(note) + "\n";
    throw MemoryConsole::ProgramEnded{exitCode};
}

void EndWithReport(const char* line, int exitCode, const char* note)
{
    if (note != nullptr) Memory.Errors += std::string(note) + "\n";
    // Standard output is the screen on the PC: the report lands at the cursor.
    for (const char* p = line; *p; ++p) {
        if (*p == '\r')
            MoveCursor(1, CursorRow());
        else if (*p == '\n') {
            if (CursorRow() < ScreenRows) MoveCursor(1, uint8_t(CursorRow() + 1));
        } else
            PutGlyph(uint8_t(*p));
    }
    Memory.Output += line;
    throw MemoryConsole::ProgramEnded{exitCode};
}

namespace MemoryConsole {

void Reset(uint8_t videoMode)
{
    ResetPcScreen();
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

void WatchKeyWaits(void (*watch)()) { Memory.KeyWaitWatch = watch; }

size_t KeysLeft() { return Memory.Keys.size(); }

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
