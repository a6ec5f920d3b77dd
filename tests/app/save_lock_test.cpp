// SPDX-License-Identifier: MIT
// The save lock: a save waits for another writer's lock on the directory's
// lock file, goes on when it is let go (or its holder dies), and a script's
// save fails with 5 when its wait is over, before any file is touched; the
// editor's save waits as long as it takes, saying so on the screen.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>

#include "program_harness.h"
#include "tests/support/case_names.h"

namespace {

// Plays a fixed key sequence that deletes the first record and quits, running the whole program
// inside the test process while the directory lock is held, freed part way or made to fail. The
// fixture seeds both files, and each run is judged by its exit code, its output and a comparison
// of the directory with the state before or after a save. Hooks and faults must be armed before
// the run, because the run returns only when the program has ended or wants a key. The wait limit
// is a global that outlives a test, so teardown puts it back.
const std::string Old = RecordBytes(SampleRecord('A')) + RecordBytes(SampleRecord('B'));
const std::string New = RecordBytes(SampleRecord('B'));
const std::string DeleteFirst = Keys::Delete + Keys::Quit;

using State = std::map<std::string, std::string>;
// Whole maps are compared, so a stray extra file fails a test as surely as changed contents do.
const State OldFiles{{"TOVALINE.CFG", Old}, {"TL_CFG.BAK", "old backup"}};
const State NewFiles{{"TOVALINE.CFG", New}, {"TL_CFG.BAK", Old}};

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Another writer's lock in the current directory: a description of its own
// on the lock file, so it stands against the program's even in this
// process.
int LockHere()
{
    int fd = open("TOVALINE.LCK", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool LockedByOthers()
{
    int fd = LockHere();
    if (fd < 0) return true;
    // The probe really took the lock, so it must give it back before answering.
    close(fd);
    return false;
}

class SaveLockTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The base SetUp has already moved into the scratch directory, which is where these
        // relative names must land.
        WriteFile("TOVALINE.CFG", Old);
        WriteFile("TL_CFG.BAK", "old backup");
    }

    void TearDown() override
    {
        SaveLockWaitMs = 10000;
        // A test that gave the lock up itself has set Held to -1, so nothing is closed twice.
        if (Held >= 0) close(Held);
        ProgramTest::TearDown();
    }

    int Held = -1;
};

TEST_F(SaveLockTest, ALockHeldForTheWholeWaitEndsAScriptsSaveWithAccessDeniedBeforeAnythingIsTouched)
{
    Held = LockHere();
    ASSERT_GE(Held, 0);
    SaveLockWaitMs = 150;
    Assign(ConfigFileName, "TOVALINE.CFG");
    auto start = Clock::now();

    auto run = RunHere([] { HoldSaveLock(); });

    EXPECT_GE(MsSince(start), 150);
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 5);
    EXPECT_EQ(run.Output, Report("005", "0000:019C"));
    EXPECT_EQ(run.Errors,
              "configmaker: TOVALINE.CFG: cannot save: another save holds the lock on the current directory\n");
    EXPECT_EQ(DirectoryState(), OldFiles);
    EXPECT_GT(HostCallsMade(hcFlock, "TOVALINE.LCK"), 2) << "the lock is tried again while the wait lasts";
}

// The editor's save waits for a lock held far longer than a script's wait:
// after about a second one line says so where the save's question was, and
// the edits are saved once the lock is let go; or Ctrl+Break ends the run
// meanwhile, as it always does, with nothing saved.
class EditorWaitTest : public SaveLockTest {
protected:
    // The run with the lock held until the line shows, then let go (or a
    // Ctrl+Break queued); after a minute without the line the lock goes
    // anyway, and the test fails.
    RunResult RunUntilTheLineShows(bool breakIn)
    {
        Held = LockHere();
        EXPECT_GE(Held, 0);
        SaveLockWaitMs = 50;
        Start = Clock::now();
        WatchHostCalls([this, breakIn] {
            if (!Notice.empty()) return;
            std::string row = Row(14, 6, 78);
            if (row.find("waiting") == std::string::npos && MsSince(Start) < 60000) return;
            Notice = row.substr(0, row.find_last_not_of(' ') + 1);
            Seen = DirectoryState();
            if (breakIn) {
                MemoryConsole::QueueBreak();
            } else {
                close(Held);
                Held = -1;
            }
        });
        return RunProgramWith(DeleteFirst);
    }

    Clock::time_point Start;
    std::string Notice;
    State Seen;
};

TEST_F(EditorWaitTest, SavesTheEditsOnceTheLockIsLetGoSayingMeanwhileThatItWaits)
{
    auto run = RunUntilTheLineShows(false);

    ASSERT_TRUE(run.Ended);
    EXPECT_GE(MsSince(Start), 900) << "the line came before the wait was a second long";
    EXPECT_EQ(Notice, "another save is under way; waiting for it to end");
    EXPECT_EQ(Seen, OldFiles) << "nothing is touched while the save waits";
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(DirectoryState(), NewFiles);
}

TEST_F(EditorWaitTest, EndsAtACtrlBreakDuringTheWaitWithNothingSaved)
{
    auto run = RunUntilTheLineShows(true);

    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(Notice, "another save is under way; waiting for it to end");
    EXPECT_EQ(run.ExitCode, ExitOnBreak);
    EXPECT_EQ(DirectoryState(), OldFiles);
}

TEST_F(SaveLockTest, ALockLetGoDuringTheWaitLetsTheSaveGoOn)
{
    Held = LockHere();
    ASSERT_GE(Held, 0);
    State seen;
    BeforeHostCall(hcFlock, "TOVALINE.LCK", 3, [&] {
        seen = DirectoryState();
        close(Held);
        Held = -1;
    });

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(seen, OldFiles) << "nothing is touched while the save waits";
    EXPECT_EQ(DirectoryState(), NewFiles);
    EXPECT_EQ(HostCallsMade(hcFlock, "TOVALINE.LCK"), 3);
}

TEST_F(SaveLockTest, TheLockOfAWriterThatDiesIsFreedAndTheSaveGoesOn)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        int fd = LockHere();
        (void)!write(ready[1], fd >= 0 ? "1" : "0", 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char locked = 0;
    ASSERT_EQ(read(ready[0], &locked, 1), 1);
    close(ready[0]);
    ASSERT_EQ(locked, '1');
    auto start = Clock::now();
    BeforeHostCall(hcFlock, "TOVALINE.LCK", 2, [&] {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    });

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    EXPECT_EQ(DirectoryState(), NewFiles);
    EXPECT_LT(MsSince(start), 5000) << "the save did not wait for the whole ten seconds";
    EXPECT_TRUE(LockedByOthers()) << "the save holds the lock to the end of the run";
}

TEST_F(SaveLockTest, IsTakenOnceAndHeldToTheEndOfTheRun)
{
    Assign(ConfigFileName, "TOVALINE.CFG");
    HoldSaveLock();
    HoldSaveLock();
    EXPECT_EQ(HostCallsMade(hcFlock, "TOVALINE.LCK"), 1);
    EXPECT_TRUE(LockedByOthers());

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    EXPECT_EQ(DirectoryState(), NewFiles);
    EXPECT_EQ(HostCallsMade(hcFlock, "TOVALINE.LCK"), 1) << "the save keeps the lock it holds";
    EXPECT_TRUE(LockedByOthers());
}

// A lock this process holds already is never waited for, not even when
// the look that tells the directories apart fails.
TEST_F(SaveLockTest, AFailedLookAtTheLockHeldEndsTheSaveWithoutWaitingForItself)
{
    Assign(ConfigFileName, "TOVALINE.CFG");
    HoldSaveLock();
    InjectHostFault(hcFstat, "TOVALINE.LCK", 2, EIO);
    auto start = Clock::now();

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_LT(MsSince(start), 5000) << "the save waited for its own lock";
    EXPECT_EQ(run.ExitCode, 162) << run.Errors;
    EXPECT_EQ(run.Output, Report("162", "0000:019C"));
    EXPECT_EQ(DirectoryState(), OldFiles);
    EXPECT_TRUE(LockedByOthers());
}

struct LockFaultCase {
    const char* Name;
    HostCall Call;
    int HostError;
    std::string Output;  // "": the save goes through
    const char* Note;
};

// A file system that gives no locks at all, its words as the host's own
// begin in lower case.
std::string Unlocked(std::string words)
{
    words[0] = char(std::tolower(words[0]));
    return std::string(
               "configmaker: TOVALINE.CFG: saved without the lock that keeps two saves apart: the file "
               "system of the current directory gives no locks (") +
           words + ")\n";
}

const LockFaultCase LockFaultCases[] = {
    {"LockFileUnreadable",
     hcOpen,
     EACCES,
     Report("005", "0000:019C"),
     "configmaker: TOVALINE.CFG: cannot save: TOVALINE.LCK: permission denied\n"},
    {"DirectoryGone",
     hcStat,
     ENOENT,
     Report("002", "0000:019C"),
     "configmaker: TOVALINE.CFG: cannot save: the current directory: no such file or directory\n"},
    {"KernelOutOfLocks", hcFlock, ENOMEM, Report("008", "0000:019C"), nullptr},
    // File systems that give no locks: the save is made as it was before,
    // and a line says it was made without one.
    {"NoLocksOnThisFileSystem", hcFlock, ENOLCK, "", nullptr},
    {"LocksNotSupported", hcFlock, EOPNOTSUPP, "", nullptr},
    {"LocksOnlyForWriters", hcFlock, EBADF, "", nullptr},
    {"LocksRefusedAsInvalid", hcFlock, EINVAL, "", nullptr},
    {"NoLockCallAtAll", hcFlock, ENOSYS, "", nullptr},
};

PRINT_CASE_BY_NAME(LockFaultCase)

class LockFaultTest : public SaveLockTest, public ::testing::WithParamInterface<LockFaultCase> {};

TEST_P(LockFaultTest, AFailureToLockEndsTheSaveBeforeAnythingIsTouchedUnlessTheFileSystemGivesNoLocks)
{
    const LockFaultCase& c = GetParam();
    const char* name = c.Call == hcStat ? "." : "TOVALINE.LCK";
    // The editor's wait and the save each try once, and the file system
    // answers both alike; the directory gone stays gone when the save looks
    // at it again.
    // (A fault that acts keeps the next one armed from counting that call:
    // the second fires at the next call.)
    InjectHostFault(c.Call, name, 1, c.HostError);
    if (c.Call != hcOpen) InjectHostFault(c.Call, name, 1, c.HostError);

    auto run = RunProgramWith(DeleteFirst);

    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.Output, c.Output);
    EXPECT_EQ(run.ExitCode, c.Output.empty() ? 0 : std::stoi(c.Output.substr(14, 3)));
    if (c.Note) {
        EXPECT_EQ(run.Errors, c.Note);
    } else if (c.Output.empty()) {
        EXPECT_EQ(run.Errors, Unlocked(std::strerror(c.HostError)));
    }
    EXPECT_EQ(DirectoryState(), c.Output.empty() ? NewFiles : OldFiles);
}

INSTANTIATE_TEST_SUITE_P(SaveLock, LockFaultTest, ::testing::ValuesIn(LockFaultCases), CaseName);

}  // namespace
