// SPDX-License-Identifier: MIT
// The Windows console test's second process. Attached to the console of the
// program under test, it reads the 80 x 25 cells back (characters,
// attributes, the cursor), compares them with the PC screen model, and
// injects key events with exactly the fields a keyboard gives them. Run as a
// console's own program ("record FILE"), it draws a pattern of every code
// and attribute, for the reading back to be checked against, and writes
// down every key event the console window delivers, so that the events
// injected can be checked against the keys typed for real.
//
// Attached, it takes one command a line on standard input and answers on
// standard output, each answer ending with a line ".":
//   attach NAME MS       attach to the console of the process NAME.exe
//   show                 the console's size and cursor, and a picture of it
//   cells                the same, and each cell's character and attribute
//   expect FILE MS [or-larger]
//                        wait until the console shows the model in FILE, the
//                        console 80 x 25 (or larger)
//   inject EVENT...      key events, each D,VK,SCAN,CHAR,STATE in hex
//   resize COLUMNS ROWS  the screen buffer and window made this size
//   exit MS              wait for the program's end: its exit code
//   kill                 end the program
//   quit
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/cp437.h"
#include "tests/windows/console/console_handles.h"
#include "tests/windows/console/model_screen.h"

namespace {

// The pipes the test talks to this process through, kept before the console
// is changed: attached, the standard handles may become the console's.
HANDLE CommandsIn = INVALID_HANDLE_VALUE;
HANDLE AnswersOut = INVALID_HANDLE_VALUE;

// The program under test, once attached.
HANDLE Program = nullptr;

void Say(const std::string& text)
{
    DWORD written = 0;
    WriteFile(AnswersOut, text.data(), DWORD(text.size()), &written, nullptr);
}

bool ReadCommand(std::string& line)
{
    line.clear();
    char ch = 0;
    DWORD got = 0;
    while (ReadFile(CommandsIn, &ch, 1, &got, nullptr) && got == 1) {
        if (ch == '\n') return true;
        if (ch != '\r') line += ch;
    }
    return !line.empty();
}

std::string Utf8(char32_t glyph)
{
    char bytes[4];
    return std::string(bytes, size_t(EncodeUtf8(glyph, bytes)));
}

std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// --- What the console shows ----------------------------------------------------

struct ShownScreen {
    bool Read = false;
    std::string Problem;  // why it could not be read
    COORD Size{};         // the screen buffer
    SMALL_RECT Window{};  // its visible part
    COORD Cursor{};
    DWORD CursorSize = 0;
    bool CursorVisible = false;
    CHAR_INFO Cells[ScreenRows][ScreenColumns]{};  // the window's top-left 80 x 25
    std::vector<CHAR_INFO> Whole;                  // the whole window, row by row
};

int WindowColumns(const ShownScreen& s) { return s.Window.Right - s.Window.Left + 1; }
int WindowRows(const ShownScreen& s) { return s.Window.Bottom - s.Window.Top + 1; }

// The active screen buffer as it stands: opened afresh each time, since the
// program may make another buffer the active one.
ShownScreen ReadShown()
{
    ShownScreen s;
    HANDLE out = OpenAttachedConsole(L"CONOUT$");
    if (out == INVALID_HANDLE_VALUE) {
        s.Problem = "CONOUT$ cannot be opened (error " + std::to_string(GetLastError()) + ")";
        return s;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    CONSOLE_CURSOR_INFO cursor{};
    if (!GetConsoleScreenBufferInfo(out, &info) || !GetConsoleCursorInfo(out, &cursor)) {
        s.Problem = "the console's state cannot be read (error " + std::to_string(GetLastError()) + ")";
    } else {
        s.Window = info.srWindow;
        SHORT columns = SHORT(std::clamp(WindowColumns(s), 1, 250));
        SHORT rows = SHORT(std::clamp(WindowRows(s), 1, 150));
        s.Whole.assign(size_t(columns) * size_t(rows), CHAR_INFO{});
        SMALL_RECT area{info.srWindow.Left,
                        info.srWindow.Top,
                        SHORT(info.srWindow.Left + columns - 1),
                        SHORT(info.srWindow.Top + rows - 1)};
        if (!ReadConsoleOutputW(out, s.Whole.data(), COORD{columns, rows}, COORD{0, 0}, &area))
            s.Problem = "ReadConsoleOutputW failed (error " + std::to_string(GetLastError()) + ")";
        for (int r = 0; r < std::min<int>(rows, ScreenRows); ++r)
            for (int c = 0; c < std::min<int>(columns, ScreenColumns); ++c)
                s.Cells[r][c] = s.Whole[size_t(r) * size_t(columns) + size_t(c)];
    }
    CloseHandle(out);
    if (!s.Problem.empty()) return s;
    s.Read = true;
    s.Size = info.dwSize;
    s.Cursor = info.dwCursorPosition;
    s.CursorSize = cursor.dwSize;
    s.CursorVisible = cursor.bVisible != FALSE;
    return s;
}

std::string Describe(const ShownScreen& s)
{
    std::ostringstream text;
    text << "console " << s.Size.X << " x " << s.Size.Y << ", window " << WindowColumns(s) << " x " << WindowRows(s)
         << " at " << s.Window.Left << "," << s.Window.Top << "; cursor at column " << s.Cursor.X - s.Window.Left + 1
         << " row " << s.Cursor.Y - s.Window.Top + 1 << ", " << (s.CursorVisible ? "visible" : "hidden") << ", size "
         << s.CursorSize << "%\n";
    return text.str();
}

// The console mode of CONIN$ or CONOUT$; 0 where it cannot be read.
DWORD ModeOf(const wchar_t* device)
{
    HANDLE handle = OpenAttachedConsole(device);
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE) {
        GetConsoleMode(handle, &mode);
        CloseHandle(handle);
    }
    return mode;
}

// What else of the console a program may change, and must give back: the
// input and output modes, the output code page and the title.
std::string Settings()
{
    wchar_t title[1024] = {};
    GetConsoleTitleW(title, 1024);
    std::string text = "settings: input mode " + Hex(ModeOf(L"CONIN$"), 4) + ", output mode " +
                       Hex(ModeOf(L"CONOUT$"), 4) + ", code page " + std::to_string(GetConsoleOutputCP()) +
                       ", title \"";
    for (const wchar_t* c = title; *c != 0; ++c) text += Utf8(char32_t(*c));
    return text + "\"\n";
}

std::string Picture(const ShownScreen& s)
{
    std::string text;
    for (int r = 0; r < ScreenRows; ++r) {
        text += "| ";
        for (int c = 0; c < ScreenColumns; ++c) text += Utf8(s.Cells[r][c].Char.UnicodeChar);
        text += "\n";
    }
    return text;
}

std::string Picture(const ModelScreen& m)
{
    std::string text;
    for (int r = 0; r < ScreenRows; ++r) {
        text += "| ";
        for (int c = 0; c < ScreenColumns; ++c) text += Utf8(Cp437Glyph(m.Cells[r][c].Char));
        text += "\n";
    }
    return text;
}

// Every cell as four hex digits of its character and two of its attribute.
std::string CellCodes(const ShownScreen& s)
{
    std::string text;
    for (int r = 0; r < ScreenRows; ++r) {
        for (int c = 0; c < ScreenColumns; ++c) {
            if (c > 0) text += ' ';
            text += Hex(s.Cells[r][c].Char.UnicodeChar, 4) + ":" + Hex(s.Cells[r][c].Attributes, 2);
        }
        text += "\n";
    }
    return text;
}

// --- The comparison --------------------------------------------------------------

// The console's cursor height for the PC's scan lines: the share of the
// colour adapter's eight-line cell that the lines fill.
DWORD ExpectedCursorSize(const ModelScreen& m)
{
    int lines = m.CursorEnd - m.CursorStart + 1;
    if (lines < 1) lines = 1;
    return DWORD(lines * 100 / 8);
}

// Where the console does not show the model, each difference a line; empty
// when it shows it. The PC attribute byte is the console's attribute as it
// stands: the same bits for blue, green, red and intensity, foreground in
// the low half, background in the high, and the blink bit as the
// background's intensity.
//
// The program makes the console 80 x 25; an operator may make it larger
// (larger allowed), and then the screen stays at the top left with nothing
// beside or below it.
std::vector<std::string> Differences(const ModelScreen& m, const ShownScreen& s, bool largerAllowed)
{
    std::vector<std::string> found;
    if (!s.Read) return {s.Problem};
    bool exact = s.Size.X == ScreenColumns && s.Size.Y == ScreenRows && WindowColumns(s) == ScreenColumns &&
                 WindowRows(s) == ScreenRows;
    if (!largerAllowed && !exact) found.push_back("the console is not 80 x 25: " + Describe(s));
    if (largerAllowed && (WindowColumns(s) < ScreenColumns || WindowRows(s) < ScreenRows))
        found.push_back("the console is smaller than 80 x 25: " + Describe(s));
    int columns = std::clamp(WindowColumns(s), 1, 250);
    for (size_t i = 0; i < s.Whole.size(); ++i) {
        int r = int(i) / columns, c = int(i) % columns;
        WCHAR ch = s.Whole[i].Char.UnicodeChar;
        if ((r >= ScreenRows || c >= ScreenColumns) && ch != L' ' && ch != 0) {
            found.push_back("row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) +
                            ", beside or below the screen: shown '" + Utf8(ch) + "'");
            break;
        }
    }
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c) {
            const PcCell& want = m.Cells[r][c];
            const CHAR_INFO& shown = s.Cells[r][c];
            char32_t glyph = Cp437Glyph(want.Char);
            if (shown.Char.UnicodeChar == glyph && shown.Attributes == want.Attr) continue;
            char text[200];
            std::snprintf(text,
                          sizeof text,
                          "row %d, column %d: expected '%s' (CP437 %02X, U+%04X) attr %02X, shown '%s' (U+%04X) attr "
                          "%02X",
                          r + 1,
                          c + 1,
                          Utf8(glyph).c_str(),
                          want.Char,
                          unsigned(glyph),
                          want.Attr,
                          Utf8(shown.Char.UnicodeChar).c_str(),
                          unsigned(shown.Char.UnicodeChar),
                          unsigned(shown.Attributes));
            found.push_back(text);
        }
    bool hidden = (m.CursorStart & 0x20) != 0;
    int column = s.Cursor.X - s.Window.Left + 1;
    int row = s.Cursor.Y - s.Window.Top + 1;
    if (s.CursorVisible == hidden)
        found.push_back(std::string("cursor: expected ") + (hidden ? "hidden" : "visible") + ", shown " +
                        (s.CursorVisible ? "visible" : "hidden"));
    // Hidden too: Windows screen readers follow the cursor's place, and the
    // program rests a hidden one on the item in focus.
    if (column != m.Column || row != m.Row)
        found.push_back("cursor: expected at column " + std::to_string(m.Column) + " row " + std::to_string(m.Row) +
                        ", shown at column " + std::to_string(column) + " row " + std::to_string(row));
    if (!hidden && s.CursorSize != ExpectedCursorSize(m))
        found.push_back("cursor: expected size " + std::to_string(ExpectedCursorSize(m)) + "% (scan lines " +
                        std::to_string(m.CursorStart) + "-" + std::to_string(m.CursorEnd) + "), shown " +
                        std::to_string(s.CursorSize) + "%");
    return found;
}

// --- Commands ----------------------------------------------------------------------

DWORD FindProcess(const std::string& name)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (_stricmp(entry.szExeFile, name.c_str()) == 0 && entry.th32ProcessID != GetCurrentProcessId())
            found = entry.th32ProcessID;
    CloseHandle(snapshot);
    return found;
}

void Attach(const std::string& name, DWORD ms)
{
    DWORD start = GetTickCount();
    DWORD pid = 0;
    while ((pid = FindProcess(name)) == 0 && GetTickCount() - start < ms) Sleep(20);
    if (pid == 0) return Say("error no process " + name + " within " + std::to_string(ms) + " ms\n");
    Program = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
    FreeConsole();
    // The program may not have its console yet when it has just started.
    while (!AttachConsole(pid)) {
        if (GetTickCount() - start >= ms)
            return Say("error AttachConsole(" + std::to_string(pid) + ") failed (error " +
                       std::to_string(GetLastError()) + ")\n");
        Sleep(20);
    }
    Say("ok " + std::to_string(pid) + "\n");
}

void Show(bool cells)
{
    ShownScreen s = ReadShown();
    if (!s.Read) return Say("error " + s.Problem + "\n");
    Say(Describe(s) + Settings() + Picture(s) + (cells ? CellCodes(s) : ""));
}

void Expect(const std::string& path, DWORD ms, bool largerAllowed)
{
    ModelScreen model;
    std::string problem;
    if (!ReadModelScreen(path, model, problem)) return Say("error " + problem + "\n");
    DWORD start = GetTickCount();
    std::vector<std::string> differences;
    ShownScreen s;
    for (;;) {
        s = ReadShown();
        differences = Differences(model, s, largerAllowed);
        if (differences.empty()) return Say("ok " + std::to_string(GetTickCount() - start) + " ms\n");
        if (GetTickCount() - start >= ms) break;
        Sleep(15);
    }
    std::string text = "mismatch " + std::to_string(differences.size()) + " after " + std::to_string(ms) + " ms\n";
    size_t listed = 0;
    for (const std::string& d : differences)
        if (listed++ < 24) text += "  " + d + "\n";
    if (differences.size() > listed) text += "  ...\n";
    text += "expected (cursor at column " + std::to_string(model.Column) + " row " + std::to_string(model.Row) +
            ", scan lines " + std::to_string(model.CursorStart) + "-" + std::to_string(model.CursorEnd) + "):\n" +
            Picture(model);
    if (s.Read) text += "shown: " + Describe(s) + Picture(s);
    Say(text);
}

// D,VK,SCAN,CHAR,STATE: key down (1) or up (0), virtual key, scan code,
// UTF-16 character and control-key state, in hex.
bool ParseEvent(const std::string& text, INPUT_RECORD& record)
{
    unsigned down = 0, vk = 0, scan = 0, ch = 0;
    unsigned long state = 0;
    if (std::sscanf(text.c_str(), "%x,%x,%x,%x,%lx", &down, &vk, &scan, &ch, &state) != 5) return false;
    record = INPUT_RECORD{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down != 0;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = WORD(vk);
    record.Event.KeyEvent.wVirtualScanCode = WORD(scan);
    record.Event.KeyEvent.uChar.UnicodeChar = WCHAR(ch);
    record.Event.KeyEvent.dwControlKeyState = DWORD(state);
    return true;
}

void Inject(std::istringstream& args)
{
    std::vector<INPUT_RECORD> events;
    std::string word;
    while (args >> word) {
        INPUT_RECORD record;
        if (!ParseEvent(word, record)) return Say("error not a key event: " + word + "\n");
        events.push_back(record);
    }
    HANDLE in = OpenAttachedConsole(L"CONIN$");
    DWORD written = 0;
    bool ok = in != INVALID_HANDLE_VALUE && WriteConsoleInputW(in, events.data(), DWORD(events.size()), &written) &&
              written == events.size();
    DWORD error = GetLastError();
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    Say(ok ? "ok\n" : "error WriteConsoleInputW failed (error " + std::to_string(error) + ")\n");
}

// The window first, so that it always fits the buffer it sits in.
void Resize(int columns, int rows)
{
    HANDLE out = OpenAttachedConsole(L"CONOUT$");
    if (out == INVALID_HANDLE_VALUE) return Say("error CONOUT$ cannot be opened\n");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out, &info);
    SMALL_RECT smaller{
        0, 0, SHORT(std::min<int>(columns, info.dwSize.X) - 1), SHORT(std::min<int>(rows, info.dwSize.Y) - 1)};
    bool window = SetConsoleWindowInfo(out, TRUE, &smaller);
    bool buffer = SetConsoleScreenBufferSize(out, COORD{SHORT(columns), SHORT(rows)});
    SMALL_RECT whole{0, 0, SHORT(columns - 1), SHORT(rows - 1)};
    bool grown = SetConsoleWindowInfo(out, TRUE, &whole);
    CloseHandle(out);
    Say(std::string(window && buffer && grown ? "ok" : "error") + " window " + (window ? "set" : "refused") +
        ", buffer " + (buffer ? "set" : "refused") + ", window to the buffer " + (grown ? "set" : "refused") + "\n");
}

void WaitForExit(DWORD ms)
{
    if (Program == nullptr) return Say("error not attached\n");
    if (WaitForSingleObject(Program, ms) != WAIT_OBJECT_0) return Say("running\n");
    DWORD code = 0;
    GetExitCodeProcess(Program, &code);
    Say("exited " + std::to_string(code) + "\n");
}

int Serve()
{
    CommandsIn = GetStdHandle(STD_INPUT_HANDLE);
    AnswersOut = GetStdHandle(STD_OUTPUT_HANDLE);
    std::string line;
    while (ReadCommand(line)) {
        std::istringstream args(line);
        std::string command;
        args >> command;
        if (command == "attach") {
            std::string name;
            DWORD ms = 10000;
            args >> name >> ms;
            Attach(name, ms);
        } else if (command == "show" || command == "cells") {
            Show(command == "cells");
        } else if (command == "expect") {
            std::string path;
            DWORD ms = 3000;
            std::string size;
            args >> path >> ms >> size;
            Expect(path, ms, size == "or-larger");
        } else if (command == "inject") {
            Inject(args);
        } else if (command == "resize") {
            int columns = 0, rows = 0;
            args >> columns >> rows;
            Resize(columns, rows);
        } else if (command == "exit") {
            DWORD ms = 5000;
            args >> ms;
            WaitForExit(ms);
        } else if (command == "kill") {
            Say(Program != nullptr && TerminateProcess(Program, 1) ? "ok\n" : "error nothing to end\n");
        } else if (command == "quit") {
            Say(".\n");
            return 0;
        } else {
            Say("error unknown command: " + line + "\n");
        }
        Say(".\n");
    }
    return 0;
}

// --- Recording the window's own key events --------------------------------------------

// A pattern of every CP437 code and every attribute byte, drawn by the
// recorder so that the reading back can be checked against it.
ModelScreen Pattern()
{
    ModelScreen m;
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c) {
            int i = r * ScreenColumns + c;
            m.Cells[r][c] = PcCell{uint8_t(i % 256), uint8_t(i / 7 % 256)};
        }
    m.Column = 17;
    m.Row = 9;
    m.CursorStart = 6;
    m.CursorEnd = 7;
    return m;
}

bool DrawPattern(const ModelScreen& m)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CHAR_INFO cells[ScreenRows][ScreenColumns];
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c) {
            cells[r][c].Char.UnicodeChar = WCHAR(Cp437Glyph(m.Cells[r][c].Char));
            cells[r][c].Attributes = m.Cells[r][c].Attr;
        }
    SMALL_RECT area{0, 0, ScreenColumns - 1, ScreenRows - 1};
    CONSOLE_CURSOR_INFO cursor{DWORD(ExpectedCursorSize(m)), TRUE};
    return SetConsoleScreenBufferSize(out, COORD{ScreenColumns, ScreenRows}) &&
           WriteConsoleOutputW(out, &cells[0][0], COORD{ScreenColumns, ScreenRows}, COORD{0, 0}, &area) &&
           SetConsoleCursorPosition(out, COORD{SHORT(m.Column - 1), SHORT(m.Row - 1)}) &&
           SetConsoleCursorInfo(out, &cursor);
}

// Draws the pattern and writes its model to PATH.model; then every key
// event as "key D,VK,SCAN,CHAR,STATE" (the form inject takes) and every size
// change as "size COLUMNS ROWS" to PATH, a line each, written through as it
// comes. Processed input is off, so that Ctrl-C comes as a key.
int Record(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    auto put = [file](const std::string& text) {
        DWORD written = 0;
        WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    };
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    // The console as the window came, before anything here changes it.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    CONSOLE_CURSOR_INFO cursor{};
    GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info);
    GetConsoleCursorInfo(GetStdHandle(STD_OUTPUT_HANDLE), &cursor);
    put("console " + std::to_string(info.dwSize.X) + " x " + std::to_string(info.dwSize.Y) + ", window " +
        std::to_string(info.srWindow.Right - info.srWindow.Left + 1) + " x " +
        std::to_string(info.srWindow.Bottom - info.srWindow.Top + 1) + "; cursor " +
        (cursor.bVisible ? "visible" : "hidden") + ", size " + std::to_string(cursor.dwSize) + "%\n" + Settings());
    SetConsoleMode(in, ENABLE_WINDOW_INPUT);
    ModelScreen pattern = Pattern();
    if (!DrawPattern(pattern) || !WriteModelScreen(std::string(path) + ".model", pattern)) return 3;
    put("ready\n");
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(in, &record, 1, &got)) return 1;
        if (got != 1) continue;
        if (record.EventType == KEY_EVENT) {
            const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
            put("key " + std::to_string(k.bKeyDown ? 1 : 0) + "," + Hex(k.wVirtualKeyCode, 2) + "," +
                Hex(k.wVirtualScanCode, 2) + "," + Hex(k.uChar.UnicodeChar, 2) + "," + Hex(k.dwControlKeyState, 2) +
                "\n");
        } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            put("size " + std::to_string(record.Event.WindowBufferSizeEvent.dwSize.X) + " " +
                std::to_string(record.Event.WindowBufferSizeEvent.dwSize.Y) + "\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "record") == 0) return Record(argv[2]);
    if (argc == 1) return Serve();
    std::fputs("usage: console_probe (commands on standard input) | console_probe record FILE\n", stderr);
    return 2;
}
