// SPDX-License-Identifier: MIT
// The screen the console benchmark measures: an editor-like screen (a framed
// window, advice lines, a two-row command bar of seven labels, a form with
// its fields), then one step per key:
//   l  the highlight moves from the first label to the second
//   x  a character is typed at the end of a field
//   Esc and any other key: counted on the status row
// With the argument --charset=utf-8 the console is told UTF-8 and asks the
// terminal nothing, as ConfigMaker is with that option.
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/pc/pc_colours.h"

namespace {

constexpr const char* Labels[7] = {
    "[ prior record ]",
    "[ edit record  ]",
    "[ next record  ]",
    "[ save & quit  ]",
    "[delete record ]",
    "[ goto record  ]",
    "[insert record ]",
};
constexpr uint8_t LabelColumn[7] = {4, 22, 40, 58, 13, 31, 49};
constexpr uint8_t LabelRow[7] = {8, 8, 8, 8, 9, 9, 9};

void Colours(uint8_t fg, uint8_t bg)
{
    SetForeground(fg);
    SetBackground(bg);
}

void Frame(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom)
{
    Colours(colourYellow, colourBlue);
    for (uint8_t row = top; row <= bottom; ++row) {
        MoveCursor(left, row);
        uint8_t line[80];
        int n = 0;
        bool edge = row == top || row == bottom;
        line[n++] = row == top ? 0xC9 : row == bottom ? 0xC8 : 0xBA;
        for (int c = left + 1; c < right; ++c) line[n++] = edge ? 0xCD : ' ';
        line[n++] = row == top ? 0xBB : row == bottom ? 0xBC : 0xBA;
        if (!edge) {
            WriteChars(line, 1);
            Colours(colourLightCyan, colourBlack);
            WriteChars(line + 1, n - 2);
            Colours(colourYellow, colourBlue);
            WriteChars(line + n - 1, 1);
        } else
            WriteChars(line, n);
    }
}

void Label(int i, bool highlighted)
{
    Colours(highlighted ? colourYellow : colourLightCyan, highlighted ? colourRed : colourBlack);
    MoveCursor(LabelColumn[i], LabelRow[i]);
    WriteText(Labels[i]);
}

void Field(uint8_t row, const char* prompt, const char* value, int width)
{
    Colours(colourLightCyan, colourBlack);
    MoveCursor(4, row);
    WriteText(prompt);
    Colours(colourWhite, colourBlue);
    MoveCursor(40, row);
    WriteText(value);
    for (int i = int(std::strlen(value)); i < width; ++i) WriteText(" ");
}

void DrawEditorScreen()
{
    SetTextMode(3);
    Colours(colourLightCyan, colourBlack);
    ClearScreen();
    Frame(1, 1, 79, 23);
    Colours(colourLightCyan, colourBlack);
    MoveCursor(20, 2);
    WriteText("ConfigMaker - TOVALINE.CFG record editor");
    MoveCursor(4, 4);
    WriteText("Use the arrow keys to choose a command, Enter to carry it out.");
    MoveCursor(4, 5);
    WriteText("Records are written to the disk only by save & quit.");
    MoveCursor(60, 6);
    WriteText("record 1 of 3");
    for (int i = 0; i < 7; ++i) Label(i, i == 0);
    Field(12, "BBS master file path", "C:\\BBS\\FILES\\", 30);
    Field(13, "BBS master file name", "MASTER.LST", 12);
    Field(14, "BBS swap file path", "D:\\SWAP\\", 30);
    Field(15, "BBS swap file name", "SWAP.LST", 12);
    Field(16, "Number of files to swap", "5", 1);
    Field(17, "Current file tied to the last one", "y", 1);
    Colours(colourWhite, colourBlack);
    MoveCursor(4, 21);
    WriteText("F1 help   Esc leaves a field   Enter keeps what was typed");
    Colours(colourWhite, colourBlue);
    MoveCursor(48, 13);  // the end of the master file name
    SetCursorType(6, 7);
}

void ShowCount(int count)
{
    char text[24];
    std::snprintf(text, sizeof text, "keys %d", count);
    Colours(colourLightGrey, colourBlack);
    MoveCursor(1, 25);
    WriteText(text);
    Colours(colourWhite, colourBlue);
    MoveCursor(48, 13);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--charset=utf-8") == 0) ChooseCharset(csUtf8);
    OpenConsole();
    DrawEditorScreen();
    int count = 0;
    for (;;) {
        while (!KeyWaiting()) {}
        uint8_t key = ReadKeyChar();
        if (key == 'l') {
            Label(0, false);
            Label(1, true);
            Colours(colourWhite, colourBlue);
            MoveCursor(48, 13);
        } else if (key == 'x') {
            Colours(colourWhite, colourBlue);
            WriteText("x");
        } else if (key == 'q') {
            EndProgram(0);
        } else {
            ShowCount(++count);
        }
    }
}
