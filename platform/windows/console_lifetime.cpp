// SPDX-License-Identifier: MIT
// The Win32 console's life: the console taken for the program (a screen
// buffer of its own, 80 x 25, made the active one, or in Windows Terminal
// the output's modes and code page for escape sequences and its alternate
// screen; the input's modes; the title), and all of it handed back as it
// was on every way out: normal end, report, Ctrl+Break, the console's close
// and log-off events, exit() from anywhere, and a crash. The back end's side of the console core
// (console_back_end.h) is defined here, on the console's other parts:
// console_input (keys) and console_output (the screen, the speaker).
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/console_back_end.h"
#include "platform/pc/pc_screen.h"
#include "platform/windows/console_host.h"
#include "platform/windows/console_sequences.h"

namespace {

// The exit codes of the control events that end the program, as the
// signals that mean the same on Unix end it there: 128 + SIGHUP for the
// console window closed, 128 + SIGTERM for the user logging off or the
// system shutting down.
constexpr int ExitOnClose = 128 + 1;
constexpr int ExitOnShutdown = 128 + 15;

constexpr int TitleCapacity = 1024;

struct ConsoleLife {
    HANDLE Input = INVALID_HANDLE_VALUE;     // the console's input (CONIN$)
    HANDLE Own = INVALID_HANDLE_VALUE;       // the operator's screen buffer, active at start (CONOUT$)
    HANDLE Screen = INVALID_HANDLE_VALUE;    // the buffer drawn on: a new one, or Own (KeepLastScreen)
    HANDLE Wake = nullptr;                   // set by the control handler, ends a wait for keys
    bool AltScreen = false;                  // the operator's screen kept apart: a buffer of the program's own
                                             // made active, or with Sequences the alternate screen
    bool Sequences = false;                  // drawn with escape sequences, in Windows Terminal
    bool Taken = false;                      // the console is in the program's state, to be handed back
    DWORD SavedInputMode = 0;                // the input's modes as the program found them
    DWORD SavedOutputMode = 0;               // Own's output modes, given back where Sequences changed them
    UINT SavedOutputCodePage = 0;            // the console's output code page, likewise
    CONSOLE_SCREEN_BUFFER_INFO SavedInfo{};  // Own's size, window and colours
    CONSOLE_CURSOR_INFO SavedCursor{};       // Own's cursor shape
    wchar_t SavedTitle[TitleCapacity] = {};  // the window's title
    bool TitleSaved = false;                 // SavedTitle holds it
    std::atomic<bool> BreakNoted{false};     // a Ctrl+Break came (key or control handler)
    std::atomic<int> EndNoted{0};            // a control event that ends the program came: its exit code
};

ConsoleLife Life;

// --- The buffer's size ----------------------------------------------------------

// Gives a buffer a size and its window a place: the window first made to
// fit the new size where it is larger (a window may not reach past its
// buffer). Where the screen cannot show so large a window, the window stays
// smaller, and the size notice says so.
void SizeBuffer(HANDLE buffer, COORD size, SMALL_RECT window)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(buffer, &info)) return;
    SHORT columns = SHORT(info.srWindow.Right - info.srWindow.Left + 1);
    SHORT rows = SHORT(info.srWindow.Bottom - info.srWindow.Top + 1);
    if (columns > size.X || rows > size.Y) {
        SMALL_RECT fitting{
            0, 0, SHORT((columns < size.X ? columns : size.X) - 1), SHORT((rows < size.Y ? rows : size.Y) - 1)};
        SetConsoleWindowInfo(buffer, TRUE, &fitting);
    }
    SetConsoleScreenBufferSize(buffer, size);
    SetConsoleWindowInfo(buffer, TRUE, &window);
}

// --- Taking and handing back --------------------------------------------------

[[noreturn]] void NoConsole()
{
    std::fputs("configmaker: this program needs a console window, and there is none\n", stderr);
    std::exit(1);
}

HANDLE OpenDevice(const wchar_t* name)
{
    return CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

void SaveConsole()
{
    Life.Input = OpenDevice(L"CONIN$");
    Life.Own = OpenDevice(L"CONOUT$");
    if (Life.Input == INVALID_HANDLE_VALUE || Life.Own == INVALID_HANDLE_VALUE ||
        !GetConsoleMode(Life.Input, &Life.SavedInputMode) || !GetConsoleScreenBufferInfo(Life.Own, &Life.SavedInfo))
        NoConsole();
    GetConsoleCursorInfo(Life.Own, &Life.SavedCursor);
    GetConsoleMode(Life.Own, &Life.SavedOutputMode);
    Life.SavedOutputCodePage = GetConsoleOutputCP();
    SetLastError(0);
    DWORD length = GetConsoleTitleW(Life.SavedTitle, TitleCapacity);
    Life.TitleSaved = length > 0 || GetLastError() == 0;
}

// Everything the program changed, as it was. Safe to call more than once,
// and from the crash handlers.
void HandBack()
{
    if (!Life.Taken) return;
    Life.Taken = false;
    SetDrawing(false);
    SetConsoleMode(Life.Input, Life.SavedInputMode);
    if (Life.Sequences) {
        // The bytes first, while the console still reads them as sequences.
        HandBackSequences();
        SetConsoleMode(Life.Own, Life.SavedOutputMode);
        if (Life.SavedOutputCodePage != 0) SetConsoleOutputCP(Life.SavedOutputCodePage);
    } else if (Life.AltScreen) {
        SetConsoleActiveScreenBuffer(Life.Own);
    } else {
        SizeBuffer(Life.Own, Life.SavedInfo.dwSize, Life.SavedInfo.srWindow);
        SetConsoleCursorInfo(Life.Own, &Life.SavedCursor);
    }
    if (Life.TitleSaved) SetConsoleTitleW(Life.SavedTitle);
}

void RestoreAtExit() { HandBack(); }

LONG WINAPI HandBackOnCrash(EXCEPTION_POINTERS*)
{
    HandBack();
    return EXCEPTION_CONTINUE_SEARCH;
}

void HandBackOnAbort(int sig)
{
    HandBack();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Runs on a thread of its own, which the system starts for each event.
BOOL WINAPI OnControlEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:  // only where processed input is back on (never while the console is taken)
    case CTRL_BREAK_EVENT:
        NoteBreak();
        return TRUE;
    case CTRL_CLOSE_EVENT:
        Life.EndNoted = ExitOnClose;
        break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        Life.EndNoted = ExitOnShutdown;
        break;
    default:
        return FALSE;
    }
    // The system ends the process once this returns (or after a few
    // seconds): the program ends in its own way first, or finishes a save
    // that has begun, and this thread waits for that.
    if (Life.Wake != nullptr) SetEvent(Life.Wake);
    Sleep(INFINITE);
    return TRUE;
}

// The output's modes for escape sequences, kept where the console takes
// them (read back): the sequences parsed, and a line feed that moves down
// without going back to column 1, as on a terminal, since the renderer moves
// down by line feeds. Else the modes stay as they were.
bool TakeSequenceModes()
{
    constexpr DWORD Wanted = ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
    DWORD mode = 0;
    if (SetConsoleMode(Life.Own, Life.SavedOutputMode | Wanted) && GetConsoleMode(Life.Own, &mode) &&
        (mode & Wanted) == Wanted)
        return true;
    SetConsoleMode(Life.Own, Life.SavedOutputMode);
    return false;
}

// In Windows Terminal: the operator's buffer, drawn with sequences in UTF-8,
// on its alternate screen unless the last screen is to stay. The buffer's
// size is the terminal's window, which the program leaves as it is.
void TakeConsoleForSequences(const ConsoleChoices& choices)
{
    Life.Sequences = true;
    Life.AltScreen = choices.OwnScreen;
    Life.Screen = Life.Own;
    Life.Taken = true;
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleMode(Life.Input, ENABLE_WINDOW_INPUT);
    SetConsoleTitleW(L"ConfigMaker");
    StartOutput(Life.Screen, glyphsPc, !choices.Colour, Life.SavedInfo.wAttributes);
    StartSequenceOutput(choices, Life.AltScreen);
    SetDrawing(true);
}

void TakeConsole(bool ownScreen)
{
    // A console without a window of its own (wine's, in a Unix terminal)
    // may show its first buffer only: the program draws there.
    Life.AltScreen = ownScreen && GetConsoleWindow() != nullptr;
    Life.Screen = Life.Own;
    if (Life.AltScreen) {
        HANDLE alt = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr,
                                               CONSOLE_TEXTMODE_BUFFER,
                                               nullptr);
        if (alt != INVALID_HANDLE_VALUE)
            Life.Screen = alt;
        else
            Life.AltScreen = false;
    }
    Life.Taken = true;
    SizeBuffer(Life.Screen, COORD{ScreenColumns, ScreenRows}, SMALL_RECT{0, 0, ScreenColumns - 1, ScreenRows - 1});
    if (Life.AltScreen) SetConsoleActiveScreenBuffer(Life.Screen);
    // Keys as keys: no line editing, no echo, Ctrl-C not a signal; size
    // changes reported. Quick edit is left as the operator has it.
    SetConsoleMode(Life.Input, ENABLE_WINDOW_INPUT);
    SetConsoleTitleW(L"ConfigMaker");
    SetDrawing(true);
}

// --- The ways out -------------------------------------------------------------

// Text for the console itself (not standard output, which may be a file).
void WriteConsoleText(HANDLE buffer, const wchar_t* text)
{
    DWORD done = 0;
    WriteConsoleW(buffer, text, DWORD(std::wcslen(text)), &done, nullptr);
}

void WriteStandard(DWORD which, const char* text)
{
    HANDLE handle = GetStdHandle(which);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
    DWORD done = 0;
    WriteFile(handle, text, DWORD(std::strlen(text)), &done, nullptr);
}

[[noreturn]] void EndOnBreak()
{
    // The PC's own answer to Ctrl+Break: "^C" at the cursor, a line break.
    // From a buffer of the program's own, on the operator's once it is back.
    if (Life.AltScreen) {
        HandBack();
        WriteConsoleText(Life.Own, L"^C\r\n");
        std::exit(ExitOnBreak);
    }
    PcWriteText("^C");
    Flush();
    HandBack();
    WriteConsoleText(Life.Own, L"\r\n");
    std::exit(ExitOnBreak);
}

[[noreturn]] void EndOnControlEvent(int exitCode)
{
    if (!Life.AltScreen) Flush();
    HandBack();
    if (!Life.AltScreen) WriteConsoleText(Life.Own, L"\r\n");
    std::exit(exitCode);
}

}  // namespace

void NoteBreak()
{
    Life.BreakNoted = true;
    if (Life.Wake != nullptr) SetEvent(Life.Wake);
}

// --- console_back_end.h -----------------------------------------------------------

const ConsoleBackEndTraits BackEndTraits{true, false};

// Acted on here, at console calls, never in the handler.
void BackEndActOnNotes(bool breaksEnd, bool)
{
    if (!breaksEnd) return;
    if (Life.EndNoted != 0) EndOnControlEvent(Life.EndNoted);
    if (Life.BreakNoted) EndOnBreak();
}

uint8_t BackEndOpen(const ConsoleChoices& choices)
{
    SaveConsole();
    Life.Wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnControlEvent, TRUE);
    SetUnhandledExceptionFilter(HandBackOnCrash);
    std::signal(SIGABRT, HandBackOnAbort);
    std::atexit(RestoreAtExit);
    ResetPcScreen();
    if (InWindowsTerminal(std::getenv("WT_SESSION")) && TakeSequenceModes()) {
        TakeConsoleForSequences(choices);
    } else {
        TakeConsole(choices.OwnScreen);
        // Every choice shows the PC's glyphs (the console takes UTF-16), but
        // ascii, which keeps to ASCII for a font that lacks them.
        StartOutput(Life.Screen,
                    choices.ChosenCharset == csAscii ? glyphsAscii : glyphsPc,
                    !choices.Colour,
                    Life.SavedInfo.wAttributes);
    }
    StartInput(Life.Input, Life.Wake);
    ReadWindowSize();
    return choices.Colour ? 3 : 7;
}

bool BackEndTaken() { return Life.Taken; }

void BackEndEndProgram(int exitCode, const char* note)
{
    // The screen is handed back blank, in the console's own colours.
    if (!Life.AltScreen && Life.Taken && Life.Sequences) {
        BlankSequenceScreen();
    } else if (!Life.AltScreen && Life.Taken) {
        DWORD done = 0;
        DWORD cells = DWORD(ScreenColumns) * DWORD(ScreenRows);
        FillConsoleOutputCharacterW(Life.Screen, L' ', cells, COORD{0, 0}, &done);
        FillConsoleOutputAttribute(Life.Screen, Life.SavedInfo.wAttributes, cells, COORD{0, 0}, &done);
        SetConsoleCursorPosition(Life.Screen, COORD{0, 0});
    }
    HandBack();
    if (note != nullptr) {
        std::fputs(note, stderr);
        std::fputc('\n', stderr);
    }
    std::exit(exitCode);
}

void BackEndEndWithReport(const char* line, int exitCode, const char* note)
{
    // The report goes at the cursor; from a buffer of the program's own, at
    // the operator's own cursor once that buffer is back, so that it stays.
    if (!Life.AltScreen) Flush();
    HandBack();
    std::fflush(stdout);
    // Its own CR LF, as it stands: standard output's text mode would add a CR.
    WriteStandard(STD_OUTPUT_HANDLE, line);
    if (note != nullptr) {
        std::fputs(note, stderr);
        std::fputc('\n', stderr);
    }
    std::exit(exitCode);
}

void BackEndReadInput(int timeoutMs) { ReadInput(DWORD(timeoutMs)); }

// Keys come whole: none waits to be decided.
int BackEndMsUntilKeyDecided() { return -1; }

void BackEndReadSizeIfChanged() { ReadWindowSizeIfChanged(); }

int BackEndTakeKey(uint8_t key[2]) { return TakeKey(key); }

void BackEndKeySent(char* text, int size) { ShowLastKeyEvent(text, size_t(size)); }

bool BackEndInputPending() { return KeysHeld(); }

void BackEndDraw() { Flush(); }

void BackEndRing(uint16_t hz, uint16_t ms) { Ring(hz, ms); }

int64_t BackEndNowMs() { return int64_t(GetTickCount64()); }

void BackEndSleepMs(int64_t ms) { Sleep(DWORD(ms)); }
