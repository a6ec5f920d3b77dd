// SPDX-License-Identifier: MIT
// Runs the terminal console on whatever terminal it is given, for the tests:
// draws a scene, then reads PC keys and answers some of them.
//   console_driver scene|wrap|blank [log] [utf-8|cp437|ascii]
// log: every key byte read is added to a line on row 23, in order. A
// character set name is chosen with ChooseCharset before OpenConsole.
// Keys: q ends normally, r ends with a report (code 2), b beeps, h / n / k
// hide the cursor / show it normal / as a block, w writes text that runs past
// the screen's end, v shows the video mode byte on row 24; every key is
// shown on row 25, and after m the cursor goes to 40,12 without drawing;
// c crashes (abort); p shows "paused" on row 23 and waits a second without
// reading keys, as the program is busy at times.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "tests/platform/terminal/drivers/test_scene.h"

namespace {

void Beep()
{
    ToneOn(250);
    WaitMs(50);
    ToneOff();
}

[[noreturn]] void Crash()
{
    rlimit noCore{0, 0};  // a test's crash leaves no core file behind
    setrlimit(RLIMIT_CORE, &noCore);
    std::abort();
}

// The key bytes read so far, as decimal numbers, on row 23.
bool LogKeys = false;
char KeyLog[81] = "";

void LogKey(uint8_t key)
{
    size_t len = std::strlen(KeyLog);
    std::snprintf(KeyLog + len, sizeof KeyLog - len, "%d ", key);
    SetForeground(7);
    SetBackground(0);
    MoveCursor(1, 23);
    WriteText(KeyLog);
}

[[noreturn]] void ReadKeys()
{
    int count = 0;
    for (;;) {
        while (!KeyWaiting()) {}
        uint8_t key = ReadKeyChar();
        ++count;
        switch (key) {
        case 'q':
            SetForeground(15);
            SetBackground(0);
            ClearScreen();
            EndProgram(0);
        case 'r':
            EndWithReport("Runtime error 002 at 0000:0000.\r\n", 2);
        case 'b':
            Beep();
            break;
        case 'h':
            SetCursorType(0x20, 0x20);
            break;
        case 'n':
            SetCursorType(6, 7);
            break;
        case 'k':
            SetCursorType(0, 7);
            break;
        case 'w':
            DrawWrapScene();
            break;
        case 'v':
            ShowVideoMode(VideoModeByte());
            break;
        case 'c':
            Crash();
        case 'p':
            SetForeground(7);
            SetBackground(0);
            MoveCursor(1, 23);
            WriteText("paused");
            WaitMs(1000);
            break;
        default:
            break;
        }
        if (LogKeys) LogKey(key);
        ShowKey(count, key);
        if (key == 'm') MoveCursor(40, 12);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "log") == 0) LogKeys = true;
        if (std::strcmp(argv[i], "utf-8") == 0) ChooseCharset(csUtf8);
        if (std::strcmp(argv[i], "cp437") == 0) ChooseCharset(csCp437);
        if (std::strcmp(argv[i], "ascii") == 0) ChooseCharset(csAscii);
    }
    OpenConsole();
    SetTextMode(VideoModeByte() == 7 ? 2 : 3);
    const char* scene = argc > 1 ? argv[1] : "scene";
    if (std::strcmp(scene, "scene") == 0) DrawTestScene();
    if (std::strcmp(scene, "wrap") == 0) DrawWrapScene();
    ReadKeys();
}
