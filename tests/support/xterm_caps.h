// SPDX-License-Identifier: MIT
// xterm's capabilities as the renderer's tests and its fuzz target write
// them by hand, so that what they check does not hang on the host's
// terminfo: 256 colours, bce, ECH, the late wrap, its cursor strings.
#pragma once

#include "platform/terminal/terminal_caps.h"

inline TerminalCaps XtermCaps()
{
    return TerminalCaps{
        .Colours = 256,
        .Bce = true,
        .Ech = true,
        .LateWrap = true,
        .Civis = "\x1b[?25l",
        .Cnorm = "\x1b[?12l\x1b[?25h",
        .ShapeBlock = "\x1b[1 q",
        .ShapeUnderline = "\x1b[3 q",
    };
}
