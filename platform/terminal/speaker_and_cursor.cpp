// SPDX-License-Identifier: MIT
#include "platform/terminal/speaker_and_cursor.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/terminal/terminal_state.h"

void Ring(uint16_t hz, uint16_t ms)
{
    std::string s;
    if (Console.Caps.LinuxConsole) {
        // The Linux console sets its bell's pitch and length by these.
        char seq[48];
        std::snprintf(seq, sizeof seq, "\x1b[10;%u]\x1b[11;%u]", unsigned(hz), unsigned(ms));
        s += seq;
    }
    s += Console.Caps.Bell;
    WriteTty(s);
    Console.LastBellMs = NowMs();
}

void RingInBurst(uint16_t hz, uint16_t ms)
{
    if (NowMs() - Console.LastBellMs >= ms) Ring(hz, ms);
}

void SleepMs(uint16_t ms)
{
    timespec left{ms / 1000, long(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

void NoteCursorShape(const TerminalView& view)
{
    if (view.Cursor == CursorLook::Block || view.Cursor == CursorLook::Underline)
        Console.ShapeSent = Console.ShapeSent || !Console.Caps.ShapeBlock.empty();
}

std::string CursorShapeHandBack() { return Console.ShapeSent ? Console.Caps.ShapeDefault : std::string(); }
