// SPDX-License-Identifier: MIT
// The key test (--keys) on the in-memory console: each key's line, the list
// scrolling, and the two Esc that end it.
#include "app/key_test.h"

#include "program_harness.h"
#include "tests/support/case_names.h"

namespace {

using namespace PcKeys;

// The list holds 16 keys, rows 8 to 23, between the headings on row 7 and the bottom frame on row
// 24.
constexpr int FirstKeyRow = 8;
constexpr int LastKeyRow = 23;

// Takes a plain function pointer, so only a lambda without captures fits. The tests driven by a
// case table need their own case inside the queueing, so they reset and queue for themselves. The
// reset comes before the queueing, so that the run starts from this test's keys alone.
RunResult RunKeyTestWith(void (*queue)())
{
    MemoryConsole::Reset();
    queue();
    return RunHere([] { RunKeyTest(); });
}

// A key's line: scan code, character, KeyCode and what came, without the
// frame's cells.
std::string KeyLine(int row) { return Row(row, 2, 78); }

// Builds the 77 cells KeyLine reads, columns 2 to 78. Each resize pads to the start of the next
// field, so the character stands at column 9, the code at 18 and what came at 37. It also cuts: a
// text longer than its field loses its end without notice, so a case must pass a shortened text
// already shortened.
std::string Line(const std::string& scan, const std::string& chars, const std::string& code, const std::string& sent)
{
    std::string line = " " + scan;
    line.resize(7, ' ');
    line += chars;
    line.resize(16, ' ');
    line += code;
    line.resize(35, ' ');
    line += sent;
    line.resize(77, ' ');
    return line;
}

struct KeyLineCase {
    const char* Name;
    // A std::string because an extended key starts with a zero byte (F1 is 00 3B), at which a C
    // string would end.
    std::string PcKey;
    const char* Sent;  // as a terminal would have sent it
    std::string Expected;
};

PRINT_CASE_BY_NAME(KeyLineCase)

class KeyLineTest : public ProgramTest, public ::testing::WithParamInterface<KeyLineCase> {};

// An extended key shows its scan code and 00h as the character: Extended(113) gives 71h. Any other
// key shows "-" for the scan code and its byte in hex, then as itself. In the last case, 39
// characters and "..." fill the 42 cells left from column 37.
const KeyLineCase KeyLineCases[] = {
    {"F1", F1, "ESC O P", Line("3Bh", "00h", " 1 kcF1", "ESC O P")},
    {"AltF10", Extended(113), "ESC [ 2 1 ; 3 ~", Line("71h", "00h", "40 kcAltF10", "ESC [ 2 1 ; 3 ~")},
    {"Left", Left, "ESC [ D", Line("4Bh", "00h", "44 kcLeft", "ESC [ D")},
    {"ShiftTab", ShiftTab, "ESC [ Z", Line("0Fh", "00h", "60 kcShiftTab", "ESC [ Z")},
    {"Scan255", Extended(255), "", Line("FFh", "00h", "53 kcScan255", "")},
    {"AltLetterHasNoCode", Extended(30), "ESC a", Line("1Eh", "00h", " 0 kcNone", "ESC a")},
    {"Letter", "a", "a", Line(" -", "61h a", "64 kcPrintable", "a")},
    {"Digit", "7", "7", Line(" -", "37h 7", "65 kcDigit", "7")},
    {"Space", " ", "SP", Line(" -", "20h  ", "66 kcSpace", "SP")},
    {"Enter", "\r", "^M", Line(" -", "0Dh \x0D", "58 kcEnter", "^M")},
    {"CtrlKHasNoCode", "\x0B", "^K", Line(" -", "0Bh \x0B", " 0 kcNone", "^K")},
    {"Cp437Letter", "\x82", "C3 A9", Line(" -", "82h \x82", "64 kcPrintable", "C3 A9")},
    // Longer than its column: the end gives way.
    {"LongSent",
     F1,
     "ESC [ 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 ~",
     Line("3Bh",
          "00h",
          " 1 kcF1",
          std::string("ESC [ 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 ~").substr(0, 39) + "...")},
};

TEST_P(KeyLineTest, ShowsTheKeyBesideWhatCame)
{
    const KeyLineCase& c = GetParam();
    MemoryConsole::Reset();
    MemoryConsole::QueueSent(c.PcKey, c.Sent);
    RunResult run = RunHere([] { RunKeyTest(); });
    // One key cannot end the key test, so the run must stop for want of keys. Only then is the
    // list still on the screen; a normal end blanks it.
    ASSERT_TRUE(run.KeysExhausted) << MemoryConsole::Dump();
    EXPECT_EQ(KeyLine(FirstKeyRow), c.Expected) << MemoryConsole::Dump();
    EXPECT_EQ(KeyLine(FirstKeyRow + 1), std::string(77, ' '));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyLineTest, ::testing::ValuesIn(KeyLineCases), CaseName);

class KeyTestRun : public ProgramTest {};

TEST_F(KeyTestRun, DrawsItsWindowsInTheProgramsStyle)
{
    // With nothing queued, the run stops at its first wait, so the windows must be drawn before
    // any key is read.
    RunResult run = RunKeyTestWith([] {});
    ASSERT_TRUE(run.KeysExhausted);
    EXPECT_EQ(Row(1, 5, 75), "\xC9" + std::string(69, '\xCD') + "\xBB");
    EXPECT_EQ(Row(2, 30, 50), "ConfigMaker key test.");
    EXPECT_EQ(Row(4, 25, 56), "Press Esc twice to end the test.");
    EXPECT_EQ(Row(6, 1, 79), "\xC9" + std::string(77, '\xCD') + "\xBB");
    EXPECT_EQ(Row(24, 1, 79), "\xC8" + std::string(77, '\xCD') + "\xBC");
    EXPECT_EQ(Row(7, 3, 44), "Scan  Char     Code               Received");
    // The title's colours, then the editor's.
    EXPECT_EQ(AttrAt(5, 1), 0x16);
    // AttrAt takes the column first, Row the row first: this is column 30 of row 2, inside the
    // title's text.
    EXPECT_EQ(AttrAt(30, 2), 0x1E);
    EXPECT_EQ(AttrAt(1, 6), 0x0E);
    EXPECT_EQ(AttrAt(3, 7), 0x0B);
}

TEST_F(KeyTestRun, KeyedWithoutWordsShowsThePcBytes)
{
    RunResult run = RunKeyTestWith([] { MemoryConsole::QueueKeys(F1 + "a"); });
    ASSERT_TRUE(run.KeysExhausted);
    // Without a text for what was sent, the last field lists the key's own bytes in hex, two for
    // an extended key.
    EXPECT_EQ(KeyLine(FirstKeyRow), Line("3Bh", "00h", " 1 kcF1", "00 3B"));
    EXPECT_EQ(KeyLine(FirstKeyRow + 1), Line(" -", "61h a", "64 kcPrintable", "61"));
}

// Each key on the next row, back at the top after the last, the row after
// the newest blank.
TEST_F(KeyTestRun, WrapsToTheTopWithABlankRowAfterTheNewest)
{
    // 18 keys for 16 rows: "a" to "p" fill rows 8 to 23, then "q" and "r" replace "a" and "b". Row
    // 10 loses its "c" to the blank, and row 11 still shows "d".
    RunResult run = RunKeyTestWith([] {
        for (char c = 'a'; c <= 'r'; ++c) MemoryConsole::QueueKeys(std::string(1, c));
    });
    ASSERT_TRUE(run.KeysExhausted);
    EXPECT_EQ(KeyLine(FirstKeyRow).substr(7, 5), "71h q") << MemoryConsole::Dump();
    EXPECT_EQ(KeyLine(FirstKeyRow + 1).substr(7, 5), "72h r");
    EXPECT_EQ(KeyLine(FirstKeyRow + 2), std::string(77, ' '));
    EXPECT_EQ(KeyLine(FirstKeyRow + 3).substr(7, 5), "64h d");
    EXPECT_EQ(KeyLine(LastKeyRow).substr(7, 5), "70h p");
    // The bottom frame's corner is intact, so the list wrapped before reaching row 24.
    EXPECT_EQ(Row(24, 1, 1), "\xC8");
}

struct EndCase {
    const char* Name;
    std::string Keys;
    bool Ends;
};

PRINT_CASE_BY_NAME(EndCase)

class KeyTestEnd : public ProgramTest, public ::testing::WithParamInterface<EndCase> {};

// Any key between two Esc starts the count anew. Extended(1) shares its scan code with Esc but has
// no Esc character, so it counts as another key.
const EndCase EndCases[] = {
    {"EscTwice", Esc + Esc, true},
    {"EscTwiceAfterKeys", "a" + Esc + F1 + Esc + Esc, true},
    {"EscOnce", Esc, false},
    {"EscKeyEsc", Esc + "a" + Esc, false},
    {"EscAltEsc", Esc + Extended(1) + Esc, false},
};

TEST_P(KeyTestEnd, EndsOnlyOnEscPressedTwiceInARow)
{
    const EndCase& c = GetParam();
    MemoryConsole::Reset();
    MemoryConsole::QueueKeys(c.Keys);
    RunResult run = RunHere([] { RunKeyTest(); });
    // A run that goes on uses up its keys and leaves its windows standing, so the checks of the
    // end do not apply.
    if (!c.Ends) {
        EXPECT_TRUE(run.KeysExhausted);
        return;
    }
    ASSERT_TRUE(run.Ended) << MemoryConsole::Dump();
    EXPECT_EQ(run.ExitCode, 0);
    // Each ending case has its pair of Esc last, so a key left over would mean that the run ended
    // too early.
    EXPECT_EQ(MemoryConsole::KeysLeft(), 0U);
    EXPECT_EQ(Row(1), std::string(80, ' '));
    EXPECT_EQ(AttrAt(1, 1), 0x0F);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTestEnd, ::testing::ValuesIn(EndCases), CaseName);

TEST_F(KeyTestRun, CtrlBreakEndsItAsEverywhere)
{
    RunResult run = RunKeyTestWith([] {
        MemoryConsole::QueueKeys("a");
        // One break after an ordinary key is enough, and the exit code tells this end from the 0
        // of two Esc.
        MemoryConsole::QueueBreak();
    });
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, ExitOnBreak);
}

}  // namespace
