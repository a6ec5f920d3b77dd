// SPDX-License-Identifier: MIT
// The host's file services as DOS answers them: the error map, the DOS
// attributes on this host, and the fault hook the other tests rely on.
#include <fcntl.h>
#include <sys/stat.h>

#include "tests/app/program_harness.h"

namespace {

using DosFilesTest = ProgramTest;

// Pairs the errno a host call is made to fail with and the number the program must give for it.
// The number is kept as text because the report shows it with three digits; the test converts it
// for the exit code.
struct HostErrorCase {
    int HostError;
    const char* Code;  // the report's number, and the exit code
};

// Each host error as the operator meets it: the report and the exit code
// when it is the answer to the load's open of the configuration file.
TEST_F(DosFilesTest, AHostErrorEndsTheRunWithItsDosNumber)
{
    // Several host errors share one DOS number, so each has its own row: a full disk, a used-up
    // quota and a file too big all give 101, the code a short write gives as well.
    const HostErrorCase cases[] = {
        {ENOENT, "002"},
        {ENOTDIR, "003"},
        {ENAMETOOLONG, "003"},
        {ELOOP, "003"},
        {EMFILE, "004"},
        {ENFILE, "004"},
        {EACCES, "005"},
        {EPERM, "005"},
        {EISDIR, "005"},
        {EEXIST, "005"},
        {EBUSY, "005"},
        {ENOTEMPTY, "005"},
        {ETXTBSY, "005"},
        {EBADF, "006"},
        {ENOMEM, "008"},
        {EXDEV, "017"},
        {ENOSPC, "101"},
        {EDQUOT, "101"},
        {EFBIG, "101"},
        {EROFS, "150"},
        {ENXIO, "152"},
        {ENODEV, "152"},
        {ENOMEDIUM, "152"},
        {EIO, "162"},
        // Anything the map does not know is a refusal.
        {EPROTO, "005"},
        {EINVAL, "005"},
    };
    // The file is really there, so even the ENOENT row gets its answer from the injected error and
    // not from the state of the directory.
    WriteFile("TOVALINE.CFG", std::string(93, '\0'));
    for (const HostErrorCase& c : cases) {
        // Each case starts with no fault left from the one before, so the program's first open of
        // the file meets this row's error alone.
        ClearHostFaults();
        InjectHostFault(hcOpen, "TOVALINE.CFG", 1, c.HostError);
        auto run = RunProgramWith(Keys::Quit);
        ASSERT_TRUE(run.Ended) << strerror(c.HostError);
        EXPECT_EQ(run.Output, Report(c.Code, "0000:0115")) << strerror(c.HostError);
        // stoi reads base 10 and drops the leading zeros: "017" is exit code 17, not an octal 15,
        // and "005" is 5.
        EXPECT_EQ(run.ExitCode, std::stoi(c.Code)) << strerror(c.HostError);
    }
}

// The search has two answers, a code and a found flag. Not finding an ordinary file is still code
// 0 with the flag false; a nonzero code means the name could not be looked up at all, as when a
// plain file stands where a directory should or a link leads to itself.
TEST_F(DosFilesTest, FindFirstMatchesOrdinaryFilesOnlyAndFailsOnlyWhenItCannotLook)
{
    WriteFile("PLAIN", "x");
    WriteFile("LOCKED", "x");
    chmod("LOCKED", 0444);
    mkdir("FOLDER", 0755);
    mkfifo("PIPE", 0644);
    symlink("PLAIN", "LINK");
    // A link that names itself never resolves: the host gives ELOOP, which the error map turns
    // into 3.
    symlink("LOOP", "LOOP");

    struct {
        const char* Name;
        uint16_t Code;
        bool Found;
    } cases[] = {
        {"PLAIN", 0, true},
        {"LOCKED", 0, true},  // read-only files match
        {"LINK", 0, true},    // a link stands for the file it names
        {"FOLDER", 0, false},
        {"PIPE", 0, false},
        {"/dev/null", 0, false},
        {"MISSING", 0, false},  // "no such file" is an answer
        {"NODIR/X", 0, false},
        {"PLAIN/X", 3, false},  // a file used as a directory: the search fails
        {"LOOP", 3, false},
    };
    for (const auto& c : cases) {
        // The flag starts as the opposite of what is expected, so a call that returns without
        // setting it fails the next check but one, also in the rows where the search itself fails.
        bool found = !c.Found;
        EXPECT_EQ(DosFindFirst(c.Name, found), c.Code) << c.Name;
        EXPECT_EQ(found, c.Found) << c.Name;
    }
}

// Opens each name twice, first to read and write, then only to read. LOCKED is the row where the
// two differ: 5 for the first, 0 for the second. A missing file gives 2, but a missing directory
// on the way to it gives 3, though the host reports ENOENT for both.
TEST_F(DosFilesTest, OpenForReadingAndWritingRefusesWhatDosWouldRefuse)
{
    WriteFile("PLAIN", "x");
    WriteFile("LOCKED", "x");
    chmod("LOCKED", 0444);
    mkdir("FOLDER", 0755);
    mkfifo("PIPE", 0644);
    // Linux answers an open of a socket with ENXIO, which the error map alone would turn into 152.
    // The row below expects 5 with icNotAFile, so a socket must be told apart from a device that
    // is absent.
    ASSERT_TRUE(MakeSocketFile("SOCKET"));
    symlink("NOWHERE", "DANGLING");

    // A FIFO without a writer is refused at once, never waited on; a socket,
    // which no open takes, as what it is.
    struct {
        const char* Name;
        uint16_t ReadWrite;
        uint16_t Read;
        IoCause Cause;  // of the refusal to read and write
    } cases[] = {
        {"PLAIN", 0, 0, icNone},
        {"LOCKED", 5, 0, icReadOnly},
        {"FOLDER", 5, 5, icDirectory},
        {"PIPE", 5, 5, icNotAFile},
        {"/dev/null", 5, 5, icNotAFile},
        {"SOCKET", 5, 5, icNotAFile},
        {"MISSING", 2, 2, icHost},
        {"DANGLING", 2, 2, icHost},
        {"NODIR/X", 3, 3, icHost},
        {"PLAIN/X", 3, 3, icHost},
    };
    for (const auto& c : cases) {
        DosFile file;
        EXPECT_EQ(DosOpenReadWrite(c.Name, file), c.ReadWrite) << c.Name;
        // IoResult and IoFailure describe the latest call, so they are checked here, before the
        // close and the second open can change them.
        EXPECT_EQ(IoResult, c.ReadWrite) << c.Name;
        EXPECT_EQ(IoFailure, c.Cause) << c.Name;
        // The handle is not initialised above, so a refused open has to store NoDosFile itself.
        // The closes below depend on that too: they go by the handle, not by the code.
        EXPECT_EQ(file != NoDosFile, c.ReadWrite == 0) << c.Name;
        if (file != NoDosFile) DosClose(file);
        EXPECT_EQ(DosOpenRead(c.Name, file), c.Read) << c.Name;
        EXPECT_EQ(file != NoDosFile, c.Read == 0) << c.Name;
        if (file != NoDosFile) DosClose(file);
    }
}

// Only a link whose target is absent is refused. A name that does not exist passes, as does a link
// that loops. INTO_NOTHING gives 2 although its target's directory is missing, where opening
// NODIR/X directly gives 3.
TEST_F(DosFilesTest, OnlyALinkToNothingIsRefusedAsDangling)
{
    WriteFile("PLAIN", "x");
    symlink("PLAIN", "LINK");
    symlink("NOWHERE", "DANGLING");
    symlink("NODIR/X", "INTO_NOTHING");
    symlink("LOOP", "LOOP");
    struct {
        const char* Name;
        uint16_t Code;
    } cases[] = {{"PLAIN", 0}, {"LINK", 0}, {"MISSING", 0}, {"LOOP", 0}, {"DANGLING", 2}, {"INTO_NOTHING", 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(DosRefuseDanglingLink(c.Name), c.Code) << c.Name;
        EXPECT_EQ(IoFailure, c.Code == 0 ? icNone : icDanglingLink) << c.Name;
    }
}

TEST_F(DosFilesTest, BlocksAreWholeOrFailAsShortTransfers)
{
    DosFile file;
    ASSERT_EQ(DosCreateNew("DATA", file), 0);
    std::string block(93, 'r');
    EXPECT_EQ(DosWriteBlock(file, block.data(), 93), 0);
    ASSERT_EQ(DosClose(file), 0);
    // The file is now 93 + 4 = 97 bytes: one whole block and a tail too short to be another.
    WriteFile("DATA", block + "tail");

    ASSERT_EQ(DosOpenReadWrite("DATA", file), 0);
    char buffer[93];
    // Starts true so that the first call has to clear it.
    bool atEnd = true;
    EXPECT_EQ(DosAtEnd(file, atEnd), 0);
    EXPECT_FALSE(atEnd);
    EXPECT_EQ(DosReadBlock(file, buffer, 93), 0);
    EXPECT_EQ(std::string(buffer, 93), block);
    EXPECT_EQ(DosAtEnd(file, atEnd), 0);
    EXPECT_FALSE(atEnd) << "four bytes are left";
    // Only 4 of the 93 bytes asked for are left, which is code 100 and not a success with a
    // smaller count. The short read still uses them up, so the file is at its end afterwards.
    EXPECT_EQ(DosReadBlock(file, buffer, 93), 100);
    EXPECT_EQ(DosAtEnd(file, atEnd), 0);
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(DosClose(file), 0);
}

// The old holder of the name must go and a fresh file take its place. Opening the name and
// truncating it would write through a link into VICTIM, or create NOWHERE through the dangling
// one.
TEST_F(DosFilesTest, CreateNewRemovesWhateverHasTheNameWithoutFollowingItAndRefusesADirectory)
{
    WriteFile("VICTIM", "someone else's");
    const struct {
        const char* Kind;
        // A plain function pointer, so the lambdas below capture nothing. They return void, as
        // ASSERT_EQ requires, and a failed ASSERT_EQ leaves only the lambda, not the test.
        void (*Make)(const char* name);
    } holders[] = {
        {"a file", [](const char* n) { WriteFile(n, "old contents"); }},
        {"a read-only file",
         [](const char* n) {
             WriteFile(n, "x");
             chmod(n, 0444);
         }},
        {"a hard link", [](const char* n) { ASSERT_EQ(link("VICTIM", n), 0); }},
        {"a symlink", [](const char* n) { ASSERT_EQ(symlink("VICTIM", n), 0); }},
        {"a dangling symlink", [](const char* n) { ASSERT_EQ(symlink("NOWHERE", n), 0); }},
        {"a FIFO", [](const char* n) { ASSERT_EQ(mkfifo(n, 0666), 0); }},
    };
    for (const auto& holder : holders) {
        const char* kind = holder.Kind;
        holder.Make("NEW");
        DosFile file;
        ASSERT_EQ(DosCreateNew("NEW", file), 0) << kind;
        EXPECT_EQ(DosWriteBlock(file, "new", 3), 0) << kind;
        EXPECT_EQ(DosClose(file), 0) << kind;
        struct stat st;
        // lstat looks at the name itself; stat would follow a symlink left in place and report the
        // regular file behind it.
        ASSERT_EQ(lstat("NEW", &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << kind;
        // Had the hard link been reused, the count would be 2, with VICTIM as the other name.
        EXPECT_EQ(st.st_nlink, 1u) << kind;
        EXPECT_EQ(ReadFile("NEW"), "new") << kind;
        EXPECT_EQ(ReadFile("VICTIM"), "someone else's") << kind;
        // The name must be free for the next holder, since link, symlink and mkfifo fail when it
        // already exists.
        std::filesystem::remove("NEW");
    }
    // ReadFile gives nullopt for a file that is not there, which differs from an empty one.
    EXPECT_EQ(ReadFile("NOWHERE"), std::nullopt);

    mkdir("FOLDER", 0755);
    WriteFile("FOLDER/INSIDE", "x");
    DosFile file;
    EXPECT_EQ(DosCreateNew("FOLDER", file), 5);
    EXPECT_EQ(IoFailure, icDirectory);
    EXPECT_EQ(ReadFile("FOLDER/INSIDE"), "x");
}

// This check is stricter than DosCreateNew, which replaces a read-only file or a link: here both
// are refused with 5, like a directory or a device. It only asks, so OLD must keep its contents.
TEST_F(DosFilesTest, CanCreateTellsWhetherAnOrdinaryFileCouldTakeTheName)
{
    WriteFile("OLD", "old contents");
    WriteFile("LOCKED", "x");
    chmod("LOCKED", 0444);
    mkdir("FOLDER", 0755);
    symlink("OLD", "LINK");

    for (const char* name : {"LOCKED", "FOLDER", "LINK", "/dev/null"}) EXPECT_EQ(DosCanCreate(name), 5) << name;
    EXPECT_EQ(DosCanCreate("NEW"), 0);
    EXPECT_EQ(DosCanCreate("OLD"), 0);
    EXPECT_EQ(DosCanCreate("NODIR/NEW"), 3);
    EXPECT_EQ(ReadFile("OLD"), "old contents");
}

// The POSIX calls are more lenient than these rules: rename replaces an existing target, and
// unlink goes by the directory's permissions, not the file's mode. Both refusals therefore have to
// come from the Dos functions.
TEST_F(DosFilesTest, RenameNeverReplacesAndDeleteSparesReadOnlyFiles)
{
    WriteFile("FROM", "from");
    WriteFile("TO", "to");
    WriteFile("LOCKED", "x");
    chmod("LOCKED", 0444);

    EXPECT_EQ(DosRename("FROM", "TO"), 5);
    EXPECT_EQ(ReadFile("TO"), "to");
    EXPECT_EQ(DosRename("MISSING", "ELSE"), 2);
    // This also shows that the refused rename above left FROM in place.
    EXPECT_EQ(DosRename("FROM", "NEW"), 0);
    EXPECT_EQ(ReadFile("NEW"), "from");
    EXPECT_EQ(ReadFile("FROM"), std::nullopt);

    EXPECT_EQ(DosDelete("LOCKED"), 5);
    EXPECT_EQ(ReadFile("LOCKED"), "x");
    EXPECT_EQ(DosDelete("MISSING"), 2);
    EXPECT_EQ(DosDelete("NEW"), 0);
    EXPECT_EQ(ReadFile("NEW"), std::nullopt);
}

TEST_F(DosFilesTest, ALinkKeepsBothNamesAndReplaceSwapsInOneStep)
{
    WriteFile("OLD", "old");
    WriteFile("NEW", "new");
    WriteFile("TAKEN", "taken");
    mkdir("FOLDER", 0755);
    bool noLinks = true;

    // OLD and SECOND are now two names of one file. A success must also clear noLinks, which was
    // set to true beforehand.
    EXPECT_EQ(DosLink("OLD", "SECOND", noLinks), 0);
    EXPECT_FALSE(noLinks);
    EXPECT_EQ(ReadFile("SECOND"), "old");
    EXPECT_EQ(ReadFile("OLD"), "old");
    EXPECT_EQ(DosLink("OLD", "TAKEN", noLinks), 5);
    EXPECT_EQ(ReadFile("TAKEN"), "taken");

    // The refusal must leave NEW where it is, because the next call moves it over OLD.
    EXPECT_EQ(DosReplace("NEW", "FOLDER"), 5);
    EXPECT_EQ(DosReplace("NEW", "OLD"), 0);
    EXPECT_EQ(ReadFile("OLD"), "new");
    EXPECT_EQ(ReadFile("SECOND"), "old") << "the second name still holds the old file";
    EXPECT_EQ(ReadFile("NEW"), std::nullopt);
}

TEST_F(DosFilesTest, TwentyHandlesAreAllAProgramGets)
{
    WriteFile("F", "x");
    DosFile files[20];
    int opened = 0;
    uint16_t code = 0;
    while (opened < 20 && (code = DosOpenReadWrite("F", files[opened])) == 0) ++opened;
    DosFile extra;
    // The test program itself may hold none of the twenty.
    EXPECT_EQ(opened, 20);
    // With all twenty handles in use the next open gives 4, the number the map has for EMFILE.
    // DosCloseAll then frees them without being handed the handles.
    EXPECT_EQ(DosOpenReadWrite("F", extra), 4);
    DosCloseAll();
    EXPECT_EQ(DosOpenReadWrite("F", extra), 0);
    DosClose(extra);
}

TEST_F(DosFilesTest, AnInjectedFaultIsTheHostCallsOwnAnswerToTheNthCallOnItsName)
{
    // Three blocks, so a full one is left for the third read whether or not the failed second read
    // moved the position.
    WriteFile("F", std::string(3 * 93, 'x'));
    WriteFile("OTHER", std::string(93, 'y'));
    InjectHostFault(hcRead, "F", 2, EIO);
    DosFile file, other;
    ASSERT_EQ(DosOpenReadWrite("F", file), 0);
    ASSERT_EQ(DosOpenReadWrite("OTHER", other), 0);
    char buffer[93];
    EXPECT_EQ(DosReadBlock(file, buffer, 93), 0);
    EXPECT_EQ(DosReadBlock(other, buffer, 93), 0) << "another file's read is not counted";
    EXPECT_EQ(DosReadBlock(file, buffer, 93), 162);
    EXPECT_EQ(IoFailure, icHost);
    EXPECT_EQ(IoHostError, EIO);
    // The fault strikes once: the read after it succeeds.
    EXPECT_EQ(DosReadBlock(file, buffer, 93), 0);
    EXPECT_EQ(DosClose(file), 0);
    EXPECT_EQ(DosClose(other), 0);

    // Faults are matched by name, so one can be set before the file G exists.
    InjectHostFault(hcWrite, "G", 1, FaultShort);
    ASSERT_EQ(DosCreateNew("G", file), 0);
    EXPECT_EQ(DosWriteBlock(file, buffer, 93), 101);
    EXPECT_EQ(IoFailure, icShortWrite);
    DosClose(file);
    // 46 is half of 93, rounded down.
    EXPECT_EQ(ReadFile("G")->size(), 46u) << "a short write leaves part of the block";
}

// Some file systems cannot flush a directory and say so; that is no failure.
TEST_F(DosFilesTest, ADirectoryFlushRefusedAsInvalidIsNoFailure)
{
    InjectHostFault(hcFsync, ".", 1, EINVAL);
    EXPECT_EQ(DosFlushDirectory("."), 0);
    // The call number counts from the injection: this is again 1, although one flush of the
    // directory has already been made. HostCallsMade keeps the total, failed calls included, hence
    // 2 below.
    InjectHostFault(hcFsync, ".", 1, EIO);
    EXPECT_EQ(DosFlushDirectory("."), 162);
    EXPECT_EQ(HostCallsMade(hcFsync, "."), 2);
}

// Runs the file services in one chain, each step using what earlier ones left, so a single call
// that gives up when interrupted shows as a nonzero code or a wrong file at the end.
TEST_F(DosFilesTest, EveryCallTheHostInterruptsIsMadeAgain)
{
    WriteFile("F", std::string(93, 'x'));
    symlink("F", "LINK");
    InterruptEveryHostCall();
    DosFile file;
    bool found = false, atEnd = false, noLinks = true;
    uint64_t size = 0;
    char buffer[93];
    char path[DosPathSize];
    EXPECT_EQ(DosFindFirst("F", found), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(DosOpenReadWrite("F", file), 0);
    EXPECT_EQ(DosAtEnd(file, atEnd), 0);
    EXPECT_EQ(DosFileSize(file, size), 0);
    EXPECT_EQ(size, 93u);
    EXPECT_EQ(DosReadBlock(file, buffer, 93), 0);
    EXPECT_EQ(DosClose(file), 0);
    EXPECT_EQ(DosCreateNew("G", file), 0);
    EXPECT_EQ(DosKeepModes(file, "F"), 0);
    EXPECT_EQ(DosWriteBlock(file, buffer, 93), 0);
    EXPECT_EQ(DosFlush(file), 0);
    EXPECT_EQ(DosClose(file), 0);
    EXPECT_EQ(DosLink("G", "H", noLinks), 0);
    EXPECT_EQ(DosCopy("G", "I"), 0);
    EXPECT_EQ(DosResolve("LINK", path), 0);
    // H is a second name of G's file, so after this F and G name the same file and H is gone.
    EXPECT_EQ(DosReplace("H", "F"), 0);
    EXPECT_EQ(DosRename("I", "J"), 0);
    EXPECT_EQ(DosDelete("J"), 0);
    EXPECT_EQ(DosDeleteLink("LINK"), 0);
    EXPECT_EQ(DosRefuseDanglingLink("F"), 0);
    EXPECT_EQ(DosCopy("G", "K"), 0);
    EXPECT_EQ(DosSetAside("K", "ASIDE"), 0);
    EXPECT_EQ(ReadFile("ASIDE"), std::string(93, 'x'));
    EXPECT_EQ(DosRemoveName("ASIDE"), 0);
    EXPECT_EQ(DosFlushDirectory("."), 0);
    // Guards the test itself: without interruptions all the checks above would pass and prove
    // nothing. The bound is higher than the 23 Dos calls made here.
    EXPECT_GE(HostCallsInterrupted(), 25);
    EXPECT_EQ(ReadFile("F"), std::string(93, 'x'));
    EXPECT_EQ(ReadFile("G"), std::string(93, 'x'));
    EXPECT_EQ(ReadFile("K"), std::nullopt);
    EXPECT_EQ(ReadFile("ASIDE"), std::nullopt);
}

}  // namespace
