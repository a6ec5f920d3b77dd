// SPDX-License-Identifier: MIT
// The program's single pass from start to end, and the title window.
#pragma once

#include <cstdint>

// The colours and frame style of the title window, and those the editor's
// window is drawn in after it; the key test's windows take the same.
void UseTitleColours();
void UseEditorColours();

// Draws the title window with its top-left corner at (left, top), in the
// colours and frame style as they stand.
void ShowTitle(uint8_t left, uint8_t top);

// Ends the run, with the report the save would give and a line in words,
// when the configuration's name is taken by what is no ordinary file (a
// directory, a FIFO, a device): the save could never make the file there.
void RefuseConfigNotAFile();

// The whole program on a console that is already open: title, load, the
// editor, the save, and the end with exit code 0 (or a run-time error).
// screenReader (--screen-reader; so does CONFIGMAKER_SCREEN_READER set and
// not empty): every frame, the title's too, drawn in blanks, so that a
// screen reader or braille display has no line of box glyphs to read; the
// texts, fields and highlight stay where they are.
[[noreturn]] void RunProgram(bool screenReader = false);
