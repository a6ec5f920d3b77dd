// SPDX-License-Identifier: MIT
// The in-memory console's back end: keys come from a queue the test fills,
// tones are recorded, nothing is drawn (the test reads the model), and the
// end of the program is an exception the test catches.
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/console_back_end.h"
#include "platform/memory/memory_back_end.h"
#include "platform/pc/pc_screen.h"

MemoryConsoleState Memory;

namespace {

[[noreturn]] void EndOnBreak()
{
    // As the terminal console answers it: "^C" at the cursor and a line
    // break, on the screen (standard output has nothing), then the end.
    PcWriteText("^C");
    PutLineBreak();
    throw MemoryConsole::ProgramEnded{ExitOnBreak};
}

}  // namespace

const ConsoleBackEndTraits BackEndTraits{false, true};

// The in-memory console is there from the start: no terminal to take, no
// character set to choose, nor an alternate screen; the test chose the
// video mode.
uint8_t BackEndOpen(const ConsoleChoices&) { return Memory.VideoMode; }

bool BackEndTaken() { return true; }

// A Ctrl+Break at the head of the queue is taken out of it, and acts at once
// unless breaks are disabled by then; not while the key before it is still
// being read, so that a break queued behind a key acts at the next key read
// or screen output after that key.
void BackEndActOnNotes(bool breaksEnd, bool keyBeingRead)
{
    if (keyBeingRead) return;
    bool taken = false;
    while (!Memory.Keys.empty() && Memory.Keys.front().Break) {
        Memory.Keys.pop_front();
        taken = taken || breaksEnd;
    }
    if (taken) EndOnBreak();
}

// The program would wait for a key: the run ends here when none is queued.
void BackEndReadInput(int timeoutMs)
{
    if (timeoutMs > 0 && Memory.Keys.empty())
        throw MemoryConsole::KeysRanOut("the program waits for a key and none is queued");
}

int BackEndMsUntilKeyDecided() { return -1; }

void BackEndReadSizeIfChanged() {}

// One queued byte a key: an extended key is queued as its 0 and its scan
// code, read as they came.
int BackEndTakeKey(uint8_t key[2])
{
    if (Memory.Keys.empty() || Memory.Keys.front().Break) return 0;
    key[0] = Memory.Keys.front().Byte;
    Memory.LastSent = Memory.Keys.front().Sent;
    Memory.Keys.pop_front();
    return 1;
}

void BackEndKeySent(char* text, int size) { std::snprintf(text, size_t(size), "%s", Memory.LastSent.c_str()); }

bool BackEndInputPending() { return false; }

void BackEndDraw() {}

void BackEndRing(uint16_t hz, uint16_t ms) { Memory.Tones.push_back({hz, ms}); }

int64_t BackEndNowMs() { return 0; }

void BackEndSleepMs(int64_t) {}

void BackEndEndProgram(int exitCode, const char* note)
{
    if (note != nullptr) Memory.Errors += std::string(note) + "\n";
    throw MemoryConsole::ProgramEnded{exitCode};
}

void BackEndEndWithReport(const char* line, int exitCode, const char* note)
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
