// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/memory_console.h"
#include "tests/support/pc_keys.h"
#include "toolkit/toolkit.h"

namespace {

struct ScanRange {
    int FirstScan, LastScan;
    KeyCode FirstCode;
};

// The keyboard's side of the key table, written as the ranges a PC delivers.
constexpr ScanRange ExtendedKeys[] = {
    {59, 68, kcF1},          {84, 93, kcShiftF1},    {94, 103, kcCtrlF1},   {104, 113, kcAltF1},
    {72, 72, kcUp},          {80, 80, kcDown},       {77, 77, kcRight},     {75, 75, kcLeft},
    {116, 116, kcCtrlRight}, {115, 115, kcCtrlLeft}, {83, 83, kcDel},       {82, 82, kcIns},
    {71, 71, kcHome},        {79, 79, kcEnd},        {73, 73, kcPgUp},      {81, 81, kcPgDn},
    {255, 255, kcScan255},   {119, 119, kcCtrlHome}, {117, 117, kcCtrlEnd}, {132, 132, kcCtrlPgUp},
    {118, 118, kcCtrlPgDn},  {15, 15, kcShiftTab},
};

constexpr ScanRange PlainKeys[] = {
    {1, 7, kcControl},
    {8, 8, kcBackspace},
    {9, 9, kcTab},
    {10, 10, kcControl},
    {11, 11, kcNone},
    {12, 12, kcControl},
    {13, 13, kcEnter},
    {14, 26, kcControl},
    {27, 27, kcEsc},
    {28, 31, kcControl},
    {32, 32, kcSpace},
    {33, 44, kcPrintable},
    {45, 46, kcDigit},
    {47, 47, kcPrintable},
    {48, 57, kcDigit},
    {58, 255, kcPrintable},
};

KeyCode Expected(const ScanRange* begin, const ScanRange* end, int raw, bool families)
{
    for (const ScanRange* r = begin; r != end; ++r)
        if (raw >= r->FirstScan && raw <= r->LastScan)
            return KeyCode(families ? r->FirstCode + (raw - r->FirstScan) : r->FirstCode);
    return kcNone;
}

TEST(TranslateKey, EveryScanCodeAndCharacter)
{
    for (int raw = 0; raw <= 255; ++raw) {
        EXPECT_EQ(TranslateKey(uint8_t(raw), true),
                  Expected(std::begin(ExtendedKeys), std::end(ExtendedKeys), raw, true))
            << "extended " << raw;
        if (raw == 0) continue;  // a zero byte always starts an extended key
        EXPECT_EQ(TranslateKey(uint8_t(raw), false), Expected(std::begin(PlainKeys), std::end(PlainKeys), raw, false))
            << "plain " << raw;
    }
}

struct ReadCase {
    std::string Keys;
    uint8_t Raw;
    bool Extended;
    KeyCode Code;
};

TEST(ReadKeyEvent, DeliversRawExtendedAndCode)
{
    const ReadCase cases[] = {
        {PcKeys::F1, 59, true, kcF1},
        {PcKeys::Extended(113), 113, true, kcAltF10},
        {PcKeys::ShiftTab, 15, true, kcShiftTab},
        {PcKeys::Tab, 9, false, kcTab},
        {"\x01", 1, false, kcControl},
        {"\x0b", 11, false, kcNone},
        {PcKeys::Extended(30), 30, true, kcNone},  // Alt-A
        {PcKeys::Extended(char(255)), 255, true, kcScan255},
        {"/", '/', false, kcPrintable},
        {"\x7f", 127, false, kcPrintable},
        {"\xe9", 0xE9, false, kcPrintable},
        {"-", '-', false, kcDigit},
    };
    for (const ReadCase& c : cases) {
        MemoryConsole::Reset();
        MemoryConsole::QueueKeys(c.Keys);
        KeyEvent key = ReadKeyEvent();
        EXPECT_EQ(key.Raw, c.Raw);
        EXPECT_EQ(key.Extended, c.Extended) << int(c.Raw);
        EXPECT_EQ(key.Code, c.Code) << int(c.Raw);
        EXPECT_EQ(MemoryConsole::KeysLeft(), 0u);
    }
}

TEST(Beep, PlaysOneToneOf250HzFor50Ms)
{
    MemoryConsole::Reset();
    Beep();
    ASSERT_EQ(MemoryConsole::Tones().size(), 1u);
    EXPECT_EQ(MemoryConsole::Tones()[0], (MemoryConsole::Tone{250, 50}));
}

struct ShapeCase {
    bool Colour;
    void (*Shape)();
    uint8_t Start, End;
};

TEST(CursorShapes, ScanLinesPerDisplay)
{
    const ShapeCase cases[] = {
        {true, CursorNormal, 6, 7},
        {true, CursorBlock, 0, 7},
        {true, CursorHidden, 0x20, 0x20},
        {false, CursorNormal, 12, 13},
        {false, CursorBlock, 0, 13},
        {false, CursorHidden, 0x20, 0x20},
    };
    for (const ShapeCase& c : cases) {
        MemoryConsole::Reset();
        ColourDisplay = c.Colour;
        c.Shape();
        EXPECT_EQ(PcScreen.CursorStart, c.Start);
        EXPECT_EQ(PcScreen.CursorEnd, c.End);
    }
    ColourDisplay = true;
}

}  // namespace
