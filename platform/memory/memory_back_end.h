// SPDX-License-Identifier: MIT
// The in-memory console's state, but the screen (the model's PcScreen) and
// what the console core keeps: shared by its back end (memory_back_end.cpp)
// and the tests' side of it (memory_console.cpp).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/memory/memory_run.h"

// A queued entry: a PC key byte, or a Ctrl+Break.
struct QueuedKey {
    uint8_t Byte;
    bool Break;
    std::string Sent;  // for a key's first byte: what KeySent shows for it
};

// Reset makes all of it fresh.
struct MemoryConsoleState {
    std::deque<QueuedKey> Keys;              // what the test queued, taken from the front
    std::string LastSent;                    // the Sent of the key taken last
    std::vector<MemoryConsole::Tone> Tones;  // every tone played, in order
    std::string Output;                      // what went to standard output
    std::string Errors;                      // what went to standard error
    uint8_t VideoMode = 3;                   // the video mode the test chose
};

extern MemoryConsoleState Memory;
