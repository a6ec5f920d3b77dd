// SPDX-License-Identifier: MIT
// The bytes the Windows console writes in Windows Terminal, made by its own
// sources (console_sequences.cpp and the renderer) and read through
// libvterm: at every wait for a key of a whole run of the program, the
// terminal shows what the in-memory console's screen holds, cursor included;
// the size notice gives way to the screen; and the hand-back brings the
// operator's screen and cursor back.
#include <gtest/gtest.h>

#include <string>

#include "app/program_flow.h"
#include "platform/console_back_end.h"
#include "platform/memory/memory_console.h"
#include "platform/pc/ascii_glyphs.h"
#include "platform/pc/pc_screen.h"
#include "platform/windows/console_sequences.h"
#include "tests/support/case_names.h"
#include "tests/support/config_files.h"
#include "tests/support/console_runs.h"
#include "tests/support/emulated_screen.h"
#include "tests/support/pc_keys.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/screen_check.h"

namespace {

using namespace PcKeys;

// What the operator's screen showed before the program, on the first row.
constexpr char OperatorsLine[] = "C:\\BBS>configmaker";

// The title, the editor with two records, the first record's first field
// edited (typed over, insert mode on and off, so that the cursor takes both
// shapes), the record's other fields and its confirmation passed, the
// command bar walked with the cursor hidden, then save & quit.
const std::string EditingKeys = Enter + "X" + Ins + "YZ" + Ins + Enter + Enter + Enter + Enter + Enter + Enter + Right +
                                Left + Esc + Enter + "y" + Enter;

// The console as Windows Terminal shows it, brought up to date at each of
// the program's waits for a key, and the first way it differed from the
// in-memory screen.
struct Follower {
    SequenceScreen Screen;
    EmulatedTerminal* Terminal = nullptr;
    ExpectedLook Look;
    int Waits = 0;
    std::string Mismatch;
};

Follower* Following = nullptr;

std::string CursorMismatch(const EmulatedTerminal& t)
{
    bool hidden = CursorLookFor(PcScreen.CursorStart) == lookHidden;
    if (hidden) return t.CursorVisible() ? "the cursor shows where it is hidden" : "";
    if (!t.CursorVisible()) return "the cursor is hidden where it shows";
    if (t.CursorRow() != PcScreen.Row || t.CursorColumn() != PcScreen.Column)
        return "the cursor is at " + std::to_string(t.CursorColumn()) + "," + std::to_string(t.CursorRow()) + ", not " +
               std::to_string(PcScreen.Column) + "," + std::to_string(PcScreen.Row);
    int shape = CursorLookFor(PcScreen.CursorStart) == lookBlock ? 1 : 2;
    if (t.CursorShape() != shape) return "the cursor's shape is " + std::to_string(t.CursorShape());
    return "";
}

void FollowAtWait()
{
    Follower& f = *Following;
    std::string out;
    DrawSequenceFrame(PcScreen, f.Screen, out);
    f.Terminal->Feed(out);
    ++f.Waits;
    if (!f.Mismatch.empty()) return;
    std::string mismatch = FirstMismatch(PcScreen, f.Look, [&f](int r, int c) { return f.Terminal->Cell(r, c); });
    if (mismatch.empty()) mismatch = CursorMismatch(*f.Terminal);
    if (!mismatch.empty()) f.Mismatch = "at wait " + std::to_string(f.Waits) + ": " + mismatch;
}

struct RunCase {
    const char* Name;
    ConsoleChoices Choices;
    int Columns, Rows;  // the window's size
};

[[maybe_unused]] void PrintTo(const RunCase& c, std::ostream* os) { *os << c.Name; }

constexpr ConsoleChoices Colour{.ChosenCharset = csAuto, .OwnScreen = true, .Colour = true, .Colours = coloursTerminal};

ConsoleChoices With(ConsoleChoices c, void (*change)(ConsoleChoices&))
{
    change(c);
    return c;
}

const RunCase RunCases[] = {
    {"Colour", Colour, 80, 25},
    {"VgaColours", With(Colour, [](ConsoleChoices& c) { c.Colours = coloursVga; }), 80, 25},
    {"Monochrome", With(Colour, [](ConsoleChoices& c) { c.Colour = false; }), 80, 25},
    {"AsciiLookAlikes", With(Colour, [](ConsoleChoices& c) { c.ChosenCharset = csAscii; }), 80, 25},
    {"LargerWindow", Colour, 120, 30},
    {"OperatorsOwnScreen", With(Colour, [](ConsoleChoices& c) { c.OwnScreen = false; }), 80, 25},
};

class WindowsTerminalRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(WindowsTerminalRun, ShowsTheScreenAtEveryWaitAndHandsTheOperatorsBack)
{
    const RunCase& c = GetParam();
    ScratchDirectory scratch("winterm");
    ASSERT_FALSE(scratch.Path.empty());
    WriteFile(scratch.Path / "TOVALINE.CFG", Records({SampleRecord('A'), SampleRecord('B')}));
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch.Path);

    EmulatedTerminal terminal(c.Rows, c.Columns, c.Choices.ChosenCharset != csAscii);
    terminal.Feed(OperatorsLine);
    Follower f;
    f.Terminal = &terminal;
    f.Look = ExpectedLook{
        .Mono = !c.Choices.Colour,
        .BrightColours = true,
        .VgaTolerance = c.Choices.Colours == coloursVga && c.Choices.Colour ? 0 : -1,
    };
    if (c.Choices.ChosenCharset == csAscii)
        f.Look.Glyph = [](uint8_t code, int&) { return char32_t(AsciiLookAlike(code)); };
    std::string start;
    StartSequenceScreen(f.Screen, c.Choices, c.Choices.OwnScreen, start);
    SetSequenceWindow(f.Screen, c.Columns, c.Rows);
    terminal.Feed(start);
    EXPECT_EQ(terminal.OnAltScreen(), c.Choices.OwnScreen);

    Following = &f;
    MemoryConsole::Reset(c.Choices.Colour ? 3 : 7);
    MemoryConsole::QueueKeys(EditingKeys);
    MemoryConsole::WatchKeyWaits(FollowAtWait);
    RunResult run = RunHere([] { RunProgram(); });
    MemoryConsole::WatchKeyWaits(nullptr);
    Following = nullptr;
    std::filesystem::current_path(previous);

    ASSERT_TRUE(run.Ended) << MemoryConsole::Dump();
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(f.Waits, 18);  // one wait a key
    EXPECT_EQ(f.Mismatch, "") << MemoryConsole::Dump();

    // The normal end: on the operator's own screen, blank; from the
    // alternate screen, the operator's screen as it was.
    std::string end = c.Choices.OwnScreen ? "" : SequenceBlankScreen();
    terminal.Feed(end + SequenceHandBack(f.Screen));
    EXPECT_FALSE(terminal.OnAltScreen());
    EXPECT_TRUE(terminal.CursorVisible());
    std::string firstRow;
    for (int column = 1; column <= int(sizeof OperatorsLine) - 1; ++column)
        firstRow += char(terminal.Cell(1, column).Char == 0 ? ' ' : terminal.Cell(1, column).Char);
    EXPECT_EQ(firstRow, c.Choices.OwnScreen ? OperatorsLine : std::string(sizeof OperatorsLine - 1, ' '));
}

INSTANTIATE_TEST_SUITE_P(Choices, WindowsTerminalRun, ::testing::ValuesIn(RunCases), CaseName);

// A window too small shows the notice; made large enough, the screen whole
// again, over whatever the notice left.
TEST(WindowsTerminalNotice, GivesWayToTheScreenOnceTheWindowFits)
{
    EmulatedTerminal terminal(ScreenRows, ScreenColumns, true);
    SequenceScreen screen;
    std::string out;
    StartSequenceScreen(screen, Colour, true, out);
    ResetPcScreen();
    SetForeground(14);
    SetBackground(1);
    ClearScreen();
    WriteText("Field text");
    SetSequenceWindow(screen, 60, 20);
    DrawSequenceNotice(screen, out);
    terminal.Feed(out);
    std::string notice;
    for (int column = 1; column <= 11; ++column) notice += char(terminal.Cell(1, column).Char);
    EXPECT_EQ(notice, "Please make");
    EXPECT_FALSE(terminal.CursorVisible());

    out.clear();
    SetSequenceWindow(screen, ScreenColumns, ScreenRows);
    DrawSequenceFrame(PcScreen, screen, out);
    terminal.Feed(out);
    ExpectedLook look{.BrightColours = true};
    EXPECT_EQ(FirstMismatch(PcScreen, look, [&terminal](int r, int c) { return terminal.Cell(r, c); }), "");
    EXPECT_EQ(terminal.CursorRow(), PcScreen.Row);
    EXPECT_EQ(terminal.CursorColumn(), PcScreen.Column);
}

}  // namespace
