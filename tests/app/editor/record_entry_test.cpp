// SPDX-License-Identifier: MIT
// "edit record": the six fields in turn, the rules applied as each is
// left, the closing question, and where the editor goes on.
#include "platform/pc/pc_colours.h"
#include "tests/app/program_harness.h"
#include "tests/support/case_names.h"

namespace {

using Keys::Enter;
using Keys::Esc;

// Types records into the edit form and checks what each field accepts, what is stored and which
// record the editor shows next. The entry cases send their keys twice, once stopping on the
// command bar to read the counters and once with the quit keys to compare the saved file. The
// other tests stop inside the form to read colours, the cursor and preset answers, or count the
// beeps for refused characters. Record 1 goes through five fields and the closing question; later
// slots are asked for TieToLast in between.
const RecordValues ValuesA = SampleRecord('A');
const std::string A = RecordBytes(ValuesA);
const std::string B = RecordBytes(SampleRecord('B', "y"));
const std::string C = RecordBytes(SampleRecord('C', "y"));

// A field opens with its value in it and the cursor behind it, so one Backspace for each character
// empties it.
std::string Erase(const std::string& value) { return Keys::Repeat(Keys::Backspace, int(value.size())); }

// Keys for the five fields before TieToLast, each typed into an empty field.
std::string FiveFields(
    const char* path, const char* name, const char* swapPath, const char* swapName, const char* files)
{
    // Typed text is added to what a field already holds, so these keys suit only a blank form. On
    // record 1 the last Enter leads to the closing question.
    return std::string(path) + Enter + name + Enter + swapPath + Enter + swapName + Enter + files + Enter;
}

// The values are taken as a copy, so ValuesA stays as it is and a case can expect a record with
// just one field changed, such as an empty MasterName.
RecordValues With(RecordValues r, std::string RecordValues::*field, const char* value)
{
    r.*field = value;
    return r;
}

// Enter alone keeps a field's value. On record 1 these five stop at the question, on a later slot
// at TieToLast, which is why the cases there send one more Enter.
const std::string KeepFive = Keys::Repeat(Enter, 5);

struct EntryCase {
    const char* Name;
    std::string Seed;
    // Must end back on the command bar, because the second run adds the quit keys straight after.
    std::string Keys;
    const char* Record;  // shown afterwards
    const char* Total;
    std::string Saved;
};

PRINT_CASE_BY_NAME(EntryCase)

// A first record typed into an empty file, files to swap typed as typed and
// stored as stored.
EntryCase FirstRecord(const char* name, const char* typed, const char* stored)
{
    // The last Enter accepts the question, so slot 1 is counted and the editor moves to 2. A
    // number above 5 is stored as 5 and a smaller one as typed: "12" gives "5", "05" stays "05".
    return {name,
            "",
            Keys::Edit + FiveFields("C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", typed) + Enter,
            " 2",
            " 1",
            RecordBytes({"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", stored, "n"})};
}

// Enter at the question counts as yes only when the fields are filled. An empty one beats even a
// typed yes: EmptyNameMeansNoButIsKept answers "y" and stays on record 1, with the empty name
// saved. A no keeps the edits to a record already counted, so "Z" gives "C:\BBS\AZ", but drops a
// new slot, so after "X" only A is saved. An empty master path ends the entry at once and still
// counts the slot, taking the total from 1 to 2.
const EntryCase EntryCases[] = {
    FirstRecord("FirstRecordFromNothing", "3", "3"),
    FirstRecord("SevenFilesBecomeFive", "7", "5"),
    FirstRecord("SixFilesBecomeFive", "6", "5"),
    FirstRecord("FiveFilesStayFive", "5", "5"),
    FirstRecord("TwelveFilesBecomeFive", "12", "5"),
    FirstRecord("LeadingZeroIsKept", "05", "05"),
    FirstRecord("ZeroFilesIsKept", "0", "0"),
    {"NoFilesToSwapMeansNo",
     "",
     Keys::Edit + FiveFields("C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "") + Enter,
     " 1",
     " 0",
     ""},
    {"EscLeavesAFieldLikeEnter",
     "",
     Keys::Edit + "C:\\X" + Esc + "N.D" + Esc + "D:\\S" + Esc + "S" + Esc + "1" + Esc + Esc,
     " 2",
     " 1",
     RecordBytes({"C:\\X", "N.D", "D:\\S", "S", "1", "n"})},
    {"RecordOneIsNeverTied", RecordBytes(SampleRecord('A', "y")), Keys::Edit + KeepFive + Enter, " 2", " 1", A},
    {"TieAnsweredCapitalYIsStoredSmall",
     A,
     Keys::Next + Keys::Edit + KeepFive + Keys::Backspace + "Y" + Enter + Enter,
     " 3",
     " 2",
     A + RecordBytes(SampleRecord('A', "y"))},
    {"TieLeftEmptyBecomesN",
     A + B,
     Keys::Next + Keys::Edit + KeepFive + Keys::Backspace + Enter + Enter,
     " 3",
     " 2",
     A + RecordBytes(SampleRecord('B', "n"))},
    {"EmptyNameMeansNoButIsKept",
     A,
     Keys::Edit + Enter + Erase(ValuesA.MasterName) + Enter + Keys::Repeat(Enter, 3) + Keys::Backspace + "y" + Enter,
     " 1",
     " 1",
     RecordBytes(With(ValuesA, &RecordValues::MasterName, ""))},
    {"EmptySwapPathMeansNo",
     A,
     Keys::Edit + Enter + Enter + Erase(ValuesA.SwapPath) + Enter + Enter + Enter + Enter,
     " 1",
     " 1",
     RecordBytes(With(ValuesA, &RecordValues::SwapPath, ""))},
    {"EmptySwapNameMeansNo",
     A,
     Keys::Edit + Enter + Enter + Enter + Erase(ValuesA.SwapName) + Enter + Enter + Enter,
     " 1",
     " 1",
     RecordBytes(With(ValuesA, &RecordValues::SwapName, ""))},
    {"ErasedPresetYesCountsAsYes", A, Keys::Edit + KeepFive + Keys::Backspace + Enter, " 2", " 1", A},
    {"AnsweredCapitalNShowsTheSameRecord",
     A,
     Keys::Edit + "Z" + KeepFive + Keys::Backspace + "N" + Enter,
     " 1",
     " 1",
     RecordBytes(With(ValuesA, &RecordValues::MasterPath, "C:\\BBS\\AZ"))},
    {"EmptyMasterPathEndsTheEntryAndCountsTheNewSlot",
     A,
     Keys::Next + Keys::Edit + Erase(ValuesA.MasterPath) + Enter,
     " 3",
     " 2",
     A + RecordBytes(With(ValuesA, &RecordValues::MasterPath, ""))},
    {"YesOnTheThirdOfThreeStaysThere",
     A + B + C,
     Keys::Goto + "3" + Enter + Keys::Edit + KeepFive + Enter + Enter,
     " 3",
     " 3",
     A + B + C},
    {"NewRecordAnsweredNoIsNotCounted",
     A,
     Keys::Next + Keys::Edit + "X" + KeepFive + Enter + Keys::Backspace + "n" + Enter,
     " 2",
     " 1",
     A},
};

class RecordEntryTest : public ProgramTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(RecordEntryTest, StoresTheFieldsByTheirRulesAndMovesOn)
{
    const EntryCase& c = GetParam();
    WriteFile("TOVALINE.CFG", c.Seed);

    auto editing = RunProgramWith(c.Keys);
    ASSERT_TRUE(editing.KeysExhausted);
    EXPECT_EQ(Row(10, 22, 23), c.Record) << MemoryConsole::Dump();
    EXPECT_EQ(Row(10, 57, 58), c.Total);
    // Cutting the file count to 5 and turning down an incomplete record are both silent.
    EXPECT_TRUE(MemoryConsole::Tones().empty());

    auto run = RunProgramWith(c.Keys + Keys::Quit);
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(ReadFile("TOVALINE.CFG"), c.Saved);
}

INSTANTIATE_TEST_SUITE_P(Entries, RecordEntryTest, ::testing::ValuesIn(EntryCases), CaseName);

using EntryScreenTest = ProgramTest;

TEST_F(EntryScreenTest, ANewSlotStartsAsACopyOfTheLastRecord)
{
    WriteFile("TOVALINE.CFG", A + B);
    RunProgramWith(Keys::Next + Keys::Next);
    EXPECT_EQ(Row(10, 22, 23), " 3");
    EXPECT_EQ(Row(15, 39, 71), "C:\\BBS\\B" + std::string(24, ' ') + "]");
    EXPECT_EQ(Row(16, 39, 51), "MASTERB.DAT ]");
    EXPECT_EQ(Row(17, 39, 71), "D:\\SWAP\\B" + std::string(23, ' ') + "]");
    EXPECT_EQ(Row(18, 39, 47), "SWAPB   ]");
    EXPECT_EQ(Row(19, 39, 41), "3 ]");
    EXPECT_EQ(Row(20, 39, 40), "y]");

    // The entry starts from the copy: Enter through every field stores it.
    auto run = RunProgramWith(Keys::Next + Keys::Next + Keys::Edit + Keys::Repeat(Enter, 7) + Keys::Quit);
    ASSERT_TRUE(run.Ended);
    // Slot 3 also offers TieToLast, so the seven Enters are six fields and the question. The
    // copied "y" is stored as well, which makes the third record equal B byte for byte.
    EXPECT_EQ(ReadFile("TOVALINE.CFG"), A + B + B);
}

// The entry runs with the highlight on: in colour the field being edited is
// lit and a field left is back in the text colours, but on a monochrome
// display both are inverse video until the next redraw.
struct EntryLook {
    const char* Name;
    uint8_t VideoMode;
    uint8_t Editing;      // the field being edited
    uint8_t Left;         // a value shown after its field is left
    uint8_t Normal;       // the form as the redraw shows it
    uint8_t CursorStart;  // the normal cursor shape's first scan line
};

PRINT_CASE_BY_NAME(EntryLook)

class EntryLookTest : public ProgramTest, public ::testing::WithParamInterface<EntryLook> {};

TEST_P(EntryLookTest, TheFieldBeingEditedAndTheFieldsLeftShowInTheEntrysColours)
{
    const EntryLook& c = GetParam();
    WriteFile("TOVALINE.CFG", A);
    RunProgramWith(Keys::Edit + Enter, c.VideoMode);
    // The cursor waits behind the kept value: an 11-character name puts it at column 50, the last
    // of the field's 12 cells.
    EXPECT_EQ(PcScreen.Column, 39 + int(ValuesA.MasterName.size()));
    EXPECT_EQ(PcScreen.Row, 16);
    EXPECT_EQ(AttrAt(39, 16), c.Editing);
    EXPECT_EQ(AttrAt(50, 16), c.Editing) << "the whole width";
    EXPECT_EQ(AttrAt(39, 15), c.Left);
    EXPECT_EQ(AttrAt(70, 15), c.Left) << "the blanks behind the value too";
    EXPECT_EQ(AttrAt(39, 17), c.Normal) << "a field not reached yet";
    EXPECT_EQ(PcScreen.CursorStart, c.CursorStart) << "a normal cursor while a field is edited";

    // Record 1's TieToLast is not offered, but its value is shown as left.
    RunProgramWith(Keys::Edit + KeepFive, c.VideoMode);
    EXPECT_EQ(AttrAt(39, 19), c.Left);
    EXPECT_EQ(AttrAt(39, 20), c.Left);
    EXPECT_EQ(AttrAt(39, 22), c.Editing) << "the question";

    // Accepting the record moves on to slot 2 and redraws the form. In colour Left and Normal are
    // equal, so only the monochrome case, where the fields must turn back from inverse video,
    // shows that this redraw reached them.
    RunProgramWith(Keys::Edit + KeepFive + Enter, c.VideoMode);
    EXPECT_EQ(Row(10, 22, 23), " 2");
    for (int row : {15, 16, 17, 18, 19, 20, 22}) EXPECT_EQ(AttrAt(39, row), c.Normal) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(Displays,
                         EntryLookTest,
                         ::testing::Values(EntryLook{"Colour",
                                                     3,
                                                     MakeAttr(colourYellow, colourRed, false),
                                                     MakeAttr(colourLightCyan, colourBlack, false),
                                                     MakeAttr(colourLightCyan, colourBlack, false),
                                                     6},
                                           EntryLook{"Monochrome",
                                                     7,
                                                     MakeAttr(colourBlack, colourLightGrey, false),
                                                     MakeAttr(colourBlack, colourLightGrey, false),
                                                     MakeAttr(colourLightGrey, colourBlack, false),
                                                     12}),
                         CaseName);

TEST_F(EntryScreenTest, RecordOneGoesFromTheSwapCountStraightToTheQuestion)
{
    WriteFile("TOVALINE.CFG", A);
    RunProgramWith(Keys::Edit + KeepFive);
    EXPECT_EQ(PcScreen.Row, 22);
    EXPECT_EQ(Row(20, 39, 39), "n");
    // The sample record has no empty field, so the question offers yes.
    EXPECT_EQ(Row(22, 39, 39), "y");
}

TEST_F(EntryScreenTest, SlotOneKeepsWhatWasTypedAfterANo)
{
    // Slot 1 is its own template, so a no there keeps the values for the
    // next try; any later new slot is filled from the record before it.
    RunProgramWith(Keys::Edit + FiveFields("C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "") + Enter);
    // No files to swap counts as a no, so Enter leaves the total at 0 with the typed text still in
    // the form.
    EXPECT_EQ(Row(10, 57, 58), " 0");
    EXPECT_EQ(Row(15, 39, 44), "C:\\BBS");
    EXPECT_EQ(Row(18, 39, 42), "SWAP");
}

struct ClassCase {
    const char* Name;
    std::string Keys;  // from the command bar, ending in the question field
    std::string Saved;
    // One beep for each refused character: "C:\a b*?" loses the space, "*" and "?", so it is
    // stored as "C:\ab" with 3 beeps.
    size_t Beeps;
};

PRINT_CASE_BY_NAME(ClassCase)

// Each field takes only its own characters; everything else beeps.
const ClassCase ClassCases[] = {
    {"PathTakesColonAndBackslash",
     Keys::Edit + "C:\\a b*?" + Enter + "N" + Enter + "D:" + Enter + "S" + Enter + "1" + Enter,
     RecordBytes({"C:\\ab", "N", "D:", "S", "1", "n"}),
     3},
    {"NamesRefuseColonBackslashAndSpace",
     Keys::Edit + "P" + Enter + "A:\\ B.C" + Enter + "Q" + Enter + "S:W " + Enter + "1" + Enter,
     RecordBytes({"P", "AB.C", "Q", "SW", "1", "n"}),
     5},
    {"FilesToSwapTakesDigitsOnly",
     Keys::Edit + "P" + Enter + "N" + Enter + "Q" + Enter + "S" + Enter + "a-4" + Enter,
     RecordBytes({"P", "N", "Q", "S", "4", "n"}),
     2},
};

class FieldClassTest : public ProgramTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(FieldClassTest, RefusesCharactersOutsideTheFieldsClass)
{
    const ClassCase& c = GetParam();
    // The added Enter accepts the question. Record 1 is never asked for TieToLast, so the "n" in
    // the saved bytes was not typed.
    auto run = RunProgramWith(c.Keys + Enter + Keys::Quit);
    ASSERT_TRUE(run.Ended) << MemoryConsole::Dump();
    // Counted over the whole run, so the question and the quit must not beep themselves.
    EXPECT_EQ(MemoryConsole::Tones().size(), c.Beeps);
    EXPECT_EQ(ReadFile("TOVALINE.CFG"), c.Saved);
}

INSTANTIATE_TEST_SUITE_P(Fields, FieldClassTest, ::testing::ValuesIn(ClassCases), CaseName);

// Backspace clears the "n" copied from A; then "x", "q", "1" and the space are refused, making 4
// beeps, and "Y" is stored as "y". The two Enters leave the field and accept the question on slot
// 2.
TEST_F(EntryScreenTest, TieToLastTakesOnlyYesOrNo)
{
    WriteFile("TOVALINE.CFG", A);
    auto run =
        RunProgramWith(Keys::Next + Keys::Edit + KeepFive + Keys::Backspace + "xq1 Y" + Enter + Enter + Keys::Quit);
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(MemoryConsole::Tones().size(), 4u);
    EXPECT_EQ(ReadFile("TOVALINE.CFG"), A + RecordBytes(SampleRecord('A', "y")));
}

}  // namespace
