// SPDX-License-Identifier: MIT
// The save through whole runs: what it does with names that are in its way,
// the modes and owners it keeps, links and symlinks, the start-up search,
// and every failure point, on the real file system where it can show a
// fault and through the host calls where it cannot.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "program_harness.h"
#include "save_sweep.h"
#include "tests/support/case_names.h"

namespace {

const std::string A = RecordBytes(SampleRecord('A'));
const std::string B = RecordBytes(SampleRecord('B'));
const std::string C = RecordBytes(SampleRecord('C', "y"));

// The configuration before the save, and after the operator deletes its
// first record.
const std::string Old = A + B + C;
const std::string New = B + C;
const std::string DeleteFirst = Keys::Delete + Keys::Quit;

using State = std::map<std::string, std::string>;

// The files of the directory in the common end states.
const State OldFiles{{"TOVALINE.CFG", Old}, {"TL_CFG.BAK", "old backup"}};
const State OldWithoutBackup{{"TOVALINE.CFG", Old}};
const State NewFiles{{"TOVALINE.CFG", New}, {"TL_CFG.BAK", Old}};

struct Owner {
    uid_t Uid;
    gid_t Gid;
    mode_t Mode;
    bool operator==(const Owner&) const = default;
};

Owner OwnerOf(const char* name)
{
    struct stat st {};
    stat(name, &st);
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

std::ostream& operator<<(std::ostream& os, const Owner& o)
{
    return os << o.Uid << ":" << o.Gid << " " << std::oct << o.Mode << std::dec;
}

// --- Names that are not ordinary files -------------------------------------------

struct NotAFileCase {
    const char* Name;
    void (*Make)(const char* name);
    const char* Note;
};

const NotAFileCase NotAFileCases[] = {
    {"Directory",
     [](const char* name) { ASSERT_EQ(mkdir(name, 0755), 0); },
     "configmaker: TOVALINE.CFG: cannot be saved: TOVALINE.CFG is a directory, where the save must make a file; "
     "nothing was changed\n"},
    {"Fifo",
     [](const char* name) { ASSERT_EQ(mkfifo(name, 0644), 0); },
     "configmaker: TOVALINE.CFG: cannot be saved: TOVALINE.CFG is not an ordinary file, where the save must make a "
     "file; "
     "nothing was changed\n"},
    {"Device",
     [](const char* name) { ASSERT_EQ(symlink("/dev/null", name), 0); },
     "configmaker: TOVALINE.CFG: cannot be saved: TOVALINE.CFG is not an ordinary file, where the save must make a "
     "file; "
     "nothing was changed\n"},
};

PRINT_CASE_BY_NAME(NotAFileCase)

class NotAFileTest : public ProgramTest, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFileTest, IsRefusedAtStartUpWithTheSavesReportBeforeTheEditor)
{
    GetParam().Make("TOVALINE.CFG");
    WriteFile("TL_CFG.BAK", A);
    auto before = DirectoryState();

    // The save could never make its file under that name: the run ends
    // before the editor, with the report the save would give.
    auto run = RunProgramWith("");
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 5);
    EXPECT_EQ(run.Output, Report("005", "0000:01E9"));
    EXPECT_EQ(run.Errors, GetParam().Note);
    // The backup found at start-up stays, as does the name that is not a
    // file, and nothing else is made.
    EXPECT_EQ(DirectoryState(), before);
    EXPECT_EQ(Row(10, 31, 58), std::string(28, ' ')) << "the editor was drawn\n" << MemoryConsole::Dump();
}

INSTANTIATE_TEST_SUITE_P(NamedTovalineCfg, NotAFileTest, ::testing::ValuesIn(NotAFileCases), CaseName);

// --- Directories the save could not make its files in -------------------------------

// The operator is uid 1234; each directory is root's, mode 755 where the
// operator may not write it, 777 where they may.
struct UnwritableCase {
    const char* Name;
    bool Linked;           // TOVALINE.CFG a link to sub/TOVALINE.CFG
    bool CurrentWritable;  // the current directory, where the backup goes
    bool SubWritable;      // sub, where the linked file's new file goes
    const char* Location;
    const char* Refused;  // the directory the line names; "*" stands for the current one's full name
};

const UnwritableCase UnwritableCases[] = {
    {"CurrentDirectory", false, false, true, "0000:01E9", "the current directory"},
    {"LinkedFilesDirectory", true, true, false, "0000:01E9", "*/sub"},
    // The new file would be made first: its directory is the one told.
    {"LinkedFilesDirectoryAndTheCurrentOne", true, false, false, "0000:01E9", "*/sub"},
    {"CurrentDirectoryBesideALinkedFilesWritableOne", true, false, true, "0000:0273", "the current directory"},
};

PRINT_CASE_BY_NAME(UnwritableCase)

class UnwritableTest : public ProgramTest, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableTest, IsRefusedAtStartUpNamingTheDirectoryBeforeTheEditor)
{
    const UnwritableCase& c = GetParam();
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the operator as another user";
    ASSERT_EQ(chmod(Dir.c_str(), c.CurrentWritable ? 0777 : 0755), 0);
    std::string config = "TOVALINE.CFG";
    if (c.Linked) {
        ASSERT_EQ(mkdir("sub", c.SubWritable ? 0777 : 0755), 0);
        ASSERT_EQ(chmod("sub", c.SubWritable ? 0777 : 0755), 0);
        config = "sub/TOVALINE.CFG";
        ASSERT_EQ(symlink(config.c_str(), "TOVALINE.CFG"), 0);
    }
    WriteFile(config, Old);
    ASSERT_EQ(chmod(config.c_str(), 0666), 0);
    auto before = DirectoryState();

    MemoryConsole::Reset();
    auto run = RunInChild([] {
        const gid_t groups[] = {1234};
        if (setgroups(1, groups) != 0 || setgid(1234) != 0 || setuid(1234) != 0) _exit(99);
        RunProgram();
    });

    ASSERT_TRUE(run.Ended) << "the editor was shown";
    EXPECT_EQ(run.ExitCode, 5);
    EXPECT_EQ(run.Output, Report("005", c.Location));
    std::string refused = c.Refused;
    if (refused[0] == '*') refused.replace(0, 1, std::filesystem::canonical(".").string());
    EXPECT_EQ(run.Errors,
              "configmaker: TOVALINE.CFG: cannot be saved: " + refused +
                  " cannot take a new file (permission denied); nothing was changed, and \"configmaker --list\" "
                  "shows the records\n");
    EXPECT_EQ(DirectoryState(), before);
    EXPECT_EQ(ReadFile(config), Old);
}

INSTANTIATE_TEST_SUITE_P(Directories, UnwritableTest, ::testing::ValuesIn(UnwritableCases), CaseName);

// --- Whatever holds the new file's name -------------------------------------------

struct InTheWayCase {
    const char* Name;
    void (*Make)();
};

const InTheWayCase InTheWayCases[] = {
    {"LeftByAnInterruptedRun", [] { WriteFile(SaveFileName, "half a record from a run that was cut off"); }},
    {"AnotherUsersFile",
     [] {
         WriteFile(SaveFileName, "");
         chmod(SaveFileName, 0666);
         ASSERT_EQ(chown(SaveFileName, 1234, 1234), 0);
     }},
    {"HardLinkToAnotherFile", [] { ASSERT_EQ(link("VICTIM", SaveFileName), 0); }},
    {"SymlinkToAnotherFile", [] { ASSERT_EQ(symlink("VICTIM", SaveFileName), 0); }},
    {"DanglingSymlink", [] { ASSERT_EQ(symlink("NOWHERE", SaveFileName), 0); }},
    {"Fifo", [] { ASSERT_EQ(mkfifo(SaveFileName, 0666), 0); }},
};

PRINT_CASE_BY_NAME(InTheWayCase)

class InTheWayTest : public ProgramTest, public ::testing::WithParamInterface<InTheWayCase> {};

TEST_P(InTheWayTest, IsRemovedByNameAndTheNewFileIsTheProgramsOwn)
{
    WriteFile("TOVALINE.CFG", Old);
    WriteFile("TL_CFG.BAK", "old backup");
    WriteFile("VICTIM", "someone else's file");
    GetParam().Make();

    auto run = RunProgramWith(DeleteFirst);

    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0);
    State expected = NewFiles;
    expected["VICTIM"] = "someone else's file";
    EXPECT_EQ(DirectoryState(), expected);
    EXPECT_EQ(OwnerOf("TOVALINE.CFG"), (Owner{0, 0, 0644}));
    struct stat st;
    ASSERT_EQ(stat("TOVALINE.CFG", &st), 0);
    EXPECT_EQ(st.st_nlink, 1u) << "the new file has no other name";
}

INSTANTIATE_TEST_SUITE_P(SaveFileName, InTheWayTest, ::testing::ValuesIn(InTheWayCases), CaseName);

TEST_F(ProgramTest, ADirectoryInTheNewFilesPlaceEndsTheSaveBeforeAnythingIsTouched)
{
    WriteFile("TOVALINE.CFG", Old);
    WriteFile("TL_CFG.BAK", "old backup");
    ASSERT_EQ(mkdir(SaveFileName, 0755), 0);
    auto before = DirectoryState();

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, 5);
    EXPECT_EQ(run.Output, Report("005", "0000:01E9"));
    EXPECT_EQ(run.Errors, "configmaker: TOVALINE.CFG: cannot save: TOVALINE.$$$ is a directory\n");
    EXPECT_EQ(DirectoryState(), before);
}

// --- Modes and owners --------------------------------------------------------------

struct ModeCase {
    const char* Name;
    Owner Before;
};

const ModeCase ModeCases[] = {
    {"OwnerOnly", {1234, 2345, 0600}},
    {"GroupReads", {0, 2345, 0640}},
    {"OthersRead", {4321, 0, 0604}},
    {"SetGroupId", {1234, 2345, 02660}},
};

PRINT_CASE_BY_NAME(ModeCase)

class ModeTest : public ProgramTest, public ::testing::WithParamInterface<ModeCase> {};

// Saved by root: the new file and the backup keep all of it, with a link
// for the backup and with a copy where there are no links.
TEST_P(ModeTest, TheNewFileAndTheBackupKeepTheOldFilesModeOwnerAndGroup)
{
    const Owner& before = GetParam().Before;
    for (bool links : {true, false}) {
        SCOPED_TRACE(links ? "with hard links" : "without hard links");
        std::filesystem::remove("TL_CFG.BAK");
        WriteFile("TOVALINE.CFG", Old);
        ASSERT_EQ(chown("TOVALINE.CFG", before.Uid, before.Gid), 0);
        ASSERT_EQ(chmod("TOVALINE.CFG", before.Mode), 0);
        ClearHostFaults();
        if (!links) InjectHostFault(hcLink, NewBackupName, 1, EPERM);

        auto run = RunProgramWith(DeleteFirst);

        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(DirectoryState(), NewFiles);
        EXPECT_EQ(OwnerOf("TOVALINE.CFG"), before);
        EXPECT_EQ(OwnerOf("TL_CFG.BAK"), before);
    }
}

INSTANTIATE_TEST_SUITE_P(OldFile, ModeTest, ::testing::ValuesIn(ModeCases), CaseName);

TEST_F(ProgramTest, WithoutAnOldFileTheNewOneHasTheUsualModesLessTheUmask)
{
    for (mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        std::filesystem::remove("TOVALINE.CFG");
        mode_t previous = umask(mask);
        auto run = RunProgramWith(Keys::Quit);
        umask(previous);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(OwnerOf("TOVALINE.CFG"), (Owner{0, 0, mode_t(0666 & ~mask)})) << std::oct << mask;
    }
}

struct UserCase {
    const char* Name;
    gid_t Groups[2];  // the operator's groups; the first is the primary
    gid_t FileGroup;
    mode_t Mode;
    gid_t Expected;  // the new file's group
};

// The operator is uid 1234; the old file belongs to uid 4321.
const UserCase UserCases[] = {
    {"InTheFilesGroup", {1234, 2345}, 2345, 0664, 2345},
    {"NotInTheFilesGroup", {1234, 1234}, 3456, 0666, 1234},
};

PRINT_CASE_BY_NAME(UserCase)

class UserTest : public ProgramTest, public ::testing::WithParamInterface<UserCase> {};

TEST_P(UserTest, AnOperatorWhoIsNotRootKeepsTheModeAndTheGroupWhereAllowed)
{
    const UserCase& c = GetParam();
    ASSERT_EQ(chmod(Dir.c_str(), 0777), 0);
    WriteFile("TOVALINE.CFG", Old);
    ASSERT_EQ(chown("TOVALINE.CFG", 4321, c.FileGroup), 0);
    ASSERT_EQ(chmod("TOVALINE.CFG", c.Mode), 0);

    MemoryConsole::Reset();
    MemoryConsole::QueueKeys(DeleteFirst);
    auto run = RunInChild([&] {
        if (setgroups(2, c.Groups) != 0 || setgid(c.Groups[0]) != 0 || setuid(1234) != 0) _exit(99);
        RunProgram();
    });

    ASSERT_TRUE(run.Ended) << run.Output;
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(DirectoryState(), (State{{"TOVALINE.CFG", New}, {"TL_CFG.BAK", Old}}));
    EXPECT_EQ(OwnerOf("TOVALINE.CFG"), (Owner{1234, c.Expected, c.Mode}));
    EXPECT_EQ(OwnerOf("TL_CFG.BAK").Mode, c.Mode);
}

INSTANTIATE_TEST_SUITE_P(Operator, UserTest, ::testing::ValuesIn(UserCases), CaseName);

// --- The backup ---------------------------------------------------------------------

// The save looks for the backup again under its lock: another writer may
// have made or removed one since the start-up.
TEST_F(ProgramTest, ABackupRemovedDuringTheEditIsNoFailureAndTheOldConfigurationBecomesTheBackup)
{
    WriteFile("TOVALINE.CFG", Old);
    WriteFile("TL_CFG.BAK", C);

    auto run = RunProgramWith(DeleteFirst, [] { std::filesystem::remove("TL_CFG.BAK"); });

    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    EXPECT_EQ(run.Output, "");
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(DirectoryState(), NewFiles);
}

TEST_F(ProgramTest, ABackupThatAppearsDuringTheEditIsReplacedByTheConfigurationTheSaveReplaces)
{
    WriteFile("TOVALINE.CFG", Old);

    auto run = RunProgramWith(DeleteFirst, [] { WriteFile("TL_CFG.BAK", C); });

    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(DirectoryState(), NewFiles);
}

struct BackupLinkCase {
    const char* Name;
    void (*Make)();
    State Kept;  // what stays beside the two files
};

const BackupLinkCase BackupLinkCases[] = {
    {"Dangling", [] { ASSERT_EQ(symlink("NOWHERE", "TL_CFG.BAK"), 0); }, {}},
    {"ToAFile",
     [] {
         WriteFile("VICTIM", "someone else's file");
         ASSERT_EQ(symlink("VICTIM", "TL_CFG.BAK"), 0);
     },
     {{"VICTIM", "someone else's file"}}},
    {"ToADirectory",
     [] {
         ASSERT_EQ(mkdir("FOLDER", 0755), 0);
         ASSERT_EQ(symlink("FOLDER", "TL_CFG.BAK"), 0);
     },
     {{"FOLDER", "<dir>"}}},
};

PRINT_CASE_BY_NAME(BackupLinkCase)

class BackupLinkTest : public ProgramTest, public ::testing::WithParamInterface<BackupLinkCase> {};

TEST_P(BackupLinkTest, ASymlinkNamedTheBackupIsReplacedAsANameAndWhatItLeadsToStays)
{
    WriteFile("TOVALINE.CFG", Old);
    GetParam().Make();

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    State expected = NewFiles;
    expected.insert(GetParam().Kept.begin(), GetParam().Kept.end());
    EXPECT_EQ(DirectoryState(), expected);
    if (std::filesystem::exists("FOLDER")) {
        EXPECT_TRUE(std::filesystem::is_empty("FOLDER"));
    }
}

INSTANTIATE_TEST_SUITE_P(BackupName, BackupLinkTest, ::testing::ValuesIn(BackupLinkCases), CaseName);

// --- A symlinked configuration ----------------------------------------------------

struct ConfigLinkCase {
    const char* Name;
    std::string Target;  // where the configuration really is
    bool NoLinks;        // the backup must be a copy
};

const ConfigLinkCase ConfigLinkCases[] = {
    {"Relative", "sub/REAL.CFG", false},
    {"IntoAnotherFileSystem", "", true},
    {"OnAFileSystemWithoutLinks", "sub/REAL.CFG", true},
};

PRINT_CASE_BY_NAME(ConfigLinkCase)

class ConfigLinkTest : public ProgramTest, public ::testing::WithParamInterface<ConfigLinkCase> {};

TEST_P(ConfigLinkTest, IsSavedThroughTheLinkAndTheBackupIsTheOldContentsHere)
{
    const ConfigLinkCase& c = GetParam();
    std::string target = c.Target;
    std::filesystem::path elsewhere;
    if (target.empty()) {
        // /dev/shm is a file system of its own: no link reaches it from here.
        char pattern[] = "/dev/shm/configmaker-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        elsewhere = pattern;
        target = elsewhere / "REAL.CFG";
    } else {
        std::filesystem::create_directory("sub");
    }
    WriteFile(target, Old);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(symlink(target.c_str(), "TOVALINE.CFG"), 0);
    WriteFile("TL_CFG.BAK", "old backup");
    if (c.NoLinks && !elsewhere.empty()) {
        struct stat here, there;
        ASSERT_EQ(stat(".", &here), 0);
        ASSERT_EQ(stat(elsewhere.c_str(), &there), 0);
        ASSERT_NE(here.st_dev, there.st_dev);
    } else if (c.NoLinks) {
        InjectHostFault(hcLink, "TL_CFG.BAK", 1, EXDEV);
    }

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(std::filesystem::read_symlink("TOVALINE.CFG"), target) << "the link stays";
    EXPECT_EQ(ReadFile(target), New);
    EXPECT_EQ(OwnerOf(target.c_str()).Mode, 0640u);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("TL_CFG.BAK")));
    EXPECT_EQ(ReadFile("TL_CFG.BAK"), Old);
    EXPECT_EQ(ReadFile(std::filesystem::path(target).parent_path() / SaveFileName), std::nullopt);
    EXPECT_EQ(ReadFile(SaveFileName), std::nullopt);
    if (!elsewhere.empty()) std::filesystem::remove_all(elsewhere);
}

INSTANTIATE_TEST_SUITE_P(Configuration, ConfigLinkTest, ::testing::ValuesIn(ConfigLinkCases), CaseName);

// A look at the link that fails, or says it is not there, is no answer that
// it is none: the save must not go on as if TOVALINE.CFG were the file and
// replace the link by it.
TEST_F(ProgramTest, ALinkThatCannotBeLookedAtEndsTheSaveAndStaysALink)
{
    auto seed = [] {
        std::filesystem::remove("TL_CFG.BAK");
        std::filesystem::remove("TOVALINE.CFG");
        WriteFile("REAL.CFG", Old);
        ASSERT_EQ(symlink("REAL.CFG", "TOVALINE.CFG"), 0);
        WriteFile("TL_CFG.BAK", "old backup");
    };
    // Where the save first looks at the link: the last look at the name
    // before the link is followed.
    seed();
    ASSERT_EQ(RunProgramWith(DeleteFirst).ExitCode, 0);
    int looks = 0, lastBeforeFollowing = 0;
    for (const auto& [call, name] : HostCallsInOrder()) {
        if (call == hcRealpath) {
            lastBeforeFollowing = looks;
            break;
        }
        if (call == hcStat && name == "TOVALINE.CFG") ++looks;
    }
    ASSERT_GT(lastBeforeFollowing, 0);
    ClearHostFaults();
    seed();
    // From there on, every look at it is refused.
    for (int nth = lastBeforeFollowing; nth < lastBeforeFollowing + 8; ++nth)
        InjectHostFault(hcStat, "TOVALINE.CFG", nth, EACCES);

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_TRUE(run.Ended);
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_TRUE(std::filesystem::is_symlink("TOVALINE.CFG")) << "the link stays";
    EXPECT_EQ(ReadFile("REAL.CFG"), Old);
    EXPECT_EQ(ReadFile("TL_CFG.BAK"), "old backup");
}

// The save fuzz target's case: a link into a directory below and a dangling
// backup link; the third look at any name says "not there" (the save's first
// look at the link), the sixth "name too long" (its look just before the
// replacement, which would refuse a link). The save went on with the link's
// own name and replaced the link by the new file.
TEST_F(ProgramTest, ALinkSaidNotToBeThereIsNotReplacedByTheNewFile)
{
    std::filesystem::create_directory("below");
    WriteFile("below/REAL.CFG", Old);
    ASSERT_EQ(symlink("below/REAL.CFG", "TOVALINE.CFG"), 0);
    ASSERT_EQ(symlink("below/GONE.BAK", "TL_CFG.BAK"), 0);
    InjectHostFault(hcStat, "", 3, ENOENT);
    InjectHostFault(hcStat, "", 6, ENAMETOOLONG);

    MemoryConsole::Reset();
    auto run = RunHere([] {
        Assign(ConfigFileName, "TOVALINE.CFG");
        Assign(BackupFileName, "TL_CFG.BAK");
        ProbeFiles();
        ConfigRecords records{};
        LoadRecords(records);
        ClearUnusedSlots(records);
        SaveRecords(records);
    });

    EXPECT_TRUE(run.Ended);
    EXPECT_EQ(std::filesystem::read_symlink("TOVALINE.CFG"), "below/REAL.CFG") << "the link stays";
    EXPECT_EQ(ReadFile("below/REAL.CFG"), Old);
}

// --- Long names -----------------------------------------------------------------------

// A directory below the current one whose full path has exactly length
// characters.
std::filesystem::path DirectoryOfLength(size_t length)
{
    std::string path = std::filesystem::canonical(".").string();
    while (path.size() < length) {
        size_t part = std::min<size_t>(length - path.size() - 1, 200);
        if (length - path.size() - 1 - part == 1) --part;  // no part of zero characters next
        path += "/" + std::string(part, 'd');
    }
    std::filesystem::create_directories(path);
    return path;
}

// The new file's name beside a linked configuration is the target's
// directory and TOVALINE.$$$: as long as it gets, it is never cut short.
TEST_F(ProgramTest, ANameBesideALinkedFileInADeepDirectoryIsNeverCutShort)
{
    // 250 characters, "/TOVA" makes 255.
    const std::filesystem::path deep = DirectoryOfLength(250);
    WriteFile(deep / "TOVA", "someone else's file");
    WriteFile(deep / "R", Old);
    ASSERT_EQ(symlink((deep / "R").c_str(), "TOVALINE.CFG"), 0);
    WriteFile("TL_CFG.BAK", "old backup");

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    EXPECT_EQ(ReadFile(deep / "TOVA"), "someone else's file");
    EXPECT_EQ(ReadFile(deep / "R"), New);
    EXPECT_EQ(ReadFile("TL_CFG.BAK"), Old);
    EXPECT_EQ(DirectoryState(deep), (State{{"R", New}, {"TOVA", "someone else's file"}}));
}

TEST_F(ProgramTest, ANameTooLongToFormEndsTheSaveWithPathNotFoundBeforeAnythingIsTouched)
{
    // The linked file's path fits the system's limit, the new file's beside
    // it does not.
    const std::filesystem::path deep = DirectoryOfLength(PATH_MAX - 6);
    WriteFile(deep / "R", Old);
    ASSERT_EQ(symlink((deep / "R").c_str(), "TOVALINE.CFG"), 0);
    WriteFile("TL_CFG.BAK", "old backup");
    auto before = DirectoryState();

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, 3);
    EXPECT_EQ(run.Output, Report("003", "0000:01E9"));
    EXPECT_EQ(run.Errors,
              "configmaker: TOVALINE.CFG: cannot save: TOVALINE.$$$ beside the file it links to would need a "
              "longer path than the system takes\n");
    EXPECT_EQ(DirectoryState(), before);
    EXPECT_EQ(DirectoryState(deep), (State{{"R", Old}}));
}

// --- A failed save keeps the backup ------------------------------------------------

enum SweepConfig : uint8_t {
    scPlain,     // TOVALINE.CFG is a file
    scLinked,    // TOVALINE.CFG links to sub/REAL.CFG
    scRelinked,  // ... and during the edit to sub/OTHER.CFG instead
};

struct SweepCase {
    const char* Name;
    SweepConfig Config;
    bool Backup;   // an old backup at start-up
    bool NoLinks;  // the file system has no hard links
};

const SweepCase SweepCases[] = {
    {"WithLinks", scPlain, true, false},
    {"WithLinksNoBackup", scPlain, false, false},
    {"WithoutLinks", scPlain, true, true},
    {"WithoutLinksNoBackup", scPlain, false, true},
    {"Linked", scLinked, true, false},
    {"LinkedWithoutLinks", scLinked, true, true},
    {"RelinkedDuringTheEdit", scRelinked, true, false},
};

PRINT_CASE_BY_NAME(SweepCase)

// Every name below the current directory and what it holds; links as links.
// The save's lock file, left empty by every save, is none of them.
State Tree()
{
    State tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
        std::string name = entry.path().lexically_relative(".").string();
        if (entry.path().filename() == "TOVALINE.LCK" && entry.is_regular_file() && !entry.is_symlink() &&
            entry.file_size() == 0)
            continue;
        if (entry.is_symlink())
            tree[name] = "<link to " + std::filesystem::read_symlink(entry.path()).string() + ">";
        else if (entry.is_directory())
            tree[name] = "<dir>";
        else
            tree[name] = ReadFile(entry.path()).value_or("<unreadable>");
    }
    return tree;
}

class FailEveryCallTest : public ProgramTest, public ::testing::WithParamInterface<SweepCase> {};

// Each host call of a whole run fails in turn, with an input/output error
// and, for the calls that move names, with "not the same device": a run that
// fails leaves every file exactly as it was (as the edit left it), and
// nothing beside them; a run that saves leaves what a save without faults
// leaves. A run that fails is made again with each call after the failure
// (what undoes the save) failing as well.
TEST_P(FailEveryCallTest, AFailedSaveLeavesTheConfigurationAndTheBackupAsTheyWere)
{
    const SweepCase& c = GetParam();
    auto relink = [] {
        std::filesystem::remove("TOVALINE.CFG");
        std::filesystem::create_symlink("sub/OTHER.CFG", "TOVALINE.CFG");
    };
    auto start = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry);
        if (c.Config == scPlain) {
            WriteFile("TOVALINE.CFG", Old);
        } else {
            std::filesystem::create_directory("sub");
            WriteFile("sub/REAL.CFG", Old);
            std::filesystem::create_symlink("sub/REAL.CFG", "TOVALINE.CFG");
        }
        if (c.Config == scRelinked) WriteFile("sub/OTHER.CFG", "other");
        if (c.Backup) WriteFile("TL_CFG.BAK", "old backup");
        ClearHostFaults();
        if (c.NoLinks) InjectHostFault(hcLink, "", 1, EPERM);
    };
    auto run = [&] {
        if (c.Config == scRelinked) return RunProgramWith(DeleteFirst, relink);
        return RunProgramWith(DeleteFirst);
    };
    start();
    const State before = Tree();
    relink();
    const State relinked = c.Config == scRelinked ? Tree() : before;
    start();
    auto clean = run();
    ASSERT_EQ(clean.ExitCode, 0) << clean.Errors;
    const State after = Tree();
    ASSERT_NE(after, before);
    const auto calls = HostCallsInOrder();
    ASSERT_GT(calls.size(), 20u);

    // Another writer's lock is never met here; should a fault make the
    // save take the lock it holds for another's, the sweep does not wait.
    const int wait = SaveLockWaitMs;
    SaveLockWaitMs = 0;
    int failed = 0, runs = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        for (int error : {EIO, EXDEV}) {
            if (error == EXDEV && calls[i].first != hcRename && calls[i].first != hcLink) continue;
            ++runs;
            SCOPED_TRACE("call " + std::to_string(i + 1) + " (" + std::to_string(int(calls[i].first)) + " on " +
                         calls[i].second + ") fails with " + strerror(error));
            start();
            InjectNthHostCall(int(i + 1), error);

            auto faulty = run();

            ASSERT_TRUE(faulty.Ended);
            if (ExpectSweptRun(faulty, Tree(), clean, after, {before, relinked})) {
                ++failed;
                // A second fault in what the failure undoes.
                const auto undo = HostCallsInOrder();
                for (size_t j = i + 1; j < undo.size(); ++j) {
                    SCOPED_TRACE("then call " + std::to_string(j + 1) + " (" + std::to_string(int(undo[j].first)) +
                                 " on " + undo[j].second + ") fails with input/output error");
                    start();
                    InjectNthHostCall(int(i + 1), error);
                    InjectNthHostCall(int(j + 1), EIO);
                    ++runs;

                    auto twice = run();

                    ASSERT_TRUE(twice.Ended);
                    EXPECT_NE(twice.ExitCode, 0);
                    EXPECT_NE(twice.ExitCode, SaveUnconfirmedExitCode);
                    ExpectUndoneOrTold(Tree(), before, relinked, after, twice.Errors);
                }
            }
        }
    }
    SaveLockWaitMs = wait;
    RecordProperty("runs", runs);
    RecordProperty("failed_runs", failed);
    EXPECT_GT(failed, 10);
}

INSTANTIATE_TEST_SUITE_P(Save, FailEveryCallTest, ::testing::ValuesIn(SweepCases), CaseName);

// Two failures at once: the replacement, then the previous backup's way
// back. The old configuration stays, TL_CFG.BAK is the file the save would
// have replaced, and the line says where the previous backup is.
TEST_F(ProgramTest, APreviousBackupThatCannotComeBackIsNamedWhereItStays)
{
    WriteFile("TOVALINE.CFG", Old);
    WriteFile("TL_CFG.BAK", "old backup");
    InjectHostFault(hcRename, SaveFileName, 1, EIO);
    InjectHostFault(hcRename, BackupAsideName, 1, EIO);

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, 162);
    EXPECT_EQ(run.Output, Report("162", "0000:0294"));
    EXPECT_EQ(
        run.Errors,
        "configmaker: TOVALINE.CFG: cannot put the new file in its place: input/output error; the previous backup "
        "stays as "
        "TL_CFG.$$$\n");
    EXPECT_EQ(DirectoryState(), (State{{"TOVALINE.CFG", Old}, {"TL_CFG.BAK", Old}, {BackupAsideName, "old backup"}}));
}

// A failed step is undone (the new file closed and removed, the backup
// made taken back) before the report, and the undoing succeeds: the report
// and its line still tell the failed step, its number and its cause.
struct UndoneCase {
    const char* Name;
    HostCall Call;
    int HostError;
    const char* Output;
    const char* Errors;
};

const UndoneCase UndoneCases[] = {
    {"a full disk at the records",
     hcWrite,
     ENOSPC,
     "101",
     "configmaker: TOVALINE.CFG: cannot save: TOVALINE.$$$: no space left on device\n"},
    {"the new file put in place across devices",
     hcRename,
     EXDEV,
     "017",
     "configmaker: TOVALINE.CFG: cannot put the new file in its place: invalid cross-device link\n"},
};

class UndoneTest : public ProgramTest, public ::testing::WithParamInterface<UndoneCase> {};

TEST_P(UndoneTest, TheReportTellsTheFailedStepNotTheUndoing)
{
    const UndoneCase& c = GetParam();
    WriteFile("TOVALINE.CFG", Old);
    InjectHostFault(c.Call, SaveFileName, 1, c.HostError);

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, std::stoi(c.Output));
    EXPECT_EQ(run.Output.substr(0, 17), std::string("Runtime error ") + c.Output) << run.Output;
    EXPECT_EQ(run.Errors, c.Errors);
    EXPECT_EQ(DirectoryState(), (State{{"TOVALINE.CFG", Old}}));
}

INSTANTIATE_TEST_SUITE_P(Save, UndoneTest, ::testing::ValuesIn(UndoneCases), CaseName);

struct WaitingNameCase {
    const char* Name;
    void (*Make)();  // what holds the previous backup's waiting name
    int ExitCode;
    const char* Note;       // when the save fails
    bool OldBackup = true;  // a previous backup, which the save sets aside under that name
    const char* Left = "";  // what the name holds after a save, as DirectoryState shows it; "" nothing
};

const WaitingNameCase WaitingNameCases[] = {
    {"LeftByAnInterruptedSave", [] { WriteFile(BackupAsideName, "a backup from an interrupted save"); }, 0, ""},
    {"SymlinkToAnotherFile", [] { ASSERT_EQ(symlink("VICTIM", BackupAsideName), 0); }, 0, ""},
    {"Directory",
     [] { ASSERT_EQ(mkdir(BackupAsideName, 0755), 0); },
     5,
     "configmaker: TOVALINE.CFG: cannot save: TL_CFG.$$$ is a directory\n"},
    // With no previous backup the name is never needed: what holds it is
    // none of the save's, and the save is whole.
    {"DirectoryWithNoBackupToSetAside", [] { ASSERT_EQ(mkdir(BackupAsideName, 0755), 0); }, 0, "", false, "<dir>"},
};

PRINT_CASE_BY_NAME(WaitingNameCase)

class WaitingNameTest : public ProgramTest, public ::testing::WithParamInterface<WaitingNameCase> {};

TEST_P(WaitingNameTest, WhatHoldsTheBackupsWaitingNameGoesAsANameOrEndsTheSaveUntouched)
{
    const WaitingNameCase& c = GetParam();
    WriteFile("TOVALINE.CFG", Old);
    if (c.OldBackup) WriteFile("TL_CFG.BAK", "old backup");
    WriteFile("VICTIM", "someone else's file");
    c.Make();
    auto before = DirectoryState();

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_EQ(run.Errors, c.Note);
    if (c.ExitCode == 0) {
        State expected = NewFiles;
        expected["VICTIM"] = "someone else's file";
        if (*c.Left != 0) expected[BackupAsideName] = c.Left;
        EXPECT_EQ(DirectoryState(), expected);
    } else {
        EXPECT_EQ(run.Output, Report("005", "0000:01B6"));
        EXPECT_EQ(DirectoryState(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(BackupAside, WaitingNameTest, ::testing::ValuesIn(WaitingNameCases), CaseName);

// --- The configuration gone or replaced during the save ---------------------------

struct ReplacedCase {
    const char* Name;
    void (*During)();  // while the save runs
    int ExitCode;
    const char* Location;
    const char* Note;
    State After;
};

const ReplacedCase ReplacedCases[] = {
    // Saved as when the look finds it gone.
    {"Deleted",
     [] { std::filesystem::remove("TOVALINE.CFG"); },
     0,
     "",
     "configmaker: TOVALINE.CFG was removed from the disk during the edit; the records are saved as a new file and "
     "TL_CFG.BAK is as it was\n",
     {{"TOVALINE.CFG", New}, {"TL_CFG.BAK", "old backup"}}},
    {"ReplacedByADirectory",
     [] {
         std::filesystem::remove("TOVALINE.CFG");
         std::filesystem::create_directory("TOVALINE.CFG");
     },
     5,
     "0000:0201",
     "configmaker: TOVALINE.CFG: cannot save: TOVALINE.CFG is a directory\n",
     {{"TOVALINE.CFG", "<dir>"}, {"TL_CFG.BAK", "old backup"}}},
    {"ReplacedByAFifo",
     [] {
         std::filesystem::remove("TOVALINE.CFG");
         mkfifo("TOVALINE.CFG", 0644);
     },
     5,
     "0000:0201",
     "configmaker: TOVALINE.CFG: cannot save: TOVALINE.CFG is not an ordinary file\n",
     {{"TOVALINE.CFG", "<fifo>"}, {"TL_CFG.BAK", "old backup"}}},
};

PRINT_CASE_BY_NAME(ReplacedCase)

class ReplacedDuringTheSaveTest : public ProgramTest, public ::testing::WithParamInterface<ReplacedCase> {};

// After the save has looked at the configuration under its lock, just
// before it makes the new file: the failure names the configuration, and
// a removal is saved as a new file.
TEST_P(ReplacedDuringTheSaveTest, TheSaveNamesTheConfigurationAndKeepsTheBackup)
{
    const ReplacedCase& c = GetParam();
    WriteFile("TOVALINE.CFG", Old);
    WriteFile("TL_CFG.BAK", "old backup");
    BeforeHostCall(hcStat, SaveFileName, 1, c.During);

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_EQ(run.Output, c.ExitCode == 0 ? "" : Report(("00" + std::to_string(c.ExitCode)).c_str(), c.Location));
    EXPECT_EQ(run.Errors, c.Note);
    EXPECT_EQ(DirectoryState(), c.After);
}

INSTANTIATE_TEST_SUITE_P(Configuration, ReplacedDuringTheSaveTest, ::testing::ValuesIn(ReplacedCases), CaseName);

// --- The last steps after the replacement -------------------------------------------

struct FlushCase {
    const char* Name;
    bool Linked;  // TOVALINE.CFG links to sub/REAL.CFG
    HostCall Call;
    const char* On;
    int Nth;
    int HostError;
    const char* Note;
};

// The flush is the only one to open a directory (the save lock is on a file
// of its own).
const FlushCase FlushCases[] = {
    {"CurrentDirectoryFlushFails",
     false,
     hcFsync,
     ".",
     1,
     EIO,
     "configmaker: TOVALINE.CFG: saved, but flushing the current directory failed (input/output error): the "
     "save may not last through a power loss\n"},
    {"CurrentDirectoryCannotBeOpened",
     false,
     hcOpen,
     ".",
     1,
     EACCES,
     "configmaker: TOVALINE.CFG: saved, but flushing the current directory failed (permission denied): the "
     "save may not last through a power loss\n"},
    {"LinkedFilesDirectoryFlushFails",
     true,
     hcFsync,
     "sub",
     1,
     EIO,
     "configmaker: TOVALINE.CFG: saved, but flushing the directory */sub failed (input/output error): the save "
     "may not last through a power loss\n"},
    // Linked, the backup's entry is still in the current directory.
    {"LinkedCurrentDirectoryFlushFails",
     true,
     hcFsync,
     ".",
     1,
     EIO,
     "configmaker: TOVALINE.CFG: saved, but flushing the current directory failed (input/output error): the "
     "save may not last through a power loss\n"},
    {"PreviousBackupCannotBeRemoved",
     false,
     hcUnlink,
     BackupAsideName,
     1,
     EIO,
     "configmaker: TOVALINE.CFG: saved, but the previous backup, set aside as TL_CFG.$$$, could not be removed "
     "(input/output error)\n"},
};

PRINT_CASE_BY_NAME(FlushCase)

class UnconfirmedSaveTest : public ProgramTest, public ::testing::WithParamInterface<FlushCase> {};

// The records are in place: the run ends as a save does, with its own exit
// code and a line that says what is not confirmed.
TEST_P(UnconfirmedSaveTest, IsReportedAsASaveThatIsNotConfirmed)
{
    const FlushCase& c = GetParam();
    std::string config = "TOVALINE.CFG";
    if (c.Linked) {
        std::filesystem::create_directory("sub");
        config = "sub/REAL.CFG";
        ASSERT_EQ(symlink(config.c_str(), "TOVALINE.CFG"), 0);
    }
    WriteFile(config, Old);
    WriteFile("TL_CFG.BAK", "old backup");
    InjectHostFault(c.Call, c.On, c.Nth, c.HostError);

    auto run = RunProgramWith(DeleteFirst);

    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, SaveUnconfirmedExitCode);
    EXPECT_EQ(run.Output, "");
    std::string note = c.Note;
    size_t star = note.find('*');
    if (star != std::string::npos) note.replace(star, 1, std::filesystem::canonical(".").string());
    EXPECT_EQ(run.Errors, note);
    EXPECT_EQ(ReadFile(config), New);
    EXPECT_EQ(ReadFile("TL_CFG.BAK"), Old);
    EXPECT_EQ(ReadFile(SaveFileName), std::nullopt);
    EXPECT_EQ(ReadFile(BackupAsideName), c.Call == hcUnlink ? std::optional<std::string>("old backup") : std::nullopt);
    // The screen is handed back as after any save.
    EXPECT_EQ(Row(15), std::string(80, ' '));
}

INSTANTIATE_TEST_SUITE_P(Save, UnconfirmedSaveTest, ::testing::ValuesIn(FlushCases), CaseName);

// A link to a file directly in the root directory: the new file is made
// there and the root is the directory flushed. The test's directory is made
// the root of a child.
TEST_F(ProgramTest, AConfigurationLinkedToAFileInTheRootIsSavedThereAndConfirmed)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to change the root directory";
    std::filesystem::create_directory("bbs");
    WriteFile("REAL.CFG", Old);
    ASSERT_EQ(symlink("/REAL.CFG", "bbs/TOVALINE.CFG"), 0);
    WriteFile("bbs/TL_CFG.BAK", "old backup");
    const std::string root = Dir.string();

    MemoryConsole::Reset();
    MemoryConsole::QueueKeys(DeleteFirst);
    auto run = RunInChild([root] {
        if (chroot(root.c_str()) != 0 || chdir("/bbs") != 0) _exit(99);
        RunProgram();
    });

    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(ReadFile("REAL.CFG"), New);
    EXPECT_EQ(ReadFile(SaveFileName), std::nullopt);
    EXPECT_EQ(DirectoryState("bbs"), (State{{"TOVALINE.CFG", "<link to /REAL.CFG>"}, {"TL_CFG.BAK", Old}}));
}

struct LastStepFault {
    HostCall Call;
    const char* On;
};

struct LastStepsCase {
    const char* Name;
    bool Configuration;  // a TOVALINE.CFG at start-up, beside the backup
    std::vector<LastStepFault> Faults;
    const char* Note;
    State After;
};

const LastStepsCase LastStepsCases[] = {
    // With no configuration the backup goes once the new file is in place.
    {"NoConfigurationAndTheBackupCannotGo",
     false,
     {{hcUnlink, "TL_CFG.BAK"}},
     "configmaker: TOVALINE.CFG: saved, but the previous backup TL_CFG.BAK could not be removed (input/output "
     "error)\n",
     {{"TOVALINE.CFG", ""}, {"TL_CFG.BAK", "old backup"}}},
    {"NoConfigurationAndNeitherTheBackupNorTheFlush",
     false,
     {{hcUnlink, "TL_CFG.BAK"}, {hcFsync, "."}},
     "configmaker: TOVALINE.CFG: saved, but the previous backup TL_CFG.BAK could not be removed (input/output "
     "error)\n",
     {{"TOVALINE.CFG", ""}, {"TL_CFG.BAK", "old backup"}}},
    {"NeitherThePreviousBackupNorTheFlush",
     true,
     {{hcUnlink, BackupAsideName}, {hcFsync, "."}},
     "configmaker: TOVALINE.CFG: saved, but the previous backup, set aside as TL_CFG.$$$, could not be removed "
     "(input/output error)\n",
     {{"TOVALINE.CFG", New}, {"TL_CFG.BAK", Old}, {BackupAsideName, "old backup"}}},
};

PRINT_CASE_BY_NAME(LastStepsCase)

class LastStepsTest : public ProgramTest, public ::testing::WithParamInterface<LastStepsCase> {};

// Once the records are in place every failed last step leaves the save not
// confirmed, and the first of them alone is told.
TEST_P(LastStepsTest, TheFirstFailureIsToldOnceAndTheSaveIsNotConfirmed)
{
    const LastStepsCase& c = GetParam();
    if (c.Configuration) WriteFile("TOVALINE.CFG", Old);
    WriteFile("TL_CFG.BAK", "old backup");
    for (const LastStepFault& fault : c.Faults) InjectHostFault(fault.Call, fault.On, 1, EIO);

    auto run = RunProgramWith(c.Configuration ? DeleteFirst : Keys::Quit);

    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, SaveUnconfirmedExitCode);
    EXPECT_EQ(run.Output, "");
    EXPECT_EQ(run.Errors, c.Note);
    EXPECT_EQ(DirectoryState(), c.After);
}

INSTANTIATE_TEST_SUITE_P(Save, LastStepsTest, ::testing::ValuesIn(LastStepsCases), CaseName);

// --- What stands on the disk at every step -------------------------------------------

class StepTest : public ProgramTest, public ::testing::WithParamInterface<SaveStartState> {};

// Seen before every host call the run makes: a crash there would leave
// these files.
TEST_P(StepTest, TheConfigurationIsTheOldOrTheWholeNewFileAndTheOldRecordsAreNeverLost)
{
    const SaveStartState& c = GetParam();
    WriteFile("TOVALINE.CFG", Old);
    if (c.Backup) WriteFile("TL_CFG.BAK", "old backup");
    if (c.NoLinks) InjectHostFault(hcLink, "", 1, EPERM);
    int steps = 0;
    WatchHostCalls([&] {
        ++steps;
        auto config = ReadFile("TOVALINE.CFG");
        ASSERT_TRUE(config == Old || config == New) << "at step " << steps;
        ASSERT_TRUE(config == Old || ReadFile("TL_CFG.BAK") == Old) << "at step " << steps;
    });

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(DirectoryState(), NewFiles);
    EXPECT_GT(steps, 10);
    EXPECT_EQ(HostCallsMade(hcRename, "TOVALINE.CFG"), 1) << "the old file is never moved away";
}

INSTANTIATE_TEST_SUITE_P(Save, StepTest, ::testing::ValuesIn(SaveStartStates), CaseName);

// --- The start-up search --------------------------------------------------------------

struct ProbeCase {
    const char* Name;
    const char* On;  // the name whose search fails
    int HostError;
    std::string Output;
    const char* Note;
};

const ProbeCase ProbeCases[] = {
    {"ConfigurationIoError",
     "TOVALINE.CFG",
     EIO,
     Report("162", "0000:00D8"),
     "configmaker: TOVALINE.CFG: cannot look for it: input/output error\n"},
    {"ConfigurationAccessDenied", "TOVALINE.CFG", EACCES, Report("005", "0000:00D8"), nullptr},
    {"ConfigurationLinkLoop", "TOVALINE.CFG", ELOOP, Report("003", "0000:00D8"), nullptr},
    {"BackupIoError",
     "TL_CFG.BAK",
     EIO,
     Report("162", "0000:00F6"),
     "configmaker: TL_CFG.BAK: cannot look for it: input/output error\n"},
    {"BackupAccessDenied", "TL_CFG.BAK", EACCES, Report("005", "0000:00F6"), nullptr},
};

PRINT_CASE_BY_NAME(ProbeCase)

class ProbeTest : public ProgramTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTest, AFailedSearchIsReportedBeforeTheEditorAndNothingChanges)
{
    const ProbeCase& c = GetParam();
    WriteFile("TOVALINE.CFG", Old);
    WriteFile("TL_CFG.BAK", "old backup");
    InjectHostFault(hcStat, c.On, 1, c.HostError);

    auto run = RunProgramWith(DeleteFirst);

    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.Output, c.Output);
    EXPECT_EQ(run.ExitCode, std::stoi(c.Output.substr(14, 3)));
    if (c.Note) {
        EXPECT_EQ(run.Errors, c.Note);
    }
    EXPECT_EQ(DirectoryState(), OldFiles);
    EXPECT_EQ(Row(6), std::string(80, ' ')) << "the editor was never drawn";
    EXPECT_EQ(MemoryConsole::KeysLeft(), DeleteFirst.size());
}

INSTANTIATE_TEST_SUITE_P(StartUp, ProbeTest, ::testing::ValuesIn(ProbeCases), CaseName);

TEST_F(ProgramTest, ASymlinkLoopNamedTheConfigurationIsReportedAtStartUp)
{
    ASSERT_EQ(symlink("TOVALINE.CFG", "TOVALINE.CFG"), 0);
    auto before = DirectoryState();

    auto run = RunProgramWith(Keys::Quit);

    EXPECT_EQ(run.ExitCode, 3);
    EXPECT_EQ(run.Output, Report("003", "0000:00D8"));
    EXPECT_EQ(DirectoryState(), before);
}

// --- Interrupted calls ------------------------------------------------------------------

TEST_F(ProgramTest, EveryInterruptedCallIsMadeAgainAndTheRunIsAsWithout)
{
    for (bool links : {true, false}) {
        SCOPED_TRACE(links ? "with hard links" : "without hard links");
        std::filesystem::remove(SaveFileName);
        WriteFile("TOVALINE.CFG", Old);
        WriteFile("TL_CFG.BAK", "old backup");
        ClearHostFaults();
        if (!links) InjectHostFault(hcLink, "", 1, EPERM);
        InterruptEveryHostCall();

        auto run = RunProgramWith(DeleteFirst);

        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_EQ(DirectoryState(), NewFiles);
        for (HostCall call : {hcOpen,
                              hcRead,
                              hcWrite,
                              hcClose,
                              hcFsync,
                              hcStat,
                              hcFstat,
                              hcLseek,
                              hcUnlink,
                              hcRename,
                              hcChmod,
                              hcChown})
            EXPECT_GT(HostCallsMade(call, ""), 0) << int(call);
        // The lock is taken in the first run; the second holds it already.
        if (links) {
            EXPECT_GT(HostCallsMade(hcFlock, ""), 0);
        }
        EXPECT_GE(HostCallsInterrupted(), HostCallsMade(hcOpen, "") + HostCallsMade(hcFsync, ""));
    }
}

// --- Small and read-only file systems ----------------------------------------------

// The directory as a look in a child gives it back: each name and its
// contents, a line of sizes first.
std::string DirectoryText()
{
    std::string sizes, text;
    for (const auto& [name, contents] : DirectoryState()) {
        sizes += std::to_string(name.size()) + " " + std::to_string(contents.size()) + " ";
        text += name + contents;
    }
    return sizes + "\n" + text;
}

State DirectoryFromText(const std::string& text)
{
    State state;
    size_t body = text.find('\n');
    std::istringstream sizes(text.substr(0, body));
    size_t at = body + 1, nameSize = 0, contentsSize = 0;
    while (sizes >> nameSize >> contentsSize) {
        state[text.substr(at, nameSize)] = text.substr(at + nameSize, contentsSize);
        at += nameSize + contentsSize;
    }
    return state;
}

struct MountedRun {
    bool Mounted;
    RunResult Run;
    State After;
};

// The program on a file system of its own: a tmpfs of the given size in a
// mount namespace of a child process, so nothing of it outlives the test.
// seed() fills it; readOnly then remounts it read-only.
MountedRun RunOnTmpfs(const char* options, bool readOnly, void (*seed)(), const std::string& keys)
{
    std::filesystem::create_directory("disk");
    const std::string disk = std::filesystem::absolute("disk");
    ChildRun child = RunInChildAndLook(
        [&] {
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", disk.c_str(), "tmpfs", 0, options) != 0 || chdir(disk.c_str()) != 0)
                _exit(2);
            seed();
            if (readOnly && mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) _exit(3);
            MemoryConsole::Reset();
            MemoryConsole::QueueKeys(keys);
            RunProgram();
        },
        DirectoryText);
    if (!child.Reported) return {false, {}, {}};
    return {true, child.Run, DirectoryFromText(child.Looked)};
}

void SeedOldFiles()
{
    WriteFile("TOVALINE.CFG", Old);
    WriteFile("TL_CFG.BAK", "old backup");
}

TEST_F(ProgramTest, AFullDiskEndsTheSaveWhileWritingAndLeavesBothFilesAsTheyWere)
{
    auto mounted = RunOnTmpfs(
        "size=16k",
        false,
        [] {
            SeedOldFiles();
            // The rest of the disk goes to a file of its own.
            int fd = open("FILLER", O_WRONLY | O_CREAT, 0644);
            char block[512] = {};
            while (write(fd, block, sizeof block) > 0) {}
            close(fd);
        },
        DeleteFirst);
    if (!mounted.Mounted) GTEST_SKIP() << "no mount namespace for a small file system here";

    EXPECT_EQ(mounted.Run.ExitCode, 101);
    EXPECT_EQ(mounted.Run.Output, Report("101", "0000:0224"));
    EXPECT_EQ(mounted.Run.Errors, "configmaker: TOVALINE.CFG: cannot save: TOVALINE.$$$: no space left on device\n");
    mounted.After.erase("FILLER");
    EXPECT_EQ(mounted.After, OldFiles);
}

TEST_F(ProgramTest, AReadOnlyFileSystemEndsTheLoadWithWriteProtected)
{
    auto mounted = RunOnTmpfs("size=64k", true, SeedOldFiles, DeleteFirst);
    if (!mounted.Mounted) GTEST_SKIP() << "no mount namespace for a small file system here";

    EXPECT_EQ(mounted.Run.ExitCode, 150);
    EXPECT_EQ(mounted.Run.Output, Report("150", "0000:0115"));
    EXPECT_EQ(mounted.Run.Errors, "configmaker: TOVALINE.CFG: cannot load: read-only file system\n");
    EXPECT_EQ(mounted.After, OldFiles);
}

// --- Failures the host cannot produce on demand ---------------------------------

struct FaultCase {
    const char* Name;
    HostCall Call;
    const char* On;
    int Nth;
    int HostError;
    std::string Output;  // "": the save goes through
    State After;
    // A second fault at the same time.
    HostCall AlsoCall = HostCallCount;
    const char* AlsoOn = "";
    int AlsoNth = 0;
    int AlsoHostError = 0;
    const char* Note = nullptr;
};

// The old configuration holds A, B and C, the new one B and C.
const FaultCase SaveFaultCases[] = {
    {"CreateRefused", hcOpen, SaveFileName, 1, EACCES, Report("005", "0000:01E9"), OldFiles},
    {"CreateOnFullDisk",
     hcOpen,
     SaveFileName,
     1,
     ENOSPC,
     Report("101", "0000:01E9"),
     OldFiles,
     HostCallCount,
     "",
     0,
     0,
     "configmaker: TOVALINE.CFG: cannot save: TOVALINE.$$$: no space left on device\n"},
    {"ModesRefused", hcChmod, SaveFileName, 1, EIO, Report("162", "0000:0201"), OldFiles},
    {"OwnerRefusedIsKeptAsItIs", hcChown, SaveFileName, 1, EPERM, "", NewFiles},
    {"WriteOnFullDisk", hcWrite, SaveFileName, 2, ENOSPC, Report("101", "0000:0224"), OldFiles},
    {"WriteCutShort", hcWrite, SaveFileName, 2, FaultShort, Report("101", "0000:0224"), OldFiles},
    {"WriteOverQuota", hcWrite, SaveFileName, 1, EDQUOT, Report("101", "0000:0224"), OldFiles},
    {"WriteIoError", hcWrite, SaveFileName, 1, EIO, Report("162", "0000:0224"), OldFiles},
    {"FlushIoError", hcFsync, SaveFileName, 1, EIO, Report("162", "0000:0239"), OldFiles},
    {"CloseIoError", hcClose, SaveFileName, 1, EIO, Report("162", "0000:024E"), OldFiles},
    {"BackupSetAsideFails", hcRename, "TL_CFG.BAK", 1, EIO, Report("162", "0000:01B6"), OldFiles},
    {"BackupOnReadOnlyDisk", hcLink, NewBackupName, 1, EROFS, Report("150", "0000:0273"), OldFiles},
    {"ReplacingFails", hcRename, "TOVALINE.CFG", 1, EIO, Report("162", "0000:0294"), OldFiles},
    // A file system without hard links: the backup is a copy.
    {"NoLinksCopies", hcLink, "TL_CFG.BAK", 1, EPERM, "", NewFiles},
    {"NoLinksAcrossDevicesCopies", hcLink, "TL_CFG.BAK", 1, EXDEV, "", NewFiles},
    {"NoLinksNotSupportedCopies", hcLink, "TL_CFG.BAK", 1, EOPNOTSUPP, "", NewFiles},
    {"NoLinksCopyOnFullDisk",
     hcLink,
     "TL_CFG.BAK",
     1,
     EOPNOTSUPP,
     Report("101", "0000:0273"),
     OldFiles,
     hcWrite,
     NewBackupName,
     1,
     ENOSPC},
    {"NoLinksCopyReadFails",
     hcLink,
     "TL_CFG.BAK",
     1,
     EPERM,
     Report("162", "0000:0273"),
     OldFiles,
     hcRead,
     "TOVALINE.CFG",
     6,  // the load reads three records, the look before the save & quit question one, the save's look again one
     EIO},
    {"NoLinksCopyFlushFails",
     hcLink,
     "TL_CFG.BAK",
     1,
     EPERM,
     Report("162", "0000:0273"),
     OldFiles,
     hcFsync,
     NewBackupName,
     1,
     EIO},
    {"NoLinksReplaceFails",
     hcLink,
     "TL_CFG.BAK",
     1,
     EPERM,
     Report("162", "0000:0294"),
     OldFiles,
     hcRename,
     "TOVALINE.CFG",
     1,
     EIO},
    // Some file systems cannot flush a directory and say so.
    {"DirectoryFlushInvalid", hcFsync, ".", 1, EINVAL, "", NewFiles},
};

PRINT_CASE_BY_NAME(FaultCase)

class SaveFaultTest : public ProgramTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SaveFaultTest, ReportsTheStepAndLeavesTheOldOrTheWholeNewConfiguration)
{
    const FaultCase& c = GetParam();
    WriteFile("TOVALINE.CFG", Old);
    WriteFile("TL_CFG.BAK", "old backup");
    InjectHostFault(c.Call, c.On, c.Nth, c.HostError);
    if (c.AlsoCall != HostCallCount) InjectHostFault(c.AlsoCall, c.AlsoOn, c.AlsoNth, c.AlsoHostError);

    auto run = RunProgramWith(DeleteFirst);

    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.Output, c.Output);
    EXPECT_EQ(run.ExitCode, c.Output.empty() ? 0 : std::stoi(c.Output.substr(14, 3)));
    if (c.Note) {
        EXPECT_EQ(run.Errors, c.Note);
    }
    EXPECT_EQ(run.Errors.empty(), c.Output.empty()) << run.Errors;
    EXPECT_EQ(DirectoryState(), c.After);
}

INSTANTIATE_TEST_SUITE_P(Save, SaveFaultTest, ::testing::ValuesIn(SaveFaultCases), CaseName);

const FaultCase LoadFaultCases[] = {
    {"OpenWithTooManyFiles", hcOpen, "TOVALINE.CFG", 1, EMFILE, Report("004", "0000:0115"), OldFiles},
    {"EndTestIoError", hcLseek, "TOVALINE.CFG", 2, EIO, Report("162", "0000:0132"), OldFiles},
    {"ReadIoError",
     hcRead,
     "TOVALINE.CFG",
     2,
     EIO,
     Report("162", "0000:0158"),
     OldFiles,
     HostCallCount,
     "",
     0,
     0,
     "configmaker: TOVALINE.CFG: cannot load: input/output error\n"},
    {"ReadFromADeviceThatIsGone", hcRead, "TOVALINE.CFG", 1, ENXIO, Report("152", "0000:0158"), OldFiles},
    {"ReadCutShort",
     hcRead,
     "TOVALINE.CFG",
     1,
     FaultShort,
     Report("100", "0000:0158"),
     OldFiles,
     HostCallCount,
     "",
     0,
     0,
     "configmaker: TOVALINE.CFG: cannot load: TOVALINE.CFG ended inside a record\n"},
    {"CloseIoError", hcClose, "TOVALINE.CFG", 1, EIO, Report("162", "0000:0181"), OldFiles},
};

class LoadFaultTest : public ProgramTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LoadFaultTest, ReportsTheStepAndChangesNothing)
{
    const FaultCase& c = GetParam();
    WriteFile("TOVALINE.CFG", Old);
    WriteFile("TL_CFG.BAK", "old backup");
    InjectHostFault(c.Call, c.On, c.Nth, c.HostError);

    auto run = RunProgramWith(Keys::Quit);

    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.Output, c.Output);
    EXPECT_EQ(run.ExitCode, std::stoi(c.Output.substr(14, 3)));
    if (c.Note) {
        EXPECT_EQ(run.Errors, c.Note);
    }
    EXPECT_EQ(DirectoryState(), c.After);
}

INSTANTIATE_TEST_SUITE_P(Load, LoadFaultTest, ::testing::ValuesIn(LoadFaultCases), CaseName);

}  // namespace
