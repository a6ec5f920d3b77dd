// SPDX-License-Identifier: MIT
// The program's single pass from start to end, and the title window.
#pragma once

#include <cstdint>

// Draws the title window with its top-left corner at (left, top), in the
// colours and frame style as they stand.
void ShowTitle(uint8_t left, uint8_t top);

// The whole program on a console that is already open: title, load, the
// editor, the save, and the end with exit code 0 (or a run-time error).
[[noreturn]] void RunProgram();
