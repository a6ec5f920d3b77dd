// SPDX-License-Identifier: MIT
// The program from start to end: the title window, the normal end, Ctrl+Break,
// and a first session in an empty directory.
#include "app/version.h"
#include "platform/pc/pc_colours.h"
#include "program_harness.h"
#include "tests/support/case_names.h"

namespace {

using Keys::Enter;

struct TitleCase {
    const char* Name;
    uint8_t VideoMode;
    uint8_t FrameAttr, TextAttr;
    uint8_t InsideAttr;  // a blank cell inside the title's frame
};

PRINT_CASE_BY_NAME(TitleCase)

class TitleTest : public ProgramTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleTest, ShowsTheFramedTitleWithTheVersion)
{
    const TitleCase& c = GetParam();
    RunProgramWith("", c.VideoMode);

    EXPECT_EQ(Row(1, 5, 75), "\xC9" + std::string(69, '\xCD') + "\xBB");
    EXPECT_EQ(Row(5, 5, 75), "\xC8" + std::string(69, '\xCD') + "\xBC");
    for (int row = 2; row <= 4; ++row) {
        EXPECT_EQ(Row(row, 5, 5), "\xBA");
        EXPECT_EQ(Row(row, 75, 75), "\xBA");
    }
    EXPECT_EQ(Row(2, 24, 57), "TOVALINE Configuration File Maker.");
    const std::string banner = "ConfigMaker version " CONFIGMAKER_VERSION;
    EXPECT_EQ(Row(3, 1 + int(80 - banner.size()) / 2, int(80 - banner.size()) / 2 + int(banner.size())), banner);
    EXPECT_EQ(Row(4, 9, 72), "This program will make a tovaline.cfg file and store it on disk.");
    EXPECT_EQ(AttrAt(5, 1), c.FrameAttr);
    EXPECT_EQ(AttrAt(75, 5), c.FrameAttr);
    EXPECT_EQ(AttrAt(24, 2), c.TextAttr);
    EXPECT_EQ(AttrAt(6, 3), c.InsideAttr);
    EXPECT_EQ(Row(1, 1, 4), "    ");
    EXPECT_EQ(Row(1, 76, 80), "     ");
}

INSTANTIATE_TEST_SUITE_P(Displays,
                         TitleTest,
                         ::testing::Values(TitleCase{"Colour",
                                                     3,
                                                     MakeAttr(colourBrown, colourBlue, false),
                                                     MakeAttr(colourYellow, colourBlue, false),
                                                     MakeAttr(colourYellow, colourBlue, false)},
                                           // Not filled: the blank left by the start-up clear shows.
                                           TitleCase{"Monochrome",
                                                     7,
                                                     MakeAttr(colourLightGrey, colourBlack, false),
                                                     MakeAttr(colourLightGrey, colourBlack, false),
                                                     StartAttr}),
                         CaseName);

using ProgramFlowTest = ProgramTest;

TEST_F(ProgramFlowTest, ANormalEndLeavesABlankWhiteOnBlackScreen)
{
    for (uint8_t mode : {uint8_t(3), uint8_t(7)}) {
        auto run = RunProgramWith(Keys::Quit, mode);
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Output, "");
        const uint8_t blank =
            mode == 7 ? MakeAttr(colourLightGrey, colourBlack, false) : MakeAttr(colourWhite, colourBlack, false);
        for (int row = 1; row <= 25; ++row)
            for (int col = 1; col <= 80; ++col)
                ASSERT_EQ(MemoryConsole::CellAt(col, row), (PcCell{' ', blank})) << col << "," << row;
        EXPECT_EQ(PcScreen.Column, 1);
        EXPECT_EQ(PcScreen.Row, 1);
    }
}

TEST_F(ProgramFlowTest, CtrlBreakEndsAtOnceAndSavesNothing)
{
    const std::string records = RecordBytes(SampleRecord('A')) + RecordBytes(SampleRecord('B'));
    WriteFile("TOVALINE.CFG", records);
    WriteFile("TL_CFG.BAK", "old");
    const auto before = DirectoryState();
    // The row the program waits on for the X: the break is answered there.
    ASSERT_TRUE(RunProgramWith(Keys::Edit).KeysExhausted);
    const int row = PcScreen.Row;
    const std::string waitingRow = Row(row);

    // In-process, and in a forked child as a real end would be seen (not
    // on Windows, which has no fork).
    using Runner = RunResult (*)(const std::function<void()>&);
#ifdef _WIN32
    for (Runner runner : {&RunHere}) {
#else
    for (Runner runner : {&RunHere, &RunInChild}) {
#endif
        MemoryConsole::Reset();
        MemoryConsole::QueueKeys(Keys::Edit + "X");
        MemoryConsole::QueueBreak();
        MemoryConsole::QueueKeys(Enter + Keys::Quit);
        auto run = runner([] { RunProgram(); });

        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, 255);
        // As on the terminal: on the screen, nothing on standard output.
        EXPECT_EQ(run.Output, "");
        EXPECT_EQ(DirectoryState(), before);
        if (runner == &RunHere) {
            // "^C" over two cells of that row, then a line break.
            std::string answered = waitingRow;
            size_t at = Row(row).find("^C");
            ASSERT_NE(at, std::string::npos) << MemoryConsole::Dump();
            EXPECT_EQ(Row(row), answered.replace(at, 2, "^C"));
            EXPECT_EQ(PcScreen.Column, 1);
            EXPECT_EQ(PcScreen.Row, row + 1);
        }
    }
}

TEST_F(ProgramFlowTest, AFirstSessionBuildsThreeRecordsAndSavesTheirBytes)
{
    const RecordValues first{"C:\\BBS\\FILES", "MASTER.LST", "C:\\BBS\\SWAP", "SWAPLIST", "2", "n"};
    const RecordValues second{"D:\\DOORS", "DOORS.LST", "D:\\SWAP", "DOORSWAP", "5", "y"};
    const RecordValues third{"E:\\UPLOADS", "NEW.LST", "E:\\SWAP", "NEWSWAP", "1", "n"};
    const RecordValues empty{};
    // Each field is erased (new slots start as a copy of the record before)
    // and typed anew.
    auto typed = [](const RecordValues& r, const RecordValues& over) {
        auto field = [](const std::string& value, const std::string& old) {
            return Keys::Repeat(Keys::Backspace, int(old.size())) + value + Enter;
        };
        return field(r.MasterPath, over.MasterPath) + field(r.MasterName, over.MasterName) +
               field(r.SwapPath, over.SwapPath) + field(r.SwapName, over.SwapName) +
               field(r.FilesToSwap, over.FilesToSwap);
    };
    const std::string tieYes = Keys::Backspace + "y" + Enter, tieNo = Keys::Backspace + "n" + Enter;
    const std::string keys = Keys::Edit + typed(first, empty) + Enter +            // record 1; on to slot 2
                             Keys::Edit + typed(third, first) + tieNo + Enter +    // record 2 for now
                             Keys::Prior +                                         // back on it
                             Keys::Insert +                                        // a copy of record 1 at 2
                             Keys::Edit + typed(second, first) + tieYes + Enter +  // made the second
                             Keys::Delete +                                        // third gone from 3
                             Keys::Edit + typed(third, second) + tieNo + Enter +   // and back
                             Keys::Prior + Keys::Prior + Keys::Next +              // look around
                             Keys::Quit;
    auto run = RunProgramWith(keys);

    ASSERT_TRUE(run.Ended) << MemoryConsole::Dump();
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(ReadFile("TOVALINE.CFG"), RecordBytes(first) + RecordBytes(second) + RecordBytes(third));
    EXPECT_EQ(ReadFile("TL_CFG.BAK"), std::nullopt);
    EXPECT_TRUE(MemoryConsole::Tones().empty());
}

#ifndef _WIN32
// A current directory removed under the run takes no new file, whoever the
// user is: the run ends before the editor, as in a directory the user may
// not write, not at "save & quit" after the operator's edits.
TEST_F(ProgramFlowTest, ACurrentDirectoryRemovedUnderTheRunEndsItBeforeTheEditor)
{
    std::filesystem::create_directory("gone");
    std::filesystem::current_path("gone");
    ASSERT_EQ(rmdir("../gone"), 0);

    auto run = RunProgramWith(Keys::Quit);

    std::filesystem::current_path(Dir);
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Output, Report("002", "0000:01E9"));
    EXPECT_EQ(run.Errors,
              "configmaker: TOVALINE.CFG: cannot be saved: the current directory cannot take a new file (no such file "
              "or directory); nothing was changed, and \"configmaker --list\" shows the records\n");
    EXPECT_EQ(MemoryConsole::Dump().find("Total Number of Records"), std::string::npos) << "the editor was shown";
}
#endif

}  // namespace

// --- For a screen reader or braille display ---------------------------------

// What the operator meets at each wait for a key: the cells and the cursor.
std::vector<PcScreenState> Waits;

void NoteWait() { Waits.push_back(PcScreen); }

struct ReaderRun {
    std::vector<PcScreenState> Waits;
    std::vector<MemoryConsole::Tone> Tones;
    RunResult Result;
    std::optional<std::string> Saved;
};

struct ReaderCase {
    const char* Name;
    bool Option;           // --screen-reader
    const char* Variable;  // CONFIGMAKER_SCREEN_READER; nullptr: not set
    uint8_t VideoMode;
    bool FramesBlank;  // what the option or the variable should give
};

PRINT_CASE_BY_NAME(ReaderCase)

const ReaderCase ReaderCases[] = {
    {"Option", true, nullptr, 3, true},
    {"OptionMonochrome", true, nullptr, 7, true},
    {"Variable", false, "1", 3, true},
    {"EmptyVariable", false, "", 3, false},
};

class ScreenReaderTest : public ProgramTest, public ::testing::WithParamInterface<ReaderCase> {
protected:
    void TearDown() override
    {
        unsetenv("CONFIGMAKER_SCREEN_READER");
        ProgramTest::TearDown();
    }

    // A session from an empty directory: the bar walked, a refused key, a
    // record typed in with a refused character, a second record's entry
    // answered no, then the save.
    ReaderRun Run(bool option, uint8_t videoMode)
    {
        std::filesystem::remove("TOVALINE.CFG");
        std::filesystem::remove("TL_CFG.BAK");
        MemoryConsole::Reset(videoMode);
        MemoryConsole::QueueKeys(Keys::Right + Keys::Down + Keys::Up + Keys::Left + "a" + Keys::Edit + "C:\\BBS" +
                                 Enter + "MASTER.DAT" + Enter + "D:\\SWAP" + Enter + "SW*AP" + Enter + "3" + Enter +
                                 Enter + Keys::Edit + Keys::Repeat(Enter, 6) + "n" + Enter + Keys::Quit);
        Waits.clear();
        MemoryConsole::WatchKeyWaits(NoteWait);
        ReaderRun run;
        run.Result = option ? RunHere([] { RunProgram(true); }) : RunHere([] { RunProgram(); });
        run.Waits = Waits;
        run.Tones = MemoryConsole::Tones();
        run.Saved = ReadFile("TOVALINE.CFG");
        return run;
    }
};

bool CursorLookHidden(const PcScreenState& screen) { return (screen.CursorStart & 0x20) != 0; }

bool IsFramePiece(uint8_t ch)
{
    for (int piece = 0; piece < 8; ++piece)
        if (FrameStyleTable[FrameStyleDoubleLine - 1][piece] == ch) return true;
    return false;
}

TEST_P(ScreenReaderTest, FramesAreBlanksAndAllElseIsAsWithout)
{
    const ReaderCase& c = GetParam();
    const ReaderRun usual = Run(false, c.VideoMode);
    if (c.Variable != nullptr) setenv("CONFIGMAKER_SCREEN_READER", c.Variable, 1);
    const ReaderRun reader = Run(c.Option, c.VideoMode);

    ASSERT_TRUE(usual.Result.Ended);
    EXPECT_EQ(reader.Result.Ended, usual.Result.Ended);
    EXPECT_EQ(reader.Result.ExitCode, usual.Result.ExitCode);
    EXPECT_EQ(reader.Saved, usual.Saved);
    EXPECT_EQ(reader.Tones, usual.Tones) << "a refused key still beeps";
    ASSERT_EQ(reader.Waits.size(), usual.Waits.size());
    int framePieces = 0;
    for (size_t w = 0; w < usual.Waits.size(); ++w) {
        const PcScreenState& was = usual.Waits[w];
        const PcScreenState& is = reader.Waits[w];
        EXPECT_EQ(is.Column, was.Column) << "wait " << w;
        EXPECT_EQ(is.Row, was.Row) << "wait " << w;
        EXPECT_EQ(is.CursorStart, was.CursorStart) << "wait " << w;
        for (int r = 0; r < ScreenRows; ++r)
            for (int col = 0; col < ScreenColumns; ++col) {
                PcCell want = was.Cells[r][col];
                if (IsFramePiece(want.Char)) {
                    ++framePieces;
                    if (c.FramesBlank) want.Char = ' ';
                }
                ASSERT_EQ(is.Cells[r][col], want) << "wait " << w << ", row " << r + 1 << ", column " << col + 1;
            }
    }
    // Wherever a field waits (the cursor shown), a reader reading the
    // cursor's line meets a prompt first, then the field's "[" and value.
    int fields = 0;
    for (const PcScreenState& waiting : reader.Waits) {
        if (CursorLookHidden(waiting)) continue;
        ++fields;
        std::string before;
        for (int col = 1; col < waiting.Column; ++col) before += char(waiting.Cells[waiting.Row - 1][col - 1].Char);
        const size_t bracket = before.rfind('[');
        ASSERT_NE(bracket, std::string::npos) << before;
        EXPECT_NE(before.substr(0, bracket).find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                  std::string::npos)
            << "no prompt left of the field: \"" << before << "\"";
    }
    EXPECT_GT(fields, 10);
    // The title's frame and the editor's, at every wait.
    EXPECT_EQ(framePieces, int(usual.Waits.size()) * (2 * (71 + 3) + 2 * (79 + 17)));
}

INSTANTIATE_TEST_SUITE_P(Ways, ScreenReaderTest, ::testing::ValuesIn(ReaderCases), CaseName);
