// SPDX-License-Identifier: MIT
// The real program on a pseudo-terminal, as a user at an xterm meets it:
// a configuration made from nothing, a record edited and saved, a
// run-time error report with its exit code, and a signal during the save.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/config_files.h"
#include "tests/support/pty_session.h"
#include "tests/support/scratch_directory.h"

namespace {

constexpr int WaitMs = 5000;

// What the terminal sends for the keys the dialogue needs.
const std::string Enter = "\r";
const std::string Right = "\x1b[C";
const std::string Backspace = "\x7f";

class ProgramOnPty : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(Dir.empty()); }

    void Seed(const std::string& name, const std::string& bytes)
    {
        std::ofstream(Dir / name, std::ios::binary) << bytes;
    }

    // The program, or the program run by a wrapper (a command and its
    // arguments, to which the program's path is added), with Args after it
    // and Env added to its environment.
    bool Start(const std::vector<std::string>& wrapper = {})
    {
        PtyOptions o;
        o.Program = Program;
        if (!wrapper.empty()) {
            o.Program = wrapper[0];
            o.Args.assign(wrapper.begin() + 1, wrapper.end());
            o.Args.push_back(Program);
        }
        o.Args.insert(o.Args.end(), Args.begin(), Args.end());
        o.Env = {"LC_ALL=C.UTF-8"};
        o.Env.insert(o.Env.end(), Env.begin(), Env.end());
        o.WorkDir = Dir.string();
        o.ControllingTerminal = ControllingTerminal;
        o.BeforeExec = BeforeExec;
        return Session.Start(o);
    }

    // The screen's rows run together, so that a line wrapped at column 80
    // reads as it was written.
    std::string ScreenRunTogether() const
    {
        std::string text;
        for (int r = 1; r <= 25; ++r) text += Session.RowText(r);
        return text;
    }

    // Sends keys, then waits for the screen to show text and settle.
    void Keys(const std::string& keys, const char* thenShown = nullptr)
    {
        Session.Send(keys);
        if (thenShown) {
            EXPECT_TRUE(Session.WaitForText(thenShown, WaitMs)) << Session.ScreenText();
        }
        Session.WaitQuiet(50, 1000);
    }

    ScratchDirectory Scratch{"e2e"};
    const std::filesystem::path& Dir = Scratch.Path;
    std::string Program = CONFIGMAKER_BINARY;  // the program run
    std::vector<std::string> Args;
    std::vector<std::string> Env;  // NAME=VALUE, added
    bool ControllingTerminal = true;
    std::function<bool()> BeforeExec;
    PtySession Session;
};

TEST_F(ProgramOnPty, MakesAConfigurationFromNothing)
{
    ASSERT_TRUE(Start()) << Session.Error();
    ASSERT_TRUE(Session.WaitForText("Total Number of Records =  0", WaitMs)) << Session.ScreenText();
    EXPECT_NE(Session.RowText(2).find("TOVALINE Configuration File Maker."), std::string::npos);

    Keys(Enter);
    for (const char* value : {"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3"}) Keys(value + Enter);
    Keys(Enter, "Total Number of Records =  1");
    EXPECT_NE(Session.RowText(10).find("Record Number =  2"), std::string::npos) << Session.ScreenText();

    Keys(Right + Right, "[ quit & save ]");
    Keys(Enter, "are you shure you want to quit?");
    Session.Send("y" + Enter);

    EXPECT_EQ(Session.WaitExit(WaitMs), 0);
    EXPECT_EQ(ReadFile(Dir / "TOVALINE.CFG"), RecordBytes({"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3", "n"}));
    EXPECT_EQ(ReadFile(Dir / "TL_CFG.BAK"), std::nullopt);
}

TEST_F(ProgramOnPty, EditsARecordAndKeepsTheOldFileAsTheBackup)
{
    const std::string first = RecordBytes({"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3", "n"});
    const std::string second = RecordBytes({"E:\\FILES", "LIST.TXT", "F:\\SWAP", "SWAP2", "1", "y"});
    Seed("TOVALINE.CFG", first + second);
    ASSERT_TRUE(Start()) << Session.Error();
    ASSERT_TRUE(Session.WaitForText("Total Number of Records =  2", WaitMs)) << Session.ScreenText();

    Keys(Right + Enter, "Record Number =  2");
    EXPECT_NE(Session.RowText(15).find("E:\\FILES"), std::string::npos) << Session.ScreenText();
    Keys(Enter);
    Keys("\\NEW" + Enter);
    Keys(Enter + Enter + Enter);
    Keys(Backspace + "7" + Enter);  // more than five files: stored as 5
    Keys(Enter + Enter, "Record Number =  3");

    Keys(Right + Right + Enter, "are you shure you want to quit?");
    Session.Send("y" + Enter);

    EXPECT_EQ(Session.WaitExit(WaitMs), 0);
    EXPECT_EQ(ReadFile(Dir / "TOVALINE.CFG"),
              first + RecordBytes({"E:\\FILES\\NEW", "LIST.TXT", "F:\\SWAP", "SWAP2", "5", "y"}));
    EXPECT_EQ(ReadFile(Dir / "TL_CFG.BAK"), first + second);
}

// Another writer's save during the edit: "save & quit" asks before it
// writes over that version; a no goes back to the editor, a later yes saves
// and says what became of the other version.
TEST_F(ProgramOnPty, AsksBeforeSavingOverAnotherWritersVersion)
{
    const std::string first = RecordBytes({"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3", "n"});
    const std::string other = RecordBytes({"E:\\OTHER", "LIST.TXT", "F:\\SWAP", "SWAP2", "1", "n"});
    Seed("TOVALINE.CFG", first);
    Args = {"--no-alt-screen"};  // the line after the hand-back stays in view
    ASSERT_TRUE(Start()) << Session.Error();
    ASSERT_TRUE(Session.WaitForText("Total Number of Records =  1", WaitMs)) << Session.ScreenText();
    Seed("OTHER.TMP", other);
    std::filesystem::rename(Dir / "OTHER.TMP", Dir / "TOVALINE.CFG");

    const char* question = "TOVALINE.CFG changed on disk since it was loaded; save over it? [ ]";
    Keys(Right + Right + Enter, "are you shure you want to quit?");
    Keys("y" + Enter, question);
    EXPECT_EQ(Session.RowText(14, 6, 72), question);
    EXPECT_EQ(Session.Cursor().Column, 71);
    Keys("n" + Enter, "[ edit record ]");
    EXPECT_EQ(Session.RowText(14, 2, 78), std::string(77, ' ')) << "the question is gone" << Session.ScreenText();
    EXPECT_EQ(ReadFile(Dir / "TOVALINE.CFG"), other) << "nothing saved";

    Keys(Right + Right + Enter, "are you shure you want to quit?");
    Keys("y" + Enter, question);
    Session.Send("y" + Enter);
    EXPECT_EQ(Session.WaitExit(WaitMs), 0);
    EXPECT_EQ(ReadFile(Dir / "TOVALINE.CFG"), first);
    EXPECT_EQ(ReadFile(Dir / "TL_CFG.BAK"), other);
    Session.WaitQuiet(50, 1000);
    EXPECT_NE(ScreenRunTogether().find(
                  "configmaker: TOVALINE.CFG changed on disk during the edit; that version is now TL_CFG.BAK"),
              std::string::npos)
        << Session.ScreenText();
}

TEST_F(ProgramOnPty, AnIncompleteRecordEndsTheLoadWithTheReportAtTheCursor)
{
    const std::string damaged = RecordBytes({"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3", "n"}) + "cut";
    Seed("TOVALINE.CFG", damaged);
    Args = {"--no-alt-screen"};  // the screen stays as the program left it
    ASSERT_TRUE(Start()) << Session.Error();

    EXPECT_EQ(Session.WaitExit(WaitMs), 100);
    Session.WaitQuiet(50, 1000);
    // Written where the title left the cursor, running on into the next row
    // as on the PC; the cause in words follows on a line of its own.
    EXPECT_EQ(Session.RowText(4, 73, 80) + Session.RowText(5, 1, 23), "Runtime error 100 at 0000:0158.")
        << Session.ScreenText();
    EXPECT_EQ(Session.RowText(6, 1, 76), "configmaker: TOVALINE.CFG: 96 bytes is not a whole number of 93-byte records")
        << Session.ScreenText();
    EXPECT_NE(Session.ScreenText().find("TOVALINE Configuration File Maker."), std::string::npos)
        << "the screen keeps the title";
    EXPECT_EQ(ReadFile(Dir / "TOVALINE.CFG"), damaged);
    EXPECT_EQ(ReadFile(Dir / "TL_CFG.BAK"), std::nullopt);
}

// A configuration's name taken by what is no ordinary file: the save could
// never make the file there, so the run ends before the editor, with the
// report the save would give, and nothing is touched.
struct NameTakenCase {
    const char* Name;
    std::function<void(const std::filesystem::path&)> Make;
    const char* What;
};

void PrintTo(const NameTakenCase& c, std::ostream* os) { *os << c.Name; }

const NameTakenCase NameTakenCases[] = {
    {"a_directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, "a directory"},
    {"a_fifo", [](const std::filesystem::path& p) { mkfifo(p.c_str(), 0644); }, "not an ordinary file"},
    {"a_socket", [](const std::filesystem::path& p) { ASSERT_TRUE(MakeSocketFile(p)); }, "not an ordinary file"},
    {"a_link_to_a_directory",
     [](const std::filesystem::path& p) {
         std::filesystem::create_directory(p.parent_path() / "elsewhere");
         std::filesystem::create_directory_symlink("elsewhere", p);
     },
     "not an ordinary file"},
};

class NameTaken : public ProgramOnPty, public ::testing::WithParamInterface<NameTakenCase> {};

TEST_P(NameTaken, EndsBeforeTheEditorWithTheSavesReport)
{
    const NameTakenCase& c = GetParam();
    c.Make(Dir / "TOVALINE.CFG");
    Seed("TL_CFG.BAK", RecordBytes({"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3", "n"}));
    std::vector<std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(Dir)) before.push_back(e.path().filename().string());
    Env = {"CONFIGMAKER_NO_ALT_SCREEN=1"};
    ASSERT_TRUE(Start()) << Session.Error();

    EXPECT_EQ(Session.WaitExit(WaitMs), 5);
    Session.WaitQuiet(50, 1000);
    const std::string screen = ScreenRunTogether();
    EXPECT_NE(screen.find("Runtime error 005 at 0000:01E9."), std::string::npos) << Session.ScreenText();
    EXPECT_NE(screen.find(std::string("configmaker: TOVALINE.CFG: cannot be saved: TOVALINE.CFG is ") + c.What +
                          ", where the save must make a file; nothing was changed"),
              std::string::npos)
        << Session.ScreenText();
    EXPECT_EQ(screen.find("Total Number of Records"), std::string::npos) << "the editor was drawn";
    std::vector<std::string> after;
    for (const auto& e : std::filesystem::directory_iterator(Dir)) after.push_back(e.path().filename().string());
    EXPECT_EQ(after, before);
    EXPECT_EQ(ReadFile(Dir / "TL_CFG.BAK"), RecordBytes({"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3", "n"}));
}

INSTANTIATE_TEST_SUITE_P(Names, NameTaken, ::testing::ValuesIn(NameTakenCases), CaseName);

// As under su -c or setsid: no controlling terminal, the terminal being
// standard input, output and error.
TEST_F(ProgramOnPty, WithoutAControllingTerminalEditsAndSaves)
{
    ControllingTerminal = false;
    ASSERT_TRUE(Start()) << Session.Error();
    ASSERT_TRUE(Session.WaitForText("Total Number of Records =  0", WaitMs)) << Session.ScreenText();

    Keys(Enter);
    for (const char* value : {"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "2"}) Keys(value + Enter);
    Keys(Enter, "Total Number of Records =  1");
    Keys(Right + Right + Enter, "are you shure you want to quit?");
    Session.Send("y" + Enter);

    EXPECT_EQ(Session.WaitExit(WaitMs), 0);
    EXPECT_EQ(ReadFile(Dir / "TOVALINE.CFG"), RecordBytes({"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "2", "n"}));
}

TEST_F(ProgramOnPty, KeysTypedWhileTheTerminalIsTooSmallReachTheFieldOnceItFits)
{
    ASSERT_TRUE(Start()) << Session.Error();
    ASSERT_TRUE(Session.WaitForText("Total Number of Records =  0", WaitMs)) << Session.ScreenText();
    Keys(Enter, "BBS MASTER FILE PATH?");

    Session.Resize(25, 79);
    ASSERT_TRUE(Session.WaitForText("at least 80 x 25", WaitMs)) << Session.ScreenText();
    Keys("X");
    Session.Resize(25, 80);
    ASSERT_TRUE(Session.WaitForText("BBS MASTER FILE PATH? ========> [X ", WaitMs)) << Session.ScreenText();
    Keys(Enter, "BBS MASTER FILE NAME?");
}

// --- The operator's screen, handed back ---------------------------------------

// What the operator's screen shows before the program: a prompt and the
// command, the program then started from a fresh line.
constexpr const char* OperatorLine = "operator$ configmaker";

std::vector<std::string> AfterAPrompt()
{
    return {"/bin/sh", "-c", std::string("printf '%s\\n' '") + OperatorLine + "'; exec \"$0\" \"$@\""};
}

struct HandBackCase {
    const char* Name;
    bool Damaged;      // the configuration is cut inside a record: the load ends the run
    std::string Keys;  // typed in the editor, when there is one
    int ExitCode;
    std::vector<std::string> Left;  // the rows that stay below the prompt
    bool Controlling = true;        // the terminal is the program's controlling terminal
};

void PrintTo(const HandBackCase& c, std::ostream* os) { *os << c.Name; }

const HandBackCase HandBackCases[] = {
    {"save_and_quit", false, Right + Right + Enter + "y" + Enter, 0, {}},
    {"ctrl_c_in_the_editor", false, Right + "\x03", 255, {"^C"}},
    {"ctrl_c_without_a_controlling_terminal", false, Right + "\x03", 255, {"^C"}, false},
    {"a_report_at_the_load",
     true,
     "",
     100,
     {"Runtime error 100 at 0000:0158.",
      "configmaker: TOVALINE.CFG: 96 bytes is not a whole number of 93-byte records"}},
};

class HandBack : public ProgramOnPty, public ::testing::WithParamInterface<HandBackCase> {};

TEST_P(HandBack, TheOperatorsScreenComesBackWithWhatMustStay)
{
    const HandBackCase& c = GetParam();
    const std::string record = RecordBytes({"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3", "n"});
    Seed("TOVALINE.CFG", c.Damaged ? record + "cut" : record);
    ControllingTerminal = c.Controlling;
    ASSERT_TRUE(Start(AfterAPrompt())) << Session.Error();
    if (!c.Damaged) {
        ASSERT_TRUE(Session.WaitForText("Total Number of Records =  1", WaitMs)) << Session.ScreenText();
        EXPECT_TRUE(Session.OnAltScreen());
        Keys(c.Keys);
    }
    EXPECT_EQ(Session.WaitExit(WaitMs), c.ExitCode);
    EXPECT_FALSE(Session.OnAltScreen());
    std::vector<std::string> expected{OperatorLine};
    expected.insert(expected.end(), c.Left.begin(), c.Left.end());
    for (int r = 1; r <= 25; ++r) {
        std::string row = Session.RowText(r);
        row.erase(row.find_last_not_of(' ') + 1);
        ASSERT_EQ(row, size_t(r) <= expected.size() ? expected[size_t(r) - 1] : "") << "row " << r << "\n"
                                                                                    << Session.ScreenText();
    }
}

INSTANTIATE_TEST_SUITE_P(WaysOut, HandBack, ::testing::ValuesIn(HandBackCases), CaseName);

// --- A directory the save could not make its files in --------------------------

constexpr uid_t Nobody = 65534;

// The run as a user who may not write the directory: root runs it as nobody
// (for whom the directory is root's, mode 755), anyone else as themselves
// with the directory made 555.
struct DirectoryCase {
    const char* Name;
    bool WithConfiguration;  // a TOVALINE.CFG the user may read and write
    bool Linked;             // TOVALINE.CFG a link to one in a subdirectory, the one that is not writable
    bool ReadOnlyMount;      // the directory a file system mounted read-only (needs root)
    bool Writable;           // the directory the user's: the editor comes as always
    int ExitCode;
    const char* Cause;  // the words' part after "cannot be saved: "
};

void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.Name; }

const DirectoryCase DirectoryCases[] = {
    {"no_configuration",
     false,
     false,
     false,
     false,
     5,
     "the current directory cannot take a new file (permission denied)"},
    {"a_configuration",
     true,
     false,
     false,
     false,
     5,
     "the current directory cannot take a new file (permission denied)"},
    {"a_link_into_a_directory_not_writable",
     true,
     true,
     false,
     false,
     5,
     " cannot take a new file (permission denied)"},
    {"a_read_only_mount",
     false,
     false,
     true,
     false,
     150,
     "the current directory cannot take a new file (read-only file system)"},
    {"a_directory_the_user_may_write", true, false, false, true, 0, ""},
};

class DirectoryRefused : public ProgramOnPty, public ::testing::WithParamInterface<DirectoryCase> {
protected:
    // Nobody may not reach the build tree where the checkout is in a
    // directory only its owner can enter (a home, /root, mktemp -d): the run
    // as nobody is of a copy of the program in a directory anyone can enter.
    bool RunACopyOfTheProgram()
    {
        namespace fs = std::filesystem;
        const fs::path& place = ProgramCopy.emplace("program").Path;
        if (place.empty()) return false;
        const fs::perms everyone = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
        const fs::path copy = place / "configmaker";
        std::error_code failed;
        fs::permissions(place, everyone, failed);
        if (!failed) fs::copy_file(CONFIGMAKER_BINARY, copy, failed);
        if (!failed) fs::permissions(copy, everyone, failed);
        if (failed) return false;
        Program = copy.string();
        return true;
    }

    std::optional<ScratchDirectory> ProgramCopy;

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::permissions(Dir, std::filesystem::perms::owner_all, ignored);
        std::filesystem::permissions(Dir / "locked", std::filesystem::perms::owner_all, ignored);
    }
};

// Everything in the directory, names and contents.
std::map<std::string, std::string> Contents(const std::filesystem::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        std::string name = entry.path().lexically_relative(dir).string();
        if (entry.is_symlink())
            files[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = ReadFile(entry.path()).value_or("?");
        else
            files[name] = "directory";
    }
    return files;
}

TEST_P(DirectoryRefused, EndsBeforeTheEditorWithTheSavesReportAndNoFileTouched)
{
    const DirectoryCase& c = GetParam();
    const bool root = geteuid() == 0;
    if (c.ReadOnlyMount && !root) GTEST_SKIP() << "mounting a file system needs root";
    const std::string record = RecordBytes({"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3", "n"});
    namespace fs = std::filesystem;
    const fs::path locked = c.Linked ? Dir / "locked" : Dir;
    if (c.Linked) {
        fs::create_directory(locked);
        fs::create_symlink(locked / "TOVALINE.CFG", Dir / "TOVALINE.CFG");
    }
    if (c.WithConfiguration) {
        std::ofstream(locked / "TOVALINE.CFG", std::ios::binary) << record;
        fs::permissions(locked / "TOVALINE.CFG",
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    }
    const fs::perms searchable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(Dir, searchable);
    if (c.Writable && root) {
        ASSERT_EQ(chown(Dir.c_str(), Nobody, Nobody), 0);
    }
    if (root) {
        ASSERT_TRUE(RunACopyOfTheProgram());
    }
    if (!c.Writable) fs::permissions(locked, root ? searchable : fs::perms::owner_read | fs::perms::owner_exec);
    const std::map<std::string, std::string> before = Contents(Dir);
    const std::string dir = Dir.string();
    const bool mount = c.ReadOnlyMount;
    BeforeExec = [root, mount, dir] {
        if (mount && (unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                      ::mount("none", dir.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0 || chdir(dir.c_str()) != 0))
            return false;
        return !root || (setgroups(0, nullptr) == 0 && setgid(Nobody) == 0 && setuid(Nobody) == 0);
    };
    ASSERT_TRUE(Start()) << Session.Error();

    if (c.Writable) {
        ASSERT_TRUE(Session.WaitForText("Total Number of Records =  1", WaitMs)) << Session.ScreenText();
        Keys(Right + Right + Enter, "are you shure you want to quit?");
        Session.Send("y" + Enter);
        EXPECT_EQ(Session.WaitExit(WaitMs), 0);
        EXPECT_EQ(ReadFile(Dir / "TL_CFG.BAK"), record);
        return;
    }
    int code = Session.WaitExit(WaitMs);
    if (code == 125 && mount) GTEST_SKIP() << "no read-only mount here";
    EXPECT_EQ(code, c.ExitCode);
    EXPECT_EQ(Session.Raw().find("Total Number of Records"), std::string::npos) << "the editor was shown";
    char report[40];
    std::snprintf(report, sizeof report, "Runtime error %03d at 0000:01E9.", c.ExitCode);
    const std::string screen = ScreenRunTogether();
    EXPECT_NE(screen.find(report), std::string::npos) << Session.ScreenText();
    const std::string words = std::string("configmaker: TOVALINE.CFG: cannot be saved: ") +
                              (c.Linked ? fs::canonical(locked).string() + c.Cause : std::string(c.Cause)) +
                              "; nothing was changed, and \"configmaker --list\" shows the records";
    EXPECT_NE(screen.find(words), std::string::npos) << words << "\n" << Session.ScreenText();
    EXPECT_EQ(Contents(Dir), before);
}

INSTANTIATE_TEST_SUITE_P(Directories, DirectoryRefused, ::testing::ValuesIn(DirectoryCases), CaseName);

// strace from the PATH, "" when there is none.
std::string Strace()
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (access((dir + "/strace").c_str(), X_OK) == 0) return dir + "/strace";
    return "";
}

// Runs the program under strace, which sends it the signal while the save
// writes the new file (at its fsync, which every save makes) and logs the
// signal's delivery; failing, the save's rename into place is refused.
std::vector<std::string> SignalAtTheSave(const char* signal, const std::string& log, bool failing = false)
{
    std::vector<std::string> wrapper{Strace(),
                                     "-qq",
                                     "-o",
                                     log,
                                     "-e",
                                     "trace=fsync,rename,renameat,renameat2",
                                     "-e",
                                     std::string("inject=fsync:signal=") + signal + ":when=1"};
    if (failing) wrapper.insert(wrapper.end(), {"-e", "inject=rename,renameat,renameat2:error=EACCES"});
    // LeakSanitizer cannot run under a tracer (its leak check is on by
    // default, with or without ASAN_OPTIONS); the rest of the checks stay.
    // A build without sanitizers ignores the variable.
    const char* asan = std::getenv("ASAN_OPTIONS");
    wrapper.push_back("-E");
    wrapper.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                      "detect_leaks=0");
    return wrapper;
}

bool SignalLanded(const std::filesystem::path& log, const char* signal)
{
    std::optional<std::string> text = ReadFile(log);
    return text && text->find(std::string("--- ") + signal + " ") != std::string::npos;
}

struct SaveSignalCase {
    const char* Name;
    const char* Signal;
};

void PrintTo(const SaveSignalCase& c, std::ostream* os) { *os << c.Name; }

class SignalDuringTheSave : public ProgramOnPty, public ::testing::WithParamInterface<SaveSignalCase> {};

// Once the save has begun it runs to its end, and the exit code is the
// save's own: 255 and 128 + signal are left to mean that nothing was saved.
TEST_P(SignalDuringTheSave, RunsToItsEndAndEndsWithItsOwnExitCode)
{
    ASSERT_NE(Strace(), "") << "strace is needed (scripts/test installs it)";
    const std::string first = RecordBytes({"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3", "n"});
    Seed("TOVALINE.CFG", first);
    const std::filesystem::path log = Dir / "strace.log";
    ASSERT_TRUE(Start(SignalAtTheSave(GetParam().Signal, log.string()))) << Session.Error();
    ASSERT_TRUE(Session.WaitForText("Total Number of Records =  1", WaitMs)) << Session.ScreenText();

    Keys(Right + Right + Enter, "are you shure you want to quit?");
    Session.Send("y" + Enter);

    EXPECT_EQ(Session.WaitExit(WaitMs), 0);
    EXPECT_TRUE(SignalLanded(log, GetParam().Signal)) << ReadFile(log).value_or("no log");
    EXPECT_EQ(ReadFile(Dir / "TOVALINE.CFG"), first);
    EXPECT_EQ(ReadFile(Dir / "TL_CFG.BAK"), first);
}

INSTANTIATE_TEST_SUITE_P(Signals,
                         SignalDuringTheSave,
                         ::testing::Values(SaveSignalCase{"ctrl_c", "SIGINT"},
                                           SaveSignalCase{"hup", "SIGHUP"},
                                           SaveSignalCase{"quit", "SIGQUIT"},
                                           SaveSignalCase{"term", "SIGTERM"}),
                         CaseName);

TEST_F(ProgramOnPty, ASignalDuringAFailingSaveLeavesTheReportsExitCode)
{
    ASSERT_NE(Strace(), "") << "strace is needed (scripts/test installs it)";
    const std::string first = Record("C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3", "n");
    Seed("TOVALINE.CFG", first);
    const std::filesystem::path log = Dir / "strace.log";
    ASSERT_TRUE(Start(SignalAtTheSave("SIGTERM", log.string(), true))) << Session.Error();
    ASSERT_TRUE(Session.WaitForText("Total Number of Records =  1", WaitMs)) << Session.ScreenText();

    Keys(Right + Right + Enter, "are you shure you want to quit?");
    Session.Send("y" + Enter);

    EXPECT_EQ(Session.WaitExit(WaitMs), 5) << ReadFile(log).value_or("no log");
    EXPECT_TRUE(SignalLanded(log, "SIGTERM")) << ReadFile(log).value_or("no log");
    Session.WaitQuiet(50, 1000);
    EXPECT_NE(Session.ScreenText().find("Runtime error 005"), std::string::npos) << Session.ScreenText();
    EXPECT_EQ(ReadFile(Dir / "TOVALINE.CFG"), first);
}

// The save's second flush is the directory's, once the new file is in place:
// failing, the records are saved but not confirmed on the disk, and the
// program says so after it has handed the screen back.
TEST_F(ProgramOnPty, AFailedDirectoryFlushEndsAsASaveThatIsNotConfirmed)
{
    ASSERT_NE(Strace(), "") << "strace is needed (scripts/test installs it)";
    const std::string first = Record("C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3", "n");
    Seed("TOVALINE.CFG", first);
    const std::filesystem::path log = Dir / "strace.log";
    const char* asan = std::getenv("ASAN_OPTIONS");
    ASSERT_TRUE(
        Start({Strace(),
               "-qq",
               "-o",
               log.string(),
               "-e",
               "trace=fsync",
               "-e",
               "inject=fsync:error=EIO:when=2",
               "-E",
               std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0"}))
        << Session.Error();
    ASSERT_TRUE(Session.WaitForText("Total Number of Records =  1", WaitMs)) << Session.ScreenText();

    Keys(Right + Right + Enter, "are you shure you want to quit?");
    Session.Send("y" + Enter);

    EXPECT_EQ(Session.WaitExit(WaitMs), 75) << ReadFile(log).value_or("no log");
    Session.WaitQuiet(50, 1000);
    const std::string screen = Session.ScreenText();
    // The line runs on into the second row of the blank screen.
    EXPECT_EQ(
        (Session.RowText(1) + Session.RowText(2))
            .rfind("configmaker: TOVALINE.CFG: saved, but flushing the current directory failed (input/output error): "
                   "the save may not last through a power loss",
                   0),
        0u)
        << screen;
    EXPECT_EQ(screen.find("Runtime error"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("BBS MASTER FILE"), std::string::npos) << "the screen is handed back" << screen;
    EXPECT_EQ(ReadFile(Dir / "TOVALINE.CFG"), first);
    EXPECT_EQ(ReadFile(Dir / "TL_CFG.BAK"), first);
}

// --- The character set, as the operator chooses it or the terminal tells -------

struct CharsetRun {
    const char* Name;
    std::vector<std::string> Args;
    std::vector<std::string> Env;
    const char* Term;
    PtyAnswers Answers;
    bool Utf8;           // the emulator decodes UTF-8 (and answers so)
    bool Asked;          // the terminal was sent the cursor-position request
    const char* Corner;  // the title's top-left corner as the emulator shows it
    const char* Byte;    // a byte the frame goes out as; "" for none to look for
};

void PrintTo(const CharsetRun& c, std::ostream* os) { *os << c.Name; }

class ProgramCharset : public ::testing::TestWithParam<CharsetRun> {};

const CharsetRun CharsetRuns[] = {
    {"c_locale_utf8_terminal", {}, {"LC_ALL=C"}, "xterm-256color", paAtOnce, true, true, "\u2554", ""},
    {"c_locale_silent_terminal", {}, {"LC_ALL=C"}, "xterm-256color", paSilent, true, true, "\u250C", ""},
    {"c_locale_syncterm", {}, {"LC_ALL=C"}, "syncterm", paSilent, false, false, "", "\xC9"},
    {"utf8_chosen", {"--charset=utf-8"}, {"LC_ALL=C"}, "xterm-256color", paSilent, true, false, "\u2554", ""},
    {"cp437_chosen", {"--charset=cp437"}, {"LC_ALL=C.UTF-8"}, "xterm-256color", paSilent, false, false, "", "\xC9"},
    {"ascii_chosen", {"--charset=ascii"}, {"LC_ALL=C.UTF-8"}, "xterm-256color", paSilent, true, false, "\u250C", ""},
    {"ascii_from_the_environment",
     {},
     {"LC_ALL=C.UTF-8", "CONFIGMAKER_CHARSET=ascii"},
     "xterm-256color",
     paSilent,
     true,
     false,
     "\u250C",
     ""},
    {"the_option_beats_the_environment",
     {"--charset=utf-8"},
     {"LC_ALL=C", "CONFIGMAKER_CHARSET=cp437"},
     "xterm-256color",
     paSilent,
     true,
     false,
     "\u2554",
     ""},
};

TEST_P(ProgramCharset, TheTitleFrameAsTheCharsetDraws)
{
    const CharsetRun& c = GetParam();
    PtyOptions o;
    o.Program = CONFIGMAKER_BINARY;
    o.Args = c.Args;
    o.Env = c.Env;
    o.Term = c.Term;
    o.Answers = c.Answers;
    o.Utf8 = c.Utf8;
    PtySession s;
    ASSERT_TRUE(s.Start(o)) << s.Error();
    ASSERT_TRUE(s.WaitForText("Total Number of Records =  0", WaitMs)) << s.ScreenText();
    s.WaitQuiet(50, 1000);
    const std::string& raw = s.Raw();
    EXPECT_EQ(raw.find("\x1b[6n") != std::string::npos, c.Asked);
    if (*c.Corner != '\0') {
        EXPECT_NE(s.ScreenText().find(c.Corner), std::string::npos) << s.ScreenText();
    }
    if (*c.Byte != '\0') {
        EXPECT_NE(raw.find(c.Byte), std::string::npos);
    }
    s.Send("\x03");
    EXPECT_EQ(s.WaitExit(WaitMs), 255);
}

INSTANTIATE_TEST_SUITE_P(Runs, ProgramCharset, ::testing::ValuesIn(CharsetRuns), [](const auto& instance) {
    return std::string(instance.param.Name);
});

TEST_F(ProgramOnPty, ATerminalThatCannotMoveItsCursorIsRefusedAndNoFileTouched)
{
    const std::string config = Record("C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3", "n");
    Seed("TOVALINE.CFG", config);
    Seed("TL_CFG.BAK", config + config);
    PtyOptions o;
    o.Program = CONFIGMAKER_BINARY;
    o.Env = {"LC_ALL=C.UTF-8"};
    o.Term = "dumb";
    o.WorkDir = Dir.string();
    ASSERT_TRUE(Session.Start(o)) << Session.Error();
    EXPECT_EQ(Session.WaitExit(WaitMs), 1);
    EXPECT_EQ(Session.Raw(),
              "configmaker: this terminal (TERM=dumb) cannot move its cursor; run ConfigMaker in a terminal such as "
              "xterm, or set TERM to match yours\r\n");
    // A backup found at start-up would have gone first.
    EXPECT_EQ(ReadFile(Dir / "TOVALINE.CFG"), config);
    EXPECT_EQ(ReadFile(Dir / "TL_CFG.BAK"), config + config);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir), std::filesystem::directory_iterator()), 2);
}

}  // namespace
