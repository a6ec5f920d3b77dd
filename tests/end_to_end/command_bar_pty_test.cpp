// SPDX-License-Identifier: MIT
// The command bar as a screen reader or a braille display meets it on a
// terminal: after every key that moves the highlight, the terminal's hidden
// cursor rests on the first letter of the command lit, and the bytes of
// that move rewrite both labels, the one that lost the highlight and the
// one that gained it, whole; and with --screen-reader, no frame at all.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/emulated_screen.h"
#include "tests/support/pty_session.h"
#include "tests/support/scratch_directory.h"

namespace {

constexpr int WaitMs = 5000;

const std::string Enter = "\r";
const std::string Esc = "\x1b";
const std::string Right = "\x1b[C";
const std::string Left = "\x1b[D";
const std::string Up = "\x1b[A";
const std::string Down = "\x1b[B";

// Where each command's label stands, and how it reads unlit and lit.
struct Label {
    int Row, Column;
    const char* Unlit;
    const char* Lit;
};

enum Command { prior, edit, next, saveQuit, del, gotoRecord, insert };

const Label Labels[] = {
    {12, 6, "[ prior record ]", "[ prior record ]"},
    {12, 24, "[ edit record ]", "[ edit record ]"},
    {12, 42, "[ next record ]", "[ next record ]"},
    {12, 60, "[ save & quit ]", "[ quit & save ]"},
    {13, 6, "[ delete record ]", "[ delete record ]"},
    {13, 24, "[ goto record # ]", "[ goto record # ]"},
    {13, 42, "[ insert record ]", "[ insert record ]"},
};

// The label's first letter, after "[ ".
int FirstLetterColumn(const Label& label) { return label.Column + 2; }

// A walk over all seven commands with every key that moves the highlight,
// and "next record" chosen, whose redraw lights "edit record" again.
struct Move {
    const char* Name;
    std::string Key;
    Command From, To;
};

const std::vector<Move>& Walk()
{
    static const std::vector<Move> walk = {
        {"Right", Right, edit, next},      {"Right", Right, next, saveQuit},
        {"Right", Right, saveQuit, prior}, {"Left", Left, prior, saveQuit},
        {"Left", Left, saveQuit, next},    {"Down", Down, next, insert},
        {"Right", Right, insert, del},     {"Up", Up, del, prior},
        {"Right", Right, prior, edit},     {"Down", Down, edit, gotoRecord},
        {"Left", Left, gotoRecord, del},   {"Left", Left, del, insert},
        {"Up", Up, insert, next},          {"Enter on next record", Enter, next, edit},
        {"Esc", Esc, edit, saveQuit},      {"Down", Down, saveQuit, saveQuit},
        {"Left", Left, saveQuit, next},    {"Left", Left, next, edit},
        {"Up", Up, edit, gotoRecord},
    };
    return walk;
}

struct TerminalCase {
    const char* Name;
    const char* Term;
    std::vector<std::string> Env;
    bool HidesCursor;  // ansi has no civis: its cursor shows wherever it rests
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.Name; }

// The terminals whose bytes the output budget pins.
const TerminalCase Terminals[] = {
    {"Xterm256", "xterm-256color", {"LC_ALL=C.UTF-8"}, true},
    {"Screen", "screen", {"LC_ALL=C.UTF-8"}, true},
    {"Ansi", "ansi", {"LC_ALL=C"}, false},
    {"NoColor", "xterm-256color", {"LC_ALL=C.UTF-8", "NO_COLOR=1"}, true},
};

using Look = std::tuple<int, int, bool, bool, bool>;

Look LookOf(const ScreenCell& cell) { return {cell.Fg, cell.Bg, cell.Reverse, cell.Bold, cell.Blink}; }

Look LookAt(const PtySession& s, const Label& label) { return LookOf(s.Cell(label.Row, label.Column)); }

std::string ShownAt(const EmulatedTerminal& t, const Label& label, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        char32_t ch = t.Cell(label.Row, label.Column + int(i)).Char;
        text += ch < 0x80 ? char(ch) : '?';
    }
    return text;
}

std::string CursorPosition(int row, int column)
{
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// To see what a move's bytes alone write on the command bar: a mark in
// every cell of its two rows, and the cursor where the program's was before
// the move. A cell the move does not write keeps the mark.
void MarkBar(EmulatedTerminal& t, const CursorState& before)
{
    for (int row : {12, 13}) t.Feed(CursorPosition(row, 1) + std::string(79, '#'));
    t.Feed(CursorPosition(before.Row, before.Column));
}

// The program in an empty scratch directory, its first screen drawn in
// full (it is, in one go, once the program waits for a key).
void StartEditor(PtySession& s, PtyOptions o, const ScratchDirectory& scratch)
{
    ASSERT_FALSE(scratch.Path.empty());
    o.Program = CONFIGMAKER_BINARY;
    o.WorkDir = scratch.Path.string();
    ASSERT_TRUE(s.Start(o)) << s.Error();
    ASSERT_TRUE(s.WaitForText("Total Number of Records =  0", WaitMs)) << s.ScreenText();
    s.WaitQuiet(100, WaitMs);
}

class CommandBarOnPty : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(CommandBarOnPty, EachMoveRestsTheCursorOnTheLitCommandAndSendsBothLabelsWhole)
{
    const TerminalCase& c = GetParam();
    const bool utf8 = c.Term != std::string("ansi");
    // ansi, without xenl, wraps as soon as column 80 is written.
    const bool lateWrap = c.Term != std::string("ansi");
    ScratchDirectory scratch{"bar"};
    PtyOptions o;
    o.Term = c.Term;
    o.Env = c.Env;
    o.Utf8 = utf8;
    PtySession s;
    StartEditor(s, o, scratch);
    if (HasFatalFailure()) return;

    const Look lit = LookAt(s, Labels[edit]);
    const Look unlit = LookAt(s, Labels[prior]);
    ASSERT_NE(lit, unlit);
    EXPECT_EQ(s.Cursor().Visible, !c.HidesCursor);
    EXPECT_EQ(s.Cursor().Row, Labels[edit].Row) << "the first screen";
    EXPECT_EQ(s.Cursor().Column, FirstLetterColumn(Labels[edit])) << "the first screen";

    for (size_t i = 0; i < Walk().size(); ++i) {
        const Move& move = Walk()[i];
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + move.Name + " to " + Labels[move.To].Lit);
        const Label& from = Labels[move.From];
        const Label& to = Labels[move.To];
        const CursorState before = s.Cursor();
        s.ClearRaw();
        s.Send(move.Key);
        if (move.From == move.To) {
            // Nothing moves, so nothing need be sent: the cursor stays.
            s.WaitQuiet(100, WaitMs);
        } else {
            ASSERT_TRUE(s.WaitUntil([&] { return LookAt(s, to) == lit && LookAt(s, from) == unlit; }, WaitMs))
                << s.ScreenText();
            s.WaitQuiet(50, WaitMs);
        }
        EXPECT_EQ(s.Cursor().Visible, !c.HidesCursor);
        EXPECT_EQ(s.Cursor().Row, to.Row);
        EXPECT_EQ(s.Cursor().Column, FirstLetterColumn(to));
        if (move.From == move.To) continue;

        const std::string unlitText = from.Unlit;
        const std::string litText = to.Lit;
        EXPECT_EQ(s.RowText(from.Row, from.Column, from.Column + int(unlitText.size()) - 1), unlitText);
        EXPECT_EQ(s.RowText(to.Row, to.Column, to.Column + int(litText.size()) - 1), litText);
        EmulatedTerminal written(25, 80, utf8, lateWrap);
        MarkBar(written, before);
        written.Feed(s.Raw());
        EXPECT_EQ(ShownAt(written, from, unlitText.size()), unlitText) << "the label that lost the highlight";
        EXPECT_EQ(ShownAt(written, to, litText.size()), litText) << "the label that gained it";
    }
    s.Send("\x03");
    EXPECT_EQ(s.WaitExit(WaitMs), 255);
}

INSTANTIATE_TEST_SUITE_P(Terminals, CommandBarOnPty, ::testing::ValuesIn(Terminals), CaseName);

// --screen-reader, or its variable: not one box glyph reaches the terminal,
// and the title and the bar stand where they always do.
struct ReaderCase {
    const char* Name;
    std::vector<std::string> Args;
    std::vector<std::string> Env;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.Name; }

const ReaderCase ReaderCases[] = {
    {"Option", {"--screen-reader"}, {"LC_ALL=C.UTF-8"}},
    {"Variable", {}, {"LC_ALL=C.UTF-8", "CONFIGMAKER_SCREEN_READER=1"}},
};

class ScreenReaderOnPty : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ScreenReaderOnPty, NoBoxGlyphReachesTheTerminal)
{
    const ReaderCase& c = GetParam();
    ScratchDirectory scratch{"reader"};
    PtyOptions o;
    o.Args = c.Args;
    o.Env = c.Env;
    PtySession s;
    StartEditor(s, o, scratch);
    if (HasFatalFailure()) return;
    EXPECT_EQ(s.RowText(2, 24, 57), "TOVALINE Configuration File Maker.");
    EXPECT_EQ(s.RowText(12, 24, 38), "[ edit record ]");
    EXPECT_EQ(s.Cursor().Row, 12);
    EXPECT_EQ(s.Cursor().Column, 26);
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            char32_t ch = s.Cell(row, column).Char;
            EXPECT_FALSE(ch >= 0x2500 && ch <= 0x257F) << "row " << row << ", column " << column;
        }
    // The box drawing block is U+2500 to U+257F: E2 94 80 to E2 95 BF.
    EXPECT_EQ(s.Raw().find("\xE2\x94"), std::string::npos);
    EXPECT_EQ(s.Raw().find("\xE2\x95"), std::string::npos);
    s.Send("\x03");
    EXPECT_EQ(s.WaitExit(WaitMs), 255);
}

INSTANTIATE_TEST_SUITE_P(Ways, ScreenReaderOnPty, ::testing::ValuesIn(ReaderCases), CaseName);

}  // namespace
