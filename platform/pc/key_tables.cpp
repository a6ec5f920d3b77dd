// SPDX-License-Identifier: MIT
#include "platform/pc/key_tables.h"

namespace {

struct ModifiedScans {
    PcScanCode Plain, Shift, Ctrl, Alt;
};

// The PC's codes, enhanced keyboard included. Shift leaves the grey cursor
// keys as they are; Ctrl-Up and the like are enhanced codes that the program
// has no use for, yet they are what a PC delivers.
constexpr ModifiedScans ScanCodeTable[keyCount] = {
    {scanF1, scanShiftF1, scanCtrlF1, scanAltF1},
    {scanF2, scanShiftF2, scanCtrlF2, scanAltF2},
    {scanF3, scanShiftF3, scanCtrlF3, scanAltF3},
    {scanF4, scanShiftF4, scanCtrlF4, scanAltF4},
    {scanF5, scanShiftF5, scanCtrlF5, scanAltF5},
    {scanF6, scanShiftF6, scanCtrlF6, scanAltF6},
    {scanF7, scanShiftF7, scanCtrlF7, scanAltF7},
    {scanF8, scanShiftF8, scanCtrlF8, scanAltF8},
    {scanF9, scanShiftF9, scanCtrlF9, scanAltF9},
    {scanF10, scanShiftF10, scanCtrlF10, scanAltF10},
    {scanF11, scanShiftF11, scanCtrlF11, scanAltF11},
    {scanF12, scanShiftF12, scanCtrlF12, scanAltF12},
    {scanUp, scanUp, scanCtrlUp, scanAltUp},
    {scanDown, scanDown, scanCtrlDown, scanAltDown},
    {scanRight, scanRight, scanCtrlRight, scanAltRight},
    {scanLeft, scanLeft, scanCtrlLeft, scanAltLeft},
    {scanHome, scanHome, scanCtrlHome, scanAltHome},
    {scanEnd, scanEnd, scanCtrlEnd, scanAltEnd},
    {scanPgUp, scanPgUp, scanCtrlPgUp, scanAltPgUp},
    {scanPgDn, scanPgDn, scanCtrlPgDn, scanAltPgDn},
    {scanIns, scanIns, scanCtrlIns, scanAltIns},
    {scanDel, scanDel, scanCtrlDel, scanAltDel},
    {scanShiftTab, scanShiftTab, scanCtrlTab, scanAltTab},  // Ctrl and Alt give Ctrl-Tab, Alt-Tab
};

struct AltKey {
    const char* Chars;  // the characters on one key, unshifted and shifted
    PcScanCode Scan;
};

// A US PC keyboard: Alt with a key gives that key's code whatever Shift says.
constexpr AltKey AltKeys[] = {
    {"`~", scanAltBackquote},
    {"1!", scanAlt1},
    {"2@", scanAlt2},
    {"3#", scanAlt3},
    {"4$", scanAlt4},
    {"5%", scanAlt5},
    {"6^", scanAlt6},
    {"7&", scanAlt7},
    {"8*", scanAlt8},
    {"9(", scanAlt9},
    {"0)", scanAlt0},
    {"-_", scanAltMinus},
    {"=+", scanAltEquals},
    {"qQ", scanAltQ},
    {"wW", scanAltW},
    {"eE", scanAltE},
    {"rR", scanAltR},
    {"tT", scanAltT},
    {"yY", scanAltY},
    {"uU", scanAltU},
    {"iI", scanAltI},
    {"oO", scanAltO},
    {"pP", scanAltP},
    {"[{", scanAltLeftBracket},
    {"]}", scanAltRightBracket},
    {"aA", scanAltA},
    {"sS", scanAltS},
    {"dD", scanAltD},
    {"fF", scanAltF},
    {"gG", scanAltG},
    {"hH", scanAltH},
    {"jJ", scanAltJ},
    {"kK", scanAltK},
    {"lL", scanAltL},
    {";:", scanAltSemicolon},
    {"'\"", scanAltQuote},
    {"\\|", scanAltBackslash},
    {"zZ", scanAltZ},
    {"xX", scanAltX},
    {"cC", scanAltC},
    {"vV", scanAltV},
    {"bB", scanAltB},
    {"nN", scanAltN},
    {"mM", scanAltM},
    {",<", scanAltComma},
    {".>", scanAltPeriod},
    {"/?", scanAltSlash},
};

struct AltScanTable {
    uint8_t Scan[128] = {};
    constexpr AltScanTable()
    {
        for (const AltKey& key : AltKeys)
            for (const char* c = key.Chars; *c != 0; ++c) Scan[static_cast<uint8_t>(*c)] = key.Scan;
    }
};
constexpr AltScanTable AltScans;

}  // namespace

uint8_t ScanCodeFor(NamedKey key, uint8_t mods)
{
    const ModifiedScans& scans = ScanCodeTable[key];
    if (mods & (ModAlt | ModMeta)) return scans.Alt;
    if (mods & ModCtrl) return scans.Ctrl;
    if (mods & ModShift) return scans.Shift;
    return scans.Plain;
}

uint8_t AltScanForChar(uint8_t ascii) { return ascii < 128 ? AltScans.Scan[ascii] : 0; }

bool KeyForCsiNumber(int number, NamedKey* key, uint8_t* mods)
{
    // Index: the number in ESC [ n ~. xterm and the VT220 use 23, 24 for F11,
    // F12; 25..34 are F13..F20, which the VT220-style keyboards (Linux console,
    // rxvt, PuTTY) send for Shift-F3..F10. The terminal's own terminfo strings
    // are looked at first, so TERM=linux still reads 23 as Shift-F1.
    struct NumberKey {
        int8_t Key;  // -1: no key
        uint8_t Mods;
    };
    static constexpr NumberKey Numbers[35] = {
        {-1, 0},           {keyHome, 0},      {keyIns, 0},       {keyDel, 0},       {keyEnd, 0},
        {keyPgUp, 0},      {keyPgDn, 0},      {keyHome, 0},      {keyEnd, 0},       {-1, 0},
        {-1, 0},           {keyF1, 0},        {keyF2, 0},        {keyF3, 0},        {keyF4, 0},
        {keyF5, 0},        {-1, 0},           {keyF6, 0},        {keyF7, 0},        {keyF8, 0},
        {keyF9, 0},        {keyF10, 0},       {-1, 0},           {keyF11, 0},       {keyF12, 0},
        {keyF3, ModShift}, {keyF4, ModShift}, {-1, 0},           {keyF5, ModShift}, {keyF6, ModShift},
        {-1, 0},           {keyF7, ModShift}, {keyF8, ModShift}, {keyF9, ModShift}, {keyF10, ModShift},
    };
    if (number < 0 || number >= 35 || Numbers[number].Key < 0) return false;
    *key = static_cast<NamedKey>(Numbers[number].Key);
    *mods = Numbers[number].Mods;
    return true;
}

bool KeyForFinal(uint8_t final, bool ss3, NamedKey* key, uint8_t* mods)
{
    *mods = 0;
    switch (final) {
    case 'A':
        *key = keyUp;
        return true;
    case 'B':
        *key = keyDown;
        return true;
    case 'C':
        *key = keyRight;
        return true;
    case 'D':
        *key = keyLeft;
        return true;
    case 'H':
        *key = keyHome;
        return true;
    case 'F':
        *key = keyEnd;
        return true;
    case 'P':
        *key = keyF1;
        return true;
    case 'Q':
        *key = keyF2;
        return true;
    case 'R':
        *key = keyF3;
        return true;
    case 'S':
        *key = keyF4;
        return true;
    case 'Z':
        *key = keyBackTab;
        return !ss3;
    default:
        break;
    }
    // rxvt: ESC [ a..d are the Shift arrows, ESC O a..d the Ctrl arrows
    // (docs/TERMINALS.md, rxvt).
    static constexpr NamedKey RxvtArrows[4] = {keyUp, keyDown, keyRight, keyLeft};
    if (final >= 'a' && final <= 'd') {
        *key = RxvtArrows[final - 'a'];
        *mods = ss3 ? ModCtrl : ModShift;
        return true;
    }
    return false;
}

uint8_t KeypadChar(uint8_t final)
{
    if (final >= 'p' && final <= 'y') return static_cast<uint8_t>('0' + final - 'p');
    switch (final) {
    case 'M':
        return 13;  // keypad Enter
    case 'j':
        return '*';
    case 'k':
        return '+';
    case 'l':
        return ',';
    case 'm':
        return '-';
    case 'n':
        return '.';
    case 'o':
        return '/';
    case 'X':
        return '=';
    default:
        return 0;
    }
}
