// SPDX-License-Identifier: MIT
// The character set on the real terminal, chosen once at start-up before the
// first screen (charset_choice.h), the terminal asked when nothing else tells
// (utf8_probe.h); and the refusal of a terminal the PC screen cannot be
// drawn on.
#pragma once

#include <string>

#include "platform/console.h"

// A terminal whose entry cannot put the cursor anywhere (no cup, as
// TERM=dumb) or that prints on paper (hc): the program ends with 1 and one
// line on standard error. Called before the terminal's modes are touched.
void RefuseTerminalWithoutScreen();

// Decides the character set from the operator's choice, the locale and TERM,
// asking the terminal (which must be in raw mode by then) when they do not
// tell; sets up the renderer and the key decoder for it, with the keys typed
// while the terminal was asked.
void TakeCharset(Charset chosen);

// What ends the alternate character set, for the sequences written besides
// the renderer's (the hand-back, the size notice); "" when it is not in use.
std::string AlternateSetOff();
