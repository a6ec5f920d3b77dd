// SPDX-License-Identifier: MIT
// Key decoding: the bytes terminals send, turned into the PC keyboard's bytes.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/pc/pc_keyboard.h"
#include "platform/terminal/terminal_caps.h"
#include "tests/support/case_names.h"

namespace {

// The string of cap in term's terminfo entry as infocmp prints it, a reader
// apart from the console's: what the terminal sends for that key ("" when
// the entry has none). At the end of this file.
std::string TerminfoString(const char* term, const char* cap);

// Keys written as text so that a failure shows what came: "x72" is the
// extended key with scan code 72, "c13" the plain character 13.
std::string X(int scan) { return "x" + std::to_string(scan) + " "; }
// The trailing space belongs to the text. TakeAll joins keys with nothing between them, so
// expected strings must be built with X and C too: C('x') + C(27) is "c120 c27 ".
std::string C(int ch) { return "c" + std::to_string(ch) + " "; }
// What the tests expect for input that has no PC character, so such input still shows as a key
// instead of vanishing. It must stay above the tables that use it, since objects in one file are
// initialised in the order they are written.
const std::string NoCode = X(scanCtrl2);

// Drains the decoder at one fixed moment, so only waits that are over by nowMs count. TakeKey
// returns the number of bytes it wrote: 0 ends the loop, 1 is a plain character, 2 is an extended
// key, a 0 followed by its scan code. A pair that does not begin with 0 becomes "bad ", which no
// expected string contains.
std::string TakeAll(KeyDecoder& decoder, int64_t nowMs)
{
    std::string keys;
    uint8_t out[2];
    for (int n; (n = decoder.TakeKey(nowMs, out)) != 0;)
        keys += n == 1 ? C(out[0]) : (out[0] == 0 ? X(out[1]) : "bad ");
    return keys;
}

// The length is passed along, so a NUL inside a std::string reaches the decoder. A plain literal
// given here is converted up to its first NUL, which is why cases with a NUL build their string
// with an explicit length.
void Feed(KeyDecoder& decoder, const std::string& bytes, int64_t nowMs)
{
    decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nowMs);
}

// The key strings of term's own entry, as the console reads them; none for
// nullptr (the conventions alone).
TerminalKeys KeysOf(const char* term)
{
    if (term == nullptr) return TerminalKeys{};
    TerminalDescription terminal = LoadTerminal(term);
    // ADD_FAILURE records the failure and goes on. The fatal ASSERT macros cannot be used in a
    // function that returns a value. A missing entry is thus named in the output before the key
    // comparisons that follow from it.
    if (!terminal.OwnEntry) ADD_FAILURE() << "no terminfo entry for " << term << " (ncurses-term)";
    return terminal.Keys;
}

// A decoder for one terminal, built from its entry as the console builds it.
class TerminalDecoder {
public:
    explicit TerminalDecoder(const char* term, bool utf8 = true) : decoder_(KeysOf(term), utf8) {}
    KeyDecoder& get() { return decoder_; }

    // The whole of bytes arrives in one read, long after the last one; what is
    // delivered once nothing more has come for a long while.
    std::string Decode(const std::string& bytes)
    {
        // The first call feeds at 10000 and takes at 15000, the second feeds at 20000. The 5000 ms
        // pause is longer than both the 25 ms wait for a lone ESC and the 1000 ms wait for an
        // unfinished sequence, so nothing is left undecided. The decoder itself is kept between
        // calls, so state left over by one input would show up in the next.
        nowMs_ += 10000;
        Feed(decoder_, bytes, nowMs_);
        return TakeAll(decoder_, nowMs_ + 5000);
    }

private:
    KeyDecoder decoder_;
    // Moved only by Decode. Tests that feed through get() bring their own times and should not mix
    // them with Decode calls, or the clock could run backwards.
    int64_t nowMs_ = 0;
};

// --- The terminals' own key strings -------------------------------------------

struct CapKey {
    // Name of a terminfo capability, looked up with TerminfoString; Scan is the PC scan code its
    // string must decode to.
    std::string Cap;
    int Scan;
};

// Ten function keys in a row: kfFIRST.. give the ten scan codes from firstScan.
std::vector<CapKey> TenFunctionKeys(int first, int firstScan)
{
    std::vector<CapKey> keys;
    // Relies on the ten scan codes being consecutive. TenFunctionKeys(11, scanShiftF1) pairs kf11
    // with scanShiftF1, kf12 with the code after it, and so on to kf20 with scanShiftF1 + 9, which
    // is Shift-F10.
    for (int k = 0; k < 10; ++k) keys.push_back({"kf" + std::to_string(first + k), firstScan + k});
    return keys;
}

const std::vector<CapKey> Arrows = {{"kcuu1", scanUp}, {"kcud1", scanDown}, {"kcuf1", scanRight}, {"kcub1", scanLeft}};
const std::vector<CapKey> FunctionKeys = TenFunctionKeys(1, scanF1);
const std::vector<CapKey> EditingKeys = {{"khome", scanHome},
                                         {"kend", scanEnd},
                                         {"kpp", scanPgUp},
                                         {"knp", scanPgDn},
                                         {"kich1", scanIns},
                                         {"kdch1", scanDel},
                                         {"kcbt", scanShiftTab}};
// xterm's banks of twelve: kf13 Shift-F1, kf25 Ctrl-F1, kf37 Ctrl-Shift-F1,
// kf49 Alt-F1, kf61 Alt-Shift-F1.
const std::vector<CapKey> XtermBanks = {{"kf11", scanF11},
                                        {"kf12", scanF12},
                                        {"kf13", scanShiftF1},
                                        {"kf22", scanShiftF10},
                                        {"kf25", scanCtrlF1},
                                        {"kf34", scanCtrlF10},
                                        {"kf37", scanCtrlF1},
                                        {"kf49", scanAltF1},
                                        {"kf58", scanAltF10},
                                        {"kf61", scanAltF1},
                                        {"kf24", scanShiftF12}};
// Ctrl with the arrows and the editing keys, as xterm and rxvt both send them.
const std::vector<CapKey> CtrlModified = {{"kLFT5", scanCtrlLeft},
                                          {"kRIT5", scanCtrlRight},
                                          {"kHOM5", scanCtrlHome},
                                          {"kEND5", scanCtrlEnd},
                                          {"kPRV5", scanCtrlPgUp},
                                          {"kNXT5", scanCtrlPgDn},
                                          {"kUP5", scanCtrlUp},
                                          {"kDN5", scanCtrlDown}};
// The digit in such a name is xterm's modifier number, 3 for Alt and 5 for Ctrl; a name without
// one is the Shift form. Shift with an arrow has no scan code of its own here, so kLFT must give
// the plain Left.
const std::vector<CapKey> XtermModified = {{"kLFT", scanLeft}, {"kRIT3", scanAltRight}, {"kDC5", scanCtrlDel}};
// Twenty function keys: Shift-F1..F10 send F11..F20.
const std::vector<CapKey> TwentyKeys = TenFunctionKeys(11, scanShiftF1);
const std::vector<CapKey> RxvtModified = {{"kDC", scanDel}, {"kUP", scanUp}};
// From kf11 on this terminal counts as a twenty-key one: kf(10 + n) is Shift-Fn, so kf17 is
// Shift-F7. The Find and Select keys stand in for Home and End. Only capabilities present in the
// entry may be listed, because a missing one ends the test.
const std::vector<CapKey> Vt220Keys = {{"kf1", scanF1},
                                       {"kf4", scanF4},
                                       {"kf6", scanF6},
                                       {"kf10", scanF10},
                                       {"kf11", scanShiftF1},
                                       {"kf14", scanShiftF4},
                                       {"kf17", scanShiftF7},
                                       {"kf20", scanShiftF10},
                                       {"kfnd", scanHome},
                                       {"kslt", scanEnd},
                                       {"kich1", scanIns},
                                       {"kdch1", scanDel},
                                       {"kpp", scanPgUp},
                                       {"knp", scanPgDn}};
const std::vector<CapKey> ScreenKeys = {{"kf11", scanF11}, {"kf12", scanF12}};

struct TerminalCase {
    const char* Term;
    // The groups are copied in when Terminals is initialised, so each group table must be defined
    // above it; otherwise an empty vector would be copied and its keys would go untested without
    // any failure.
    std::vector<std::vector<CapKey>> Groups;
};

// The same capability can mean different keys: kf11 is F11 in the xterm, tmux and screen rows but
// Shift-F1 for linux, rxvt-unicode and vt220. A new terminal needs the groups that match its own
// numbering.
const TerminalCase Terminals[] = {
    {"xterm-256color", {Arrows, FunctionKeys, EditingKeys, XtermBanks, CtrlModified, XtermModified}},
    {"xterm", {Arrows, FunctionKeys, EditingKeys, XtermBanks, CtrlModified, XtermModified}},
    {"tmux-256color", {Arrows, FunctionKeys, EditingKeys, XtermBanks, CtrlModified, XtermModified}},
    {"screen", {Arrows, FunctionKeys, EditingKeys, ScreenKeys}},
    {"linux", {Arrows, FunctionKeys, EditingKeys, TwentyKeys}},
    {"rxvt-unicode", {Arrows, FunctionKeys, EditingKeys, TwentyKeys, CtrlModified, RxvtModified}},
    {"vt220", {Arrows, Vt220Keys}},
    {"vt100", {Arrows, FunctionKeys}},
};

TEST(KeyDecoderTerminfo, EveryKeyStringOfEachTerminalGivesItsPcScanCode)
{
    for (const TerminalCase& terminal : Terminals) {
        // One decoder serves all keys of a terminal, so a key that left state behind would spoil
        // the one after it.
        TerminalDecoder decoder(terminal.Term);
        for (const auto& group : terminal.Groups) {
            for (const CapKey& key : group) {
                // The bytes come from infocmp, while the decoder's table comes from LoadTerminal.
                // The two readings of the entry are thereby checked against each other. An absent
                // capability stops the whole test here, since an empty string would decode to no
                // key and say nothing useful.
                std::string s = TerminfoString(terminal.Term, key.Cap.c_str());
                ASSERT_FALSE(s.empty()) << terminal.Term << " has no " << key.Cap;
                EXPECT_EQ(decoder.Decode(s), X(key.Scan)) << terminal.Term << " " << key.Cap;
            }
        }
    }
}

// ESC before a key string is Alt with that key (rxvt, PuTTY, xterm's
// metaSendsEscape).
TEST(KeyDecoderTerminfo, EscBeforeAKeyStringIsAltWithThatKey)
{
    struct Case {
        const char* Term;
        const char* Cap;
        int Scan;
    };
    const Case cases[] = {
        {"rxvt-unicode", "kf1", scanAltF1},
        {"rxvt-unicode", "kf10", scanAltF10},
        {"xterm", "kf1", scanAltF1},
        {"linux", "kf5", scanAltF5},
        {"vt100", "kf9", scanAltF9},
        {"xterm", "kcuu1", scanAltUp},
        {"rxvt-unicode", "knp", scanAltPgDn},
        {"screen", "kdch1", scanAltDel},
    };
    for (const Case& c : cases) {
        TerminalDecoder decoder(c.Term);
        std::string s = TerminfoString(c.Term, c.Cap);
        ASSERT_FALSE(s.empty()) << c.Term << " has no " << c.Cap;
        // The key string starts with an ESC of its own. For xterm's kcuu1 the decoder receives ESC
        // ESC O A and must give one Alt-Up, not an Esc key followed by Up.
        EXPECT_EQ(decoder.Decode("\x1b" + s), X(c.Scan)) << c.Term << " ESC " << c.Cap;
    }
}

// The Linux console's Shift-Tab is ESC Tab; elsewhere ESC Tab is Alt-Tab.
TEST(KeyDecoderTerminfo, EscTabFollowsTheTerminal)
{
    TerminalDecoder linuxConsole("linux");
    EXPECT_EQ(linuxConsole.Decode("\x1b\t"), X(scanShiftTab));
    TerminalDecoder xterm("xterm");
    EXPECT_EQ(xterm.Decode("\x1b\t"), X(scanAltTab));
}

// Twenty-key terminals read the modified forms of F11..F20 as Shift-F1..F10
// with that modifier; elsewhere they are F11, F12, Shift-F3...
TEST(KeyDecoderTerminfo, NumberedFormsFollowTheTerminalsNumbering)
{
    struct Case {
        const char* Term;
        const char* Bytes;
        std::string Keys;
    };
    // Only the numbers 23 and 24 depend on the terminal: 23 is F11 on xterm and Shift-F1 on linux.
    // From 25 on both numberings agree, as F13 is Shift-F3 either way, and 34, F20, is Shift-F10.
    // That is why 25 and 34 can stand in Conventions, while 23 and 24 are tested here by terminal.
    const Case cases[] = {
        {"linux", "\x1b[23~", X(scanShiftF1)},
        {"rxvt-unicode", "\x1b[23^", X(scanCtrlF1)},
        {"rxvt-unicode", "\x1b[12^", X(scanCtrlF2)},
        {"xterm", "\x1b[23~", X(scanF11)},
        {"screen", "\x1b[24~", X(scanF12)},
        {"xterm", "\x1b[23;5~", X(scanCtrlF11)},
        {"vt220", "\x1b[28~", X(scanShiftF5)},
        {"linux", "\x1b[34~", X(scanShiftF10)},
    };
    for (const Case& c : cases) {
        TerminalDecoder decoder(c.Term);
        // The + 1 skips the leading ESC, so a failure message does not send a control sequence to
        // the terminal that displays it.
        EXPECT_EQ(decoder.Decode(c.Bytes), c.Keys) << c.Term << " " << c.Bytes + 1;
    }
}

// --- Conventions accepted on every terminal -------------------------------------

struct BytesCase {
    // Bytes is a std::string so that it can hold a NUL. Keys is built from X and C; an empty Keys
    // means that the input must deliver nothing.
    const char* Name;
    std::string Bytes;
    std::string Keys;
};

// The modifier parameter is 1 plus a sum of Shift 1, Alt 2, Ctrl 4 and Meta 8. So 5 is Ctrl; 7 is
// 1 + 2 + 4, Alt and Ctrl, read as Alt; 6 is 1 + 1 + 4, Shift and Ctrl, read as Ctrl; 9 is Meta.
// Most cases put several sequences in one read, so each must end exactly where the next begins.
const BytesCase Conventions[] = {
    {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", X(scanUp) + X(scanDown) + X(scanRight) + X(scanLeft)},
    {"SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", X(scanUp) + X(scanDown) + X(scanRight) + X(scanLeft)},
    {"Shift leaves an arrow as it is", "\x1b[1;2A", X(scanUp)},
    {"Ctrl-Right, Ctrl-Left", "\x1b[1;5C\x1b[1;5D", X(scanCtrlRight) + X(scanCtrlLeft)},
    {"Ctrl-Up, Ctrl-Down", "\x1b[1;5A\x1b[1;5B", X(scanCtrlUp) + X(scanCtrlDown)},
    {"Alt-Left", "\x1b[1;3D", X(scanAltLeft)},
    {"Home, End in each form",
     "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
     X(scanHome) + X(scanEnd) + X(scanHome) + X(scanEnd) + X(scanHome) + X(scanEnd) + X(scanHome) + X(scanEnd)},
    {"Ctrl-Home, Ctrl-End", "\x1b[1;5H\x1b[1;5F", X(scanCtrlHome) + X(scanCtrlEnd)},
    {"Ins, Del, PgUp, PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", X(scanIns) + X(scanDel) + X(scanPgUp) + X(scanPgDn)},
    {"Ctrl-PgUp, Ctrl-PgDn", "\x1b[5;5~\x1b[6;5~", X(scanCtrlPgUp) + X(scanCtrlPgDn)},
    {"F1-F4 in SS3 form", "\x1bOP\x1bOQ\x1bOR\x1bOS", X(scanF1) + X(scanF2) + X(scanF3) + X(scanF4)},
    {"F5-F10",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     X(scanF5) + X(scanF6) + X(scanF7) + X(scanF8) + X(scanF9) + X(scanF10)},
    {"F1-F5 numbered (rxvt, PuTTY)", "\x1b[11~\x1b[15~", X(scanF1) + X(scanF5)},
    {"F1-F5 of the Linux console", "\x1b[[A\x1b[[E", X(scanF1) + X(scanF5)},
    {"Shift-F1, Shift-F5", "\x1b[1;2P\x1b[15;2~", X(scanShiftF1) + X(scanShiftF5)},
    {"Ctrl-F1, Ctrl-F10", "\x1b[1;5P\x1b[21;5~", X(scanCtrlF1) + X(scanCtrlF10)},
    {"Alt-F2, Alt-F10", "\x1b[1;3Q\x1b[21;3~", X(scanAltF2) + X(scanAltF10)},
    {"F13..F20 are Shift-F3..F10", "\x1b[25~\x1b[34~", X(scanShiftF3) + X(scanShiftF10)},
    {"modifier in an SS3 form", "\x1bO5P\x1bO1;2Q", X(scanCtrlF1) + X(scanShiftF2)},
    {"Shift-Tab", "\x1b[Z", X(scanShiftTab)},
    {"rxvt Ctrl forms",
     "\x1b[11^\x1b[5^\x1b[7^\x1b[8^",
     X(scanCtrlF1) + X(scanCtrlPgUp) + X(scanCtrlHome) + X(scanCtrlEnd)},
    {"rxvt Shift forms", "\x1b[3$\x1b[a", X(scanDel) + X(scanUp)},
    {"rxvt Ctrl arrows", "\x1bOc\x1bOd", X(scanCtrlRight) + X(scanCtrlLeft)},
    {"Alt wins over Ctrl, Ctrl over Shift",
     "\x1b[1;7C\x1b[1;6C\x1b[1;4P",
     X(scanAltRight) + X(scanCtrlRight) + X(scanAltF1)},
    {"Meta counts as Alt", "\x1b[1;9C", X(scanAltRight)},
    {"ESC before a sequence is Alt", "\x1b\x1b[A\x1b\x1bOP\x1b\x1b[21~", X(scanAltUp) + X(scanAltF1) + X(scanAltF10)},
    {"keypad in application mode", "\x1bOq\x1bOp\x1bOk\x1bOn\x1bOM", C('1') + C('0') + C('+') + C('.') + C(13)},
    {"modifyOtherKeys Alt-a, CSI u Ctrl-a", "\x1b[27;3;97~\x1b[97;5u", X(scanAltA) + C(1)},
};

TEST(KeyDecoderConventions, XtermRxvtAndLinuxFormsDecodeOnEveryTerminal)
{
    // With nullptr the decoder has no terminal strings at all, which proves that the forms are
    // built in. The named terminals then show that their own strings do not override these forms.
    const char* terms[] = {nullptr, "xterm-256color", "screen", "linux", "rxvt-unicode", "vt220", "vt100"};
    for (const char* term : terms) {
        TerminalDecoder decoder(term);
        for (const BytesCase& c : Conventions)
            EXPECT_EQ(decoder.Decode(c.Bytes), c.Keys) << (term ? term : "no terminfo") << ": " << c.Name;
    }
}

// --- Plain bytes, Alt-letters, unknown sequences -------------------------------

TEST(KeyDecoderBytes, ControlBytesAsThePcGivesThem)
{
    // A CR takes an LF or NUL that comes right behind it in the same read as part of one Enter. LF
    // LF stays two Enters, as only a CR does this; the timed cases cover an LF that comes later.
    const BytesCase cases[] = {
        {"CR is Enter", "\r", C(13)},
        {"LF is Enter", "\n", C(13)},
        {"DEL is Backspace", "\x7f", C(8)},
        {"BS is Backspace", "\b", C(8)},
        {"Tab", "\t", C(9)},
        {"Ctrl-A, Ctrl-K pass", "\x01\x0b", C(1) + C(11)},
        {"NUL is a no-code key, never a lone 0", std::string(1, '\0'), NoCode},
        {"CR LF in one burst is one Enter", "\r\n", C(13)},
        {"CR NUL in one burst is one Enter", std::string("\r\0", 2), C(13)},
        {"LF LF are two", "\n\n", C(13) + C(13)},
        {"printable ASCII", "a Z~", C('a') + C(' ') + C('Z') + C('~')},
    };
    // These bytes are all below 0x80, so the character set must make no difference to them.
    for (bool utf8 : {true, false}) {
        TerminalDecoder decoder("xterm", utf8);
        for (const BytesCase& c : cases) EXPECT_EQ(decoder.Decode(c.Bytes), c.Keys) << c.Name;
    }
}

TEST(KeyDecoderBytes, EscBeforeATypingKeyIsAltWithItsPcScanCode)
{
    TerminalDecoder decoder("xterm");
    // The PC's rows of letters, each numbered on from its first key.
    const std::pair<const char*, int> rows[] = {
        {"qwertyuiop", scanAltQ}, {"asdfghjkl", scanAltA}, {"zxcvbnm", scanAltZ}};
    for (const auto& [letters, first] : rows) {
        for (int i = 0; letters[i] != 0; ++i) {
            // Relies on consecutive scan codes within a row: 'w' has index 1, so it must give
            // scanAltQ + 1. The scan code names the key and not the character, so the upper case
            // letter below expects the same value.
            EXPECT_EQ(decoder.Decode(std::string("\x1b") + letters[i]), X(first + i)) << letters[i];
            char upper = static_cast<char>(letters[i] - 'a' + 'A');
            // ESC O is also the start of an SS3 sequence. It can only come out as Alt-O once the
            // wait for the rest has run out, which the long pause in Decode provides.
            EXPECT_EQ(decoder.Decode(std::string("\x1b") + upper), X(first + i)) << upper;
        }
    }
    // The Alt-1 literal is split because a hex escape takes every hex digit that follows: "\x1b1"
    // would be read as one escape instead of ESC and '1'.
    const BytesCase others[] = {
        {"Alt-1, Alt-0",
         "\x1b"
         "1\x1b"
         "0",
         X(scanAlt1) + X(scanAlt0)},
        {"Alt-minus, Alt-equals", "\x1b-\x1b=", X(scanAltMinus) + X(scanAltEquals)},
        {"Alt-Enter, Alt-Backspace", "\x1b\r\x1b\x7f", X(scanAltEnter) + X(scanAltBackspace)},
        {"Alt-space is a space", "\x1b ", C(' ')},
        {"Alt with a control byte has no code", "\x1b\x02", NoCode},
    };
    for (const BytesCase& c : others) EXPECT_EQ(decoder.Decode(c.Bytes), c.Keys) << c.Name;
}

TEST(KeyDecoderBytes, UnknownSequencesAreSwallowedWhole)
{
    // Sequences that end in a known final byte are here too: "1:5A" must not pass for an Up key,
    // nor may the A after 200 digits. In the two cut-off cases the unfinished part is dropped, but
    // the byte that cut it off still counts, as Enter or as the start of the next sequence.
    const BytesCase cases[] = {
        {"bracketed paste start", "\x1b[200~", ""},
        {"device attributes report", "\x1b[?1;2c", ""},
        {"SGR mouse report", "\x1b[<0;10;5M", ""},
        {"unknown final", "\x1b[1;5X", ""},
        {"unknown SS3", "\x1bOz", ""},
        {"keypad centre", "\x1b[E", ""},
        {"number of no key", "\x1b[99~", ""},
        {"intermediate byte", "\x1b[ q", ""},
        {"sub-parameters", "\x1b[1:5A", ""},
        {"a control byte cuts a sequence off", "\x1b[1;\r", C(13)},
        {"an ESC cuts a sequence off", "\x1b[1;5\x1b[A", X(scanUp)},
        {"runaway sequence", "\x1b[" + std::string(200, '1') + "A", ""},
    };
    TerminalDecoder decoder("xterm-256color");
    for (const BytesCase& c : cases) {
        // The added 'a' marks where the sequence ends. If the decoder swallowed too much, the 'a'
        // would be missing; if it stopped too early, parts of the sequence would show up as typed
        // characters before it.
        EXPECT_EQ(decoder.Decode(c.Bytes + "a"), c.Keys + C('a')) << c.Name;
        EXPECT_EQ(decoder.Decode("\x1b[A"), X(scanUp)) << "after " << c.Name;
    }
}

TEST(KeyDecoderBytes, Utf8BecomesCp437)
{
    // A valid character without a CP437 counterpart gives one NoCode however long it is, as the
    // euro sign does. In a malformed one the second byte is already out of range for its lead
    // byte, so the lead fails alone and each byte after it is a stray: E0 80 AF gives three. The
    // smiley is code 1 in CP437, which would read as Ctrl-A, hence NoCode.
    const BytesCase cases[] = {
        {"e acute", "\xc3\xa9", C(0x82)},
        {"u umlaut, sharp s", "\xc3\xbc\xc3\x9f", C(0x81) + C(0xE1)},
        {"light shade", "\xe2\x96\x91", C(0xB0)},
        {"no-break space", "\xc2\xa0", C(0xFF)},
        {"house is 127", "\xe2\x8c\x82", C(0x7F)},
        {"smiley picture is no typed character", "\xe2\x98\xba", NoCode},
        {"euro sign", "\xe2\x82\xac", NoCode},
        {"emoji", "\xf0\x9f\x98\x80", NoCode},
        {"stray continuation byte", "\x80", NoCode},
        {"lead byte cut off by ASCII",
         "\xc3"
         "a",
         NoCode + C('a')},
        {"overlong slash", "\xc0\xaf", NoCode + NoCode},
        {"overlong slash in three bytes", "\xe0\x80\xaf", NoCode + NoCode + NoCode},
        {"surrogate", "\xed\xa0\x80", NoCode + NoCode + NoCode},
        {"past U+10FFFF", "\xf4\x90\x80\x80", NoCode + NoCode + NoCode + NoCode},
        {"byte FF", "\xff", NoCode},
        {"Alt with a non-ASCII key", "\x1b\xc3\xa9", NoCode},
        {"lead byte cut off by a sequence", "\xe2\x96\x1b[A", NoCode + X(scanUp)},
    };
    TerminalDecoder decoder("xterm");
    // The added 'z' must survive every case, so a broken character may not take the next key with
    // it.
    for (const BytesCase& c : cases) EXPECT_EQ(decoder.Decode(c.Bytes + "z"), c.Keys + C('z')) << c.Name;
}

TEST(KeyDecoderBytes, WithoutUtf8HighBytesAreCp437Themselves)
{
    // C3 A9 is one character, 0x82, to a UTF-8 decoder, but here it must stay two keys. Alt with a
    // high byte has no scan code in either mode.
    TerminalDecoder decoder("xterm", false);
    EXPECT_EQ(decoder.Decode("\x82\xc3\xa9\xff\x80"), C(0x82) + C(0xC3) + C(0xA9) + C(0xFF) + C(0x80));
    EXPECT_EQ(decoder.Decode("\x1b\x82"), NoCode);
}

// Line noise: whatever bytes come, every key is one a PC keyboard gives
// (never a plain 0, which would read as an extended key), and after a pause
// the decoder is back to reading keys.
TEST(KeyDecoderBytes, NoiseNeverGivesAMalformedKeyNorStopsTheDecoder)
{
    for (bool utf8 : {true, false}) {
        TerminalDecoder decoder("rxvt-unicode", utf8);
        KeyDecoder& d = decoder.get();
        // A fixed seed makes every run feed the same bytes, so the "at byte" number in a failure
        // can be reproduced.
        uint32_t seed = 12345;
        int64_t now = 0;
        // Mostly ESC, sequence bytes and UTF-8 lead and continuation bytes, the
        // ones that open states; the rest anything.
        const uint8_t interesting[] = {0x1b, '[', 'O', ';', '1', '5', '~', '$', '^', 0xC3, 0xE2, 0xF0, 0x80, 0xA9, 0};
        for (int i = 0; i < 20000; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The generator's low bits repeat after short periods, so the choices are made from
            // higher ones. About one byte in three is arbitrary; the others come from the list
            // above.
            uint8_t b = (seed >> 16) % 3 == 0 ? static_cast<uint8_t>(seed >> 8)
                                              : interesting[(seed >> 20) % sizeof interesting];
            // About one step in seven lasts 30 ms, more than the Esc timeout of 25 ms, so a
            // pending ESC is sometimes decided by time and sometimes by the next byte.
            now += (seed >> 12) % 7 == 0 ? 30 : 1;
            d.Feed(&b, 1, now);
            uint8_t out[2];
            for (int n; (n = d.TakeKey(now, out)) != 0;) {
                if (n == 1)
                    ASSERT_NE(out[0], 0) << "at byte " << i;
                else
                    ASSERT_TRUE(out[0] == 0 && out[1] != 0) << "at byte " << i;
            }
        }
        // Whatever the noise left pending is settled here and thrown away. The arrow fed a second
        // later must then decode at once, with no wait of its own.
        TakeAll(d, now + 5000);
        Feed(d, "\x1b[A", now + 6000);
        EXPECT_EQ(TakeAll(d, now + 6000), X(scanUp));
    }
}

// --- The kitty keyboard protocol and xterm's modifyOtherKeys -------------------

// What kitty and foot send once disambiguated keys are asked for, and
// xterm's modifyOtherKeys forms: the same PC keys as the legacy forms give.
const BytesCase ProtocolForms[] = {
    {"Esc", "\x1b[27u", C(27)},
    {"Esc with Caps Lock and Num Lock on", "\x1b[27;193u", C(27)},
    {"Shift-Tab, Ctrl-Tab, Alt-Tab", "\x1b[9;2u\x1b[9;5u\x1b[9;3u", X(scanShiftTab) + X(scanCtrlTab) + X(scanAltTab)},
    {"Ctrl-I is the PC's Ctrl-I, character 9", "\x1b[105;5u", C(9)},
    {"Ctrl-C, Ctrl-Shift-Z", "\x1b[99;5u\x1b[122;6u", C(3) + C(26)},
    {"Alt-a, Alt-[", "\x1b[97;3u\x1b[91;3u", X(scanAltA) + X(scanAltLeftBracket)},
    {"Ctrl-2, Ctrl-6, Ctrl-minus are the PC's NUL, RS and US",
     "\x1b[50;5u\x1b[54;5u\x1b[45;5u",
     NoCode + C(30) + C(31)},
    {"Ctrl-1 stays a 1, as the legacy forms send it", "\x1b[49;5u", C('1')},
    {"functional keys", "\x1b[P\x1b[13~\x1b[1;5D\x1b[3;2~", X(scanF1) + X(scanF3) + X(scanCtrlLeft) + X(scanDel)},
    {"keypad arrows and editing keys",
     "\x1b[57417u\x1b[57419u\x1b[57423u\x1b[57424u\x1b[57425u\x1b[57426u\x1b[57421u\x1b[57422u",
     X(scanLeft) + X(scanUp) + X(scanHome) + X(scanEnd) + X(scanIns) + X(scanDel) + X(scanPgUp) + X(scanPgDn)},
    {"keypad with Ctrl", "\x1b[57418;5u\x1b[57423;5u", X(scanCtrlRight) + X(scanCtrlHome)},
    {"keypad digits and operators",
     "\x1b[57399u\x1b[57408u\x1b[57409u\x1b[57410u\x1b[57411u\x1b[57412u\x1b[57413u\x1b[57414u",
     C('0') + C('9') + C('.') + C('/') + C('*') + C('-') + C('+') + C(13)},
    {"keypad 5 without Num Lock is no PC key", "\x1b[57427u", ""},
    {"modifyOtherKeys Shift-Tab, Ctrl-Tab, Ctrl-6",
     "\x1b[27;2;9~\x1b[27;5;9~\x1b[27;5;54~",
     X(scanShiftTab) + X(scanCtrlTab) + C(30)},
    {"the answers are no keys", "\x1b[?1u\x1b[>4;2m\x1b[?u", ""},
};

TEST(KeyDecoderProtocols, KittyAndModifyOtherKeysFormsAreThePcKeys)
{
    // The forms are built from a code and a modifier parameter, as in CSI 99;5u for Ctrl-C. Lock
    // keys are counted in the parameter as well: 193 is 1 + 64 + 128, Caps Lock and Num Lock, and
    // must leave Esc a plain Esc.
    for (const char* term : {"xterm-256color", "xterm-kitty", "foot"}) {
        TerminalDecoder decoder(term);
        for (const BytesCase& c : ProtocolForms) EXPECT_EQ(decoder.Decode(c.Bytes), c.Keys) << term << ": " << c.Name;
    }
}

TEST(KeyDecoderProtocols, EscAsASequenceActsAtOnce)
{
    KeyDecoder decoder(TerminalKeys{}, true);
    Feed(decoder, "\x1b[27u", 1000);
    // This comes before the key is taken on purpose: -1 means that no bytes are undecided, even
    // while a finished key still sits in the queue.
    EXPECT_EQ(decoder.MsUntilTimeout(1000), -1) << "nothing left to wait for";
    EXPECT_EQ(TakeAll(decoder, 1000), C(27));
    // A lone ESC byte still waits.
    Feed(decoder, "\x1b", 2000);
    EXPECT_EQ(TakeAll(decoder, 2000), "");
    EXPECT_EQ(TakeAll(decoder, 2000 + EscTimeoutMs), C(27));
}

TEST(KeyDecoderProtocols, AnswersAreKeptUntilTaken)
{
    struct AnswerCase {
        const char* Name;
        std::string Bytes;
        // Kitty and OtherKeys say whether an answer came at all, which keeps an answer of 0 apart
        // from silence. Members that a case does not name keep their defaults.
        KeyboardAnswers Expected;
        std::string Keys;
    };
    const AnswerCase cases[] = {
        {"none", "a", {}, C('a')},
        {"kitty", "\x1b[?0u", {.Kitty = true, .KittyFlags = 0}, ""},
        {"kitty with flags set", "\x1b[?5u", {.Kitty = true, .KittyFlags = 5}, ""},
        {"modifyOtherKeys", "\x1b[>4;0m", {.OtherKeys = true, .OtherKeysLevel = 0}, ""},
        {"both, between keys",
         "x\x1b[?1u\x1b[>4;1my",
         {.Kitty = true, .KittyFlags = 1, .OtherKeys = true, .OtherKeysLevel = 1},
         C('x') + C('y')},
        {"another resource's answer is none", "\x1b[>1;2m", {}, ""},
        {"the question echoed is none", "\x1b[?u\x1b[?4m", {}, ""},
        {"after a typed Esc", "\x1b\x1b[?1u", {.Kitty = true, .KittyFlags = 1}, C(27)},
    };
    for (const AnswerCase& c : cases) {
        TerminalDecoder decoder("xterm-256color");
        // Decode has to run first, as the answers are picked out while the bytes are decoded.
        // Comparing the keys as well shows that an answer never leaks into the typed text and that
        // the keys around it stay in order.
        EXPECT_EQ(decoder.Decode(c.Bytes), c.Keys) << c.Name;
        KeyboardAnswers got = decoder.get().TakeAnswers();
        EXPECT_EQ(got.Kitty, c.Expected.Kitty) << c.Name;
        EXPECT_EQ(got.KittyFlags, c.Expected.KittyFlags) << c.Name;
        EXPECT_EQ(got.OtherKeys, c.Expected.OtherKeys) << c.Name;
        EXPECT_EQ(got.OtherKeysLevel, c.Expected.OtherKeysLevel) << c.Name;
        // Taking the answers also clears them, so a second call right after the first must no
        // longer report Kitty.
        EXPECT_FALSE(decoder.get().TakeAnswers().Kitty) << c.Name << ": taken once";
    }
}

// --- Time: the Esc timeout and sequences split across reads --------------------

// One step of a timed case: feed Bytes at AtMs, or (Bytes empty) take what is
// delivered at AtMs and compare it with Keys.
struct Step {
    int64_t AtMs;
    // Empty Bytes is what marks a step as a take, so a step cannot feed nothing; At(ms, "") would
    // act as Expect(ms, "").
    std::string Bytes;
    std::string Keys;
};

struct TimedCase {
    const char* Name;
    std::vector<Step> Steps;
};

Step At(int64_t ms, std::string bytes) { return {ms, std::move(bytes), ""}; }
Step Expect(int64_t ms, std::string keys) { return {ms, "", std::move(keys)}; }

// A lone ESC is decided after 25 ms, an unfinished sequence or character after 1000 ms. The longer
// wait starts again with each byte: the CSI sent byte by byte has gaps of up to 900 ms and takes
// 3600 ms, yet still decodes. An ESC expires when keys are taken, not when bytes are fed, so "[A"
// at 30 ms still continues it if nobody looked in between.
const TimedCase TimedCases[] = {
    {"lone Esc after the timeout", {At(0, "\x1b"), Expect(24, ""), Expect(25, C(27))}},
    {"Esc then a letter in time is Alt", {At(0, "\x1b"), At(20, "x"), Expect(20, X(scanAltX))}},
    {"Esc then a letter too late is Esc and the letter",
     {At(0, "\x1b"), Expect(25, C(27)), At(30, "x"), Expect(30, C('x'))}},
    {"bytes fed late, before anyone looked, still continue the sequence",
     {At(0, "\x1b"), At(30, "[A"), Expect(30, X(scanUp))}},
    {"CSI one byte per read",
     {At(0, "\x1b"),
      At(10, "["),
      Expect(900, ""),
      At(900, "1"),
      At(1800, ";"),
      At(2700, "5"),
      Expect(3600, ""),
      At(3600, "C"),
      Expect(3600, X(scanCtrlRight))}},
    {"SS3 split", {At(0, "\x1b"), At(20, "O"), Expect(1000, ""), At(1000, "P"), Expect(1000, X(scanF1))}},
    {"unfinished CSI swallowed",
     {At(0, "\x1b[1;"), Expect(999, ""), Expect(1000, ""), At(1000, "a"), Expect(1000, C('a'))}},
    {"ESC [ alone is Alt-[", {At(0, "\x1b["), Expect(999, ""), Expect(1000, X(scanAltLeftBracket))}},
    {"ESC O alone is Alt-O", {At(0, "\x1bO"), Expect(1000, X(scanAltO))}},
    {"ESC ESC are two Esc keys", {At(0, "\x1b\x1b"), Expect(24, ""), Expect(25, C(27) + C(27))}},
    {"ESC ESC then a letter: Esc, Alt-letter", {At(0, "\x1b\x1bx"), Expect(25, C(27) + X(scanAltX))}},
    {"ESC ESC then a sequence split", {At(0, "\x1b\x1b"), At(10, "["), At(900, "B"), Expect(900, X(scanAltDown))}},
    {"character cut off by time",
     {At(0, "\xc3"), Expect(999, ""), Expect(1000, NoCode), At(1000, "\xa9"), Expect(1000, NoCode)}},
    {"CR, then LF much later: two Enters", {At(0, "\r"), At(100, "\n"), Expect(100, C(13) + C(13))}},
};

TEST(KeyDecoderTiming, EscTimeoutAndSplitSequences)
{
    for (const TimedCase& c : TimedCases) {
        // A new decoder for each case, since every case counts its times from 0.
        TerminalDecoder decoder("xterm-256color");
        for (const Step& step : c.Steps) {
            if (!step.Bytes.empty())
                Feed(decoder.get(), step.Bytes, step.AtMs);
            else
                EXPECT_EQ(TakeAll(decoder.get(), step.AtMs), step.Keys) << c.Name << " at " << step.AtMs << " ms";
        }
    }
}

TEST(KeyDecoderTiming, TimeLeftUntilAPendingKeyIsDecided)
{
    TerminalDecoder decoder("xterm");
    KeyDecoder& d = decoder.get();
    EXPECT_EQ(d.MsUntilTimeout(0), -1);
    Feed(d, "\x1b", 100);
    // The ESC came at 100 and 10 ms have passed, so 15 of the 25 ms are left. At 200 the time is
    // long over and the result is 0, not a negative number, because -1 is reserved for nothing
    // pending.
    EXPECT_EQ(d.MsUntilTimeout(110), EscTimeoutMs - 10);
    EXPECT_EQ(d.MsUntilTimeout(200), 0);
    // Fed at 110 although 200 was asked about before: asking for the time left decides nothing, so
    // the ESC is still open and "[" continues it.
    Feed(d, "[", 110);
    int sequenceWait = d.MsUntilTimeout(110);
    EXPECT_GT(sequenceWait, 10 * EscTimeoutMs) << "a slow link needs far more than the Esc timeout";
    Feed(d, "A", 120);
    EXPECT_EQ(d.MsUntilTimeout(120), -1);
    EXPECT_EQ(TakeAll(d, 120), X(scanUp));
    // Two of three bytes of a UTF-8 character: an incomplete character is waited for just like an
    // incomplete sequence.
    Feed(d, "\xe2\x96", 130);
    EXPECT_GT(d.MsUntilTimeout(130), 0);
}

// A paste longer than the key queue: a console that reads no more than
// its Room() at a time loses nothing and keeps the order.
TEST(KeyDecoderQueue, FeedingWithinTheRoomLosesNoKey)
{
    TerminalDecoder decoder("xterm");
    std::string pasted;
    for (int i = 0; i < 5000; ++i) pasted += static_cast<char>('a' + i % 26);
    pasted += "\x1b[A";
    std::string expected;
    // Only the 5000 letters give a key per byte. The three bytes of the arrow at the end make a
    // single key, which is added separately.
    for (char ch : pasted.substr(0, 5000)) expected += C(static_cast<uint8_t>(ch));
    expected += X(scanUp);

    std::string got;
    size_t sent = 0;
    while (sent < pasted.size()) {
        size_t room = decoder.get().Room();
        // With no room n would be 0 and the loop might never advance, so this ends the test
        // instead of letting it hang.
        ASSERT_GT(room, 0u) << "no room with " << got.size() << " taken";
        size_t n = std::min(room, pasted.size() - sent);
        // The time stays 0 throughout, so if the arrow's bytes are split between two reads, no
        // timeout can break them apart.
        Feed(decoder.get(), pasted.substr(sent, n), 0);
        sent += n;
        uint8_t out[2];
        // At most 300 keys are taken in a round, so the queue may stay partly full and Room() has
        // to account for it. The count is tested before TakeKey is called; the other way round,
        // one more key would be taken and lost at the end of each full round.
        for (int i = 0; i < 300 && decoder.get().TakeKey(0, out) != 0; ++i) got += out[0] == 0 ? X(out[1]) : C(out[0]);
    }
    got += TakeAll(decoder.get(), 0);
    EXPECT_EQ(got, expected);
}

}  // namespace

// --- terminfo, as infocmp prints it ------------------------------------------

namespace {

// A string capability's value as terminfo source writes it, as bytes.
std::string Unescaped(const std::string& text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A '^' or '\' at the very end has nothing to act on and is kept as it is.
        if (c == '^' && i + 1 < text.size()) {
            char next = text[++i];
            // Control notation keeps the low five bits: "^H" is 0x48 & 0x1f = 8 and "^[" is 0x5b &
            // 0x1f = 27. The one exception is "^?", which is 127.
            bytes += next == '?' ? '\x7f' : static_cast<char>(next & 0x1f);
        } else if (c == '\\' && i + 1 < text.size()) {
            char next = text[++i];
            if (next >= '0' && next <= '7') {
                int value = 0;
                // Starts at the digit already held in next and reads up to three octal digits:
                // "033" gives 0, 3, 27.
                for (int digits = 0; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++digits)
                    value = value * 8 + (text[i++] - '0');
                // The digit loop stops one past the last digit and the outer loop adds one again,
                // so without this step back the character after the number would be skipped.
                --i;
                bytes += static_cast<char>(value == 0 ? 0x80 : value);  // \0 is written for the byte 128
                continue;
            }
            switch (next) {
            case 'E':
            case 'e':
                bytes += '\x1b';
                break;
            case 'n':
            case 'l':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case 'b':
                bytes += '\b';
                break;
            case 'f':
                bytes += '\f';
                break;
            case 's':
                bytes += ' ';
                break;
            default:
                bytes += next;
                break;  // \^ \\ \, \:
            }
        } else {
            bytes += c;
        }
    }
    return bytes;
}

std::string TerminfoString(const char* term, const char* cap)
{
    // Each entry read once: name=value of its strings.
    static std::map<std::string, std::map<std::string, std::string>> entries;
    // The entry is inserted before it is read, so infocmp runs once per terminal at most. If it
    // fails, the empty entry stays and each later lookup for that terminal gives "".
    auto [entry, fresh] = entries.try_emplace(term);
    if (fresh) {
        // With -1 infocmp prints one capability per line, which the parsing below needs; -x adds
        // the extended names such as kLFT5. For an unknown terminal the listing is empty, and the
        // caller's check for an empty string reports it.
        std::string command = std::string("infocmp -1 -x '") + term + "' 2>/dev/null";
        FILE* listing = popen(command.c_str(), "r");
        if (listing == nullptr) return "";
        char line[4096];
        while (std::fgets(line, sizeof line, listing) != nullptr) {
            // "\tname=value," a line; the name line and the flags and numbers have no tab and '='.
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            // The newline has to go first, or the comma would not be the last character. Only this
            // one comma is a separator; a comma within a value is written with a backslash.
            if (!text.empty() && text.back() == ',') text.pop_back();
            size_t equals = text.find('=');
            if (text.empty() || text[0] != '\t' || equals == std::string::npos) continue;
            // For "\tkcuu1=..." the '=' is at index 6, so the name is the 5 characters from index
            // 1. Only the first '=' divides the line; later ones belong to the value.
            entry->second[text.substr(1, equals - 1)] = Unescaped(text.substr(equals + 1));
        }
        pclose(listing);
    }
    auto found = entry->second.find(cap);
    return found == entry->second.end() ? "" : found->second;
}

}  // namespace

// --- What the terminal sent for each key ------------------------------------------

namespace {

// Each key taken, with what its bytes show as: "x72 ESC [ A|".
std::string TakeAllWithSent(KeyDecoder& decoder, int64_t nowMs)
{
    std::string keys;
    uint8_t out[2];
    for (int n; (n = decoder.TakeKey(nowMs, out)) != 0;) {
        char sent[80];
        // LastKeySent describes the key taken last, so it must be read before the next TakeKey.
        ShowKeySent(decoder.LastKeySent(), sent, sizeof sent);
        keys += (n == 1 ? C(out[0]) : X(out[1])) + sent + "|";
    }
    return keys;
}

struct SentCase {
    const char* Name;
    std::string Bytes;  // in one read, long before the keys are taken
    std::string Expected;
};

[[maybe_unused]] void PrintTo(const SentCase& c, std::ostream* os) { *os << c.Name; }

class KeySentTest : public ::testing::TestWithParam<SentCase> {};

// Each byte is credited to one key: ESC ESC gives two keys with one ESC each, and a swallowed
// sequence is added to the key that follows it. In the last case the full text would be 65
// characters and fit the 80 of the buffer, so its dots come from the limit on the bytes kept for a
// key.
const SentCase SentCases[] = {
    {"Sequence", "\x1b[A", X(scanUp) + "ESC [ A|"},
    {"Modified", "\x1b[1;5C", X(scanCtrlRight) + "ESC [ 1 ; 5 C|"},
    {"TypedInOneRead", "ab", C('a') + "a|" + C('b') + "b|"},
    {"NamedBytes", "\r \x7f\x01", C(13) + "^M|" + C(' ') + "SP|" + C(8) + "DEL|" + C(1) + "^A|"},
    {"Utf8", "\xc3\xa9", C(0x82) + "C3 A9|"},
    {"BrokenUtf8",
     "\xc3"
     "a",
     NoCode + "C3|" + C('a') + "a|"},
    {"EscEsc", "\x1b\x1b", C(27) + "ESC|" + C(27) + "ESC|"},
    {"EscThenAlt", "\x1b\x1bx", C(27) + "ESC|" + X(scanAltX) + "ESC x|"},
    {"SwallowedGoesWithTheNextKey", "\x1b[99zb", C('b') + "ESC [ 9 9 z b|"},
    {"MoreThanKept",
     "\x1b[" + std::string(28, '1') + "zb",
     C('b') + "ESC [ 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 ...|"},
};

TEST_P(KeySentTest, EachKeyShowsTheBytesThatMadeIt)
{
    const SentCase& c = GetParam();
    KeyDecoder decoder(TerminalKeys{}, true);
    Feed(decoder, c.Bytes, 0);
    // Taken 10 seconds after feeding, so that a lone ESC or a broken character is decided as well.
    EXPECT_EQ(TakeAllWithSent(decoder, 10000), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Bytes, KeySentTest, ::testing::ValuesIn(SentCases), CaseName);

TEST(KeySentText, WhatDoesNotFitEndsInDots)
{
    KeyDecoder decoder(TerminalKeys{}, true);
    Feed(decoder, "\x1b[1;5C", 0);
    uint8_t out[2];
    ASSERT_EQ(decoder.TakeKey(10000, out), 2);
    // Room for exactly "ESC [ 1 ..." with its 11 characters and the closing NUL. The dots must fit
    // inside the buffer, so the text is cut earlier, after a whole byte's name.
    char text[12];
    ShowKeySent(decoder.LastKeySent(), text, sizeof text);
    EXPECT_STREQ(text, "ESC [ 1 ...");
    // The full text has 13 characters, so 14 is the smallest buffer that holds it with the NUL. It
    // must then appear without dots, and reading the same key a second time must still work.
    char whole[14];
    ShowKeySent(decoder.LastKeySent(), whole, sizeof whole);
    EXPECT_STREQ(whole, "ESC [ 1 ; 5 C");
}

}  // namespace
