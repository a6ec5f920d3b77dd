// SPDX-License-Identifier: MIT
// What the terminal's keys mean on a PC keyboard: the PC scan codes of the
// named keys with their modifiers, the Alt scan codes of the typing keys, and
// the terminal conventions for numbered and lettered key sequences. Pure
// tables, the same for every terminal; a terminal's own key strings are read
// from terminfo apart (terminfo_keys.h) and given to the key decoder.
#pragma once

#include <cstdint>

#include "platform/pc/pc_keyboard.h"

// The keys that arrive as escape sequences, in the order of ScanCodeTable.
enum NamedKey : uint8_t {
    keyF1,
    keyF2,
    keyF3,
    keyF4,
    keyF5,
    keyF6,
    keyF7,
    keyF8,
    keyF9,
    keyF10,
    keyF11,
    keyF12,
    keyUp,
    keyDown,
    keyRight,
    keyLeft,
    keyHome,
    keyEnd,
    keyPgUp,
    keyPgDn,
    keyIns,
    keyDel,
    keyBackTab,
    keyCount
};

// Modifier bits, as in the xterm modifier parameter (which is 1 + these).
constexpr uint8_t ModShift = 1;
constexpr uint8_t ModAlt = 2;
constexpr uint8_t ModCtrl = 4;
constexpr uint8_t ModMeta = 8;  // no PC key of its own: taken as Alt

// The extended key delivered for a key the PC keyboard cannot produce (a
// Unicode character outside CP437, malformed UTF-8, Alt with a key that has no
// Alt code) and for the NUL byte: 0, 3 is what the PC gives for Ctrl-2
// (Ctrl-@), and no key code is attached to that scan code.
constexpr uint8_t NoCodeScan = scanCtrl2;

// The PC scan code of a named key held with the given modifiers. The PC's
// BIOS lets Alt win over Ctrl and Ctrl over Shift, so a combination gives the
// code of its strongest modifier.
uint8_t ScanCodeFor(NamedKey key, uint8_t mods);

// The scan code an Alt+character key gives on a US PC keyboard (scanAltQ for
// q and Q, scanAlt1 for 1 and !...), 0 when that character has no Alt code.
uint8_t AltScanForChar(uint8_t ascii);

// ESC [ n ~ as sent by xterm, the VT220, the Linux console, rxvt and PuTTY.
// False for numbers that are no key.
bool KeyForCsiNumber(int number, NamedKey* key, uint8_t* mods);

// The lettered forms: ESC [ X and ESC O X (ss3). False for letters that are
// no named key.
bool KeyForFinal(uint8_t final, bool ss3, NamedKey* key, uint8_t* mods);

// The character a keypad key sends in application keypad mode (ESC O p is
// the 0 key...), 0 when the letter is no keypad key.
uint8_t KeypadChar(uint8_t final);

// A key string of a terminal and the key it stands for.
constexpr int MaxKeyStringLen = 15;
struct TerminalKey {
    uint8_t Bytes[MaxKeyStringLen];
    uint8_t Len;
    NamedKey Key;
    uint8_t Mods;
};

// The strings one terminal's keys send: its description for the key decoder.
// Only strings that begin with ESC are kept (single control bytes have fixed
// meanings); a string two keys share means the first one listed.
constexpr int MaxTerminalKeys = 224;
struct TerminalKeys {
    TerminalKey Keys[MaxTerminalKeys];
    int Count = 0;
};
