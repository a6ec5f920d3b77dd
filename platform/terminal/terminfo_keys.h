// SPDX-License-Identifier: MIT
// A terminal's own key strings, read from its terminfo entry into the
// description the key decoder is built from (key_tables.h): the cursor and
// editing keys, the function keys in the terminal's own numbering, and
// ncurses' names for the modified keys.
#pragma once

#include "platform/terminal/key_tables.h"

// The key strings of the terminal set up with setupterm; none when no
// terminal is set up. LoadTerminal's part (terminal_caps.h): a caller takes
// them from there, with the caps of the same entry.
TerminalKeys ReadTerminfoKeys();
