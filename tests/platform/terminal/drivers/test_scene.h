// SPDX-License-Identifier: MIT
// The screens the console driver draws, shared with the tests, which draw
// the same on their own PC screen model to know what the terminal must show.
#pragma once

#include <cstdio>

#include "platform/console.h"

// Every colour pair, blinking and not, all 256 codes, a text, the cursor.
inline void DrawTestScene()
{
    for (int bg = 0; bg < 8; ++bg) {
        MoveCursor(1, uint8_t(bg + 1));
        SetBackground(uint8_t(bg));
        for (int fg = 0; fg < 32; ++fg) {
            SetForeground(uint8_t(fg));
            char cell[3] = {'#', "0123456789ABCDEF"[fg % 16], 0};
            WriteText(cell);
        }
    }
    SetForeground(7);
    SetBackground(1);
    for (int row = 0; row < 8; ++row) {
        MoveCursor(1, uint8_t(row + 11));
        uint8_t codes[32];
        for (int i = 0; i < 32; ++i) codes[i] = uint8_t(row * 32 + i);
        WriteChars(codes, 32);
        WriteText("|end");
    }
    SetForeground(14);
    SetBackground(4);
    MoveCursor(30, 21);
    WriteText("ConfigMaker console test");
    SetForeground(7);
    SetBackground(0);
    MoveCursor(10, 22);
}

// A text that runs past column 80 on row 25: the screen scrolls as a PC's.
inline void DrawWrapScene()
{
    SetForeground(15);
    SetBackground(2);
    MoveCursor(1, 1);
    WriteText("top row");
    MoveCursor(71, 25);
    WriteText("0123456789wrapped");
}

// The last key read, shown on row 25.
inline void ShowKey(int count, uint8_t key)
{
    char text[40];
    std::snprintf(text, sizeof text, "key %d: %03d ", count, key);
    SetForeground(7);
    SetBackground(0);
    MoveCursor(1, 25);
    WriteText(text);
}

inline void ShowVideoMode(uint8_t mode)
{
    char text[20];
    std::snprintf(text, sizeof text, "video mode %d", mode);
    SetForeground(7);
    SetBackground(0);
    MoveCursor(1, 24);
    WriteText(text);
}
