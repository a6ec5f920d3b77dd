// SPDX-License-Identifier: MIT
#include "platform/terminal/speaker_and_cursor.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/terminal/fixed_sequences.h"
#include "platform/terminal/terminal_state.h"

// Sends tones as bell bytes and waits out durations, sharing the global Console: each bell stamps
// the time that burst calls test, and a noted cursor shape decides whether a restoring string is
// returned.
void Ring(uint16_t hz, uint16_t ms)
{
    std::string s;
    if (Console.Style.Caps.LinuxConsole) {
        // The Linux console sets its bell's pitch and length by these
        // (docs/TERMINALS.md, "Bell").
        char seq[48];
        std::snprintf(seq, sizeof seq, LinuxBellPitchAndLength, unsigned(hz), unsigned(ms));
        s += seq;
    }
    s += Console.Style.Caps.Bell;
    WriteTty(s);
    Console.LastBellMs = NowMs();
}

void RingInBurst(uint16_t hz, uint16_t ms)
{
    // A dropped tone leaves LastBellMs alone, so a steady burst cannot postpone its next bell.
    if (NowMs() - Console.LastBellMs >= ms) Ring(hz, ms);
}

void SleepMs(uint16_t ms)
{
    timespec left{ms / 1000, long(ms % 1000) * 1000000L};
    // A signal leaves the unslept time in left, so the retry does not start over.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

void NoteCursorShape(const TerminalView& view)
{
    // Sticky: a later hidden cursor does not cancel the hand-back.
    if (view.Cursor == lookBlock || view.Cursor == lookUnderline)
        Console.ShapeSent = Console.ShapeSent || !Console.Style.Caps.ShapeBlock.empty();
}

std::string CursorShapeHandBack() { return Console.ShapeSent ? Console.Style.Caps.ShapeDefault : std::string(); }
