// SPDX-License-Identifier: MIT
// The editor window and its command bar: the fixed screen, the highlight's
// moves, and the keys that beep.
#include "platform/pc/pc_colours.h"
#include "tests/app/program_harness.h"
#include "tests/support/case_names.h"

namespace {

// Runs the program on the in-memory console and reads the editor screen back: the fixed text and
// frame, which command is lit, where the cursor rests and what beeps. The label table ties the
// tests together: the screen test compares the drawn labels with it, and the highlight tests find
// the lit command by the colour at each label's first cell. Every run starts from the opening
// screen, so a test reaches a state by sending all the keys that lead to it.
struct LabelPlace {
    EditorCommand Command;
    int Column, Row;
    const char* Label;
};

// The order must follow the command numbers 1 to 7, because the arrow test finds a command's place
// at index number - 1.
const LabelPlace Labels[] = {
    {cmdPrior, 6, 12, "[ prior record ]"},
    {cmdEdit, 24, 12, "[ edit record ]"},
    {cmdNext, 42, 12, "[ next record ]"},
    {cmdSaveQuit, 60, 12, "[ save & quit ]"},
    {cmdDelete, 6, 13, "[ delete record ]"},
    {cmdGoto, 24, 13, "[ goto record # ]"},
    {cmdInsert, 42, 13, "[ insert record ]"},
};

const uint8_t Normal = MakeAttr(colourLightCyan, colourBlack, false);
// The highlight in mode 3. LitCommand compares with this value, so it works only for runs in
// colour; mode 7 lights a command in inverse video.
const uint8_t Lit = MakeAttr(colourYellow, colourRed, false);

std::string LabelText(const LabelPlace& place)
{
    // The last column is inclusive: "[ edit record ]" has 15 characters from column 24, so it ends
    // at 38.
    return Row(place.Row, place.Column, place.Column + int(std::strlen(place.Label)) - 1);
}

// The one command drawn highlighted, or 0 when none or several are.
int LitCommand()
{
    int lit = 0;
    for (const LabelPlace& place : Labels) {
        if (AttrAt(place.Column, place.Row) != Lit) continue;
        // 0 is no command, so a highlight left behind on the old label fails the comparison just
        // as a missing one does.
        if (lit != 0) return 0;
        lit = place.Command;
    }
    return lit;
}

struct ScreenCase {
    const char* Name;
    uint8_t VideoMode;
    uint8_t FrameAttr, TextAttr, LitAttr;
};

PRINT_CASE_BY_NAME(ScreenCase)

class EditorScreenTest : public ProgramTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(EditorScreenTest, OpensOnAnEmptyFirstRecordBelowTheTitle)
{
    const ScreenCase& c = GetParam();
    auto run = RunProgramWith("", c.VideoMode);
    ASSERT_TRUE(run.KeysExhausted);

    // Double-line box characters of the PC's own character set; 1 + 77 + 1 cells fill columns 1 to
    // 79.
    const std::string frame = "\xC9" + std::string(77, '\xCD') + "\xBB";
    EXPECT_EQ(Row(6, 1, 79), frame);
    EXPECT_EQ(Row(24, 1, 79), "\xC8" + std::string(77, '\xCD') + "\xBC");
    for (int row = 7; row <= 23; ++row) {
        EXPECT_EQ(Row(row, 1, 1), "\xBA") << row;
        EXPECT_EQ(Row(row, 79, 79), "\xBA") << row;
    }
    EXPECT_EQ(AttrAt(1, 6), c.FrameAttr);
    EXPECT_EQ(Row(7, 6, 53), "You must enter the FULL path on both path lines.");
    EXPECT_EQ(Row(8, 6, 62), "You must enter the FULL FileName.ext for BBS master file.");
    EXPECT_EQ(Row(10, 2, 58), "    Record Number =  1       Total Number of Records =  0");
    for (const LabelPlace& place : Labels) {
        EXPECT_EQ(LabelText(place), place.Label);
        EXPECT_EQ(AttrAt(place.Column, place.Row), place.Command == cmdEdit ? c.LitAttr : c.TextAttr) << place.Label;
    }
    EXPECT_EQ(Row(14, 2, 78), std::string(77, ' '));
    EXPECT_EQ(Row(15, 6, 71), "BBS MASTER FILE PATH? ========> [" + std::string(32, ' ') + "]");
    EXPECT_EQ(Row(16, 6, 51), "BBS MASTER FILE NAME? ========> [" + std::string(12, ' ') + "]");
    EXPECT_EQ(Row(17, 6, 71), "BBS SWAP FILE PATH? ==========> [" + std::string(32, ' ') + "]");
    EXPECT_EQ(Row(18, 6, 47), "BBS SWAP FILE NAME? ==========> [" + std::string(8, ' ') + "]");
    EXPECT_EQ(Row(19, 6, 41), "NUMBER OF FILES TO SWAP? =====> [  ]");
    EXPECT_EQ(Row(20, 6, 40), "TIE CURRENT FILE TO LAST? ====> [ ]");
    EXPECT_EQ(Row(22, 6, 40), "Is the above record correct? => [ ]");
    EXPECT_EQ(AttrAt(39, 15), c.TextAttr);
    // In a PC text mode, bit 5 of the cursor's start line, value 32, turns the cursor off; its
    // position can still be set and checked.
    EXPECT_EQ(PcScreen.CursorStart, 32) << "the cursor is hidden over the command bar";
    EXPECT_EQ(Row(2, 24, 57), "TOVALINE Configuration File Maker.") << "the title stays";
    EXPECT_TRUE(MemoryConsole::Tones().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Displays,
    EditorScreenTest,
    ::testing::Values(ScreenCase{"Colour", 3, MakeAttr(colourYellow, colourBlack, false), Normal, Lit},
                      ScreenCase{"Monochrome",
                                 7,
                                 MakeAttr(colourLightGrey, colourBlack, false),
                                 MakeAttr(colourLightGrey, colourBlack, false),
                                 MakeAttr(colourBlack, colourLightGrey, false)}),
    CaseName);

using CommandBarTest = ProgramTest;

// Tries all 28 pairs of a command and an arrow, each in a fresh run. Left and Right wrap within a
// row: from prior record, 1, Left lights save & quit, 4. Up and Down swap the two rows, except
// that 4 has no command below it and stays lit.
TEST_F(CommandBarTest, ArrowKeysMoveTheHighlightByTheNavigationTable)
{
    // From each command, the command that Left, Right, Up and Down light.
    const int table[8][4] = {
        {},
        {4, 2, 5, 5},
        {1, 3, 6, 6},
        {2, 4, 7, 7},
        {3, 1, 4, 4},
        {7, 6, 1, 1},
        {5, 7, 2, 2},
        {6, 5, 3, 3},
    };
    // Key paths from the opening highlight, 2, to each command: for 5, Left goes to 1 and Down
    // from there to 5. They use the moves under test, so one wrong move can fail several pairs.
    const std::string reach[8] = {
        "", Keys::Left, "", Keys::Right, Keys::Esc, Keys::Left + Keys::Down, Keys::Down, Keys::Right + Keys::Down};
    const std::string arrows[4] = {Keys::Left, Keys::Right, Keys::Up, Keys::Down};
    for (int from = 1; from <= 7; ++from)
        for (int dir = 0; dir < 4; ++dir) {
            auto run = RunProgramWith(reach[from] + arrows[dir]);
            ASSERT_TRUE(run.KeysExhausted);
            EXPECT_EQ(LitCommand(), table[from][dir]) << "from " << from << " key " << dir << "\n"
                                                      << MemoryConsole::Dump();
            EXPECT_TRUE(MemoryConsole::Tones().empty()) << "from " << from << " key " << dir;
            // Save & quit swaps its words while lit, so its text cannot be compared with the label
            // table then.
            const bool saveLit = table[from][dir] == cmdSaveQuit;
            EXPECT_EQ(Row(12, 60, 74), saveLit ? "[ quit & save ]" : "[ save & quit ]") << from << " " << dir;
            // The hidden cursor rests on the lit command's first letter, past "[ ".
            const LabelPlace& lit = Labels[table[from][dir] - 1];
            EXPECT_EQ(PcScreen.Column, lit.Column + 2) << "from " << from << " key " << dir;
            EXPECT_EQ(PcScreen.Row, lit.Row) << "from " << from << " key " << dir;
        }
}

TEST_F(CommandBarTest, EscLightsSaveAndQuitWithoutChoosingIt)
{
    auto run = RunProgramWith(Keys::Esc + Keys::Up + Keys::Down + Keys::Esc);
    ASSERT_TRUE(run.KeysExhausted);
    EXPECT_EQ(LitCommand(), cmdSaveQuit);
    EXPECT_EQ(Row(14, 6, 40), std::string(35, ' ')) << "no question yet";
    EXPECT_TRUE(MemoryConsole::Tones().empty());

    RunProgramWith(Keys::Esc + Keys::Enter);
    EXPECT_EQ(Row(14, 6, 40), "are you shure you want to quit? [ ]");
    EXPECT_EQ(PcScreen.Column, 39);
    EXPECT_EQ(PcScreen.Row, 14);
}

TEST_F(CommandBarTest, KeysWithoutAMeaningBeepAndChangeNothing)
{
    RunProgramWith("");
    // Kept before the loop, since the runs there draw on the same console.
    const std::string untouched = MemoryConsole::Dump();
    const std::pair<const char*, std::string> keys[] = {
        {"Ins", Keys::Ins},
        {"Del", Keys::Del},
        {"Home", Keys::Home},
        {"F1", Keys::F1},
        {"AltX", Keys::Extended(scanAltX)},
        {"Tab", Keys::Tab},
        {"Backspace", Keys::Backspace},
        {"letter", "a"},
        {"digit", "5"},
        {"space", " "},
        {"CtrlK", "\x0b"},
    };
    for (const auto& [name, key] : keys) {
        auto run = RunProgramWith(key);
        ASSERT_TRUE(run.KeysExhausted) << name;
        // Expecting exactly one beep on every pass also needs each run to start with no tones
        // recorded.
        EXPECT_EQ(MemoryConsole::Tones(), OneBeep) << name;
        EXPECT_EQ(MemoryConsole::Dump(), untouched) << name;
    }
}

// Two Rights from edit record light save & quit, so the first Enter asks the quit question. The
// last Enter can open the master path field only if the redraw after that question has put the
// highlight back on edit record.
TEST_F(CommandBarTest, EveryRedrawLightsEditRecordAgain)
{
    // After next (which cannot move here), Enter alone starts the entry.
    auto run = RunProgramWith(Keys::Right + Keys::Right + Keys::Enter + Keys::Right + Keys::Left + Keys::Left +
                              Keys::Enter + Keys::Enter);
    ASSERT_TRUE(run.KeysExhausted);
    EXPECT_EQ(PcScreen.Column, 39);
    EXPECT_EQ(PcScreen.Row, 15) << "the master path field is being edited\n" << MemoryConsole::Dump();
    EXPECT_EQ(AttrAt(39, 15), Lit);
}

}  // namespace
