// SPDX-License-Identifier: MIT
// The host's file services as DOS answers them: the error map, the DOS
// attributes on this host, and the fault hook the other tests rely on.
#include <fcntl.h>
#include <sys/stat.h>

#include "program_harness.h"

namespace {

// Checks the host's file calls through the DOS numbers they return, 0 meaning success. The first
// test feeds host error numbers straight to the map. The others build real files, folders, links
// and pipes under relative names, call the Dos functions on them, then compare the returned code
// with what is left on disk. A handle from an open or create is passed to the block calls and ends
// with a close, and the last test arms faults before the calls they are to hit.
struct HostErrorCase {
    int HostError;
    uint16_t Dos;
};

TEST(DosErrorFromHost, MapsEveryHostErrorToItsDosNumber)
{
    // Several host errors share one DOS number, so the map cannot be reversed: a 5 may come from
    // EEXIST, from EACCES or from an error the table does not know.
    const HostErrorCase cases[] = {
        {ENOENT, 2},
        {ENOTDIR, 3},
        {ENAMETOOLONG, 3},
        {ELOOP, 3},
        {EMFILE, 4},
        {ENFILE, 4},
        {EACCES, 5},
        {EPERM, 5},
        {EISDIR, 5},
        {EEXIST, 5},
        {EBUSY, 5},
        {ENOTEMPTY, 5},
        {ETXTBSY, 5},
        {EBADF, 6},
        {ENOMEM, 8},
        {EXDEV, 17},
        {ENOSPC, 101},
        {EDQUOT, 101},
        {EFBIG, 101},
        {EROFS, 150},
        {ENXIO, 152},
        {ENODEV, 152},
        {ENOMEDIUM, 152},
        {EIO, 162},
        // Anything the table does not know is a refusal.
        {EPROTO, 5},
        {EINVAL, 5},
    };
    for (const HostErrorCase& c : cases) EXPECT_EQ(DosErrorFromHost(c.HostError), c.Dos) << strerror(c.HostError);
}

using DosFilesTest = ProgramTest;

TEST_F(DosFilesTest, FindFirstMatchesOrdinaryFilesOnlyAndFailsOnlyWhenItCannotLook)
{
    WriteFile("PLAIN", "x");
    WriteFile("LOCKED", "x");
    chmod("LOCKED", 0444);
    mkdir("FOLDER", 0755);
    mkfifo("PIPE", 0644);
    symlink("PLAIN", "LINK");
    // This link names itself, so following it ends in ELOOP, which the map turns into 3.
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
        // Starts as the opposite of the expected answer, so a call that leaves it unset fails the
        // test, even where the search itself returns 3.
        bool found = !c.Found;
        EXPECT_EQ(DosFindFirst(c.Name, found), c.Code) << c.Name;
        EXPECT_EQ(found, c.Found) << c.Name;
    }
}

TEST_F(DosFilesTest, OpenForReadingAndWritingRefusesWhatDosWouldRefuse)
{
    WriteFile("PLAIN", "x");
    WriteFile("LOCKED", "x");
    chmod("LOCKED", 0444);
    mkdir("FOLDER", 0755);

    // The host reports ENOENT both for MISSING and for NODIR/X, yet the codes must differ: 2 for a
    // missing file, 3 for a missing directory. The map alone gives 2 for both.
    struct {
        const char* Name;
        uint16_t Code;
    } cases[] = {
        {"PLAIN", 0}, {"LOCKED", 5}, {"FOLDER", 5}, {"/dev/null", 5}, {"MISSING", 2}, {"NODIR/X", 3}, {"PLAIN/X", 3}};
    for (const auto& c : cases) {
        DosFile file;
        EXPECT_EQ(DosOpenReadWrite(c.Name, file), c.Code) << c.Name;
        EXPECT_EQ(IoResult, c.Code) << c.Name;
        // A failed open must leave the handle equal to NoDosFile, since the close below is decided
        // by that value alone.
        EXPECT_EQ(file != NoDosFile, c.Code == 0) << c.Name;
        if (file != NoDosFile) DosClose(file);
    }
}

TEST_F(DosFilesTest, BlocksAreWholeOrFailAsShortTransfers)
{
    DosFile file;
    ASSERT_EQ(DosCreate("DATA", file), 0);
    std::string block(93, 'r');
    EXPECT_EQ(DosWriteBlock(file, block.data(), 93), 0);
    ASSERT_EQ(DosClose(file), 0);
    // The file is now 93 + 4 = 97 bytes. The first read takes 93, and the second finds only 4,
    // returns 100 and still leaves the position at the end.
    WriteFile("DATA", block + "tail");

    ASSERT_EQ(DosOpenReadWrite("DATA", file), 0);
    char buffer[93];
    bool atEnd = true;
    EXPECT_EQ(DosAtEnd(file, atEnd), 0);
    EXPECT_FALSE(atEnd);
    EXPECT_EQ(DosReadBlock(file, buffer, 93), 0);
    EXPECT_EQ(std::string(buffer, 93), block);
    EXPECT_EQ(DosAtEnd(file, atEnd), 0);
    EXPECT_FALSE(atEnd) << "four bytes are left";
    EXPECT_EQ(DosReadBlock(file, buffer, 93), 100);
    EXPECT_EQ(DosAtEnd(file, atEnd), 0);
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(DosClose(file), 0);
}

TEST_F(DosFilesTest, CreateEmptiesAnOrdinaryFileAndRefusesEverythingElse)
{
    WriteFile("OLD", "old contents");
    WriteFile("LOCKED", "x");
    chmod("LOCKED", 0444);
    mkdir("FOLDER", 0755);
    symlink("OLD", "LINK");

    DosFile file;
    EXPECT_EQ(DosCreate("OLD", file), 0);
    DosClose(file);
    EXPECT_EQ(ReadFile("OLD"), "");
    // LINK is refused although it names an ordinary file, unlike in a search, where a link counts
    // as its target. DosCanCreate must give the same answer as the real create.
    for (const char* name : {"LOCKED", "FOLDER", "LINK", "/dev/null"}) {
        EXPECT_EQ(DosCreate(name, file), 5) << name;
        EXPECT_EQ(DosCanCreate(name), 5) << name;
    }
    // The old contents prove that the refusal came before anything was emptied.
    EXPECT_EQ(ReadFile("LOCKED"), "x");
    EXPECT_EQ(DosCanCreate("NEW"), 0);
    EXPECT_EQ(DosCanCreate("OLD"), 0);
    EXPECT_EQ(DosCanCreate("NODIR/NEW"), 3);
}

TEST_F(DosFilesTest, RenameNeverReplacesAndDeleteSparesReadOnlyFiles)
{
    WriteFile("FROM", "from");
    WriteFile("TO", "to");
    WriteFile("LOCKED", "x");
    chmod("LOCKED", 0444);

    // A plain host rename would silently replace TO, so the existing target has to be detected and
    // answered with 5.
    EXPECT_EQ(DosRename("FROM", "TO"), 5);
    EXPECT_EQ(ReadFile("TO"), "to");
    EXPECT_EQ(DosRename("MISSING", "ELSE"), 2);
    EXPECT_EQ(DosRename("FROM", "NEW"), 0);
    EXPECT_EQ(ReadFile("NEW"), "from");
    EXPECT_EQ(ReadFile("FROM"), std::nullopt);

    // On the host, deleting depends on the directory's permissions and not on the file's mode, so
    // the read-only refusal has to come from DosDelete itself.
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

    EXPECT_EQ(DosLink("OLD", "SECOND", noLinks), 0);
    EXPECT_FALSE(noLinks);
    EXPECT_EQ(ReadFile("SECOND"), "old");
    EXPECT_EQ(ReadFile("OLD"), "old");
    EXPECT_EQ(DosLink("OLD", "TAKEN", noLinks), 5);
    EXPECT_EQ(ReadFile("TAKEN"), "taken");

    EXPECT_EQ(DosReplace("NEW", "FOLDER"), 5);
    // This relies on the refused replace above having left NEW in place.
    EXPECT_EQ(DosReplace("NEW", "OLD"), 0);
    EXPECT_EQ(ReadFile("OLD"), "new");
    // SECOND and OLD were two names for one file. Replacing must rebind the name OLD; writing the
    // new bytes into the old file would change SECOND too.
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
    EXPECT_EQ(DosOpenReadWrite("F", extra), 4);
    // Frees all twenty handles at once, so the entries in files must not be used or closed after
    // this.
    DosCloseAll();
    EXPECT_EQ(DosOpenReadWrite("F", extra), 0);
    DosClose(extra);
}

TEST_F(DosFilesTest, AnInjectedFaultHitsOnlyTheNthCallOfItsOperation)
{
    WriteFile("F", std::string(3 * 93, 'x'));
    // The second read fails with EIO, which maps to 162, and the third succeeds because the fault
    // strikes once. Three blocks of 93 bytes are enough whether or not the failed read moves the
    // position.
    InjectDosFault(dosRead, 2, EIO);
    DosFile file;
    ASSERT_EQ(DosOpenReadWrite("F", file), 0);
    char buffer[93];
    EXPECT_EQ(DosReadBlock(file, buffer, 93), 0);
    EXPECT_EQ(DosReadBlock(file, buffer, 93), 162);
    EXPECT_EQ(DosReadBlock(file, buffer, 93), 0);
    EXPECT_EQ(DosClose(file), 0);

    InjectDosFault(dosWrite, 1, FaultShort);
    ASSERT_EQ(DosCreate("G", file), 0);
    // A short write is reported as 101, the number the map also gives for ENOSPC.
    EXPECT_EQ(DosWriteBlock(file, buffer, 93), 101);
    DosClose(file);
    EXPECT_LT(ReadFile("G")->size(), 93u) << "a short write leaves part of the block";
}

}  // namespace
