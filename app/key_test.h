// SPDX-License-Identifier: MIT
// The key test: how each key the operator presses reaches the program.
#pragma once

// On a console that is already open: the key test's windows, then each key
// pressed shown with its scan code or character, its KeyCode and what the
// console received for it, until Esc is pressed twice in a row; the end
// with exit code 0.
[[noreturn]] void RunKeyTest();
