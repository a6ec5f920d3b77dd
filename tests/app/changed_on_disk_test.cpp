// SPDX-License-Identifier: MIT
// A configuration that someone else changes while the editor is open: the
// save writes the operator's records all the same, keeps what it found as
// the backup, never writes through a link that no longer leads to the file
// it loaded, and says in one line what happened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/pc/pc_colours.h"
#include "program_harness.h"
#include "tests/support/case_names.h"

namespace {

const std::string A = RecordBytes(SampleRecord('A'));
const std::string B = RecordBytes(SampleRecord('B'));
const std::string C = RecordBytes(SampleRecord('C', "y"));
const std::string Old = A + B + C;
const std::string New = B + C;  // the operator deletes the first record
const std::string Other = C;    // another writer's configuration
const std::string OtherSameSize = C + A + B;
const std::string Victim = "someone else's file";

const std::string DeleteFirst = Keys::Delete + Keys::Quit;

using State = std::map<std::string, std::string>;

const char* const Changed =
    "configmaker: TOVALINE.CFG changed on disk during the edit; that version is now TL_CFG.BAK\n";
const char* const Removed =
    "configmaker: TOVALINE.CFG was removed from the disk during the edit; the records are saved as a new file and "
    "TL_CFG.BAK is as it was\n";
const char* const LinkedElsewhere =
    "configmaker: TOVALINE.CFG changed on disk during the edit into a link to another file, which is left untouched; "
    "TOVALINE.CFG is now a file of its own and that link is TL_CFG.BAK\n";

// Another writer's save: a new file put in the name's place.
void ReplaceWith(const std::string& bytes)
{
    WriteFile("OTHER.TMP", bytes);
    ASSERT_EQ(rename("OTHER.TMP", "TOVALINE.CFG"), 0);
}

// The same file written over where it stands, its time set back to the
// one it had: only its bytes tell.
void RewriteInPlace(const char* name, const std::string& bytes)
{
    struct stat before;
    ASSERT_EQ(stat(name, &before), 0);
    int fd = open(name, O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(futimens(fd, times), 0);
    close(fd);
}

void LinkTo(const char* target)
{
    std::filesystem::remove("TOVALINE.CFG");
    ASSERT_EQ(symlink(target, "TOVALINE.CFG"), 0);
}

void LoadedFile()
{
    WriteFile("TOVALINE.CFG", Old);
    ASSERT_EQ(chmod("TOVALINE.CFG", 0640), 0);
}

void LoadedThroughLink()
{
    std::filesystem::create_directory("sub");
    WriteFile("sub/REAL.CFG", Old);
    ASSERT_EQ(symlink("sub/REAL.CFG", "TOVALINE.CFG"), 0);
}

void NothingLoaded() {}

struct ChangeCase {
    const char* Name;
    void (*Start)();   // besides TL_CFG.BAK ("old backup") and VICTIM
    void (*During)();  // while the editor is open
    std::string Keys;
    int ExitCode;
    State After;  // besides VICTIM, which is never touched
    const char* Note;
    mode_t Mode = 0;  // of the new TOVALINE.CFG, when not 0
};

const ChangeCase ChangeCases[] = {
    {"ReplacedByAnotherFile",
     LoadedFile,
     [] { ReplaceWith(Other); },
     DeleteFirst,
     0,
     {{"TOVALINE.CFG", New}, {"TL_CFG.BAK", Other}},
     Changed},
    {"OtherBytesOfTheSameSizeInTheSameFile",
     LoadedFile,
     [] { RewriteInPlace("TOVALINE.CFG", OtherSameSize); },
     DeleteFirst,
     0,
     {{"TOVALINE.CFG", New}, {"TL_CFG.BAK", OtherSameSize}},
     Changed,
     0640},
    {"ShorterInTheSameFile",
     LoadedFile,
     [] { RewriteInPlace("TOVALINE.CFG", Other); },
     DeleteFirst,
     0,
     {{"TOVALINE.CFG", New}, {"TL_CFG.BAK", Other}},
     Changed},
    {"TheSameBytesWrittenAgain",
     LoadedFile,
     [] {
         WriteFile("TOVALINE.CFG", Old);
         struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, "TOVALINE.CFG", later, 0), 0);
     },
     DeleteFirst,
     0,
     {{"TOVALINE.CFG", New}, {"TL_CFG.BAK", Old}},
     ""},
    {"CreatedWhenNoneWasLoaded",
     NothingLoaded,
     [] { ReplaceWith(Other); },
     Keys::Quit,
     0,
     {{"TOVALINE.CFG", ""}, {"TL_CFG.BAK", Other}},
     Changed},
    {"RemovedBeforeTheSave",
     LoadedFile,
     [] { std::filesystem::remove("TOVALINE.CFG"); },
     DeleteFirst,
     0,
     {{"TOVALINE.CFG", New}, {"TL_CFG.BAK", "old backup"}},
     Removed},
    {"ReplacedByAReadOnlyFile",
     LoadedFile,
     [] {
         ReplaceWith(Other);
         ASSERT_EQ(chmod("TOVALINE.CFG", 0444), 0);
     },
     DeleteFirst,
     5,
     {{"TOVALINE.CFG", Other}, {"TL_CFG.BAK", "old backup"}},
     "configmaker: TOVALINE.CFG: cannot save: TOVALINE.CFG is read-only\n"},
    {"ReplacedByADirectory",
     LoadedFile,
     [] {
         std::filesystem::remove("TOVALINE.CFG");
         ASSERT_EQ(mkdir("TOVALINE.CFG", 0755), 0);
     },
     DeleteFirst,
     5,
     {{"TOVALINE.CFG", "<dir>"}, {"TL_CFG.BAK", "old backup"}},
     "configmaker: TOVALINE.CFG: cannot save: TOVALINE.CFG is a directory\n"},
    {"SymlinkSwappedIn",
     LoadedFile,
     [] { LinkTo("VICTIM"); },
     DeleteFirst,
     0,
     {{"TOVALINE.CFG", New}, {"TL_CFG.BAK", "<link to VICTIM>"}},
     LinkedElsewhere,
     0640},
    {"SymlinkSwappedInWhenNoneWasLoaded",
     NothingLoaded,
     [] { LinkTo("VICTIM"); },
     Keys::Quit,
     0,
     {{"TOVALINE.CFG", ""}, {"TL_CFG.BAK", "<link to VICTIM>"}},
     LinkedElsewhere},
    {"DanglingSymlinkSwappedIn",
     LoadedFile,
     [] { LinkTo("NOWHERE"); },
     DeleteFirst,
     0,
     {{"TOVALINE.CFG", New}, {"TL_CFG.BAK", "<link to NOWHERE>"}},
     LinkedElsewhere},
    {"LinkRetargeted",
     LoadedThroughLink,
     [] { LinkTo("VICTIM"); },
     DeleteFirst,
     0,
     {{"TOVALINE.CFG", New}, {"TL_CFG.BAK", "<link to VICTIM>"}, {"sub", "<dir>"}},
     LinkedElsewhere},
    {"LinkedFileChangedWhereItStands",
     LoadedThroughLink,
     [] { RewriteInPlace("sub/REAL.CFG", OtherSameSize); },
     DeleteFirst,
     0,
     {{"TOVALINE.CFG", "<link to sub/REAL.CFG>"}, {"TL_CFG.BAK", OtherSameSize}, {"sub", "<dir>"}},
     Changed},
    // Another save through the same link: a new file put in the target's
    // place, the link itself untouched. The save goes through the link.
    {"LinkedFileReplacedBehindTheLink",
     LoadedThroughLink,
     [] {
         WriteFile("sub/OTHER.TMP", Other);
         ASSERT_EQ(rename("sub/OTHER.TMP", "sub/REAL.CFG"), 0);
     },
     DeleteFirst,
     0,
     {{"TOVALINE.CFG", "<link to sub/REAL.CFG>"}, {"TL_CFG.BAK", Other}, {"sub", "<dir>"}},
     Changed},
    // The link untouched, the file it led to gone: refused as a link that
    // leads to no file is at start-up, with nothing touched.
    {"LinkedFileRemovedBehindTheLink",
     LoadedThroughLink,
     [] { std::filesystem::remove("sub/REAL.CFG"); },
     DeleteFirst,
     2,
     {{"TOVALINE.CFG", "<link to sub/REAL.CFG>"}, {"TL_CFG.BAK", "old backup"}, {"sub", "<dir>"}},
     "configmaker: TOVALINE.CFG: cannot save: TOVALINE.CFG is a symbolic link that leads to no file\n"},
    {"LinkMadeToTheFileLoaded",
     LoadedFile,
     [] {
         ASSERT_EQ(rename("TOVALINE.CFG", "MOVED.CFG"), 0);
         ASSERT_EQ(symlink("MOVED.CFG", "TOVALINE.CFG"), 0);
     },
     DeleteFirst,
     0,
     {{"TOVALINE.CFG", "<link to MOVED.CFG>"}, {"MOVED.CFG", New}, {"TL_CFG.BAK", Old}},
     ""},
};

PRINT_CASE_BY_NAME(ChangeCase)

class ChangedOnDiskTest : public ProgramTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedOnDiskTest, TheOperatorsRecordsAreSavedAndWhatWasFoundIsKeptAsTheBackup)
{
    const ChangeCase& c = GetParam();
    WriteFile("TL_CFG.BAK", "old backup");
    WriteFile("VICTIM", Victim);
    c.Start();
    std::string realBefore = ReadFile("sub/REAL.CFG").value_or("");

    auto run = RunProgramWith(c.Keys, [&] { c.During(); });

    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_EQ(run.Errors, c.Note);
    State expected = c.After;
    expected["VICTIM"] = Victim;
    EXPECT_EQ(DirectoryState(), expected);
    if (std::filesystem::exists("sub")) {
        // A link that was retargeted leaves the file it led to as it was.
        std::string real = ReadFile("sub/REAL.CFG").value_or("");
        if (c.After.at("TOVALINE.CFG") != "<link to sub/REAL.CFG>") {
            EXPECT_EQ(real, realBefore);
        } else if (c.ExitCode == 0) {
            EXPECT_EQ(real, New);
        }
        // Nothing of the save's is left beside the file it led to.
        EXPECT_EQ(ReadFile(std::string("sub/") + SaveFileName), std::nullopt);
    }
    if (c.Mode != 0) {
        struct stat st;
        ASSERT_EQ(lstat("TOVALINE.CFG", &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.Mode);
    }
}

INSTANTIATE_TEST_SUITE_P(DuringTheEdit, ChangedOnDiskTest, ::testing::ValuesIn(ChangeCases), CaseName);

// A file that cannot be read again for the comparison ends the save before
// anything is touched, as a failed load would.
TEST_F(ProgramTest, AConfigurationThatCannotBeReadAgainEndsTheSaveBeforeAnythingIsTouched)
{
    WriteFile("TOVALINE.CFG", Old);
    WriteFile("TL_CFG.BAK", "old backup");
    InjectHostFault(hcRead, "TOVALINE.CFG", 4, EIO);  // the load reads three records

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, 162);
    EXPECT_EQ(run.Output, Report("162", "0000:01A8"));
    EXPECT_EQ(run.Errors, "configmaker: TOVALINE.CFG: cannot look at it again: input/output error\n");
    EXPECT_EQ(DirectoryState(), (State{{"TOVALINE.CFG", Old}, {"TL_CFG.BAK", "old backup"}}));
}

// --- Asked before the save writes over another version -------------------------

// The question "save & quit" asks after its yes when the file on disk is no
// longer the one loaded, and where its answer goes.
const char* const SaveOverQuestion = "TOVALINE.CFG changed on disk since it was loaded; save over it? [ ]";
constexpr int QuestionRow = 14;
constexpr int QuestionColumn = 6;
constexpr int AnswerColumn = 71;

// Runs at the editor's first wait for a key, once.
std::function<void()> AtFirstWait;

void RunAtFirstWait()
{
    if (!AtFirstWait) return;
    auto action = std::move(AtFirstWait);
    AtFirstWait = nullptr;
    action();
}

// The whole program with these keys; during runs while the editor waits
// for its first key, before anything is edited.
RunResult RunChangedDuringTheEdit(const std::string& keys, std::function<void()> during)
{
    MemoryConsole::Reset();
    MemoryConsole::QueueKeys(keys);
    AtFirstWait = std::move(during);
    MemoryConsole::WatchKeyWaits(RunAtFirstWait);
    auto run = RunHere([] { RunProgram(); });
    AtFirstWait = nullptr;
    return run;
}

struct AskCase {
    const char* Name;
    void (*Start)();
    void (*During)();
    bool Asked;
};

PRINT_CASE_BY_NAME(AskCase)

const AskCase AskCases[] = {
    {"ReplacedByAnotherFile", LoadedFile, [] { ReplaceWith(Other); }, true},
    {"OtherBytesInTheSameFile", LoadedFile, [] { RewriteInPlace("TOVALINE.CFG", OtherSameSize); }, true},
    {"CreatedWhenNoneWasLoaded", NothingLoaded, [] { ReplaceWith(Other); }, true},
    {"ReplacedBehindTheLink",
     LoadedThroughLink,
     [] {
         WriteFile("sub/OTHER.TMP", Other);
         ASSERT_EQ(rename("sub/OTHER.TMP", "sub/REAL.CFG"), 0);
     },
     true},
    {"LinkRetargeted", LoadedThroughLink, [] { LinkTo("VICTIM"); }, true},
    // Nothing the save would write over: no question.
    {"Unchanged", LoadedFile, [] {}, false},
    {"TheSameBytesWrittenAgain", LoadedFile, [] { WriteFile("TOVALINE.CFG", Old); }, false},
    {"Removed", LoadedFile, [] { std::filesystem::remove("TOVALINE.CFG"); }, false},
};

class AskBeforeSavingOverTest : public ProgramTest, public ::testing::WithParamInterface<AskCase> {};

TEST_P(AskBeforeSavingOverTest, TheQuestionComesOnlyWhenAnotherVersionWouldBeWrittenOver)
{
    const AskCase& c = GetParam();
    WriteFile("TL_CFG.BAK", "old backup");
    WriteFile("VICTIM", Victim);
    c.Start();

    auto run = RunChangedDuringTheEdit(DeleteFirst, c.During);

    if (!c.Asked) {
        ASSERT_TRUE(run.Ended) << MemoryConsole::Dump();
        EXPECT_EQ(run.ExitCode, 0);
        return;
    }
    ASSERT_TRUE(run.KeysExhausted) << "saved without asking: " << run.Errors;
    const std::string question = SaveOverQuestion;
    EXPECT_EQ(Row(QuestionRow, QuestionColumn, QuestionColumn + int(question.size()) - 1), question)
        << MemoryConsole::Dump();
    EXPECT_EQ(Row(QuestionRow, 2, QuestionColumn - 1), std::string(QuestionColumn - 2, ' '));
    EXPECT_EQ(PcScreen.Column, AnswerColumn);
    EXPECT_EQ(PcScreen.Row, QuestionRow);
    // As the quit question: the text in the editor's colours, the answer
    // cell lit.
    EXPECT_EQ(AttrAt(QuestionColumn, QuestionRow), AttrAt(QuestionColumn, 7));
    EXPECT_EQ(AttrAt(AnswerColumn, QuestionRow), MakeAttr(colourYellow, colourRed, false));
    EXPECT_TRUE(MemoryConsole::Tones().empty());
}

INSTANTIATE_TEST_SUITE_P(DuringTheEdit, AskBeforeSavingOverTest, ::testing::ValuesIn(AskCases), CaseName);

class SaveOverAnswerTest : public ProgramTest, public ::testing::WithParamInterface<YesNoAnswer> {};

// A yes saves as without the question; anything else goes back to the
// command bar with the records as the operator left them, and nothing on
// the disk touched. A later "save & quit" asks again.
TEST_P(SaveOverAnswerTest, AYesSavesOverItAndAnythingElseGoesBackToTheEditor)
{
    const YesNoAnswer& c = GetParam();
    WriteFile("TL_CFG.BAK", "old backup");
    LoadedFile();

    auto run = RunChangedDuringTheEdit(DeleteFirst + c.Keys, [] { ReplaceWith(Other); });

    if (c.Yes) {
        ASSERT_TRUE(run.Ended) << MemoryConsole::Dump();
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Errors, Changed);
        EXPECT_EQ(DirectoryState(), (State{{"TOVALINE.CFG", New}, {"TL_CFG.BAK", Other}}));
        return;
    }
    ASSERT_TRUE(run.KeysExhausted);
    EXPECT_EQ(Row(QuestionRow, 2, 78), std::string(77, ' ')) << MemoryConsole::Dump();
    EXPECT_EQ(AttrAt(24, 12), MakeAttr(colourYellow, colourRed, false)) << "back on the bar, edit record lit";
    EXPECT_EQ(Row(10, 57, 58), " 2") << "the records as they were";
    EXPECT_EQ(Row(15, 39, 46), "C:\\BBS\\B");
    EXPECT_EQ(DirectoryState(), (State{{"TOVALINE.CFG", Other}, {"TL_CFG.BAK", "old backup"}}));

    auto again = RunChangedDuringTheEdit(DeleteFirst + c.Keys + Keys::Quit, [] { ReplaceWith(Other); });
    ASSERT_TRUE(again.KeysExhausted);
    EXPECT_EQ(Row(QuestionRow, QuestionColumn, QuestionColumn + int(std::strlen(SaveOverQuestion)) - 1),
              SaveOverQuestion)
        << "asked again";
}

INSTANTIATE_TEST_SUITE_P(Answers, SaveOverAnswerTest, ::testing::ValuesIn(YesNoAnswers), CaseName);

// --- Removed or replaced while the save runs --------------------------------------

// What another program does to the configuration at one exact step of the
// save, after the save's own look at it: met there, it is handled as the
// look would have handled it (the report names the step), and the line
// names the file the operator knows, never one of the save's own temporary
// names. (The removal just before the new file is made is the save tests'.)
struct MidSaveCase {
    const char* Name;
    void (*Start)();
    HostCall Call;  // just before the nth such call on Object
    const char* Object;
    int Nth;
    void (*Action)();
    int ExitCode;
    const char* Output;  // the report
    State After;         // besides VICTIM, which is never touched
    const char* Errors;
};

PRINT_CASE_BY_NAME(MidSaveCase)

const char* const CannotSaveADirectory = "configmaker: TOVALINE.CFG: cannot save: TOVALINE.CFG is a directory\n";
const char* const CannotSaveThroughALinkToNothing =
    "configmaker: TOVALINE.CFG: cannot save: TOVALINE.CFG is a symbolic link that leads to no file\n";

void RemoveConfig() { std::filesystem::remove("TOVALINE.CFG"); }

void MakeConfigADirectory()
{
    std::filesystem::remove("TOVALINE.CFG");
    ASSERT_EQ(mkdir("TOVALINE.CFG", 0755), 0);
}

const MidSaveCase MidSaveCases[] = {
    // After the look, before the save finds where the file is: the look of
    // the backup's name is the save's second (the first is the start-up's).
    {"RemovedBeforeItIsResolved",
     LoadedFile,
     hcStat,
     "TL_CFG.BAK",
     2,
     RemoveConfig,
     0,
     "",
     {{"TOVALINE.CFG", New}, {"TL_CFG.BAK", "old backup"}},
     Removed},
    {"RemovedBeforeItBecomesTheBackup",
     LoadedFile,
     hcLink,
     NewBackupName,
     1,
     RemoveConfig,
     0,
     "",
     {{"TOVALINE.CFG", New}, {"TL_CFG.BAK", "old backup"}},
     Removed},
    {"ADirectoryBeforeItsModesAreTaken",
     LoadedFile,
     hcOpen,
     SaveFileName,
     1,
     MakeConfigADirectory,
     5,
     "Runtime error 005 at 0000:0201.\r\n",
     {{"TOVALINE.CFG", "<dir>"}, {"TL_CFG.BAK", "old backup"}},
     CannotSaveADirectory},
    {"ADirectoryBeforeItBecomesTheBackup",
     LoadedFile,
     hcLink,
     NewBackupName,
     1,
     MakeConfigADirectory,
     5,
     "Runtime error 005 at 0000:0273.\r\n",
     {{"TOVALINE.CFG", "<dir>"}, {"TL_CFG.BAK", "old backup"}},
     CannotSaveADirectory},
    {"LinkedFileRemovedBeforeItBecomesTheBackup",
     LoadedThroughLink,
     hcLink,
     NewBackupName,
     1,
     [] { std::filesystem::remove("sub/REAL.CFG"); },
     2,
     "Runtime error 002 at 0000:0273.\r\n",
     {{"TOVALINE.CFG", "<link to sub/REAL.CFG>"}, {"TL_CFG.BAK", "old backup"}, {"sub", "<dir>"}},
     CannotSaveThroughALinkToNothing},
    // The directory the link leads into, gone before the new file is made
    // in it.
    {"LinkedDirectoryRemovedBeforeTheNewFile",
     LoadedThroughLink,
     hcOpen,
     SaveFileName,
     1,
     [] { std::filesystem::remove_all("sub"); },
     2,
     "Runtime error 002 at 0000:01E9.\r\n",
     {{"TOVALINE.CFG", "<link to sub/REAL.CFG>"}, {"TL_CFG.BAK", "old backup"}},
     CannotSaveThroughALinkToNothing},
};

class MidSaveTest : public ProgramTest, public ::testing::WithParamInterface<MidSaveCase> {};

TEST_P(MidSaveTest, IsHandledAsTheSavesLookWouldHandleIt)
{
    const MidSaveCase& c = GetParam();
    WriteFile("TL_CFG.BAK", "old backup");
    WriteFile("VICTIM", Victim);
    c.Start();
    BeforeHostCall(c.Call, c.Object, c.Nth, c.Action);

    auto run = RunProgramWith(DeleteFirst);

    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_EQ(run.Output, c.Output);
    EXPECT_EQ(run.Errors, c.Errors);
    State expected = c.After;
    expected["VICTIM"] = Victim;
    EXPECT_EQ(DirectoryState(), expected);
    if (std::filesystem::exists("sub")) {
        EXPECT_EQ(DirectoryState("sub"), State{}) << "nothing of the save's left there";
    }
}

INSTANTIATE_TEST_SUITE_P(DuringTheSave, MidSaveTest, ::testing::ValuesIn(MidSaveCases), CaseName);

// The current directory removed with everything in it while the save runs:
// nothing can be saved, and the line names the directory.
TEST_F(ProgramTest, ACurrentDirectoryRemovedDuringTheSaveIsNamed)
{
    std::filesystem::create_directory("gone");
    std::filesystem::current_path("gone");
    LoadedFile();
    BeforeHostCall(hcLink, NewBackupName, 1, [] {
        for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry);
        ASSERT_EQ(rmdir("../gone"), 0);
    });

    auto run = RunProgramWith(DeleteFirst);

    std::filesystem::current_path(Dir);
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Errors, "configmaker: TOVALINE.CFG: cannot save: the current directory: no such file or directory\n");
}

}  // namespace
