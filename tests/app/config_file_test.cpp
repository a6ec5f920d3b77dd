// SPDX-License-Identifier: MIT
// The configuration file through whole runs: what loads, what is refused,
// what the save leaves on disk, and every failure point of the save.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "app/config_listing.h"
#include "app/config_reader.h"
#include "program_harness.h"
#include "tests/support/case_names.h"

namespace {

// Whole runs of the program, and direct calls to its reader and record codecs, are checked against
// small files made for each case: exit code, messages, screen and what is left on disk. Case
// tables feed parameterised tests, which write a case's files, act and compare. Where nothing may
// change, DirectoryState is taken before and after, so a stray file is a failure too. The swap
// tests work in a child process with an alarm, because a read that blocks would otherwise hang the
// test program. A, B and C are encoded 93-byte records from which the contents are built.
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

// Pads to the field's 32 cells: "C:\BBS\A" has 8 characters and gets 24 spaces. A value longer
// than 32 must not be passed, because the subtraction is unsigned and would wrap to a huge count.
std::string Bracketed(const std::string& value) { return "[" + value + std::string(32 - value.size(), ' ') + "]"; }

// A record whose bytes behind the lengths are not zero, as older writers left them.
std::string WithJunkBehindLengths(std::string record)
{
    // Byte 0 is the length and the characters start at 1. With 8 in use they end at byte 8, so
    // byte 13 belongs to the field but not to its value.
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

// A missing and an empty file look the same in the editor but differ after the save: the first
// leaves no backup, the second an empty one. Junk behind a length is gone from the saved bytes. A
// length of 200 in a 32-character field is cut to 32, so the whole field counts as the value.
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

    // With no keys to read, the run stops while the editor is still open, which lets the screen
    // and the directory be looked at before any save.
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
    // Both sides are optional: with no configuration at the start, the backup must be missing and
    // not merely empty.
    EXPECT_EQ(ReadFile("TL_CFG.BAK"), c.Config);
    EXPECT_EQ(ReadFile(SaveFileName), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Files, AcceptedFileTest, ::testing::ValuesIn(AcceptedCases), CaseName);

// --- Files refused during the load --------------------------------------------

struct RefusedCase {
    const char* Name;
    std::string Config;
    mode_t Mode;
    int ExitCode;
    std::string Output;
    std::string Errors;  // the cause in words on standard error
};

// Two checks refuse by size. 98 is 93 + 5 and 319 is 3 x 93 + 40, so both end in a broken record,
// reported at 0000:0158; 372 is 4 x 93, whole records but one too many, reported at 0000:0167. The
// code is 100 for both, so the site tells them apart.
const RefusedCase RefusedCases[] = {
    {"PartialRecord",
     A + std::string(5, 'x'),
     0644,
     100,
     Report("100", "0000:0158"),
     "configmaker: TOVALINE.CFG: 98 bytes is not a whole number of 93-byte records\n"},
    {"PartialRecordAfterThree",
     A + B + C + std::string(40, 'x'),
     0644,
     100,
     Report("100", "0000:0158"),
     "configmaker: TOVALINE.CFG: 319 bytes is not a whole number of 93-byte records\n"},
    {"FourRecords",
     A + B + C + A,
     0644,
     100,
     Report("100", "0000:0167"),
     "configmaker: TOVALINE.CFG: 372 bytes is more than 3 records of 93 bytes\n"},
    {"ReadOnlyFile",
     A,
     0444,
     5,
     Report("005", "0000:0115"),
     "configmaker: TOVALINE.CFG: cannot load: TOVALINE.CFG is read-only\n"},
    {"NoPermissionAtAll",
     A,
     0000,
     5,
     Report("005", "0000:0115"),
     "configmaker: TOVALINE.CFG: cannot load: TOVALINE.CFG is read-only\n"},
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
    EXPECT_EQ(run.Errors, c.Errors);
    EXPECT_EQ(DirectoryState(), before);
    // The title stays, the editor was never drawn, the report follows the
    // title's last line at the cursor.
    EXPECT_EQ(Row(2, 24, 57), "TOVALINE Configuration File Maker.");
    EXPECT_EQ(Row(4, 73, 74), "Ru");
    EXPECT_EQ(Row(6), std::string(80, ' '));
    // The refusal comes before any input is read, so the quit key must still be waiting in full.
    EXPECT_EQ(MemoryConsole::KeysLeft(), Keys::Quit.size());
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFileTest, ::testing::ValuesIn(RefusedCases), CaseName);

// --- A dangling link named the configuration -------------------------------------

struct DanglingCase {
    const char* Name;
    const char* Target;
};

const DanglingCase DanglingCases[] = {
    {"ToAMissingFile", "NOWHERE"},
    {"IntoAMissingDirectory", "gone/REAL.CFG"},
};

PRINT_CASE_BY_NAME(DanglingCase)

class DanglingLinkTest : public ProgramTest, public ::testing::WithParamInterface<DanglingCase> {};

// A link to nothing is no configuration to edit and save: the start-up
// search refuses it before the editor, as the listings do.
TEST_P(DanglingLinkTest, IsRefusedAtStartUpAsFileNotFound)
{
    ASSERT_EQ(symlink(GetParam().Target, "TOVALINE.CFG"), 0);
    WriteFile("TL_CFG.BAK", "old backup");
    auto before = DirectoryState();

    auto run = RunProgramWith(Keys::Quit);

    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Output, Report("002", "0000:00D8"));
    EXPECT_EQ(run.Errors,
              "configmaker: TOVALINE.CFG: cannot load: TOVALINE.CFG is a symbolic link that leads to no file\n");
    EXPECT_EQ(DirectoryState(), before);
    EXPECT_EQ(Row(6), std::string(80, ' ')) << "the editor was never drawn";
}

INSTANTIATE_TEST_SUITE_P(Configuration, DanglingLinkTest, ::testing::ValuesIn(DanglingCases), CaseName);

// --- Something else swapped in for the configuration -----------------------------

struct SwappedCase {
    const char* Name;
    void (*Make)();  // in the configuration's place
    const char* Cause;
};

// Each would go wrong in its own way if simply opened and read: a FIFO without a writer holds up a
// blocking open, and /dev/zero never comes to an end.
const SwappedCase SwappedCases[] = {
    {"Fifo", [] { mkfifo("TOVALINE.CFG", 0644); }, "TOVALINE.CFG is not an ordinary file"},
    {"Device", [] { symlink("/dev/zero", "TOVALINE.CFG"); }, "TOVALINE.CFG is not an ordinary file"},
    {"Directory", [] { mkdir("TOVALINE.CFG", 0755); }, "TOVALINE.CFG is a directory"},
};

PRINT_CASE_BY_NAME(SwappedCase)

// Runs fn in a child that the host ends after a few seconds: a read that
// blocks shows as a child ended by its alarm. Gives fn's result, or -1.
int WithinSeconds(int seconds, const std::function<int()>& fn)
{
    // The child works on a copy of the memory, so nothing fn stores reaches the parent; only the
    // exit status comes back, and of that just 8 bits.
    pid_t pid = fork();
    if (pid == 0) {
        // The default action of SIGALRM ends the process, which the parent sees as no normal exit
        // and turns into -1.
        alarm(unsigned(seconds));
        // Skips the exit handlers inherited from the parent and does not flush its copied stdio
        // buffers a second time.
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void SwapIn(const SwappedCase& c)
{
    // The name must be free before Make runs, since mkfifo, symlink and mkdir all fail on one that
    // exists.
    std::filesystem::remove("TOVALINE.CFG");
    c.Make();
}

class SwappedTest : public ProgramTest, public ::testing::WithParamInterface<SwappedCase> {};

// Swapped in after the start-up search, just before the load opens the
// name: what was opened is what is judged.
TEST_P(SwappedTest, TheEditorsLoadRefusesWhatItOpenedWithoutWaiting)
{
    const SwappedCase& c = GetParam();
    WriteFile("TOVALINE.CFG", A);
    // Set before the fork, so the child inherits the hook.
    BeforeHostCall(hcOpen, "TOVALINE.CFG", 1, [&] { SwapIn(c); });
    RunResult run{};
    // run is filled in the child alone and stays empty in the parent, so the whole verdict is
    // worked out inside the lambda and passed on as 0 or 1.
    int ended = WithinSeconds(5, [&] {
        run = RunProgramWith(Keys::Quit);
        return run.Ended && run.ExitCode == 5 && run.Output == Report("005", "0000:0115") &&
                       run.Errors == std::string("configmaker: TOVALINE.CFG: cannot load: ") + c.Cause + "\n"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(ended, 0) << (ended < 0 ? "the load blocked" : "another answer than the refusal at the open");
}

// The listings' read, the same way.
TEST_P(SwappedTest, TheListingsReadRefusesWhatItOpenedWithoutWaiting)
{
    const SwappedCase& c = GetParam();
    WriteFile("TOVALINE.CFG", A);
    BeforeHostCall(hcOpen, "TOVALINE.CFG", 1, [&] { SwapIn(c); });
    int ended = WithinSeconds(5, [&] {
        ConfigFileBytes file;
        ReadConfigFile("TOVALINE.CFG", file);
        // Found false with Code 0 is also the answer for a missing file; Held at 0 shows that no
        // bytes were kept from what was swapped in.
        return !file.Found && file.Code == 0 && file.Held == 0 ? 0 : 1;
    });
    EXPECT_EQ(ended, 0) << (ended < 0 ? "the read blocked" : "another answer than \"no ordinary file\"");
}

INSTANTIATE_TEST_SUITE_P(Configuration, SwappedTest, ::testing::ValuesIn(SwappedCases), CaseName);

// Another thread swaps a FIFO and a file of one record under the name as
// fast as it can: every read gives one or the other, and none waits.
TEST_F(ProgramTest, AReadNeverWaitsOnAFifoSwappedInByAnotherThread)
{
    // The swapping thread is started inside the child, because a fork copies only the thread that
    // calls it.
    int ended = WithinSeconds(20, [] {
        WriteFile("FILE", A);
        std::atomic<bool> done{false};
        std::thread swapper([&] {
            for (int round = 0; !done; ++round) {
                WriteFile("NEXT", A);
                // rename replaces the name in one step, so once the first file is in place a
                // reader finds one thing or the other and no gap between them.
                rename("NEXT", "TOVALINE.CFG");
                mkfifo("PIPE", 0644);
                rename("PIPE", "TOVALINE.CFG");
            }
        });
        int wrong = 0;
        for (int i = 0; i < 2000; ++i) {
            ConfigFileBytes file;
            ReadConfigFile("TOVALINE.CFG", file);
            bool record = file.Found && file.Code == 0 && file.Size == uint64_t(RecordSize);
            // This is also the answer while the name does not exist yet, before the swapper's
            // first rename.
            bool fifo = !file.Found && file.Code == 0;
            if (!record && !fifo) ++wrong;
        }
        // The swapper loops until done is set, and a std::thread must be joined before it is
        // destroyed, so the flag comes first and the join second.
        done = true;
        swapper.join();
        return wrong == 0 ? 0 : 1;
    });
    EXPECT_EQ(ended, 0) << (ended < 0 ? "a read blocked" : "a read gave neither answer");
}

// --- What the save leaves -------------------------------------------------------

struct SaveOutcomeCase {
    const char* Name;
    bool Config, Backup;
    // The whole directory, so a file not listed must be gone. With only an old backup at the
    // start, no backup is left: there was no configuration to keep, and the stale one does not
    // stay.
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

    // Next moves to the second record, so the deletion leaves A. Without a configuration there is
    // no record to lose, and an empty file is written.
    auto run = RunProgramWith(Keys::Next + Keys::Delete + Keys::Quit);

    ASSERT_TRUE(run.Ended) << MemoryConsole::Dump();
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, "");
    EXPECT_EQ(DirectoryState(), c.After);
}

INSTANTIATE_TEST_SUITE_P(FoundAtStartUp, SaveOutcomeTest, ::testing::ValuesIn(SaveOutcomeCases), CaseName);

}  // namespace

namespace {

// --- Record bytes ----------------------------------------------------------------

struct FieldSpot {
    const char* Name;
    // A field is one length byte and then Capacity characters, so the next begins at LengthAt + 1
    // + Capacity: 0 + 1 + 32 is 33, and the last ends at 91 + 1 + 1, the 93 bytes of a record.
    size_t LengthAt;
    uint8_t Capacity;
};

const FieldSpot Fields[] = {
    {"MasterPath", 0, 32},
    {"MasterName", 33, 12},
    {"SwapPath", 46, 32},
    {"SwapName", 79, 8},
    {"FilesToSwap", 88, 2},
    {"TieToLast", 91, 1},
};

// A record whose every field is full, its characters told apart by field.
std::string FullRecord()
{
    std::string bytes;
    char fill = 'a';
    // Relies on the table being in record order and without gaps. The fields are filled with 'a'
    // to 'f' in turn, so a byte that lands in the wrong field shows.
    for (const FieldSpot& f : Fields) {
        bytes += char(f.Capacity);
        bytes += std::string(f.Capacity, fill++);
    }
    return bytes;
}

PRINT_CASE_BY_NAME(FieldSpot)

class LengthClampTest : public ProgramTest, public ::testing::WithParamInterface<FieldSpot> {};

// Just past the capacity is the edge a wrong comparison lets through; far
// past it, what a foreign writer may leave.
TEST_P(LengthClampTest, AnOverlongLengthLoadsAsTheFieldsCapacityAndSavesSo)
{
    const FieldSpot& f = GetParam();
    for (int length : {f.Capacity + 1, 200}) {
        SCOPED_TRACE(length);
        std::string foreign = FullRecord();
        foreign[f.LengthAt] = char(length);
        WriteFile("TOVALINE.CFG", foreign);

        // In a child: a field written past its end may crash the save.
        MemoryConsole::Reset();
        MemoryConsole::QueueKeys(Keys::Quit);
        auto run = RunInChild([] { RunProgram(); });

        ASSERT_TRUE(run.Ended) << "the run crashed or did not end";
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(ReadFile("TOVALINE.CFG"), FullRecord());
        uint8_t block[RecordSize];
        std::memcpy(block, foreign.data(), RecordSize);
        ConfigRecord decoded;
        DecodeRecord(block, decoded);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&decoded)[f.LengthAt], f.Capacity);
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, LengthClampTest, ::testing::ValuesIn(Fields), CaseName);

struct DecodeCase {
    const char* Name;
    std::string Bytes;
    RecordsVerdict Verdict;
    // 0 for every refused file, even one that begins with whole records.
    int Count;
    std::string Normalised;  // what the save writes for the decoded records
    const char* Refusal;     // the report the load gives, "" when it takes the file
};

// Too many wins over partial: 4 x 93 + 2 is 374 and has a remainder, yet it is judged as too many,
// while 3 x 93 + 50 is 329 and partial, because no fourth record is complete.
const DecodeCase DecodeCases[] = {
    {"Empty", "", rvWhole, 0, "", ""},
    {"ThreeRecords", A + B + C, rvWhole, 3, A + B + C, ""},
    {"JunkBehindLengths", WithJunkBehindLengths(A), rvWhole, 1, A, ""},
    {"OverlongLength", WithLength(RecordWithFullPath(), 0, 255), rvWhole, 1, RecordWithFullPath(), ""},
    {"OneByte", "x", rvPartialRecord, 0, "", "Runtime error 100 at 0000:0158.\r\n"},
    {"RecordAndAHalf", A + std::string(50, 'x'), rvPartialRecord, 0, "", "Runtime error 100 at 0000:0158.\r\n"},
    {"ThreeAndAHalf", A + B + C + std::string(50, 'x'), rvPartialRecord, 0, "", "Runtime error 100 at 0000:0158.\r\n"},
    {"FourRecords", A + B + C + A, rvTooManyRecords, 0, "", "Runtime error 100 at 0000:0167.\r\n"},
    {"FourAndAHalf", A + B + C + A + "xy", rvTooManyRecords, 0, "", "Runtime error 100 at 0000:0167.\r\n"},
    {"FiveRecords", A + B + C + A + B, rvTooManyRecords, 0, "", "Runtime error 100 at 0000:0167.\r\n"},
};

PRINT_CASE_BY_NAME(DecodeCase)

class DecodeTest : public ProgramTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeTest, DecodesAsTheLoadLoadsAndEncodesAsTheSaveWrites)
{
    const DecodeCase& c = GetParam();
    DecodedRecords decoded;
    DecodeRecords(reinterpret_cast<const uint8_t*>(c.Bytes.data()), c.Bytes.size(), decoded);
    EXPECT_EQ(decoded.Verdict, c.Verdict);
    // The size alone must lead to the verdict that decoding the bytes gave.
    EXPECT_EQ(JudgeFileSize(c.Bytes.size()), c.Verdict);
    ASSERT_EQ(decoded.Count, c.Count);
    // Filled with '?' so that a byte EncodeRecords leaves unwritten shows in the comparison.
    std::string encoded(size_t(c.Count) * RecordSize, '?');
    EncodeRecords(decoded.Records, decoded.Count, reinterpret_cast<uint8_t*>(encoded.data()));
    EXPECT_EQ(encoded, c.Normalised);

    // The editor on the same bytes: the same refusal, or the same records
    // saved.
    WriteFile("TOVALINE.CFG", c.Bytes);
    auto run = RunProgramWith(Keys::Quit);
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.Output, c.Refusal);
    if (c.Verdict == rvWhole) {
        EXPECT_EQ(ReadFile("TOVALINE.CFG"), c.Normalised);
    } else {
        char line[40];
        FormatIoReport(line, RefusalCode(c.Verdict), RefusalSite(c.Verdict));
        EXPECT_EQ(line, run.Output);
        EXPECT_EQ(run.ExitCode, RefusalCode(c.Verdict));
        EXPECT_EQ(ReadFile("TOVALINE.CFG"), c.Bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, DecodeTest, ::testing::ValuesIn(DecodeCases), CaseName);

// --- Reading without changing anything ------------------------------------------

struct LookCase {
    const char* Name;
    void (*Make)();
    bool Found;
    uint16_t Code;
    const char* Location;  // the report's site when Code is not 0
    uint64_t Size;
    const char* Reason;
};

// Unlike the editor's load, this read takes a read-only file, so that row has code 0. A directory
// and a FIFO answer like a missing file, while a dangling link and a loop are errors, code 2 and
// code 3, because the name is there but leads to no file.
const LookCase LookCases[] = {
    {"Missing", [] {}, false, 0, "", 0, ""},
    {"Directory", [] { mkdir("TOVALINE.CFG", 0755); }, false, 0, "", 0, ""},
    {"TwoRecords", [] { WriteFile("TOVALINE.CFG", A + B); }, true, 0, "", 2 * RecordSize, ""},
    {"ReadOnly",
     [] {
         WriteFile("TOVALINE.CFG", A);
         chmod("TOVALINE.CFG", 0444);
     },
     true,
     0,
     "",
     RecordSize,
     ""},
    {"PartialRecord",
     [] { WriteFile("TOVALINE.CFG", std::string(50, 'x')); },
     true,
     100,
     "0000:0158",
     50,
     "TOVALINE.CFG: 50 bytes is not a whole number of 93-byte records"},
    {"FourRecords",
     [] { WriteFile("TOVALINE.CFG", A + B + C + A + "tail"); },
     true,
     100,
     "0000:0167",
     4 * RecordSize + 4,
     "TOVALINE.CFG: 376 bytes is more than 3 records of 93 bytes"},
    {"DanglingSymlink",
     [] { symlink("NOWHERE", "TOVALINE.CFG"); },
     false,
     2,
     "0000:00D8",
     0,
     "TOVALINE.CFG: cannot load: TOVALINE.CFG is a symbolic link that leads to no file"},
    {"Fifo", [] { mkfifo("TOVALINE.CFG", 0644); }, false, 0, "", 0, ""},
    {"SymlinkLoop",
     [] { symlink("TOVALINE.CFG", "TOVALINE.CFG"); },
     false,
     3,
     "0000:00D8",
     0,
     "TOVALINE.CFG: cannot load: too many levels of symbolic links"},
};

PRINT_CASE_BY_NAME(LookCase)

class ReadConfigFileTest : public ProgramTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(ReadConfigFileTest, GivesTheBytesOrTheEditorsReportAndChangesNothing)
{
    const LookCase& c = GetParam();
    c.Make();
    auto before = DirectoryState();

    ConfigFileBytes file;
    ReadConfigFile("TOVALINE.CFG", file);

    EXPECT_EQ(file.Found, c.Found);
    EXPECT_EQ(file.Code, c.Code);
    EXPECT_EQ(file.Size, c.Size);
    EXPECT_EQ(std::string(file.Reason), c.Reason);
    if (c.Code != 0) {
        char line[40];
        FormatIoReport(line, file.Code, file.Site);
        // Adding 1000 and dropping the first digit pads the code to three places: 2 becomes "1002"
        // and then "002".
        EXPECT_EQ(line, Report(std::to_string(1000 + c.Code).substr(1).c_str(), c.Location));
    }
    const std::string bytes(reinterpret_cast<const char*>(file.Bytes), size_t(file.Held));
    if (c.Found) {
        // A file longer than ConfigReadLimit is compared by its beginning only. Found is checked
        // first because the result of ReadFile is dereferenced.
        EXPECT_EQ(bytes, ReadFile("TOVALINE.CFG")->substr(0, ConfigReadLimit));
    }
    // Compared before F is made below, as that file would itself be a difference.
    EXPECT_EQ(DirectoryState(), before);
    // No handle stays open.
    WriteFile("F", "");
    int opened = 0;
    DosFile files[20];
    while (opened < 20 && DosOpenRead("F", files[opened]) == 0) ++opened;
    EXPECT_EQ(opened, 20);
    // Gives back the handles that the loop opened and did not close.
    DosCloseAll();
}

INSTANTIATE_TEST_SUITE_P(Files, ReadConfigFileTest, ::testing::ValuesIn(LookCases), CaseName);

}  // namespace
