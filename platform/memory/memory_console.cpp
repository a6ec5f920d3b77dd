// SPDX-License-Identifier: MIT
// The in-memory console: keys come from a queue the test fills, tones are
// recorded, and the end of the program is an exception the test catches.
#include "platform/memory_console.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/console.h"

namespace {

// A queued entry: a PC key byte, or a Ctrl+Break.
struct QueuedKey {
    uint8_t Byte;
    bool Break;
};

std::deque<QueuedKey> Keys;
std::vector<MemoryConsole::Tone> TonesPlayed;
std::string Output;
std::string Errors;
uint8_t VideoMode = 3;
bool BreakPending = false;
bool BreakDisabled = false;  // set by DisableBreak, cleared by Reset
uint16_t ToneHz = 0;
bool ToneSounding = false;

[[noreturn]] void EndOnBreak()
{
    BreakPending = false;
    // As the terminal console answers it: "^C" at the cursor and a line
    // break, on the screen (standard output has nothing), then the end.
    PutGlyph('^');
    PutGlyph('C');
    PutLineBreak();
    throw MemoryConsole::ProgramEnded{ExitOnBreak};
}

// A Ctrl+Break at the head of the queue is taken out of it; it acts at the
// next key read or screen output, unless breaks are disabled by then.
void TakeBreak()
{
    while (!Keys.empty() && Keys.front().Break) {
        Keys.pop_front();
        if (!BreakDisabled) BreakPending = true;
    }
}

}  // namespace

void BeforeScreenOutput()
{
    TakeBreak();
    if (BreakPending) EndOnBreak();
}

void DisableBreak()
{
    TakeBreak();
    if (BreakPending) EndOnBreak();
    BreakDisabled = true;
}

bool KeyWaiting()
{
    TakeBreak();
    if (BreakPending) EndOnBreak();
    if (Keys.empty()) throw MemoryConsole::KeysRanOut("the program waits for a key and none is queued");
    return true;
}

uint8_t ReadKeyChar()
{
    KeyWaiting();
    uint8_t b = Keys.front().Byte;
    Keys.pop_front();
    return b;
}

void ToneOn(uint16_t hz)
{
    ToneHz = hz;
    ToneSounding = true;
}

void WaitMs(uint16_t ms)
{
    if (ToneSounding) TonesPlayed.push_back({ToneHz, ms});
}

void ToneOff() { ToneSounding = false; }

uint8_t VideoModeByte() { return VideoMode; }

// The in-memory screen holds CP437 codes: no character set to choose.
void ChooseCharset(Charset) {}

// Nor an alternate screen.
void KeepLastScreen() {}

void OpenConsole() {}

void EndProgram(int exitCode, const char* note)
{
    if (note != nullptr) Errors += std::string(note) + "\n";
    throw MemoryConsole::ProgramEnded{exitCode};
}

void EndWithReport(const char* line, int exitCode, const char* note)
{
    if (note != nullptr) Errors += std::string(note) + "\n";
    // Standard output is the screen on the PC: the report lands at the cursor.
    for (const char* p = line; *p; ++p) {
        if (*p == '\r')
            MoveCursor(1, CursorRow());
        else if (*p == '\n') {
            if (CursorRow() < ScreenRows) MoveCursor(1, uint8_t(CursorRow() + 1));
        } else
            PutGlyph(uint8_t(*p));
    }
    Output += line;
    throw MemoryConsole::ProgramEnded{exitCode};
}

namespace MemoryConsole {

void Reset(uint8_t videoMode)
{
    ResetPcScreen();
    Keys.clear();
    TonesPlayed.clear();
    Output.clear();
    Errors.clear();
    VideoMode = videoMode;
    BreakPending = false;
    BreakDisabled = false;
    ToneSounding = false;
}

void QueueKeys(std::string_view pcBytes)
{
    for (char c : pcBytes) Keys.push_back({uint8_t(c), false});
}

void QueuePlain(uint8_t ch) { Keys.push_back({ch, false}); }

void QueueExtended(uint8_t scanCode)
{
    Keys.push_back({0, false});
    Keys.push_back({scanCode, false});
}

void QueueBreak() { Keys.push_back({0, true}); }

size_t KeysLeft() { return Keys.size(); }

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

const std::vector<Tone>& Tones() { return TonesPlayed; }

RunResult Run(const std::function<void()>& fn)
{
    RunResult result{false, -1, false, ""};
    try {
        fn();
    } catch (const ProgramEnded& end) {
        result.Ended = true;
        result.ExitCode = end.ExitCode;
    } catch (const KeysRanOut&) {
        result.KeysExhausted = true;
    }
    result.Output = Output;
    result.Errors = Errors;
    return result;
}

RunResult RunInChild(const std::function<void()>& fn)
{
    // The child reports through a pipe: one status byte, then its output.
    int fds[2];
    if (pipe(fds) != 0) return RunResult{false, -1, false, "pipe failed"};
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        RunResult r = Run(fn);
        char status = r.Ended ? 'E' : (r.KeysExhausted ? 'K' : 'R');
        (void)!write(fds[1], &status, 1);
        (void)!write(fds[1], r.Output.data(), r.Output.size());
        close(fds[1]);
        _exit(r.Ended ? r.ExitCode : 0);
    }
    close(fds[1]);
    std::string data;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) data.append(buf, size_t(n));
    close(fds[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    RunResult result{false, -1, false, data.size() > 1 ? data.substr(1) : ""};
    if (!data.empty() && data[0] == 'E' && WIFEXITED(wstatus)) {
        result.Ended = true;
        result.ExitCode = WEXITSTATUS(wstatus);
    }
    result.KeysExhausted = !data.empty() && data[0] == 'K';
    return result;
}

}  // namespace MemoryConsole
