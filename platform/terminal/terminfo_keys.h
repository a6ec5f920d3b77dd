// SPDX-License-Identifier: MIT
// A terminal's own key strings, taken from its terminfo entry into the
// description the key decoder is built from (platform/pc/key_tables.h): the cursor and
// editing keys, the function keys in the terminal's own numbering, and
// ncurses' names for the modified keys. What each capability name means is
// decided here; the entry itself is read by whoever passes its strings
// (LoadTerminal, terminal_caps.h), so nothing here reads terminfo.
#pragma once

#include "platform/pc/key_tables.h"

// One entry's string capability of that name, nullptr where it has none.
using EntryString = const char* (*)(const char* capName);

// The key strings of the entry whose strings stringOf gives.
TerminalKeys TerminalKeysFrom(EntryString stringOf);
