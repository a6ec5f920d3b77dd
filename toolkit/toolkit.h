// SPDX-License-Identifier: MIT
// The screen toolkit: display mode and colour scheme, framed windows and
// centred text, key codes with the beep and the cursor shapes, and the
// one-line field editor.
//
// Most operations take their parameters through the interface variables
// below: the caller sets them, then calls the operation that reads them.
#pragma once

#include <cstdint>

#include "platform/short_text.h"

// --- Interface variables ----------------------------------------------------

extern bool ColourDisplay;                            // a colour adapter is in use
extern bool Highlight;                                // on a monochrome display: SetColours gives inverse video
extern uint8_t WinLeft, WinTop, WinRight, WinBottom;  // a window's frame cells
extern uint8_t FrameFg, FrameBg;
extern uint8_t TextFg, TextBg;
extern uint8_t HiFg, HiBg;
extern uint8_t FrameStyle;  // 1..15, row of FrameStyleTable
extern uint8_t InputClass;  // 1..9, the CharClass that EditField accepts

// --- Display mode and colour scheme -----------------------------------------

void InitScreen();
void SetColours(uint8_t fg, uint8_t bg);

// --- Framed windows and centred text ----------------------------------------

constexpr int FrameStyleCount = 15;
constexpr int FramePieceCount = 15;
// Columns: top-left, top, top-right, left, right, bottom-left, bottom,
// bottom-right, left tee, inner horizontal, right tee, top tee, inner
// vertical, bottom tee, cross. CP437 code points.
extern const uint8_t FrameStyleTable[FrameStyleCount][FramePieceCount];
// The FrameStyle of a double-line frame, and of one drawn in blanks.
constexpr uint8_t FrameStyleDoubleLine = 3;
constexpr uint8_t FrameStyleBlank = 1;

void DrawWindow(bool fill);
// Writes the text centred on column 41 of the row, in the current colours.
void CentreChars(uint8_t row, const uint8_t* chars, int count);
void CentreText(uint8_t row, const char* text);
template <int N>
void CentreText(uint8_t row, const ShortText<N>& text)
{
    CentreChars(row, text.Chars, text.Len);
}

// --- Key codes, beep and cursor shapes --------------------------------------

enum KeyCode : uint8_t {
    kcNone = 0,
    kcF1 = 1,
    kcF2,
    kcF3,
    kcF4,
    kcF5,
    kcF6,
    kcF7,
    kcF8,
    kcF9,
    kcF10,
    kcShiftF1 = 11,
    kcShiftF2,
    kcShiftF3,
    kcShiftF4,
    kcShiftF5,
    kcShiftF6,
    kcShiftF7,
    kcShiftF8,
    kcShiftF9,
    kcShiftF10,
    kcCtrlF1 = 21,
    kcCtrlF2,
    kcCtrlF3,
    kcCtrlF4,
    kcCtrlF5,
    kcCtrlF6,
    kcCtrlF7,
    kcCtrlF8,
    kcCtrlF9,
    kcCtrlF10,
    kcAltF1 = 31,
    kcAltF2,
    kcAltF3,
    kcAltF4,
    kcAltF5,
    kcAltF6,
    kcAltF7,
    kcAltF8,
    kcAltF9,
    kcAltF10,
    kcUp = 41,
    kcDown = 42,
    kcRight = 43,
    kcLeft = 44,
    kcCtrlRight = 45,
    kcCtrlLeft = 46,
    kcDel = 47,
    kcIns = 48,
    kcHome = 49,
    kcEnd = 50,
    kcPgUp = 51,
    kcPgDn = 52,
    kcScan255 = 53,
    kcCtrlHome = 54,
    kcCtrlEnd = 55,
    kcCtrlPgUp = 56,
    kcCtrlPgDn = 57,
    kcEnter = 58,
    kcTab = 59,
    kcShiftTab = 60,
    kcBackspace = 61,
    kcEsc = 62,
    kcControl = 63,
    kcPrintable = 64,
    kcDigit = 65,
    kcSpace = 66,
};

struct KeyEvent {
    uint8_t Raw;    // the character, or the scan code of an extended key
    bool Extended;  // the keyboard delivered 0 and then a scan code
    KeyCode Code;
};

// Translation without reading: what ReadKeyEvent makes of one key.
KeyCode TranslateKey(uint8_t raw, bool extended);
KeyEvent ReadKeyEvent();
void Beep();
void CursorHidden();
void CursorNormal();
void CursorBlock();

// --- Line field editor ------------------------------------------------------

enum CharClass : uint8_t {
    ClassDigits = 1,
    ClassSignedDigits = 2,
    ClassReal = 3,
    ClassPrintable = 4,
    ClassHex = 5,
    ClassDosName = 6,
    ClassPath = 7,
    ClassWildcardPath = 8,
    ClassYesNo = 9,
};

bool InClass(uint8_t charClass, uint8_t ch);
// The conversion a real-number field is tested with on leaving: 0 when the
// whole text is a number, otherwise the position (from 1) of the first
// character that does not fit, one past the end when the text stops too soon.
int ConvertReal(const uint8_t* text, int length);
void EditField(EditText& buffer, bool stay);
