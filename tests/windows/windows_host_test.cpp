// SPDX-License-Identifier: MIT
// The Windows host's file and system services: Windows' errors as DOS
// numbers, the save's files after each of its steps and after whole runs
// of the program, attributes kept, the directory's lock between two
// processes, and names with letters outside ASCII and spaces.
#include <windows.h>

#include <cctype>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/system_services.h"
#include "tests/app/program_harness.h"
#include "tests/support/case_names.h"
#include "tests/windows/windows_host_test.h"

namespace {

using State = std::map<std::string, std::string>;

// The path goes through u8string so that the result is UTF-8 whatever the process's code page;
// path.string() would convert to the narrow code page on Windows. The char8_t units are then
// copied one by one, as the two string types do not convert.
std::string Utf8(const std::filesystem::path& path)
{
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The way back from Utf8. The char8_t string tells the path that the bytes are UTF-8; built
// straight from the std::string, they would be read in the narrow code page and names such as
// "Köln" could come out as other letters.
std::filesystem::path FromUtf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The volume's serial number and the file's index: which file a name is.
std::pair<DWORD, uint64_t> FileId(const std::filesystem::path& name)
{
    // Asks for attributes alone and shares everything (7 is read 1, write 2 and delete 4), so that
    // looking at a file does not hinder its other users. FILE_FLAG_BACKUP_SEMANTICS is what lets
    // CreateFileW open a directory as well.
    HANDLE handle =
        CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A name that cannot be opened gives {0, 0}, so two missing names compare equal. A comparison
    // means something only where the file is known to have existed.
    if (handle == INVALID_HANDLE_VALUE) return {0, 0};
    BY_HANDLE_FILE_INFORMATION info{};
    GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 0x100000002. Two hard links to one file give the same pair, while a
    // copy gives another, which is how the save's tests tell them apart.
    return {info.dwVolumeSerialNumber, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

DWORD Attributes(const std::filesystem::path& name) { return GetFileAttributesW(name.c_str()); }

// ASSERT_TRUE returns from this helper, not from the test that called it: a failure is recorded as
// fatal, but the caller goes on with its next line.
void SetAttributes(const std::filesystem::path& name, DWORD attributes)
{
    ASSERT_TRUE(SetFileAttributesW(name.c_str(), attributes)) << GetLastError();
}

// The directory as the save leaves it: the files and, always, the
// directory's lock file, empty.
State WithLockFile(State state)
{
    state["TOVALINE.LCK"] = "";
    return state;
}

// This program again, in one of its roles, with its standard output on a
// pipe; killed when it goes, if still running.
class SecondProcess {
public:
    // Each argument is put in quotes, so spaces and empty arguments survive the new process's
    // parsing of the line. Nothing is escaped: an argument must not hold a quote or end in a
    // backslash, or it would run into the next one. A failure does not throw; it shows in
    // Started().
    explicit SecondProcess(const std::vector<std::string>& arguments)
    {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) + L"\"";
        for (const std::string& argument : arguments) line += L" \"" + FromUtf8(argument).wstring() + L"\"";
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE write = nullptr;
        // Without a pipe no process is started, and error_ keeps its initial ERROR_BROKEN_PIPE, so
        // Started() still answers with a failure.
        if (!CreatePipe(&read_, &write, &inherit, 0)) return;
        // The security attributes made both ends of the pipe inheritable. The child needs just the
        // write end, so the read end is taken out again before the process starts.
        SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        start.hStdOutput = write;
        start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION info{};
        // The line is passed through data() because CreateProcessW may write into it. The TRUE
        // lets the child inherit handles, without which the pipe given as its standard output
        // would mean nothing there.
        if (CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &info)) {
            process_ = info.hProcess;
            CloseHandle(info.hThread);
        } else {
            error_ = GetLastError();
        }
        // This process's copy of the write end must go whether or not the start succeeded. While
        // it is open the pipe has a writer left, and ReadAll would wait for more output after the
        // child had ended.
        CloseHandle(write);
    }

    ~SecondProcess()
    {
        Kill();
        if (read_ != nullptr) CloseHandle(read_);
    }

    // The object owns its process and pipe handles; a copy would close them a second time.
    SecondProcess(const SecondProcess&) = delete;
    SecondProcess& operator=(const SecondProcess&) = delete;

    // The error of CreateProcessW when it failed.
    DWORD Started() const { return process_ != nullptr ? 0 : error_; }

    // Up to a line end or the end of its output, without the line end.
    std::string ReadLine()
    {
        // Reads a byte at a time, so that whatever follows the line stays in the pipe for the next
        // read. It blocks until the child writes or ends. A carriage return is kept in the result,
        // so comparing the line with "0" relies on the child writing a bare line feed.
        std::string line;
        char c;
        DWORD got;
        while (ReadFile(read_, &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
        return line;
    }

    // Reads until ReadFile fails, which happens when the last write end closes, normally at the
    // child's end. Called on a child that holds a lock and sleeps, it would not return.
    std::string ReadAll()
    {
        std::string all;
        char buffer[512];
        DWORD got;
        while (ReadFile(read_, buffer, sizeof buffer, &got, nullptr) && got > 0) all.append(buffer, got);
        return all;
    }

    // TerminateProcess only starts the ending, so the wait is what gives the process up to 10
    // seconds to be gone, and its lock with it, before the caller tries to take that lock.
    // Clearing process_ makes a second call, such as the destructor's after a test's own, do
    // nothing.
    void Kill()
    {
        if (process_ == nullptr) return;
        TerminateProcess(process_, 9);
        WaitForSingleObject(process_, 10000);
        CloseHandle(process_);
        process_ = nullptr;
    }

private:
    HANDLE process_ = nullptr;
    HANDLE read_ = nullptr;
    DWORD error_ = ERROR_BROKEN_PIPE;
};

// --- Windows' errors as DOS numbers ------------------------------------------------

struct ErrorCase {
    DWORD HostError;
    uint16_t Dos;
};

TEST(WindowsHostErrors, EachWindowsErrorHasTheDosNumberOfItsMeaning)
{
    const ErrorCase cases[] = {
        {ERROR_FILE_NOT_FOUND, 2},
        {ERROR_PATH_NOT_FOUND, 3},
        {ERROR_TOO_MANY_OPEN_FILES, 4},
        {ERROR_ACCESS_DENIED, 5},
        {ERROR_INVALID_HANDLE, 6},
        {ERROR_NOT_ENOUGH_MEMORY, 8},
        {ERROR_OUTOFMEMORY, 8},
        // Only the exit codes the help lists.
        {ERROR_INVALID_DRIVE, 3},
        {ERROR_NOT_SAME_DEVICE, 17},
        {ERROR_NO_MORE_FILES, 2},
        // The device errors are DOS's critical errors, from 150.
        {ERROR_WRITE_PROTECT, 150},
        {ERROR_NOT_READY, 152},
        {ERROR_CRC, 162},
        {ERROR_SEEK, 162},
        {ERROR_GEN_FAILURE, 162},
        {ERROR_SHARING_VIOLATION, 5},
        {ERROR_LOCK_VIOLATION, 5},
        {ERROR_HANDLE_DISK_FULL, 101},
        {ERROR_DISK_FULL, 101},
        {ERROR_FILE_EXISTS, 5},
        {ERROR_ALREADY_EXISTS, 5},
        {ERROR_INVALID_NAME, 3},
        {ERROR_FILENAME_EXCED_RANGE, 3},
        {ERROR_BAD_NETPATH, 3},
        {ERROR_NO_UNICODE_TRANSLATION, 3},
        {ERROR_NETNAME_DELETED, 162},
        // Anything the map does not know is a refusal.
        {ERROR_INVALID_PARAMETER, 5},
        {ERROR_CALL_NOT_IMPLEMENTED, 5},
    };
    for (const ErrorCase& c : cases) EXPECT_EQ(DosErrorFromHost(int(c.HostError)), c.Dos) << c.HostError;
}

TEST(WindowsHostErrors, TheHostsWordsAreOneLineWithoutAFullStop)
{
    for (DWORD err : {DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_ACCESS_DENIED), DWORD(ERROR_SHARING_VIOLATION)}) {
        char words[80];
        HostErrorWords(int(err), words, sizeof words);
        std::string text = words;
        EXPECT_FALSE(text.empty()) << err;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), '.') << text;
    }
    // Room for six characters must give five of the words and the terminating zero: the text is
    // cut to the buffer, not refused.
    char tiny[6];
    HostErrorWords(ERROR_FILE_NOT_FOUND, tiny, sizeof tiny);
    EXPECT_EQ(std::strlen(tiny), 5u);
}

// One call and what it must leave behind. The call is kept as a function so that it runs inside
// the loop, right before IoResult, IoFailure and IoHostError are compared; made while the table
// was built, each call would overwrite the results of the one before.
struct AnswerCase {
    const char* Name;
    std::function<uint16_t()> Call;
    uint16_t Code;
    IoCause Cause;
    int HostError;  // when the cause is the host's
};

PRINT_CASE_BY_NAME(AnswerCase)

using WindowsHostTest = ProgramTest;

// What the services answer for what is really on the disk.
TEST_F(WindowsHostTest, TheServicesAnswerWhatIsOnTheDiskAsDosWould)
{
    WriteFile("PLAIN", "x");
    WriteFile("LOCKED", "x");
    SetAttributes("LOCKED", FILE_ATTRIBUTE_READONLY);
    std::filesystem::create_directory("FOLDER");
    DosFile file = NoDosFile;
    // The inner lambda keeps the name by value, because the outer one's parameter is gone when the
    // row is run, and the file by reference, so that the loop below can see and close what was
    // opened.
    auto openRead = [&](const char* name) { return [&file, name] { return DosOpenRead(name, file); }; };
    auto openWrite = [&](const char* name) { return [&file, name] { return DosOpenReadWrite(name, file); }; };
    // The rows share one set of files, so they must each leave it unchanged. Note the calls that
    // differ on the same state: for a missing name DosDelete answers 2 and DosRemoveName 0, and
    // DosRename refuses a taken name, which DosReplace takes over in the save.
    const AnswerCase cases[] = {
        {"MissingFile", openRead("MISSING"), 2, icHost, ERROR_FILE_NOT_FOUND},
        {"MissingDirectory", openRead("NODIR\\X"), 3, icHost, ERROR_PATH_NOT_FOUND},
        {"MissingDirectoryBySlash", openRead("NODIR/X"), 3, icHost, ERROR_PATH_NOT_FOUND},
        {"Directory", openRead("FOLDER"), 5, icDirectory, 0},
        {"Device", openRead("NUL"), 5, icNotAFile, 0},
        {"ReadOnlyForWriting", openWrite("LOCKED"), 5, icReadOnly, 0},
        {"ReadOnlyForReading", openRead("LOCKED"), 0, icNone, 0},
        {"Plain", openWrite("PLAIN"), 0, icNone, 0},
        {"NotUtf8", openRead("\xff\xfe"), 3, icHost, ERROR_NO_UNICODE_TRANSLATION},
        {"DeleteReadOnly", [] { return DosDelete("LOCKED"); }, 5, icReadOnly, 0},
        {"DeleteMissing", [] { return DosDelete("MISSING"); }, 2, icHost, ERROR_FILE_NOT_FOUND},
        {"CanCreateOverReadOnly", [] { return DosCanCreate("LOCKED"); }, 5, icReadOnly, 0},
        {"CanCreateOverDirectory", [] { return DosCanCreate("FOLDER"); }, 5, icDirectory, 0},
        {"CanCreateNew", [] { return DosCanCreate("MISSING"); }, 0, icNone, 0},
        {"RemoveDirectory", [] { return DosRemoveName("FOLDER"); }, 5, icDirectory, 0},
        {"RemoveMissing", [] { return DosRemoveName("MISSING"); }, 0, icNone, 0},
        {"RenameOntoATakenName", [] { return DosRename("PLAIN", "LOCKED"); }, 5, icNameTaken, 0},
        {"ReplaceADirectory", [] { return DosReplace("PLAIN", "FOLDER"); }, 5, icDirectory, 0},
        // A handle that is not open, as DOS refuses it.
        {"CloseNotOpen",
         [] {
             DosFile none = 7;
             return DosClose(none);
         },
         6,
         icHost,
         ERROR_INVALID_HANDLE},
        {"ReadNotOpen",
         [] {
             char block[4];
             return DosReadBlock(NoDosFile, block, 4);
         },
         6,
         icHost,
         ERROR_INVALID_HANDLE},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Call(), c.Code);
        EXPECT_EQ(IoResult, c.Code);
        EXPECT_EQ(IoFailure, c.Cause);
        if (c.Cause == icHost) {
            EXPECT_EQ(IoHostError, c.HostError);
        }
        // Closed after the comparisons, because DosClose sets IoResult too, as the CloseNotOpen
        // row shows. It must happen before the next row, since later rows delete, rename and
        // replace the names opened here.
        if (file != NoDosFile) DosClose(file);
    }
    // None of them changed anything.
    EXPECT_EQ(DirectoryState(), (State{{"FOLDER", "<dir>"}, {"LOCKED", "x"}, {"PLAIN", "x"}}));
    SetAttributes("LOCKED", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsHostTest, FindFirstFindsOnlyFilesOnTheDisk)
{
    WriteFile("HIDDEN", "x");
    SetAttributes("HIDDEN", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    std::filesystem::create_directory("FOLDER");
    const std::pair<const char*, bool> cases[] = {
        {"HIDDEN", true}, {"FOLDER", false}, {"NUL", false}, {"MISSING", false}, {"NODIR\\X", false}};
    for (const auto& [name, expected] : cases) {
        // Starts as the opposite of the expected answer, so a call that returns 0 without setting
        // it fails the row.
        bool found = !expected;
        EXPECT_EQ(DosFindFirst(name, found), 0) << name;
        EXPECT_EQ(found, expected) << name;
    }
    SetAttributes("HIDDEN", FILE_ATTRIBUTE_NORMAL);
}

// --- The save ----------------------------------------------------------------------

struct SaveStep {
    const char* Name;
    std::function<uint16_t()> Step;
    State After;
};

// The calls the save makes, in its order, each leaving the files it
// promises: the new file made new over whatever held its name, the backup
// a second name of the old file, each name replaced in one step.
TEST_F(WindowsHostTest, TheSavesStepsLeaveTheFilesTheyPromise)
{
    WriteFile("TOVALINE.CFG", "old");
    WriteFile("TL_CFG.BAK", "older");
    WriteFile("TOVALINE.$$$", "stale");
    SetAttributes("TOVALINE.$$$", FILE_ATTRIBUTE_READONLY);
    // The identities are taken before the first step, as the names change hands afterwards: at the
    // end TL_CFG.BAK must carry the identity TOVALINE.CFG has here, and TOVALINE.CFG another.
    const auto oldFile = FileId("TOVALINE.CFG");
    const auto olderFile = FileId("TL_CFG.BAK");
    DosFile file = NoDosFile;
    State files = {{"TOVALINE.CFG", "old"}, {"TL_CFG.BAK", "older"}};
    // Applies a step's changes to the running picture of the directory and returns a copy. The
    // rows of a braced list are evaluated in order, so each expected state builds on the one
    // before, and all of them are ready before any step is run. A row moved or left out changes
    // the expectations of all rows after it.
    auto with = [&files](std::initializer_list<std::pair<const std::string, std::string>> changes,
                         std::initializer_list<std::string> gone = {}) {
        for (const auto& change : changes) files[change.first] = change.second;
        for (const std::string& name : gone) files.erase(name);
        return files;
    };
    const SaveStep steps[] = {
        {"CreateNew", [&] { return DosCreateNew("TOVALINE.$$$", file); }, with({{"TOVALINE.$$$", ""}})},
        {"WriteFlushClose",
         [&] {
             // The first call that fails stops the chain, and IoResult then holds its code. The
             // attributes are taken over before the data is written, as the save must be able to
             // do even from a read-only file.
             if (DosKeepModes(file, "TOVALINE.CFG") != 0 || DosWriteBlock(file, "new", 3) != 0 || DosFlush(file) != 0)
                 return IoResult;
             return DosClose(file);
         },
         with({{"TOVALINE.$$$", "new"}})},
        {"PreviousBackupAside",
         [] {
             // The call reports through made whether the second name came to be. Without it the
             // step returns 999, which is no code the tests expect, so that a return of 0 cannot
             // pass for a name that was not made.
             bool noLinks = false, made = false;
             DosSecondName("TL_CFG.BAK", "TL_CFG.$$$", noLinks, made);
             return made ? IoResult : uint16_t(999);
         },
         with({{"TL_CFG.$$$", "older"}})},
        {"OldFileSecondName",
         [] {
             // Here a volume without hard links must count as a failure, since the next steps need
             // the second name. Replacing TL_CFG.BAK with it then makes the old file itself the
             // backup, with no copying of its contents.
             bool noLinks = false;
             DosLink("TOVALINE.CFG", "TL_BAK.$$$", noLinks);
             return noLinks ? uint16_t(999) : IoResult;
         },
         with({{"TL_BAK.$$$", "old"}})},
        {"BackupInPlace",
         [] { return DosReplaceName("TL_BAK.$$$", "TL_CFG.BAK"); },
         with({{"TL_CFG.BAK", "old"}}, {"TL_BAK.$$$"})},
        {"NewFileInPlace",
         [] { return DosReplace("TOVALINE.$$$", "TOVALINE.CFG"); },
         with({{"TOVALINE.CFG", "new"}}, {"TOVALINE.$$$"})},
        {"PreviousBackupGone", [] { return DosRemoveName("TL_CFG.$$$"); }, with({}, {"TL_CFG.$$$"})},
        {"DirectoryFlushed", [] { return DosFlushDirectory("."); }, files},
    };
    for (const SaveStep& step : steps) {
        SCOPED_TRACE(step.Name);
        // An assertion, not an expectation: each step works on the files the last one left, so
        // going on after a failure would only add misleading ones.
        ASSERT_EQ(step.Step(), 0) << IoHostError;
        EXPECT_EQ(DirectoryState(), step.After);
        // The contents alone could not tell a second name from a copy; the same identity shows
        // that the previous backup was kept by linking.
        if (std::string(step.Name) == "PreviousBackupAside") {
            EXPECT_EQ(FileId("TL_CFG.$$$"), olderFile);
        }
    }
    // The backup is the old file itself; the configuration a new one.
    EXPECT_EQ(FileId("TL_CFG.BAK"), oldFile);
    EXPECT_NE(FileId("TOVALINE.CFG"), oldFile);
    DosFileStamp config, backup;
    ASSERT_EQ(DosStampName("TOVALINE.CFG", config), 0);
    ASSERT_EQ(DosStampName("TL_CFG.BAK", backup), 0);
    EXPECT_TRUE(config.Found && config.Regular && !config.Link && config.Size == 3);
    EXPECT_EQ(backup.Inode, oldFile.second);
    EXPECT_EQ(backup.Device, uint64_t(oldFile.first));
    EXPECT_NE(config.Inode, backup.Inode);
}

struct StartCase {
    const char* Name;
    bool Config, Backup;
    State After;
};

PRINT_CASE_BY_NAME(StartCase)

const std::string A = RecordBytes(SampleRecord('A'));
const std::string B = RecordBytes(SampleRecord('B'));
const std::string C = RecordBytes(SampleRecord('C'));
const std::string DeleteFirst = Keys::Delete + Keys::Quit;

// Config and Backup say which files exist before the run. With A + B in the configuration,
// deleting the first record leaves B, and the backup holds A + B. In BackupOnly the stale backup
// is gone afterwards: there was no old configuration to become the backup, so none is left.
const StartCase StartCases[] = {
    {"Neither", false, false, {{"TOVALINE.CFG", ""}}},
    {"ConfigOnly", true, false, {{"TOVALINE.CFG", B}, {"TL_CFG.BAK", A + B}}},
    {"Both", true, true, {{"TOVALINE.CFG", B}, {"TL_CFG.BAK", A + B}}},
    {"BackupOnly", false, true, {{"TOVALINE.CFG", ""}}},
};

class WindowsSaveTest : public ProgramTest, public ::testing::WithParamInterface<StartCase> {};

// The whole program, its first record deleted and saved: the files after
// the save, none of its own left over, the backup the old file itself.
TEST_P(WindowsSaveTest, TheSaveLeavesTheNewFileAndTheOldOneAsTheBackup)
{
    const StartCase& c = GetParam();
    if (c.Config) WriteFile("TOVALINE.CFG", A + B);
    if (c.Backup) WriteFile("TL_CFG.BAK", "old backup");
    // {0, 0} when the case has no configuration, which is why the comparison at the end is made
    // under c.Config. It has to be read before the run, which gives the name to a new file.
    const auto oldFile = FileId("TOVALINE.CFG");

    auto run = RunProgramWith(DeleteFirst);

    // A run that stands waiting for a key has no final files and no exit code to judge, so the
    // test stops here.
    ASSERT_TRUE(run.Ended) << run.Output << run.Errors;
    EXPECT_EQ(run.ExitCode, 0) << run.Output << run.Errors;
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(DirectoryState(), WithLockFile(c.After));
    EXPECT_NE(Attributes("TOVALINE.LCK") & FILE_ATTRIBUTE_HIDDEN, 0u);
    if (c.Config) {
        EXPECT_EQ(FileId("TL_CFG.BAK"), oldFile);
    }
}

INSTANTIATE_TEST_SUITE_P(StartStates, WindowsSaveTest, ::testing::ValuesIn(StartCases), CaseName);

// --- Attributes --------------------------------------------------------------------

TEST_F(WindowsHostTest, TheNewFileTakesTheOldOnesAttributesReadOnlyIncluded)
{
    WriteFile("SOURCE", "x");
    SetAttributes("SOURCE", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    DosFile file = NoDosFile;
    ASSERT_EQ(DosCreateNew("TOVALINE.$$$", file), 0);
    // Windows checks access when a file is opened, so the handle can go on writing after the file
    // has become read-only. Opening the file again for writing at this point would be refused.
    ASSERT_EQ(DosKeepModes(file, "SOURCE"), 0);
    // Still written through its handle.
    EXPECT_EQ(DosWriteBlock(file, "abc", 3), 0);
    EXPECT_EQ(DosFlush(file), 0);
    EXPECT_EQ(DosClose(file), 0);
    EXPECT_EQ(ReadFile("TOVALINE.$$$"), "abc");
    // Only these two bits are compared, because Windows may set others of its own on a new file,
    // such as the archive bit.
    EXPECT_EQ(Attributes("TOVALINE.$$$") & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    // A copy takes them too.
    ASSERT_EQ(DosCopy("SOURCE", "COPY"), 0);
    EXPECT_EQ(ReadFile("COPY"), "x");
    EXPECT_NE(Attributes("COPY") & FILE_ATTRIBUTE_READONLY, 0u);
    // A read-only file in the new file's way is removed as a name.
    ASSERT_EQ(DosCreateNew("TOVALINE.$$$", file), 0);
    EXPECT_EQ(DosClose(file), 0);
    // Empty, where "abc" stood before, shows that a new file took the name of the read-only one
    // and the old contents did not stay.
    EXPECT_EQ(ReadFile("TOVALINE.$$$"), "");
    for (const char* name : {"SOURCE", "COPY"}) SetAttributes(name, FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsHostTest, AHiddenConfigurationAndItsBackupStayHiddenAfterTheSave)
{
    WriteFile("TOVALINE.CFG", A + B);
    SetAttributes("TOVALINE.CFG", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, 0) << run.Output << run.Errors;
    EXPECT_EQ(ReadFile("TOVALINE.CFG"), B);
    // The two files keep the attribute in different ways: the configuration is a new file that
    // must be given it, while the backup is the old file under another name and brings it along.
    EXPECT_NE(Attributes("TOVALINE.CFG") & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_NE(Attributes("TL_CFG.BAK") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(WindowsHostTest, AReadOnlyConfigurationEndsTheLoadAndStaysAsItWas)
{
    WriteFile("TOVALINE.CFG", A);
    SetAttributes("TOVALINE.CFG", FILE_ATTRIBUTE_READONLY);
    // Taken before the run, so it has no TOVALINE.LCK. The comparison below therefore also demands
    // that a load refused this way leaves no lock file behind.
    const State before = DirectoryState();

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, 5);
    EXPECT_EQ(run.Output, Report("005", "0000:0115"));
    EXPECT_EQ(DirectoryState(), before);
    EXPECT_NE(Attributes("TOVALINE.CFG") & FILE_ATTRIBUTE_READONLY, 0u);
    SetAttributes("TOVALINE.CFG", FILE_ATTRIBUTE_NORMAL);
}

// --- Sharing -----------------------------------------------------------------------

struct SharingCase {
    const char* Name;
    DWORD Share;   // what the other holder of the configuration lets others do
    DWORD HeldMs;  // how long it holds it from the start of the run; INFINITE: all of it
    int ExitCode;
    const char* Report;  // the report's place when the run fails
    const char* Words;   // its line in words
};

[[maybe_unused]] void PrintTo(const SharingCase& c, std::ostream* os) { *os << c.Name; }

// Another program with the configuration open (a BBS reading it, a virus
// scanner): the load goes through whenever it lets others read and write
// it, and the save's replacement waits a moment for it to let go; where it
// does not, the run ends with the refusal, and the files are as they were.
TEST_F(WindowsHostTest, AnotherHolderOfTheConfigurationIsRefusedOnlyWhatItRefusesOthers)
{
    constexpr DWORD All = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // In the first row the holder lets go after 300 ms and the replacement goes through. In the
    // second, sharing even deletion is not enough while the handle stays open: the load works, the
    // replacement is refused. In the third the load itself fails, as shown by the earlier place in
    // the report.
    const SharingCase cases[] = {
        {"LetsGoDuringTheSave", All, 300, 0, "", ""},
        {"HoldsItThroughout", All, INFINITE, 5, "0000:0294", "cannot put the new file in its place: access denied"},
        {"LetsOthersOnlyRead", FILE_SHARE_READ, INFINITE, 5, "0000:0115", "cannot load"},
    };
    for (const SharingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one directory, and the first leaves a backup that would be taken for one
        // made by the next run. The lock file is not removed.
        std::filesystem::remove("TL_CFG.BAK");
        WriteFile("TOVALINE.CFG", A + B);
        // The holder asks for writing as well as reading, so the program can open the file only if
        // it shares both itself.
        HANDLE other =
            CreateFileW(L"TOVALINE.CFG", GENERIC_READ | GENERIC_WRITE, c.Share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        std::thread letGo;
        if (c.HeldMs != INFINITE)
            letGo = std::thread([&] {
                Sleep(c.HeldMs);
                CloseHandle(other);
            });

        auto run = RunProgramWith(DeleteFirst);
        // Whichever way it goes, the handle is closed once. No assertion may stand between the
        // thread's start and the join, as returning with a joinable thread ends the whole program.
        if (letGo.joinable())
            letGo.join();
        else
            CloseHandle(other);

        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Output << run.Errors;
        if (c.ExitCode == 0) {
            EXPECT_EQ(DirectoryState(), WithLockFile({{"TOVALINE.CFG", B}, {"TL_CFG.BAK", A + B}}));
        } else {
            EXPECT_EQ(run.Output, Report("005", c.Report));
            EXPECT_NE(run.Errors.find(c.Words), std::string::npos) << run.Errors;
            // After a refusal the configuration is whole and no backup is left. The order of the
            // rows matters for the lock file: a refused load makes none, so in the last row it is
            // the one the earlier runs left.
            EXPECT_EQ(DirectoryState(), WithLockFile({{"TOVALINE.CFG", A + B}}));
        }
    }
}

// --- The directory's lock ----------------------------------------------------------

uint16_t Lock(const std::string& dir, int waitMs)
{
    int unlocked;
    return DosLockDirectory(dir.c_str(), nullptr, waitMs, unlocked);
}

TEST_F(WindowsHostTest, TheLockHeldByAnotherProcessIsRefusedAfterTheWaitAndFreedWhenItDies)
{
    const std::string dir = Utf8(Dir);
    SecondProcess holder({HoldLockRole, dir, "0"});
    ASSERT_EQ(holder.Started(), 0u);
    ASSERT_EQ(holder.ReadLine(), "0");

    constexpr int WaitMs = 300;
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(Lock(dir, WaitMs), DosAccessDenied);
    ULONGLONG waited = GetTickCount64() - start;
    EXPECT_EQ(IoFailure, icLocked);
    // The tick counts in steps of up to 16 ms.
    EXPECT_GE(waited + 16, ULONGLONG(WaitMs));
    EXPECT_LT(waited, ULONGLONG(WaitMs + 3000));

    holder.Kill();
    EXPECT_EQ(Lock(dir, 5000), 0) << IoHostError;
    // Held here now: asked again, it is this process's already.
    EXPECT_EQ(Lock(dir, 0), 0);
    SecondProcess refused({HoldLockRole, dir, "0"});
    EXPECT_EQ(refused.ReadLine(), "5");

    // Another directory's lock lets this one go.
    std::filesystem::create_directory("other");
    ASSERT_EQ(Lock(dir + "/other", 0), 0);
    SecondProcess taker({HoldLockRole, dir, "0"});
    EXPECT_EQ(taker.ReadLine(), "0");
}

// Whatever stands under the lock file's name and is no file (a directory,
// a link) is refused at once, before any file is touched, and never
// followed.
TEST_F(WindowsHostTest, ALockFileThatIsNoFileIsRefusedBeforeAnythingIsTouched)
{
    WriteFile("TOVALINE.CFG", A + B);
    ASSERT_TRUE(std::filesystem::create_directory("TOVALINE.LCK"));
    const State before = DirectoryState();

    auto run = RunProgramWith(DeleteFirst);

    EXPECT_EQ(run.ExitCode, 5) << run.Errors;
    EXPECT_EQ(run.Output, Report("005", "0000:019C"));
    EXPECT_EQ(run.Errors, "configmaker: TOVALINE.CFG: cannot save: TOVALINE.LCK is a directory\n");
    EXPECT_EQ(DirectoryState(), before);
}

// A backup another program holds without letting others delete it: the
// save ends before anything is made, naming the sharing violation (not a
// refusal of access), and leaves no second name of the backup behind.
TEST_F(WindowsHostTest, ABackupHeldWithoutSharingIsNamedASharingViolationAndLeavesNothingBehind)
{
    char sharing[200], denied[200];
    HostErrorWords(ERROR_SHARING_VIOLATION, sharing, sizeof sharing);
    HostErrorWords(ERROR_ACCESS_DENIED, denied, sizeof denied);
    sharing[0] = char(std::tolower(static_cast<unsigned char>(sharing[0])));
    denied[0] = char(std::tolower(static_cast<unsigned char>(denied[0])));
    for (DWORD share : {DWORD(0), DWORD(FILE_SHARE_READ), DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE)}) {
        SCOPED_TRACE("shared as " + std::to_string(share));
        WriteFile("TOVALINE.CFG", A + B);
        WriteFile("TL_CFG.BAK", C);
        HANDLE other = CreateFileW(L"TL_CFG.BAK", GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);

        auto run = RunProgramWith(DeleteFirst);
        CloseHandle(other);

        EXPECT_EQ(run.ExitCode, 5) << run.Errors;
        EXPECT_EQ(run.Output, Report("005", "0000:01B6"));
        EXPECT_EQ(run.Errors, std::string("configmaker: TOVALINE.CFG: cannot save: TL_CFG.BAK: ") + sharing + "\n");
        EXPECT_EQ(run.Errors.find(denied), std::string::npos);
        EXPECT_EQ(DirectoryState(), WithLockFile({{"TOVALINE.CFG", A + B}, {"TL_CFG.BAK", C}}));
    }
}

// --- Names -------------------------------------------------------------------------

const std::string Spaced = "Grüße aus Köln Ω";

TEST_F(WindowsHostTest, NamesOutsideAsciiAndWithSpacesReachTheFiles)
{
    ASSERT_TRUE(std::filesystem::create_directory(FromUtf8(Spaced)));
    WriteFile(FromUtf8(Spaced + "/TOVALINE.CFG"), A + B);
    WriteFile(FromUtf8(Spaced + "/Ümlaut ñ.TXT"), "document");

    // The program finds its files in the current directory, so the change has to come before the
    // run.
    ASSERT_EQ(ChangeDirectory(Spaced.c_str()), 0);
    EXPECT_EQ(Utf8(std::filesystem::current_path().filename()), Spaced);
    auto run = RunProgramWith(DeleteFirst);
    EXPECT_EQ(run.ExitCode, 0) << run.Output << run.Errors;
    EXPECT_EQ(DirectoryState(),
              WithLockFile({{"TOVALINE.CFG", B}, {"TL_CFG.BAK", A + B}, {"Ümlaut ñ.TXT", "document"}}));

    char bytes[16];
    size_t length = 0;
    // The buffer gets no terminating zero that the test relies on; the length, 8 for "document",
    // marks the end of the text.
    EXPECT_EQ(ReadWholeFile("Ümlaut ñ.TXT", bytes, sizeof bytes, length), 0);
    EXPECT_EQ(std::string(bytes, length), "document");
    DosFile file = NoDosFile;
    // Goes up and back down by name, so the letters outside ASCII are converted in a directory
    // part as well as in the file's name.
    ASSERT_EQ(DosOpenRead(("../" + Spaced + "/Ümlaut ñ.TXT").c_str(), file), 0);
    DosClose(file);
    EXPECT_EQ(ChangeDirectory("Nö such"), int(ERROR_FILE_NOT_FOUND));
}

TEST(WindowsHostArguments, TheArgumentsArriveAsUtf8)
{
    // Chosen for what a command line can lose: letters outside ASCII, spaces, backslashes inside a
    // path, an equals sign and an empty argument at the end.
    const std::vector<std::string> arguments = {Spaced, "C:\\BBS files\\Ärger", "--set=1.MasterName=ÆØÅ.DAT", ""};
    std::vector<std::string> line = {ArgumentsRole};
    line.insert(line.end(), arguments.begin(), arguments.end());
    SecondProcess echo(line);
    ASSERT_EQ(echo.Started(), 0u);
    // The empty argument adds a line of its own, so the expected text ends in two line feeds and a
    // dropped argument would show.
    std::string expected;
    for (const std::string& argument : arguments) expected += argument + "\n";
    EXPECT_EQ(echo.ReadAll(), expected);
}

struct ReadCase {
    const char* Name;
    const char* File;
    size_t Size;
    int HostError;
    const char* Read;
};

PRINT_CASE_BY_NAME(ReadCase)

TEST_F(WindowsHostTest, AWholeFileIsReadUpToTheSizeGiven)
{
    WriteFile("DOC", "0123456789");
    std::filesystem::create_directory("FOLDER");
    const ReadCase cases[] = {
        {"Whole", "DOC", 64, 0, "0123456789"},
        {"CutToSize", "DOC", 4, 0, "0123"},
        {"Missing", "MISSING", 64, ERROR_FILE_NOT_FOUND, ""},
        {"Directory", "FOLDER", 64, ERROR_ACCESS_DENIED, ""},
        {"Device", "NUL", 64, HostNotAFile, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        char bytes[64];
        size_t length = 99;
        EXPECT_EQ(ReadWholeFile(c.File, bytes, c.Size, length), c.HostError);
        EXPECT_EQ(std::string(bytes, length), c.Read);
    }
}

}  // namespace
