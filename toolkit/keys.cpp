// SPDX-License-Identifier: MIT
// Key codes, the beep and the cursor shapes.
#include <array>

#include "platform/console.h"
#include "platform/pc/pc_keyboard.h"
#include "toolkit/toolkit.h"

namespace {

// KeyCode of every PC scan code an extended key can carry; kcNone where the
// program gives the key no meaning (the Alt-letters among them).
constexpr std::array<KeyCode, 256> MakeScanCodeTable()
{
    std::array<KeyCode, 256> table{};
    for (size_t k = 0; k < 10; ++k) {
        table[scanF1 + k] = KeyCode(kcF1 + k);
        table[scanShiftF1 + k] = KeyCode(kcShiftF1 + k);
        table[scanCtrlF1 + k] = KeyCode(kcCtrlF1 + k);
        table[scanAltF1 + k] = KeyCode(kcAltF1 + k);
    }
    table[scanUp] = kcUp;
    table[scanDown] = kcDown;
    table[scanRight] = kcRight;
    table[scanLeft] = kcLeft;
    table[scanCtrlRight] = kcCtrlRight;
    table[scanCtrlLeft] = kcCtrlLeft;
    table[scanDel] = kcDel;
    table[scanIns] = kcIns;
    table[scanHome] = kcHome;
    table[scanEnd] = kcEnd;
    table[scanPgUp] = kcPgUp;
    table[scanPgDn] = kcPgDn;
    table[scan255] = kcScan255;
    table[scanCtrlHome] = kcCtrlHome;
    table[scanCtrlEnd] = kcCtrlEnd;
    table[scanCtrlPgUp] = kcCtrlPgUp;
    table[scanCtrlPgDn] = kcCtrlPgDn;
    table[scanShiftTab] = kcShiftTab;
    return table;
}

// KeyCode of every plain character. 11 (Ctrl-K) belongs to no class.
constexpr std::array<KeyCode, 256> MakePlainTable()
{
    std::array<KeyCode, 256> table{};
    for (size_t ch = 1; ch <= 31; ++ch) table[ch] = kcControl;
    for (size_t ch = 33; ch <= 255; ++ch) table[ch] = kcPrintable;
    for (size_t ch = '0'; ch <= '9'; ++ch) table[ch] = kcDigit;
    table['-'] = kcDigit;
    table['.'] = kcDigit;
    table[8] = kcBackspace;
    table[9] = kcTab;
    table[13] = kcEnter;
    table[27] = kcEsc;
    table[32] = kcSpace;
    table[11] = kcNone;
    table[0] = kcNone;
    return table;
}

constexpr std::array<KeyCode, 256> ScanCodeKeys = MakeScanCodeTable();
constexpr std::array<KeyCode, 256> PlainKeys = MakePlainTable();

constexpr uint16_t BeepHz = 250;
constexpr uint16_t BeepMs = 50;

// Scan lines of the cursor shapes. A monochrome adapter's character cell has
// 14 scan lines against the colour adapter's 8, hence the offset of 6.
constexpr uint8_t NormalStartColour = 6, NormalEndColour = 7;
constexpr uint8_t MonochromeOffset = 6;
constexpr uint8_t HiddenLines = 0x20;

}  // namespace

KeyCode TranslateKey(uint8_t raw, bool extended) { return extended ? ScanCodeKeys[raw] : PlainKeys[raw]; }

KeyEvent ReadKeyEvent()
{
    KeyEvent key{};
    uint8_t ch = ReadKeyChar();
    key.Extended = ch == 0;
    key.Raw = key.Extended ? ReadKeyChar() : ch;
    key.Code = TranslateKey(key.Raw, key.Extended);
    return key;
}

void Beep()
{
    ToneOn(BeepHz);
    WaitMs(BeepMs);
    ToneOff();
}

void CursorHidden() { SetCursorType(HiddenLines, HiddenLines); }

void CursorNormal()
{
    uint8_t offset = ColourDisplay ? 0 : MonochromeOffset;
    SetCursorType(uint8_t(NormalStartColour + offset), uint8_t(NormalEndColour + offset));
}

void CursorBlock()
{
    uint8_t offset = ColourDisplay ? 0 : MonochromeOffset;
    SetCursorType(0, uint8_t(NormalEndColour + offset));
}
