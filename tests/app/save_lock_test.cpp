// SPDX-License-Identifier: MIT
// The save lock: a save waits for another writer's lock on the directory,
// goes on when it is let go (or its holder dies), and fails with 5 when the
// wait is over, before any file is touched.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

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

// Another writer's lock on the current directory: a description of its own,
// so it stands against the program's even in this process.
int LockHere()
{
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // LOCK_NB makes a lock held elsewhere fail at once instead of blocking. On success the caller
    // owns the descriptor, and closing it frees the lock.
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

TEST_F(SaveLockTest, ALockHeldForTheWholeWaitEndsTheSaveWithAccessDeniedBeforeAnythingIsTouched)
{
    Held = LockHere();
    ASSERT_GE(Held, 0);
    SaveLockWaitMs = 150;
    auto start = Clock::now();

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_GE(MsSince(start), 150);
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 5);
    EXPECT_EQ(run.Output, Report("005", "0000:019C"));
    EXPECT_EQ(run.Errors,
              "configmaker: TOVALINE.CFG: cannot save: another save holds the lock on the current directory\n");
    EXPECT_EQ(DirectoryState(), OldFiles);
    EXPECT_GT(HostCallsMade(hcFlock, "."), 2) << "the lock is tried again while the wait lasts";
    // Nothing of the wait shows: the editor is as the operator left it.
    EXPECT_EQ(Row(15, 6, 26), "BBS MASTER FILE PATH?");
}

TEST_F(SaveLockTest, ALockLetGoDuringTheWaitLetsTheSaveGoOn)
{
    Held = LockHere();
    ASSERT_GE(Held, 0);
    State seen;
    // The hook fires just before the third try: tries one and two fail, the third succeeds, hence
    // the count of 3 below.
    BeforeHostCall(hcFlock, ".", 3, [&] {
        seen = DirectoryState();
        close(Held);
        Held = -1;
    });

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(seen, OldFiles) << "nothing is touched while the save waits";
    EXPECT_EQ(DirectoryState(), NewFiles);
    EXPECT_EQ(HostCallsMade(hcFlock, "."), 3);
}

TEST_F(SaveLockTest, TheLockOfAWriterThatDiesIsFreedAndTheSaveGoesOn)
{
    // The child writes one byte once it has tried for the lock, and the read below blocks until
    // then, so the run cannot start too early.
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
    // With the parent's write end closed, a child that dies early gives end of file instead of a
    // read that hangs.
    close(ready[1]);
    char locked = 0;
    ASSERT_EQ(read(ready[0], &locked, 1), 1);
    close(ready[0]);
    ASSERT_EQ(locked, '1');
    auto start = Clock::now();
    BeforeHostCall(hcFlock, ".", 2, [&] {
        kill(holder, SIGKILL);
        // Reaping the child makes sure its descriptor is closed, and the lock with it, before the
        // second try.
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
    EXPECT_EQ(HostCallsMade(hcFlock, "."), 1);
    EXPECT_TRUE(LockedByOthers());

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    EXPECT_EQ(DirectoryState(), NewFiles);
    EXPECT_EQ(HostCallsMade(hcFlock, "."), 1) << "the save keeps the lock it holds";
    EXPECT_TRUE(LockedByOthers());
}

// A lock this process holds already is never waited for, not even when
// the look that tells the directories apart fails.
TEST_F(SaveLockTest, AFailedLookAtTheLockHeldEndsTheSaveWithoutWaitingForItself)
{
    Assign(ConfigFileName, "TOVALINE.CFG");
    HoldSaveLock();
    InjectHostFault(hcFstat, ".", 1, EIO);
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

const LockFaultCase LockFaultCases[] = {
    {"DirectoryUnreadable",
     hcOpen,
     EACCES,
     Report("005", "0000:019C"),
     "configmaker: TOVALINE.CFG: cannot save: the current directory: permission denied\n"},
    {"DirectoryGone",
     hcOpen,
     ENOENT,
     Report("002", "0000:019C"),
     "configmaker: TOVALINE.CFG: cannot save: the current directory: no such file or directory\n"},
    {"KernelOutOfLocks", hcFlock, ENOMEM, Report("008", "0000:019C"), nullptr},
    // File systems that give no locks: the save is made as it was before.
    {"NoLocksOnThisFileSystem", hcFlock, ENOLCK, "", nullptr},
    {"LocksNotSupported", hcFlock, EOPNOTSUPP, "", nullptr},
    {"LocksOnlyForWriters", hcFlock, EBADF, "", nullptr},
};

PRINT_CASE_BY_NAME(LockFaultCase)

class LockFaultTest : public SaveLockTest, public ::testing::WithParamInterface<LockFaultCase> {};

TEST_P(LockFaultTest, AFailureToLockEndsTheSaveBeforeAnythingIsTouched)
{
    const LockFaultCase& c = GetParam();
    InjectHostFault(c.Call, ".", 1, c.HostError);

    auto run = RunProgramWith(DeleteFirst);

    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.Output, c.Output);
    // "Runtime error " is 14 characters long, so the three after it are the code: "005" gives 5,
    // and "008" gives 8 because stoi reads decimal.
    EXPECT_EQ(run.ExitCode, c.Output.empty() ? 0 : std::stoi(c.Output.substr(14, 3)));
    // A null Note leaves standard error unchecked for that case.
    if (c.Note) {
        EXPECT_EQ(run.Errors, c.Note);
    }
    EXPECT_EQ(DirectoryState(), c.Output.empty() ? NewFiles : OldFiles);
}

INSTANTIATE_TEST_SUITE_P(SaveLock, LockFaultTest, ::testing::ValuesIn(LockFaultCases), CaseName);

}  // namespace
