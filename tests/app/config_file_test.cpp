// SPDX-License-Identifier: MIT
// The configuration file through whole runs: what loads, what is refused,
// what the save leaves on disk, and every failure point of the save.
#include <sys/stat.h>

#include "program_harness.h"

namespace {

const std::string A = RecordBytes(SampleRecord('A'));
const std::string B = RecordBytes(SampleRecord('B', "y"));
const std::string C = RecordBytes(SampleRecord('C', "y"));

// --- Files the editor accepts -------------------------------------------------

struct AcceptedCase {
    const char* Name;
    std::optional<std::string> Config;  // nullopt: no configuration file
    const char* Total;                  // "Total Number of Records = " shows this
    std::string FormRow15;              // the master path field, columns 38..71
    std::string Saved;                  // TOVALINE.CFG after an unchanged save
};

std::string Bracketed(const std::string& value) { return "[" + value + std::string(32 - value.size(), ' ') + "]"; }

// A record whose bytes behind the lengths are not zero, as older writers left them.
std::string WithJunkBehindLengths(std::string record)
{
    record[1 + 12] = 'Z';          // behind MasterPath "C:\BBS\A"
    record[33 + 1 + 11] = '\x7f';  // behind MasterName
    return record;
}

std::string WithLength(std::string record, size_t at, uint8_t length)
{
    record[at] = char(length);
    return record;
}

std::string LongPath() { return std::string(32, 'P'); }

std::string RecordWithFullPath()
{
    RecordValues r = SampleRecord('A');
    r.MasterPath = LongPath();
    return RecordBytes(r);
}

std::string RecordWithControlBytes()
{
    RecordValues r = SampleRecord('A');
    r.MasterPath = "C:\x01\x07\x1b";
    return RecordBytes(r);
}

const AcceptedCase AcceptedCases[] = {
    {"NoFile", std::nullopt, " 0", Bracketed(""), ""},
    {"EmptyFile", std::string(), " 0", Bracketed(""), ""},
    {"OneRecord", A, " 1", Bracketed("C:\\BBS\\A"), A},
    {"TwoRecords", A + B, " 2", Bracketed("C:\\BBS\\A"), A + B},
    {"ThreeRecords", A + B + C, " 3", Bracketed("C:\\BBS\\A"), A + B + C},
    {"JunkBehindLengthsIsNotSaved", WithJunkBehindLengths(A) + B, " 2", Bracketed("C:\\BBS\\A"), A + B},
    {"OverlongLengthIsClampedToTheField",
     WithLength(RecordWithFullPath(), 0, 200),
     " 1",
     Bracketed(LongPath()),
     RecordWithFullPath()},
    {"ControlBytesAreKept", RecordWithControlBytes(), " 1", Bracketed("C:\x01\x07\x1b"), RecordWithControlBytes()},
};

PRINT_CASE_BY_NAME(AcceptedCase)

class AcceptedFileTest : public ProgramTest, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(AcceptedFileTest, OpensTheEditorTouchesNothingAndSavesTheRecords)
{
    const AcceptedCase& c = GetParam();
    if (c.Config) WriteFile("TOVALINE.CFG", *c.Config);
    auto before = DirectoryState();

    auto editing = RunProgramWith("");
    ASSERT_TRUE(editing.KeysExhausted) << MemoryConsole::Dump();
    EXPECT_EQ(Row(10, 6, 23), "Record Number =  1");
    EXPECT_EQ(Row(10, 31, 58), std::string("Total Number of Records = ") + c.Total);
    EXPECT_EQ(Row(15, 38, 71), c.FormRow15);
    EXPECT_EQ(DirectoryState(), before) << "nothing changes before the save";

    auto run = RunProgramWith(Keys::Quit);
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(ReadFile("TOVALINE.CFG"), c.Saved);
    EXPECT_EQ(ReadFile("TL_CFG.BAK"), c.Config);
    EXPECT_EQ(ReadFile(SaveFileName), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Files, AcceptedFileTest, ::testing::ValuesIn(AcceptedCases), [](const auto& info) {
    return std::string(info.param.Name);
});

// --- Files refused during the load --------------------------------------------

struct RefusedCase {
    const char* Name;
    std::string Config;
    mode_t Mode;
    int ExitCode;
    std::string Output;
};

const RefusedCase RefusedCases[] = {
    {"PartialRecord", A + std::string(5, 'x'), 0644, 100, Report("100", "0000:0158")},
    {"PartialRecordAfterThree", A + B + C + std::string(40, 'x'), 0644, 100, Report("100", "0000:0158")},
    {"FourRecords", A + B + C + A, 0644, 100, Report("100", "0000:0167")},
    {"ReadOnlyFile", A, 0444, 5, Report("005", "0000:0115")},
    {"NoPermissionAtAll", A, 0000, 5, Report("005", "0000:0115")},
};

PRINT_CASE_BY_NAME(RefusedCase)

class RefusedFileTest : public ProgramTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFileTest, EndsDuringTheLoadWithTheReportAndChangesNothing)
{
    const RefusedCase& c = GetParam();
    WriteFile("TOVALINE.CFG", c.Config);
    WriteFile("TL_CFG.BAK", "old backup");
    ASSERT_EQ(chmod("TOVALINE.CFG", c.Mode), 0);
    auto before = DirectoryState();

    auto run = RunProgramWith(Keys::Quit);

    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_EQ(run.Output, c.Output);
    EXPECT_EQ(DirectoryState(), before);
    // The title stays, the editor was never drawn, the report follows the
    // title's last line at the cursor.
    EXPECT_EQ(Row(2, 24, 57), "TOVALINE Configuration File Maker.");
    EXPECT_EQ(Row(4, 73, 74), "Ru");
    EXPECT_EQ(Row(6), std::string(80, ' '));
    EXPECT_EQ(MemoryConsole::KeysLeft(), Keys::Quit.size());
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFileTest, ::testing::ValuesIn(RefusedCases), [](const auto& info) {
    return std::string(info.param.Name);
});

// --- What the save leaves -------------------------------------------------------

struct SaveOutcomeCase {
    const char* Name;
    bool Config, Backup;
    std::map<std::string, std::string> After;
};

// The old configuration holds A and B; the operator deletes B, so the new
// one differs from the old.
const SaveOutcomeCase SaveOutcomeCases[] = {
    {"NeitherFile", false, false, {{"TOVALINE.CFG", ""}}},
    {"ConfigurationOnly", true, false, {{"TOVALINE.CFG", A}, {"TL_CFG.BAK", A + B}}},
    {"BothFiles", true, true, {{"TOVALINE.CFG", A}, {"TL_CFG.BAK", A + B}}},
    {"BackupOnly", false, true, {{"TOVALINE.CFG", ""}}},
};

PRINT_CASE_BY_NAME(SaveOutcomeCase)

class SaveOutcomeTest : public ProgramTest, public ::testing::WithParamInterface<SaveOutcomeCase> {};

TEST_P(SaveOutcomeTest, LeavesExactlyTheseFiles)
{
    const SaveOutcomeCase& c = GetParam();
    if (c.Config) WriteFile("TOVALINE.CFG", A + B);
    if (c.Backup) WriteFile("TL_CFG.BAK", "old backup");

    auto run = RunProgramWith(Keys::Next + Keys::Delete + Keys::Quit);

    ASSERT_TRUE(run.Ended) << MemoryConsole::Dump();
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, "");
    EXPECT_EQ(DirectoryState(), c.After);
}

INSTANTIATE_TEST_SUITE_P(FoundAtStartUp, SaveOutcomeTest, ::testing::ValuesIn(SaveOutcomeCases), [](const auto& info) {
    return std::string(info.param.Name);
});

// --- Names that are not ordinary files -------------------------------------------

struct NotAFileCase {
    const char* Name;
    void (*Make)(const char* name);
};

const NotAFileCase NotAFileCases[] = {
    {"Directory", [](const char* name) { ASSERT_EQ(mkdir(name, 0755), 0); }},
    {"Fifo", [](const char* name) { ASSERT_EQ(mkfifo(name, 0644), 0); }},
    {"Device", [](const char* name) { ASSERT_EQ(symlink("/dev/null", name), 0); }},
};

PRINT_CASE_BY_NAME(NotAFileCase)

class NotAFileTest : public ProgramTest, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFileTest, IsNotFoundAtStartUpAndTheSaveIsRefusedWithoutHarm)
{
    GetParam().Make("TOVALINE.CFG");
    WriteFile("TL_CFG.BAK", A);
    auto before = DirectoryState();

    auto editing = RunProgramWith("");
    ASSERT_TRUE(editing.KeysExhausted);
    EXPECT_EQ(Row(10, 31, 58), "Total Number of Records =  0");
    EXPECT_EQ(DirectoryState(), before);

    auto run = RunProgramWith(Keys::Quit);
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 5);
    EXPECT_EQ(run.Output, Report("005", "0000:01E9"));
    // The backup found at start-up goes first, as always; the name that is
    // not a file stays as it was and no half-made file is left.
    before.erase("TL_CFG.BAK");
    EXPECT_EQ(DirectoryState(), before);
    // The editor stays on screen with the report at the cursor.
    EXPECT_EQ(Row(15, 6, 26), "BBS MASTER FILE PATH?");
    EXPECT_NE(Row(14).find("Runtime error 005"), std::string::npos) << MemoryConsole::Dump();
}

INSTANTIATE_TEST_SUITE_P(NamedTovalineCfg, NotAFileTest, ::testing::ValuesIn(NotAFileCases), [](const auto& info) {
    return std::string(info.param.Name);
});

TEST_F(ProgramTest, BackupRemovedBeforeTheSaveEndsWithFileNotFoundBeforeTheConfigurationIsTouched)
{
    WriteFile("TOVALINE.CFG", A + B);
    WriteFile("TL_CFG.BAK", C);

    auto run = LoadThenSave([] { std::filesystem::remove("TL_CFG.BAK"); });

    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Output, Report("002", "0000:01B6"));
    EXPECT_EQ(DirectoryState(), (std::map<std::string, std::string>{{"TOVALINE.CFG", A + B}}));
}

TEST_F(ProgramTest, ASaveFileLeftByAnInterruptedRunIsReplaced)
{
    WriteFile("TOVALINE.CFG", A);
    WriteFile(SaveFileName, "half a record from a run that was cut off");

    auto run = RunProgramWith(Keys::Quit);

    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(DirectoryState(), (std::map<std::string, std::string>{{"TOVALINE.CFG", A}, {"TL_CFG.BAK", A}}));
}

TEST_F(ProgramTest, ABackupThatAppearsDuringTheEditIsNeverOverwritten)
{
    WriteFile("TOVALINE.CFG", A + B);

    auto run = LoadThenSave([] { WriteFile("TL_CFG.BAK", C); });

    EXPECT_EQ(run.ExitCode, 5);
    EXPECT_EQ(run.Output, Report("005", "0000:0273"));
    EXPECT_EQ(DirectoryState(), (std::map<std::string, std::string>{{"TOVALINE.CFG", A + B}, {"TL_CFG.BAK", C}}));
}

// --- Failures the host cannot produce on demand ---------------------------------

struct FaultCase {
    const char* Name;
    DosOperation Operation;
    int Nth;
    int HostError;
    std::string Output;     // "": the save goes through
    bool NewConfigInPlace;  // false: TOVALINE.CFG is still the old one
    // A second fault at the same time.
    DosOperation AlsoOperation = DosOperationCount;
    int AlsoNth = 0;
    int AlsoHostError = 0;
};

// The old configuration holds A and B, the new one A, B and C.
const FaultCase SaveFaultCases[] = {
    {"CreateRefused", dosCreate, 1, EACCES, Report("005", "0000:01E9"), false},
    {"CreateOnFullDisk", dosCreate, 1, ENOSPC, Report("101", "0000:01E9"), false},
    {"WriteOnFullDisk", dosWrite, 2, ENOSPC, Report("101", "0000:0224"), false},
    {"WriteCutShort", dosWrite, 3, FaultShort, Report("101", "0000:0224"), false},
    {"WriteOverQuota", dosWrite, 1, EDQUOT, Report("101", "0000:0224"), false},
    {"WriteIoError", dosWrite, 1, EIO, Report("162", "0000:0224"), false},
    {"FlushIoError", dosFlush, 1, EIO, Report("162", "0000:0239"), false},
    {"CloseIoError", dosClose, 1, EIO, Report("162", "0000:024E"), false},
    {"BackupOnReadOnlyDisk", dosLink, 1, EROFS, Report("150", "0000:0273"), false},
    {"ReplacingFails", dosRename, 1, EIO, Report("162", "0000:0294"), false},
    // A file system without hard links: the old file is renamed instead.
    {"NoLinksRenames", dosLink, 1, EPERM, "", true},
    {"NoLinksRenameOldFails", dosLink, 1, EOPNOTSUPP, Report("150", "0000:0273"), false, dosRename, 1, EROFS},
    {"NoLinksRenameNewFailsAndTheOldComesBack",
     dosLink,
     1,
     EPERM,
     Report("162", "0000:0294"),
     false,
     dosRename,
     2,
     EIO},
    {"DirectoryFlushFails", dosFlushDirectory, 1, EIO, Report("162", "0000:02B3"), true},
};

PRINT_CASE_BY_NAME(FaultCase)

class SaveFaultTest : public ProgramTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SaveFaultTest, ReportsTheStepAndLeavesTheOldOrTheWholeNewConfiguration)
{
    const FaultCase& c = GetParam();
    WriteFile("TOVALINE.CFG", A + B);
    WriteFile("TL_CFG.BAK", "old backup");

    auto run = LoadThenSave([&] {
        RecordTable[3] = {};
        std::memcpy(&RecordTable[3], C.data(), RecordSize);
        RecordCount = 3;
        InjectDosFault(c.Operation, c.Nth, c.HostError);
        if (c.AlsoOperation != DosOperationCount) InjectDosFault(c.AlsoOperation, c.AlsoNth, c.AlsoHostError);
    });

    EXPECT_EQ(run.Output, c.Output);
    EXPECT_EQ(run.Ended, !c.Output.empty());
    if (run.Ended) {
        EXPECT_EQ(run.ExitCode, std::stoi(c.Output.substr(14, 3)));
    }
    std::map<std::string, std::string> expected{{"TOVALINE.CFG", A + B}};
    if (c.NewConfigInPlace) expected = {{"TOVALINE.CFG", A + B + C}, {"TL_CFG.BAK", A + B}};
    EXPECT_EQ(DirectoryState(), expected);
}

INSTANTIATE_TEST_SUITE_P(Save, SaveFaultTest, ::testing::ValuesIn(SaveFaultCases), [](const auto& info) {
    return std::string(info.param.Name);
});

const FaultCase LoadFaultCases[] = {
    {"OpenWithTooManyFiles", dosOpen, 1, EMFILE, Report("004", "0000:0115"), false},
    {"EndTestIoError", dosAtEnd, 2, EIO, Report("162", "0000:0132"), false},
    {"ReadIoError", dosRead, 2, EIO, Report("162", "0000:0158"), false},
    {"ReadFromADeviceThatIsGone", dosRead, 1, ENXIO, Report("152", "0000:0158"), false},
    {"ReadCutShort", dosRead, 1, FaultShort, Report("100", "0000:0158"), false},
    {"CloseIoError", dosClose, 1, EIO, Report("162", "0000:0181"), false},
};

class LoadFaultTest : public ProgramTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LoadFaultTest, ReportsTheStepAndChangesNothing)
{
    const FaultCase& c = GetParam();
    WriteFile("TOVALINE.CFG", A + B);
    WriteFile("TL_CFG.BAK", "old backup");
    auto before = DirectoryState();
    InjectDosFault(c.Operation, c.Nth, c.HostError);

    auto run = RunProgramWith(Keys::Quit);

    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.Output, c.Output);
    EXPECT_EQ(run.ExitCode, std::stoi(c.Output.substr(14, 3)));
    EXPECT_EQ(DirectoryState(), before);
}

INSTANTIATE_TEST_SUITE_P(Load, LoadFaultTest, ::testing::ValuesIn(LoadFaultCases), [](const auto& info) {
    return std::string(info.param.Name);
});

}  // namespace
