// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/memory/memory_console.h"
#include "platform/pc/pc_keyboard.h"
#include "tests/support/pc_keys.h"
#include "toolkit/toolkit.h"

namespace {

// The plain characters a PC delivers, as the classes of the key codes group
// them. The extended keys are walked from a terminal's bytes in
// tests/integration/terminal_keys_test.cpp.
struct CharRange {
    int First, Last;
    KeyCode Code;
};

constexpr CharRange PlainKeys[] = {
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

TEST(TranslateKey, EveryPlainCharacter)
{
    // 0 is left out: a zero byte always starts an extended key.
    for (const CharRange& range : PlainKeys)
        for (int ch = range.First; ch <= range.Last; ++ch)
            EXPECT_EQ(TranslateKey(uint8_t(ch), false), range.Code) << "plain " << ch;
}

struct ReadCase {
    std::string Keys;
    uint8_t Raw;
    bool Extended;
    KeyCode Code;
};

TEST(ReadKeyEvent, DeliversRawExtendedAndCode)
{
    // Raw is the number the PC's keyboard delivers, written out here as the
    // PC's own tables give it: a wrong value behind a scan code's name shows.
    const ReadCase cases[] = {
        {PcKeys::F1, 59, true, kcF1},
        {PcKeys::Extended(scanAltF10), 113, true, kcAltF10},
        {PcKeys::ShiftTab, 15, true, kcShiftTab},
        {PcKeys::Tab, 9, false, kcTab},
        {"\x01", 1, false, kcControl},
        {"\x0b", 11, false, kcNone},
        {PcKeys::Extended(scanAltA), 30, true, kcNone},
        {PcKeys::Extended(scan255), 255, true, kcScan255},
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
