// SPDX-License-Identifier: MIT
// What the current terminal can do (vt_caps.h), read from its terminfo
// entry, with the strings its keys send.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/pc/key_tables.h"
#include "platform/vt/vt_caps.h"

// Whether the parameterised string cap can be expanded (tiparm) with these
// numbers: every % code in it is one terminfo knows, it takes only numbers
// (no %s, %l) and no parameter beyond those passed, its conditionals nest,
// and run on these numbers it neither pops an empty stack nor overflows one,
// nor divides by 0. A capability that fails is taken as absent, so that no
// entry can crash the expansion or have it read what was never passed.
bool ParametersFit(const char* cap, std::initializer_list<int> numbers);

// Terminal families that take DECSCUSR (CSI n SP q) for the cursor shape even
// where their terminfo entry lacks Ss.
bool IsXtermLike(const char* term);

// One terminal as its terminfo entry describes it: what it can do and the
// strings its keys send, read together from that one entry.
struct TerminalDescription {
    bool OwnEntry = false;  // the entry of the name asked for; else xterm's stands in
    TerminalCaps Caps{};
    TerminalKeys Keys{};  // for the key decoder
};

// Reads the terminfo entry of term (the program passes TERM). An unknown,
// empty or missing name falls back to "xterm": most terminals met over ssh
// with an entry missing on the host are xterm-compatible, and they take
// xterm's sequences, its alternate screen included; an entry refused as
// hard-copy (hc) stays marked so. With no xterm entry either, the caps are an 8-colour
// xterm's and the keys none. Nothing of the entry stays loaded: whatever
// terminal was set up before (setupterm) is set up again after.
TerminalDescription LoadTerminal(const char* term);
