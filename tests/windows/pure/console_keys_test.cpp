// SPDX-License-Identifier: MIT
// The Win32 console's key events as the PC's keys: each case is an event as
// the console delivers it (wine's own where the comment says so) and the key
// the PC keyboard gives for it.
#include <gtest/gtest.h>

#include "platform/pc/pc_keyboard.h"
#include "platform/windows/console_keys.h"

// Read by the failure messages, found beside PcKey.
static std::ostream& operator<<(std::ostream& os, const PcKey& key)
{
    // The byte goes through int because a uint8_t is streamed as a character: Plain(9) would put a
    // raw tab in the failure message instead of the number 9.
    return os << "{kind " << int(key.Kind) << ", byte " << int(key.Byte) << "}";
}

namespace {

// These short names are the bits of an event's state field, joined with | in the tables, so Ctrl |
// Alt | Shift is one event with all three held.
constexpr uint32_t Shift = KeyStateShift;
// This is the left Ctrl. The side matters beside Alt: with RightAlt the pair is AltGr and the
// typed character is expected, with the left Alt it is an Alt key.
constexpr uint32_t Ctrl = KeyStateLeftCtrl;
// Expected to act as the left one does: with grey Left either gives scanCtrlLeft, and with A
// either gives Plain(1).
constexpr uint32_t RightCtrl = KeyStateRightCtrl;
constexpr uint32_t Alt = KeyStateLeftAlt;
constexpr uint32_t RightAlt = KeyStateRightAlt;
// Tells the grey cursor keys from the keypad's, which share virtual key and scan code. With Alt,
// 24h/47h gives scanAltHome when this bit is set and None when it is not.
constexpr uint32_t Grey = KeyStateEnhanced;
constexpr uint32_t NumLock = KeyStateNumLock;

// For events that must give the program nothing. It is a different result from Ext(scanCtrl2),
// which the tables expect for a typed character without a PC code, such as the euro sign.
constexpr PcKey None{pkNone, 0};
constexpr PcKey Break{pkBreak, 0};
constexpr PcKey Plain(uint8_t ch) { return {pkPlain, ch}; }
// The kind is what separates the two helpers' results: Ctrl-2 and Ctrl-C both come to byte 3, the
// first as Ext(scanCtrl2), the second as Plain(3).
constexpr PcKey Ext(uint8_t scan) { return {pkExtended, scan}; }

struct KeyCase {
    // Printed when the row fails. Every row of a table is compared at the same source line, so
    // this text is what tells the rows apart.
    const char* Name;
    // A character of 0 means the console typed nothing. For example {true, 0x67, 0x47, u'7',
    // NumLock} is a press of virtual key 67h at scan code 47h that typed a 7; the same place
    // without NumLock comes as virtual key 24h and character 0.
    ConsoleKey Event;  // down, virtual key, scan code, character, state
    // One event gives at most one key. A character beyond 16 bits arrives as two events, so its
    // first half is expected as Ext(scanCtrl2) and its second as None, and the pair counts once.
    PcKey Expected;
};

// Runs one table through PcKeyFor, which is given the event alone. A row must therefore carry its
// modifiers in its own state field; no Shift press goes before a Shift row. The count comes from
// std::size at each call, so a row added to a table is run without further change.
void Check(const KeyCase* cases, size_t count)
{
    // EXPECT_EQ does not stop the loop, so one run reports every failing row of the table.
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(PcKeyFor(cases[i].Event), cases[i].Expected) << cases[i].Name;
}

// Every named key, plain and with each modifier: the PC's codes, Alt winning
// over Ctrl and Ctrl over Shift.
constexpr KeyCase NamedKeys[] = {
    {"F1", {true, 0x70, 0x3B, 0, 0}, Ext(scanF1)},
    {"F10", {true, 0x79, 0x44, 0, 0}, Ext(scanF10)},
    {"F11", {true, 0x7A, 0x57, 0, 0}, Ext(scanF11)},
    {"F12", {true, 0x7B, 0x58, 0, 0}, Ext(scanF12)},
    {"Shift-F1", {true, 0x70, 0x3B, 0, Shift}, Ext(scanShiftF1)},
    {"Shift-F12", {true, 0x7B, 0x58, 0, Shift}, Ext(scanShiftF12)},
    {"Ctrl-F1", {true, 0x70, 0x3B, 0, Ctrl}, Ext(scanCtrlF1)},
    {"Ctrl-F11", {true, 0x7A, 0x57, 0, Ctrl}, Ext(scanCtrlF11)},
    {"Alt-F1 (wine)", {true, 0x70, 0x3B, 0, Alt}, Ext(scanAltF1)},
    {"Alt-F10", {true, 0x79, 0x44, 0, Alt}, Ext(scanAltF10)},
    {"Ctrl-Alt-Shift-F5: Alt wins", {true, 0x74, 0x3F, 0, Ctrl | Alt | Shift}, Ext(scanAltF5)},
    {"Ctrl-Shift-F5: Ctrl wins", {true, 0x74, 0x3F, 0, Ctrl | Shift}, Ext(scanCtrlF5)},
    {"grey Up", {true, 0x26, 0x48, 0, Grey}, Ext(scanUp)},
    {"grey Down", {true, 0x28, 0x50, 0, Grey}, Ext(scanDown)},
    {"grey Left", {true, 0x25, 0x4B, 0, Grey}, Ext(scanLeft)},
    {"grey Right", {true, 0x27, 0x4D, 0, Grey}, Ext(scanRight)},
    {"grey Home (wine)", {true, 0x24, 0x47, 0, Grey}, Ext(scanHome)},
    {"grey End", {true, 0x23, 0x4F, 0, Grey}, Ext(scanEnd)},
    {"grey PgUp", {true, 0x21, 0x49, 0, Grey}, Ext(scanPgUp)},
    {"grey PgDn", {true, 0x22, 0x51, 0, Grey}, Ext(scanPgDn)},
    {"grey Ins", {true, 0x2D, 0x52, 0, Grey}, Ext(scanIns)},
    {"grey Del", {true, 0x2E, 0x53, 0, Grey}, Ext(scanDel)},
    {"Shift leaves grey Up as it is", {true, 0x26, 0x48, 0, Grey | Shift}, Ext(scanUp)},
    {"Ctrl-Left", {true, 0x25, 0x4B, 0, Grey | Ctrl}, Ext(scanCtrlLeft)},
    {"Ctrl-Right (wine)", {true, 0x27, 0x4D, 0, Grey | Ctrl}, Ext(scanCtrlRight)},
    {"Ctrl-Home", {true, 0x24, 0x47, 0, Grey | Ctrl}, Ext(scanCtrlHome)},
    {"Ctrl-End", {true, 0x23, 0x4F, 0, Grey | Ctrl}, Ext(scanCtrlEnd)},
    {"Ctrl-PgUp", {true, 0x21, 0x49, 0, Grey | Ctrl}, Ext(scanCtrlPgUp)},
    {"Ctrl-PgDn", {true, 0x22, 0x51, 0, Grey | Ctrl}, Ext(scanCtrlPgDn)},
    {"Ctrl-Del", {true, 0x2E, 0x53, 0, Grey | Ctrl}, Ext(scanCtrlDel)},
    {"Alt-grey Home", {true, 0x24, 0x47, 0, Grey | Alt}, Ext(scanAltHome)},
    {"Alt-grey Del", {true, 0x2E, 0x53, 0, Grey | Alt}, Ext(scanAltDel)},
    {"Right Ctrl with grey Left: Ctrl all the same", {true, 0x25, 0x4B, 0, Grey | RightCtrl}, Ext(scanCtrlLeft)},
};

// The character is 0 in all these rows, so the result has to come from the virtual key, the scan
// code and the state. Shift picks another code for a function key but leaves grey Up at scanUp.
TEST(ConsoleKeys, NamedKeysWithTheirModifiers) { Check(NamedKeys, std::size(NamedKeys)); }

// The keypad: cursor keys without NumLock, digits with it (the console types
// them), cursor keys again with Shift; Alt with its digits gives nothing
// (Windows composes a character with them).
constexpr KeyCase KeypadKeys[] = {
    {"keypad Home, NumLock off (wine)", {true, 0x24, 0x47, 0, 0}, Ext(scanHome)},
    {"keypad 7, NumLock on (wine)", {true, 0x67, 0x47, u'7', NumLock}, Plain('7')},
    {"keypad 7 with Shift and NumLock (wine)", {true, 0x24, 0x47, 0, NumLock | Shift}, Ext(scanHome)},
    {"keypad Up", {true, 0x26, 0x48, 0, 0}, Ext(scanUp)},
    {"keypad PgDn", {true, 0x22, 0x51, 0, 0}, Ext(scanPgDn)},
    {"keypad Ins", {true, 0x2D, 0x52, 0, 0}, Ext(scanIns)},
    {"keypad Del", {true, 0x2E, 0x53, 0, 0}, Ext(scanDel)},
    {"keypad full stop, NumLock on", {true, 0x6E, 0x53, u'.', NumLock}, Plain('.')},
    {"keypad 0, NumLock on", {true, 0x60, 0x52, u'0', NumLock}, Plain('0')},
    {"Ctrl with keypad Home", {true, 0x24, 0x47, 0, Ctrl}, Ext(scanCtrlHome)},
    {"Ctrl with keypad 7 and NumLock", {true, 0x67, 0x47, 0, Ctrl | NumLock}, Ext(scanCtrlHome)},
    {"Alt with keypad 7", {true, 0x67, 0x47, 0, Alt | NumLock}, None},
    {"Alt with keypad Home", {true, 0x24, 0x47, 0, Alt}, None},
    {"keypad 5, NumLock off", {true, 0x0C, 0x4C, 0, 0}, None},
    {"keypad 5, NumLock on", {true, 0x65, 0x4C, u'5', NumLock}, Plain('5')},
    {"keypad star", {true, 0x6A, 0x37, u'*', NumLock}, Plain('*')},
    {"keypad minus", {true, 0x6D, 0x4A, u'-', 0}, Plain('-')},
    {"keypad plus", {true, 0x6B, 0x4E, u'+', 0}, Plain('+')},
    {"Alt with keypad minus: no code in the tables", {true, 0x6D, 0x4A, u'-', Alt}, Ext(scanCtrl2)},
    {"keypad slash (grey)", {true, 0x6F, 0x35, u'/', Grey}, Plain('/')},
    {"keypad Enter (grey)", {true, 0x0D, 0x1C, u'\r', Grey}, Plain(13)},
    {"Ctrl with keypad Enter", {true, 0x0D, 0x1C, u'\n', Grey | Ctrl}, Plain(10)},
    {"Alt with keypad Enter", {true, 0x0D, 0x1C, u'\r', Grey | Alt}, Ext(scanCtrl2)},
    {"Print Screen, keypad star's grey twin", {true, 0x2C, 0x37, 0, Grey}, None},
};

// Several rows share a scan code and differ in the other fields. At 47h, virtual keys 24h and 67h
// both give scanCtrlHome with Ctrl, NumLock or not, while without modifiers 67h gives the typed 7.
// At 37h the star is a character and Print Screen is nothing. Keypad Enter differs from the main
// one in the enhanced bit alone, yet with Alt it gives Ext(scanCtrl2), not scanAltEnter.
TEST(ConsoleKeys, KeypadAgainstGreyKeys) { Check(KeypadKeys, std::size(KeypadKeys)); }

// The keys of the typing block with their modifiers: the character the
// console typed, the PC's control characters, Alt by the key's place.
constexpr KeyCase TypingKeys[] = {
    {"a", {true, 0x41, 0x1E, u'a', 0}, Plain('a')},
    {"Shift-a", {true, 0x41, 0x1E, u'A', Shift}, Plain('A')},
    {"slash", {true, 0xBF, 0x35, u'/', 0}, Plain('/')},
    {"e acute from the layout", {true, 0x32, 0x03, u'\u00E9', 0}, Plain(0x82)},
    {"a character CP437 lacks (euro)", {true, 0x45, 0x12, u'\u20AC', 0}, Ext(scanCtrl2)},
    {"Ctrl-A", {true, 0x41, 0x1E, 0x01, Ctrl}, Plain(1)},
    {"Ctrl-C: a key, not a signal", {true, 0x43, 0x2E, 0x03, Ctrl}, Plain(3)},
    {"Ctrl-A with Right Ctrl (wine: no enhanced flag on the a)", {true, 0x41, 0x1E, 0x01, RightCtrl}, Plain(1)},
    {"Ctrl-K, typed as nothing", {true, 0x4B, 0x25, 0, Ctrl}, Plain(11)},
    {"Ctrl-2: the PC's 0, 3", {true, 0x32, 0x03, 0, Ctrl}, Ext(scanCtrl2)},
    {"Ctrl-6", {true, 0x36, 0x07, 0, Ctrl}, Plain(0x1E)},
    {"Ctrl-minus", {true, 0xBD, 0x0C, 0, Ctrl}, Plain(0x1F)},
    {"Ctrl-left bracket", {true, 0xDB, 0x1A, 0x1B, Ctrl}, Plain(0x1B)},
    {"Ctrl-backslash", {true, 0xDC, 0x2B, 0, Ctrl}, Plain(0x1C)},
    {"Ctrl-1: nothing on the PC", {true, 0x31, 0x02, 0, Ctrl}, None},
    {"Alt-a (wine)", {true, 0x41, 0x1E, u'a', Alt}, Ext(scanAltA)},
    {"Alt-Shift-A", {true, 0x41, 0x1E, u'A', Alt | Shift}, Ext(scanAltA)},
    {"Alt-z by its place, whatever the layout types", {true, 0x59, 0x2C, u'y', Alt}, Ext(scanAltZ)},
    {"Alt-1", {true, 0x31, 0x02, u'1', Alt}, Ext(scanAlt1)},
    {"Alt-equals", {true, 0xBB, 0x0D, u'=', Alt}, Ext(scanAltEquals)},
    {"Alt-slash", {true, 0xBF, 0x35, u'/', Alt}, Ext(scanAltSlash)},
    {"Right Alt alone is Alt (US layout)", {true, 0x41, 0x1E, u'a', RightAlt}, Ext(scanAltA)},
    {"Alt with the 102nd key: no code", {true, 0xE2, 0x56, u'<', Alt}, Ext(scanCtrl2)},
    {"AltGr-q on a German layout", {true, 0x51, 0x10, u'@', RightAlt | Ctrl}, Plain('@')},
    {"Ctrl-Alt-a on a US layout: Alt wins", {true, 0x41, 0x1E, 0, Alt | Ctrl}, Ext(scanAltA)},
    {"a dead key", {true, 0xDE, 0x28, 0, 0}, None},
    {"a pasted character with no key (VK_PACKET)", {true, 0xE7, 0, u'x', 0}, Plain('x')},
    {"the first half of a character beyond 16 bits", {true, 0xE7, 0, char16_t(0xD83D), 0}, Ext(scanCtrl2)},
    {"its second half", {true, 0xE7, 0, char16_t(0xDE00), 0}, None},
};

// The typed character cannot decide alone. Ctrl-K comes with character 0 and must still give 11,
// K's place in the alphabet. Alt-z comes as virtual key 59h with a y, and scan code 2Ch makes it
// scanAltZ. AltGr-q goes the other way: Right Alt and Left Ctrl are both down, but the typed @
// wins over any Alt or Ctrl code.
TEST(ConsoleKeys, TypingKeysWithShiftCtrlAltAndAltGr) { Check(TypingKeys, std::size(TypingKeys)); }

// Esc, Tab, Enter, Backspace and space, which the PC reads by key rather
// than by character.
constexpr KeyCase EditingKeys[] = {
    {"Esc (wine)", {true, 0x1B, 0x01, 0x1B, 0}, Plain(27)},
    {"Shift-Esc", {true, 0x1B, 0x01, 0x1B, Shift}, Plain(27)},
    {"Alt-Esc: no code in the tables", {true, 0x1B, 0x01, 0x1B, Alt}, Ext(scanCtrl2)},
    {"Tab", {true, 0x09, 0x0F, u'\t', 0}, Plain(9)},
    {"Shift-Tab", {true, 0x09, 0x0F, u'\t', Shift}, Ext(scanShiftTab)},
    {"Ctrl-Tab", {true, 0x09, 0x0F, u'\t', Ctrl}, Ext(scanCtrlTab)},
    {"Alt-Tab", {true, 0x09, 0x0F, u'\t', Alt}, Ext(scanAltTab)},
    {"Enter", {true, 0x0D, 0x1C, u'\r', 0}, Plain(13)},
    {"Ctrl-Enter", {true, 0x0D, 0x1C, u'\n', Ctrl}, Plain(10)},
    {"Alt-Enter", {true, 0x0D, 0x1C, u'\r', Alt}, Ext(scanAltEnter)},
    {"Backspace", {true, 0x08, 0x0E, u'\b', 0}, Plain(8)},
    {"Ctrl-Backspace", {true, 0x08, 0x0E, 0x7F, Ctrl}, Plain(0x7F)},
    {"Alt-Backspace", {true, 0x08, 0x0E, u'\b', Alt}, Ext(scanAltBackspace)},
    {"space", {true, 0x20, 0x39, u' ', 0}, Plain(' ')},
    {"Ctrl-space", {true, 0x20, 0x39, 0, Ctrl}, Plain(' ')},
    {"Alt-space", {true, 0x20, 0x39, u' ', Alt}, Plain(' ')},
};

// All four Tab rows carry the same character, so the modifiers must choose between Plain(9) and
// the three extended codes. Ctrl-space types nothing and is still expected as a space. Enter with
// Ctrl gives 10 rather than 13.
TEST(ConsoleKeys, EscTabEnterBackspaceAndSpace) { Check(EditingKeys, std::size(EditingKeys)); }

// Ctrl+Break by its virtual key; what gives the program no key at all.
constexpr KeyCase BreakAndNothing[] = {
    {"Ctrl+Break under wine", {true, 0x03, 0x45, 0, Ctrl}, Break},
    {"Ctrl+Break on Windows", {true, 0x03, 0x46, 0, Ctrl | Grey}, Break},
    {"its release", {false, 0x03, 0x45, 0, 0}, None},
    {"Pause, on Ctrl+Break's scan code under wine", {true, 0x13, 0x45, 0, 0}, None},
    {"a release", {false, 0x41, 0x1E, u'a', 0}, None},
    {"Alt's release, with the last key's character (wine)", {false, 0x12, 0x38, u'a', 0}, None},
    {"Ctrl's release, with the last key's character (wine)", {false, 0x11, 0x1D, 0x01, Grey}, None},
    {"Shift", {true, 0x10, 0x2A, 0, Shift}, None},
    {"Right Ctrl (wine)", {true, 0x11, 0x1D, 0, RightCtrl | Grey}, None},
    {"Alt", {true, 0x12, 0x38, 0, Alt}, None},
    {"NumLock", {true, 0x90, 0x45, 0, NumLock | Grey}, None},
    {"Caps Lock", {true, 0x14, 0x3A, 0, 0}, None},
    {"the Windows key", {true, 0x5B, 0x5B, 0, Grey}, None},
    {"AltGr under wine, no key of the PC's", {true, 0xDF, 0x60, 0, 0}, None},
};

// Scan code 45h serves Ctrl+Break, Pause and NumLock here, so a test on it would turn the last two
// into breaks; virtual key 03h is what counts. The release rows for Alt and Ctrl still hold the
// last key's character, so a release has to be dropped before the character is looked at, or that
// key would come twice.
TEST(ConsoleKeys, CtrlBreakAndTheEventsThatAreNoKey) { Check(BreakAndNothing, std::size(BreakAndNothing)); }

}  // namespace

// What the key test shows as received for a key event: its fields in hex,
// each in its own width, and the text cut to the room given.
TEST(ConsoleKeyShown, NamesTheEventsFieldsInHex)
{
    // Left unset, as each call below writes it. The full text is 41 characters and its terminator,
    // well within the 72.
    char text[72];
    // The state shown as 0120h is the sum of the two flags, 100h for the enhanced key and 20h for
    // NumLock. That the key is down is not part of the text.
    ShowConsoleKey(ConsoleKey{true, 0x26, 0x48, u'\0', KeyStateEnhanced | KeyStateNumLock}, text, sizeof text);
    // Leading zeros are kept: two digits for the virtual key and scan code, four for the character
    // and state, so a character of 0 reads 0000h.
    EXPECT_STREQ(text, "VK 26h, scan 48h, char 0000h, state 0120h");
    // The room counts the terminator: 12 leaves 11 characters, "VK 41h, sca". The buffer still
    // holds the longer text from the first call, so the comparison also shows that the cut text is
    // ended at its twelfth byte.
    ShowConsoleKey(ConsoleKey{true, 0x41, 0x1E, u'\u00e9', KeyStateShift}, text, 12);
    EXPECT_STREQ(text, "VK 41h, sca");
}
