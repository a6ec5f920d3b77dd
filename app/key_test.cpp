// SPDX-License-Identifier: MIT
// The key test (--keys): each key pressed, as the program reads it, beside
// what the console received for it, so that an operator whose key seems not
// to work sees whether it arrives, and as which PC key.
#include "app/key_test.h"

#include <cstdio>

#include "app/program_flow.h"
#include "platform/console.h"
#include "platform/pc/pc_colours.h"
#include "toolkit/toolkit.h"

namespace {

// Each KeyCode's name, by its value.
constexpr const char* KeyCodeNames[] = {
    "kcNone",      "kcF1",       "kcF2",      "kcF3",      "kcF4",       "kcF5",        "kcF6",       "kcF7",
    "kcF8",        "kcF9",       "kcF10",     "kcShiftF1", "kcShiftF2",  "kcShiftF3",   "kcShiftF4",  "kcShiftF5",
    "kcShiftF6",   "kcShiftF7",  "kcShiftF8", "kcShiftF9", "kcShiftF10", "kcCtrlF1",    "kcCtrlF2",   "kcCtrlF3",
    "kcCtrlF4",    "kcCtrlF5",   "kcCtrlF6",  "kcCtrlF7",  "kcCtrlF8",   "kcCtrlF9",    "kcCtrlF10",  "kcAltF1",
    "kcAltF2",     "kcAltF3",    "kcAltF4",   "kcAltF5",   "kcAltF6",    "kcAltF7",     "kcAltF8",    "kcAltF9",
    "kcAltF10",    "kcUp",       "kcDown",    "kcRight",   "kcLeft",     "kcCtrlRight", "kcCtrlLeft", "kcDel",
    "kcIns",       "kcHome",     "kcEnd",     "kcPgUp",    "kcPgDn",     "kcScan255",   "kcCtrlHome", "kcCtrlEnd",
    "kcCtrlPgUp",  "kcCtrlPgDn", "kcEnter",   "kcTab",     "kcShiftTab", "kcBackspace", "kcEsc",      "kcControl",
    "kcPrintable", "kcDigit",    "kcSpace",
};
static_assert(sizeof KeyCodeNames / sizeof KeyCodeNames[0] == kcSpace + 1, "a name for every KeyCode");

// The title window's place, as the editor's title stands; below it the
// list of keys in the editor's window.
constexpr uint8_t TitleLeft = 5;
constexpr uint8_t TitleTop = 1;
constexpr uint8_t ListLeft = 1;
constexpr uint8_t ListTop = 6;
constexpr uint8_t ListRight = 79;
constexpr uint8_t ListBottom = 24;

// The columns of a key's line, and the rows the keys take: each key on the
// row after the one before, back at the top after the last, with the row
// after the newest left blank. A key changes two rows, not the whole list:
// over a slow link the test keeps up with the keys.
constexpr uint8_t ScanColumn = 3;
constexpr uint8_t CharColumn = 9;
constexpr uint8_t CodeColumn = 18;
constexpr uint8_t SentColumn = 37;
constexpr uint8_t HeadingRow = 7;
constexpr int ShownKeys = ListBottom - HeadingRow - 1;
constexpr int SentWidth = ListRight - SentColumn;

struct ShownKey {
    KeyEvent Key;
    char Sent[KeySentSize];  // KeySent as it stood when the key was read
};

// The keys on the screen, oldest first; only the test's loop changes them.
struct KeyList {
    int Next = 0;  // the row, from the first, the next key goes on
};

void DrawFrames()
{
    UseTitleColours();
    WinLeft = TitleLeft;
    WinTop = TitleTop;
    WinRight = TitleLeft + 70;
    WinBottom = TitleTop + 4;
    DrawWindow(ColourDisplay);
    CentreText(TitleTop + 1, "ConfigMaker key test.");
    CentreText(TitleTop + 2, "Each key pressed: the PC key it arrives as, and what came for it.");
    CentreText(TitleTop + 3, "Press Esc twice to end the test.");
    UseEditorColours();
    WinLeft = ListLeft;
    WinTop = ListTop;
    WinRight = ListRight;
    WinBottom = ListBottom;
    DrawWindow(ColourDisplay);
    MoveCursor(ScanColumn, HeadingRow);
    WriteText("Scan  Char     Code               Received");
}

// Spaces from the cursor up to the window's right edge.
void ClearToEdge()
{
    while (CursorColumn() < ListRight) WriteText(" ");
}

void ShowKey(const ShownKey& shown, uint8_t row)
{
    char text[KeySentSize + 8];
    const KeyEvent& key = shown.Key;
    MoveCursor(ListLeft + 1, row);
    ClearToEdge();
    MoveCursor(ScanColumn, row);
    if (key.Extended) {
        std::snprintf(text, sizeof text, "%02Xh", unsigned(key.Raw));
        WriteText(text);
        MoveCursor(CharColumn, row);
        WriteText("00h");
    } else {
        WriteText(" -");
        MoveCursor(CharColumn, row);
        std::snprintf(text, sizeof text, "%02Xh ", unsigned(key.Raw));
        WriteText(text);
        // The character as the PC shows it: every byte is a glyph.
        WriteChars(&key.Raw, 1);
    }
    MoveCursor(CodeColumn, row);
    std::snprintf(text, sizeof text, "%2d %s", int(key.Code), KeyCodeNames[key.Code]);
    WriteText(text);
    MoveCursor(SentColumn, row);
    // Longer than the column: its end gives way to "...".
    std::snprintf(text, sizeof text, "%s", shown.Sent);
    if (int(std::snprintf(nullptr, 0, "%s", shown.Sent)) > SentWidth) std::snprintf(text + SentWidth - 3, 4, "...");
    WriteText(text);
}

// The key on its row, and the row after it blanked.
void AddKey(KeyList& list, const KeyEvent& key)
{
    ShownKey shown;
    shown.Key = key;
    std::snprintf(shown.Sent, sizeof shown.Sent, "%s", KeySent());
    ShowKey(shown, uint8_t(HeadingRow + 1 + list.Next));
    list.Next = (list.Next + 1) % ShownKeys;
    MoveCursor(ListLeft + 1, uint8_t(HeadingRow + 1 + list.Next));
    ClearToEdge();
}

}  // namespace

void RunKeyTest()
{
    InitScreen();
    DrawFrames();
    CursorHidden();
    KeyList list;
    bool afterEsc = false;
    for (;;) {
        while (!KeyWaiting()) {}
        KeyEvent key = ReadKeyEvent();
        AddKey(list, key);
        if (key.Code == kcEsc && afterEsc) break;
        afterEsc = key.Code == kcEsc;
    }
    TextFg = colourWhite;
    TextBg = colourBlack;
    SetColours(TextFg, TextBg);
    ClearScreen();
    CursorNormal();
    EndProgram(0);
}
