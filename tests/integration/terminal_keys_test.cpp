// SPDX-License-Identifier: MIT
// Every key from the bytes a terminal sends to the KeyCode the program sees:
// the terminal's key decoder turns the bytes into the PC keyboard's, and the
// in-memory console hands those to ReadKeyEvent. A wrong entry in the
// decoder's tables or in the toolkit's key table fails here.
#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

#include "platform/memory/memory_console.h"
#include "platform/pc/pc_keyboard.h"
#include "platform/terminal/key_decoder.h"
#include "toolkit/toolkit.h"

namespace {

struct WalkCase {
    std::string Key;
    std::string Bytes;  // what the terminal sends
    bool Extended;
    uint8_t Raw;
    KeyCode Code;
};

// The PC bytes the decoder makes of what a terminal sent, once nothing more
// has come for long past any timeout.
std::string Decode(const std::string& bytes)
{
    // No terminal's own strings: the conventions every terminal gets.
    KeyDecoder decoder(TerminalKeys{}, true);
    decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
    std::string pc;
    uint8_t out[2];
    for (int n; (n = decoder.TakeKey(10000, out)) != 0;) pc.append(reinterpret_cast<char*>(out), size_t(n));
    return pc;
}

// xterm's function keys: F1-F4 as SS3 P..S, with a modifier CSI 1 ; m P..S;
// F5-F12 as CSI n ~ or CSI n ; m ~. m is 2 for Shift, 3 Alt, 5 Ctrl.
std::string XtermFunctionKey(int k, int modifier)
{
    static const int Numbers[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    if (k <= 4) {
        char final = char('P' + k - 1);
        return modifier == 1 ? std::string("\x1bO") + final : "\x1b[1;" + std::to_string(modifier) + final;
    }
    std::string s = "\x1b[" + std::to_string(Numbers[k - 1]);
    if (modifier != 1) s += ";" + std::to_string(modifier);
    return s + "~";
}

struct FunctionFamily {
    const char* Name;
    int XtermModifier;
    PcScanCode F1, F11, F12;
    KeyCode FirstCode;
};

constexpr FunctionFamily Families[] = {
    {"", 1, scanF1, scanF11, scanF12, kcF1},
    {"Shift-", 2, scanShiftF1, scanShiftF11, scanShiftF12, kcShiftF1},
    {"Ctrl-", 5, scanCtrlF1, scanCtrlF11, scanCtrlF12, kcCtrlF1},
    {"Alt-", 3, scanAltF1, scanAltF11, scanAltF12, kcAltF1},
};

struct AltKey {
    char Ch;
    PcScanCode Scan;
};

// ESC before a typing key is Alt with it; the PC gives every Alt-letter,
// Alt-digit and Alt-punctuation key a code the program leaves without meaning.
constexpr AltKey AltKeys[] = {
    {'q', scanAltQ},         {'w', scanAltW},      {'e', scanAltE},           {'r', scanAltR},
    {'t', scanAltT},         {'y', scanAltY},      {'u', scanAltU},           {'i', scanAltI},
    {'o', scanAltO},         {'p', scanAltP},      {'a', scanAltA},           {'s', scanAltS},
    {'d', scanAltD},         {'f', scanAltF},      {'g', scanAltG},           {'h', scanAltH},
    {'j', scanAltJ},         {'k', scanAltK},      {'l', scanAltL},           {'z', scanAltZ},
    {'x', scanAltX},         {'c', scanAltC},      {'v', scanAltV},           {'b', scanAltB},
    {'n', scanAltN},         {'m', scanAltM},      {'1', scanAlt1},           {'2', scanAlt2},
    {'3', scanAlt3},         {'4', scanAlt4},      {'5', scanAlt5},           {'6', scanAlt6},
    {'7', scanAlt7},         {'8', scanAlt8},      {'9', scanAlt9},           {'0', scanAlt0},
    {'-', scanAltMinus},     {'=', scanAltEquals}, {'[', scanAltLeftBracket}, {']', scanAltRightBracket},
    {';', scanAltSemicolon}, {'\'', scanAltQuote}, {'`', scanAltBackquote},   {'\\', scanAltBackslash},
    {',', scanAltComma},     {'.', scanAltPeriod}, {'/', scanAltSlash},
};

// Every key the PC keyboard has a name for, as xterm sends it. The decoder
// takes xterm's forms on every terminal, so no terminfo entry is needed.
std::vector<WalkCase> WalkCases()
{
    std::vector<WalkCase> cases = {
        {"Up", "\x1b[A", true, scanUp, kcUp},
        {"Down", "\x1b[B", true, scanDown, kcDown},
        {"Right", "\x1b[C", true, scanRight, kcRight},
        {"Left", "\x1b[D", true, scanLeft, kcLeft},
        {"Home", "\x1b[H", true, scanHome, kcHome},
        {"End", "\x1b[F", true, scanEnd, kcEnd},
        {"PgUp", "\x1b[5~", true, scanPgUp, kcPgUp},
        {"PgDn", "\x1b[6~", true, scanPgDn, kcPgDn},
        {"Ins", "\x1b[2~", true, scanIns, kcIns},
        {"Del", "\x1b[3~", true, scanDel, kcDel},
        {"Shift-Up", "\x1b[1;2A", true, scanUp, kcUp},
        {"Ctrl-Right", "\x1b[1;5C", true, scanCtrlRight, kcCtrlRight},
        {"Ctrl-Left", "\x1b[1;5D", true, scanCtrlLeft, kcCtrlLeft},
        {"Ctrl-Home", "\x1b[1;5H", true, scanCtrlHome, kcCtrlHome},
        {"Ctrl-End", "\x1b[1;5F", true, scanCtrlEnd, kcCtrlEnd},
        {"Ctrl-PgUp", "\x1b[5;5~", true, scanCtrlPgUp, kcCtrlPgUp},
        {"Ctrl-PgDn", "\x1b[6;5~", true, scanCtrlPgDn, kcCtrlPgDn},
        {"Ctrl-Up", "\x1b[1;5A", true, scanCtrlUp, kcNone},
        {"Ctrl-Down", "\x1b[1;5B", true, scanCtrlDown, kcNone},
        {"Ctrl-Ins", "\x1b[2;5~", true, scanCtrlIns, kcNone},
        {"Ctrl-Del", "\x1b[3;5~", true, scanCtrlDel, kcNone},
        {"Alt-Up", "\x1b[1;3A", true, scanAltUp, kcNone},
        {"Alt-Down", "\x1b[1;3B", true, scanAltDown, kcNone},
        {"Alt-Right", "\x1b[1;3C", true, scanAltRight, kcNone},
        {"Alt-Left", "\x1b[1;3D", true, scanAltLeft, kcNone},
        {"Alt-Home", "\x1b[1;3H", true, scanAltHome, kcNone},
        {"Alt-End", "\x1b[1;3F", true, scanAltEnd, kcNone},
        {"Alt-PgUp", "\x1b[5;3~", true, scanAltPgUp, kcNone},
        {"Alt-PgDn", "\x1b[6;3~", true, scanAltPgDn, kcNone},
        {"Alt-Ins", "\x1b[2;3~", true, scanAltIns, kcNone},
        {"Alt-Del", "\x1b[3;3~", true, scanAltDel, kcNone},
        {"Shift-Tab", "\x1b[Z", true, scanShiftTab, kcShiftTab},
        {"Ctrl-Shift-Tab", "\x1b[1;5Z", true, scanCtrlTab, kcNone},
        {"Alt-Tab", "\x1b\t", true, scanAltTab, kcNone},
        {"Alt-Enter", "\x1b\r", true, scanAltEnter, kcNone},
        {"Alt-Backspace", "\x1b\x7f", true, scanAltBackspace, kcNone},
        {"Ctrl-2", std::string(1, '\0'), true, scanCtrl2, kcNone},
        // The plain keys, each with the class of its character.
        {"Enter", "\r", false, 13, kcEnter},
        {"Tab", "\t", false, 9, kcTab},
        {"Backspace", "\x7f", false, 8, kcBackspace},
        {"Esc", "\x1b", false, 27, kcEsc},
        {"space", " ", false, ' ', kcSpace},
        {"digit", "7", false, '7', kcDigit},
        {"minus", "-", false, '-', kcDigit},
        {"full stop", ".", false, '.', kcDigit},
        {"letter", "q", false, 'q', kcPrintable},
        {"slash", "/", false, '/', kcPrintable},
        {"e acute", "\xc3\xa9", false, 0x82, kcPrintable},
        {"Ctrl-A", "\x01", false, 1, kcControl},
        {"Ctrl-K", "\x0b", false, 11, kcNone},
    };
    for (const FunctionFamily& family : Families) {
        for (int k = 1; k <= 10; ++k)
            cases.push_back({family.Name + ("F" + std::to_string(k)),
                             XtermFunctionKey(k, family.XtermModifier),
                             true,
                             uint8_t(family.F1 + k - 1),
                             KeyCode(family.FirstCode + k - 1)});
        cases.push_back(
            {family.Name + std::string("F11"), XtermFunctionKey(11, family.XtermModifier), true, family.F11, kcNone});
        cases.push_back(
            {family.Name + std::string("F12"), XtermFunctionKey(12, family.XtermModifier), true, family.F12, kcNone});
    }
    for (const AltKey& key : AltKeys) {
        cases.push_back({std::string("Alt-") + key.Ch, std::string("\x1b") + key.Ch, true, key.Scan, kcNone});
        if (key.Ch >= 'a' && key.Ch <= 'z')
            cases.push_back({std::string("Alt-Shift-") + key.Ch,
                             std::string("\x1b") + char(key.Ch - 'a' + 'A'),
                             true,
                             key.Scan,
                             kcNone});
    }
    return cases;
}

TEST(TerminalKeys, EveryNamedKeyReachesItsKeyCode)
{
    for (const WalkCase& c : WalkCases()) {
        std::string pc = Decode(c.Bytes);
        ASSERT_EQ(pc.size(), c.Extended ? 2u : 1u) << c.Key << ": one key from the decoder";
        MemoryConsole::Reset();
        MemoryConsole::QueueKeys(pc);
        KeyEvent key = ReadKeyEvent();
        EXPECT_EQ(key.Extended, c.Extended) << c.Key;
        EXPECT_EQ(key.Raw, c.Raw) << c.Key;
        EXPECT_EQ(key.Code, c.Code) << c.Key;
        EXPECT_EQ(MemoryConsole::KeysLeft(), 0u) << c.Key;
    }
}

// The scan codes no key above delivers have no meaning either; 255, which no
// standard key sends, is the one among them with a code of its own.
TEST(TerminalKeys, EveryOtherScanCodeHasNoKeyCode)
{
    std::bitset<256> reached;
    for (const WalkCase& c : WalkCases())
        if (c.Extended) reached.set(c.Raw);
    for (int scan = 0; scan <= 255; ++scan) {
        if (reached[size_t(scan)]) continue;
        EXPECT_EQ(TranslateKey(uint8_t(scan), true), scan == scan255 ? kcScan255 : kcNone) << "scan " << scan;
    }
}

}  // namespace
