// SPDX-License-Identifier: MIT
// The PC screen model brought onto the terminal, and the terminal's size: one
// smaller than 80 x 25 shows a notice instead.
#pragma once

// Reads the terminal's size; what it shows is then taken as unknown.
void ReadTerminalSize();
// Reads it again where it has changed. Only a controlling terminal sends
// SIGWINCH: any other is asked whenever the console wakes.
void ReadTerminalSizeIfChanged();
// Brings the terminal to what the PC screen model holds (or the notice).
void Flush();
// The terminal's cursor where the PC's is, even while it is hidden (then the
// renderer leaves it wherever the last cell was drawn).
void PlaceTerminalCursor();
