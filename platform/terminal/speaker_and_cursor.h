// SPDX-License-Identifier: MIT
// The PC speaker and cursor shape on a terminal: a tone is the terminal's
// bell, and a cursor shape once sent must be given back as the user had it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal/screen_renderer.h"

// One bell for a tone of hz lasting ms (the Linux console takes both).
void Ring(uint16_t hz, uint16_t ms);
// The same for a tone that does not wait, in a burst of them (a paste of
// refused keys): rung only when the last bell is at least ms ago, so that
// bells come no closer together than the tones they stand for.
void RingInBurst(uint16_t hz, uint16_t ms);
void SleepMs(uint16_t ms);

// The renderer drew the cursor as view shows it: a shape may have gone out.
void NoteCursorShape(const TerminalView& view);
// What gives the user's own cursor shape back; "" when none was sent.
std::string CursorShapeHandBack();
