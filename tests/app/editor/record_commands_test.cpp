// SPDX-License-Identifier: MIT
// The record commands: what each does to the table, the counters and the
// form, and what the save then writes.
#include "platform/pc/pc_colours.h"
#include "tests/app/program_harness.h"
#include "tests/support/case_names.h"

namespace {

// Seeds the configuration file, drives the whole program with scripted keys, then checks the
// console and the files. A command case runs twice from one seed: first without the quit keys, so
// the run stops waiting for a key and the editor's screen can be read, then with them, so the
// saved bytes can be compared. The question tests watch row 14, where the goto and quit questions
// appear and are wiped again.
const std::string A = RecordBytes(SampleRecord('A'));
const std::string B = RecordBytes(SampleRecord('B', "y"));
const std::string C = RecordBytes(SampleRecord('C', "y"));
// Record 1 has nothing before it to be tied to, so when a delete moves B into slot 1 its "y" must
// be saved as "n": A + B + C becomes BUntied + C, with C still tied.
const std::string BUntied = RecordBytes(SampleRecord('B', "n"));
// An insert on record 1 has no earlier record to copy, so the new one is blank apart from "n"; an
// insert on record 2 copies record 1.
const std::string EmptyUntied = RecordBytes({"", "", "", "", "", "n"});

// Pads to the 32 cells of the path field, so "C:\BBS\C" gets 24 blanks. A path over 32 characters
// would wrap the unsigned subtraction and make the string constructor throw.
std::string ShownPath(const std::string& path) { return path + std::string(32 - path.size(), ' '); }

struct CommandCase {
    const char* Name;
    std::string Seed;
    std::string Keys;
    const char* Record;  // "Record Number = " shows this afterwards
    const char* Total;   // and "Total Number of Records = " this
    std::string Path;    // the master path in the form
    std::string Saved;
};

PRINT_CASE_BY_NAME(CommandCase)

const CommandCase CommandCases[] = {
    {"DeleteSecondOfThree", A + B + C, Keys::Next + Keys::Delete, " 2", " 2", "C:\\BBS\\C", A + C},
    {"DeleteThirdOfThreeShowsTheTemplate",
     A + B + C,
     Keys::Next + Keys::Next + Keys::Delete,
     " 3",
     " 2",
     "C:\\BBS\\B",
     A + B},
    {"DeleteFirstUntiesTheNewFirst", A + B + C, Keys::Delete, " 1", " 2", "C:\\BBS\\B", BUntied + C},
    {"DeleteWithNoRecords", "", Keys::Delete, " 1", " 0", "", ""},
    {"DeleteOnTheNewSlotKeepsTheCount", A + B, Keys::Next + Keys::Next + Keys::Delete, " 3", " 2", "C:\\BBS\\B", A + B},
    {"InsertOnFirstOfTwo", A + B, Keys::Insert, " 1", " 3", "", EmptyUntied + A + B},
    {"InsertOnSecondOfTwoCopiesTheFirst", A + B, Keys::Next + Keys::Insert, " 2", " 3", "C:\\BBS\\A", A + A + B},
    {"InsertIntoAFullTableDoesNothing", A + B + C, Keys::Next + Keys::Insert, " 2", " 3", "C:\\BBS\\B", A + B + C},
    {"PriorOnFirstStays", A + B, Keys::Prior, " 1", " 2", "C:\\BBS\\A", A + B},
    {"PriorFromSecond", A + B, Keys::Next + Keys::Prior, " 1", " 2", "C:\\BBS\\A", A + B},
    {"NextReachesTheNewSlotWithTheTemplate",
     A + B,
     Keys::Next + Keys::Next + Keys::Next,
     " 3",
     " 2",
     "C:\\BBS\\B",
     A + B},
    {"NextOnThirdStays", A + B + C, Keys::Repeat(Keys::Next, 3), " 3", " 3", "C:\\BBS\\C", A + B + C},
    {"NextWithNoRecordsStays", "", Keys::Next, " 1", " 0", "", ""},
    {"GotoTakesLeadingZeros", A + B + C, Keys::Goto + "03" + Keys::Enter, " 3", " 3", "C:\\BBS\\C", A + B + C},
    {"GotoTheNewSlot", A + B, Keys::Goto + "3" + Keys::Enter, " 3", " 2", "C:\\BBS\\B", A + B},
    {"GotoAsksAgainOutOfRange",
     A,
     Keys::Goto + "0" + Keys::Enter + Keys::Enter + "3" + Keys::Enter + "2" + Keys::Esc,
     " 2",
     " 1",
     "C:\\BBS\\A",
     A},
    {"GotoWithNoRecordsTakesOnlyOne", "", Keys::Goto + "2" + Keys::Enter + "1" + Keys::Enter, " 1", " 0", "", ""},
};

class RecordCommandTest : public ProgramTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(RecordCommandTest, ChangesTheTableAsTheCommandSays)
{
    const CommandCase& c = GetParam();
    WriteFile("TOVALINE.CFG", c.Seed);

    auto editing = RunProgramWith(c.Keys);
    ASSERT_TRUE(editing.KeysExhausted);
    EXPECT_EQ(Row(10, 22, 23), c.Record) << MemoryConsole::Dump();
    EXPECT_EQ(Row(10, 57, 58), c.Total);
    EXPECT_EQ(Row(15, 39, 70), ShownPath(c.Path));
    // Refused goto answers are silent too: with one record, "0", an empty answer and "3" are asked
    // again without a sound until "2", the new slot, is taken.
    EXPECT_TRUE(MemoryConsole::Tones().empty()) << "no command beeps";

    // The first run never reached the save, so the seed is still on disk and the same keys start
    // from the same table.
    auto run = RunProgramWith(c.Keys + Keys::Quit);
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(ReadFile("TOVALINE.CFG"), c.Saved);
}

INSTANTIATE_TEST_SUITE_P(Commands, RecordCommandTest, ::testing::ValuesIn(CommandCases), CaseName);

using QuestionTest = ProgramTest;

TEST_F(QuestionTest, GotoShowsTheHighestNumberAndOffersTheFieldBlankAgain)
{
    WriteFile("TOVALINE.CFG", A);
    RunProgramWith(Keys::Goto);
    EXPECT_EQ(Row(14, 6, 36), "edit record * 1 -  2 *   [  ]  ");
    EXPECT_EQ(PcScreen.Column, 32);

    // With one record the numbers run from 1 to 2, so 7 is refused.
    RunProgramWith(Keys::Goto + "7" + Keys::Enter);
    EXPECT_EQ(Row(14, 6, 36), "edit record * 1 -  2 *   [  ]  ") << "asked again, blank";
    EXPECT_EQ(PcScreen.Column, 32);
    // AttrAt takes the column first, while Row takes the row first.
    EXPECT_EQ(AttrAt(32, 14), MakeAttr(colourYellow, colourRed, false));

    RunProgramWith(Keys::Goto + "2" + Keys::Enter);
    EXPECT_EQ(Row(14, 2, 78), std::string(77, ' ')) << "the question goes once answered";
}

class QuitAnswerTest : public ProgramTest, public ::testing::WithParamInterface<YesNoAnswer> {};

TEST_P(QuitAnswerTest, OnlyAYesEndsTheEditor)
{
    const YesNoAnswer& c = GetParam();
    WriteFile("TOVALINE.CFG", A);

    auto run = RunProgramWith(Keys::Esc + Keys::Enter + c.Keys);

    EXPECT_EQ(run.Ended, c.Yes);
    if (c.Yes) {
        EXPECT_EQ(run.ExitCode, 0);
        // The table was not edited, so the backup equals the seed; that it exists shows the save
        // ran.
        EXPECT_EQ(ReadFile("TL_CFG.BAK"), A) << "the save follows";
        return;
    }
    EXPECT_TRUE(run.KeysExhausted);
    EXPECT_EQ(Row(14, 2, 78), std::string(77, ' ')) << MemoryConsole::Dump();
    EXPECT_EQ(AttrAt(24, 12), MakeAttr(colourYellow, colourRed, false)) << "back on the bar, edit record lit";
    EXPECT_EQ(ReadFile("TL_CFG.BAK"), std::nullopt) << "nothing saved";
}

INSTANTIATE_TEST_SUITE_P(Answers, QuitAnswerTest, ::testing::ValuesIn(YesNoAnswers), CaseName);

}  // namespace
