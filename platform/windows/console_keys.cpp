// SPDX-License-Identifier: MIT
#include "platform/windows/console_keys.h"

#include <cstdio>

#include "platform/pc/cp437.h"
#include "platform/pc/key_tables.h"

namespace {

// What a place on the keyboard is, by its make code (wVirtualScanCode)
// without ENHANCED_KEY: the keypad and the keys beside the typing keys.
enum KeyPlace : uint8_t {
    placeNone,        // a modifier, a lock, or no key
    placeTyping,      // letters, digits, signs: Plain and Shifted on a US keyboard
    placeFunction,    // F1..F12
    placeKeypad,      // the keypad's digit keys: cursor keys, digits with NumLock
    placeKeypadFive,  // the keypad's 5, a digit with NumLock and nothing without
    placeKeypadSign,  // the keypad's *, - and +
    placeEsc,
    placeBackspace,
    placeTab,
    placeEnter,
    placeSpace,
};

struct ScanEntry {
    KeyPlace Place = placeNone;
    NamedKey Key = keyF1;  // for placeFunction and placeKeypad
    char Plain = 0;        // for placeTyping and placeKeypadSign
};

// The make codes of a PC keyboard, set 1, as the console passes them on.
constexpr int ScanTableSize = 0x59;

struct TypingRow {
    uint8_t FirstScan;
    const char* Chars;  // the keys of one row on a US keyboard, unshifted
};
constexpr TypingRow TypingRows[] = {
    {0x02, "1234567890-="},
    {0x10, "qwertyuiop[]"},
    {0x1E, "asdfghjkl;'`"},
    {0x2B, "\\zxcvbnm,./"},
};

struct PlacedKey {
    uint8_t Scan;
    KeyPlace Place;
    NamedKey Key;
};
constexpr PlacedKey NamedPlaces[] = {
    {0x3B, placeFunction, keyF1},  {0x3C, placeFunction, keyF2},  {0x3D, placeFunction, keyF3},
    {0x3E, placeFunction, keyF4},  {0x3F, placeFunction, keyF5},  {0x40, placeFunction, keyF6},
    {0x41, placeFunction, keyF7},  {0x42, placeFunction, keyF8},  {0x43, placeFunction, keyF9},
    {0x44, placeFunction, keyF10}, {0x57, placeFunction, keyF11}, {0x58, placeFunction, keyF12},
    {0x47, placeKeypad, keyHome},  {0x48, placeKeypad, keyUp},    {0x49, placeKeypad, keyPgUp},
    {0x4B, placeKeypad, keyLeft},  {0x4D, placeKeypad, keyRight}, {0x4F, placeKeypad, keyEnd},
    {0x50, placeKeypad, keyDown},  {0x51, placeKeypad, keyPgDn},  {0x52, placeKeypad, keyIns},
    {0x53, placeKeypad, keyDel},
};

struct ScanTable {
    ScanEntry Entries[ScanTableSize] = {};
    constexpr ScanTable()
    {
        for (const TypingRow& row : TypingRows)
            for (int i = 0; row.Chars[i] != 0; ++i) Entries[row.FirstScan + i] = {placeTyping, keyF1, row.Chars[i]};
        // The 102nd key (beside Left Shift on non-US keyboards) has no US character.
        Entries[0x56] = {placeTyping, keyF1, 0};
        for (const PlacedKey& key : NamedPlaces) Entries[key.Scan] = {key.Place, key.Key, 0};
        Entries[0x4C] = {placeKeypadFive, keyF1, 0};
        Entries[0x37] = {placeKeypadSign, keyF1, '*'};
        Entries[0x4A] = {placeKeypadSign, keyF1, '-'};
        Entries[0x4E] = {placeKeypadSign, keyF1, '+'};
        Entries[0x01] = {placeEsc, keyF1, 0};
        Entries[0x0E] = {placeBackspace, keyF1, 0};
        Entries[0x0F] = {placeTab, keyF1, 0};
        Entries[0x1C] = {placeEnter, keyF1, 0};
        Entries[0x39] = {placeSpace, keyF1, 0};
    }
};
constexpr ScanTable Scans;

// The grey keys that share a make code with another key (ENHANCED_KEY set).
constexpr uint16_t ScanKeypadEnter = 0x1C;
constexpr uint16_t ScanKeypadSlash = 0x35;

constexpr PcKey NoKey{pkNone, 0};
constexpr PcKey Plain(uint8_t ch) { return {pkPlain, ch}; }
constexpr PcKey Extended(uint8_t scan) { return {pkExtended, scan}; }

// A character the console typed, as the PC gives it: its CP437 code, or the
// extended key of no code (platform/pc/key_tables.h) for one CP437 lacks.
PcKey Typed(char16_t ch)
{
    if (ch == 0) return NoKey;  // a dead key, or a key that types nothing
    // A character beyond the 16 bits comes as two events: the first stands
    // for it, the second adds nothing.
    if (ch >= 0xDC00 && ch <= 0xDFFF) return NoKey;
    if (ch >= 0xD800 && ch <= 0xDBFF) return Extended(NoCodeScan);
    int code = UnicodeToCp437(ch);
    return code > 0 ? Plain(uint8_t(code)) : Extended(NoCodeScan);
}

// Ctrl with a typing key: the control character the console typed, else
// the one the PC gives for that key (the console types none for Ctrl-2,
// Ctrl-6 and Ctrl-minus on a US layout), else nothing, as on the PC.
PcKey CtrlTyped(char16_t ch, char usKey)
{
    if ((ch >= 1 && ch < 0x20) || ch == 0x7F) return Plain(uint8_t(ch));
    switch (usKey) {
    case '2':
        return Extended(scanCtrl2);
    case '6':
        return Plain(0x1E);
    case '-':
        return Plain(0x1F);
    case '[':
        return Plain(0x1B);
    case '\\':
        return Plain(0x1C);
    case ']':
        return Plain(0x1D);
    default:
        break;
    }
    if (usKey >= 'a' && usKey <= 'z') return Plain(uint8_t(usKey & 0x1F));
    return NoKey;
}

// A grey key: the cursor block, keypad Enter and keypad slash. The others
// with ENHANCED_KEY (Right Ctrl, Right Alt, Print Screen, the Windows and
// menu keys) give the program nothing.
PcKey GreyKey(const ScanEntry& entry, uint16_t scan, uint8_t mods)
{
    bool alt = mods & ModAlt;
    if (entry.Place == placeKeypad) return Extended(ScanCodeFor(entry.Key, mods));
    // Alt with these gives the enhanced keyboard's own codes, which the key
    // tables do not name: the key of no code.
    if (scan == ScanKeypadEnter) return alt ? Extended(NoCodeScan) : Plain((mods & ModCtrl) ? 10 : 13);
    if (scan == ScanKeypadSlash) return alt ? Extended(NoCodeScan) : Plain('/');
    return NoKey;
}

}  // namespace

PcKey PcKeyFor(const ConsoleKey& key)
{
    // Ctrl+Break, by its virtual key: its scan code differs (0x46 with
    // ENHANCED_KEY on Windows, 0x45 under wine).
    if (key.VirtualKey == VirtualKeyCancel) return key.KeyDown ? PcKey{pkBreak, 0} : NoKey;
    // A release gives nothing. (Windows puts the character composed with
    // Alt and the keypad's digits on Alt's release, but wine puts the last
    // key's character on every modifier's release: the composition is not
    // read.)
    if (!key.KeyDown) return NoKey;

    uint32_t state = key.ControlState;
    bool ctrl = state & (KeyStateLeftCtrl | KeyStateRightCtrl);
    bool alt = state & (KeyStateLeftAlt | KeyStateRightAlt);
    uint8_t mods = uint8_t(((state & KeyStateShift) ? ModShift : 0) | (ctrl ? ModCtrl : 0) | (alt ? ModAlt : 0));
    // AltGr is Ctrl with Alt to the console; where the layout gives it a
    // character of its own, that character is the key.
    if (ctrl && alt && key.Char >= 0x20 && key.Char != 0x7F) return Typed(key.Char);

    ScanEntry entry = key.ScanCode < ScanTableSize ? Scans.Entries[key.ScanCode] : ScanEntry{};
    if (state & KeyStateEnhanced) return GreyKey(entry, key.ScanCode, mods);
    switch (entry.Place) {
    case placeNone:
        // No key of the PC's table (a character the console made up, such
        // as pasted text or an input method's): its character, if any.
        return Typed(key.Char);
    case placeFunction:
        return Extended(ScanCodeFor(entry.Key, mods));
    case placeKeypad:
        // Alt with the keypad's digits composes a character on Windows (see
        // the release above): the digits themselves give nothing. NumLock
        // makes the keys digits, which the console types.
        if (alt) return NoKey;
        if (key.Char != 0) return Typed(key.Char);
        return Extended(ScanCodeFor(entry.Key, mods));
    case placeKeypadFive:
        return alt ? NoKey : Typed(key.Char);
    case placeKeypadSign:
        return alt ? Extended(NoCodeScan) : Plain(uint8_t(entry.Plain));
    case placeEsc:
        return alt ? Extended(NoCodeScan) : Plain(27);
    case placeBackspace:
        return alt ? Extended(scanAltBackspace) : Plain(ctrl ? 0x7F : 8);
    case placeTab:
        return mods != 0 ? Extended(ScanCodeFor(keyBackTab, mods)) : Plain(9);
    case placeEnter:
        return alt ? Extended(scanAltEnter) : Plain(ctrl ? 10 : 13);
    case placeSpace:
        return Plain(' ');  // the PC ignores Ctrl and Alt on the space bar
    case placeTyping:
        if (alt) {
            // Alt gives the key's own code, by its place, whatever the layout.
            uint8_t scan = AltScanForChar(uint8_t(entry.Plain));
            return Extended(scan != 0 ? scan : NoCodeScan);
        }
        if (ctrl) return CtrlTyped(key.Char, entry.Plain);
        return Typed(key.Char);
    }
    return NoKey;
}

void ShowConsoleKey(const ConsoleKey& key, char* text, size_t size)
{
    std::snprintf(text,
                  size,
                  "VK %02Xh, scan %02Xh, char %04Xh, state %04Xh",
                  unsigned(key.VirtualKey),
                  unsigned(key.ScanCode),
                  unsigned(key.Char),
                  unsigned(key.ControlState));
}
