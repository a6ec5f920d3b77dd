// SPDX-License-Identifier: MIT
// The real program's command line, as a script meets it: no terminal, the
// exit codes, what goes to standard output and to standard error, -C, and
// output that cannot be written. No run may change a file it was not asked
// to save.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/config_files.h"
#include "tests/support/pty_session.h"
#include "tests/support/scratch_directory.h"

// Starts the built program as a separate process in a scratch directory and judges it by exit
// code, captured output and the files it leaves. Most runs go through a helper that pipes the
// output and gives the child no terminal; a second helper starts runs without waiting, so that two
// can overlap, and the editor itself is driven through a pseudo-terminal. The fixture provides a
// starting directory with a two-record configuration and an empty one to name with -C. Snapshots
// of the directory tree taken before and after a run show whether a file was touched.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A record whose FilesToSwap and TieToLast a case sets.
std::string Record(const std::string& files = "3", const std::string& tie = "n")
{
    return RecordBytes({"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", files, tie});
}

// Record("2") as a document for --apply.
std::string OneRecordDocument()
{
    return "{\"records\": [" + std::string(R"({"MasterPath": "C:\\BBS", )") +
           R"("MasterName": "MASTER.DAT", "SwapPath": "D:\\SWAP", "SwapName": "SWAP", )" +
           R"("FilesToSwap": "2", "TieToLast": "n"}]})";
}

// Every entry under a directory, with its contents or what it is; but not
// the save's lock file as a save makes it (empty, for its owner alone),
// which the first run that takes the lock leaves for good.
std::map<std::string, std::string> Tree(const fs::path& top)
{
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        std::string name = fs::relative(entry.path(), top).string();
        if (entry.path().filename() == "TOVALINE.LCK" && entry.is_regular_file() && !entry.is_symlink() &&
            entry.file_size() == 0 && fs::status(entry.path()).permissions() == fs::perms(0600))
            continue;
        if (entry.is_symlink())
            state[name] = "<link to " + fs::read_symlink(entry.path()).string() + ">";
        else if (entry.is_directory())
            state[name] = "<dir>";
        else if (entry.is_fifo())
            state[name] = "<fifo>";
        else if (entry.is_socket())
            state[name] = "<socket>";
        else if (!entry.is_regular_file())
            state[name] = "<not a file>";
        else
            state[name] = ReadFile(entry.path()).value_or("<unreadable>") + " mode " +
                          std::to_string(int(fs::status(entry.path()).permissions()));
    }
    return state;
}

// An ExitCode still at -1 means the program was never started, because a pipe or the spawn failed.
struct Outcome {
    int ExitCode = -1;
    std::string Out, Err;
};

// Reads until end of file, which comes only when every write end of the pipe is closed, so the
// caller must close its own copy first. Takes ownership of fd and closes it.
std::string Drain(int fd)
{
    std::string data;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) data.append(buffer, size_t(n));
    close(fd);
    return data;
}

// For RunProgram's outputFile: standard output closed, as with >&-.
const char* const ClosedOutput = "";

// The program with these arguments in dir, standard input from inputFile
// (else /dev/null), standard output to a pipe or to outputFile, and the
// environment with the locale set to locale ("" keeps it).
Outcome RunProgram(const fs::path& dir,
                   const std::vector<std::string>& args,
                   const char* outputFile = nullptr,
                   const std::string& locale = "",
                   const char* inputFile = nullptr)
{
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, inputFile ? inputFile : "/dev/null", O_RDONLY, 0);
    if (outputFile == ClosedOutput)
        posix_spawn_file_actions_addclose(&actions, 1);
    else if (outputFile)
        posix_spawn_file_actions_addopen(&actions, 1, outputFile, O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // No terminal to fall back on: the program runs in a session of its own.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    std::vector<char*> argv = {const_cast<char*>(CONFIGMAKER_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        bool localeEntry = entry.rfind("LC_", 0) == 0 || entry.rfind("LANG=", 0) == 0;
        if (locale.empty() || !localeEntry) environment.push_back(entry);
    }
    if (!locale.empty()) environment.push_back("LC_ALL=" + locale);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid;
    int spawned = posix_spawn(&pid, CONFIGMAKER_BINARY, &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(outPipe[1]);
    close(errPipe[1]);
    Outcome outcome;
    if (spawned != 0) return outcome;
    outcome.Out = Drain(outPipe[0]);
    outcome.Err = Drain(errPipe[0]);
    int status;
    waitpid(pid, &status, 0);
    outcome.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

// The members are public because the Prepare functions of the cases reach them through a plain
// CommandLineRun reference, which protected access would not allow even inside a test body.
class CommandLineRun : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_FALSE(Dir.empty());
        Reset();
    }

    // The directory a script starts in, and one it names with -C, as each
    // case finds them.
    void Reset()
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing. If something is left
        // behind, the steps below run all the same.
        fs::remove_all(Dir / "start", ignored);
        fs::remove_all(Dir / "bbs", ignored);
        fs::create_directory(Dir / "start");
        fs::create_directory(Dir / "bbs");
        std::ofstream(Dir / "start" / "TOVALINE.CFG", std::ios::binary) << Record() + Record();
        // Lies beside the two directories and is not removed by Reset, only written again with the
        // same byte, so it can stand for a path that exists but is no directory.
        std::ofstream(Dir / "plain-file") << "x";
    }

    // Writes to the directory named with -C, not to the starting one, and replaces whatever a
    // former call wrote there.
    void Seed(const std::string& bytes) { std::ofstream(Dir / "bbs" / "TOVALINE.CFG", std::ios::binary) << bytes; }

    ScratchDirectory Scratch{"cli"};
    // Refers into Scratch, so Scratch has to be declared first: members are built in the order of
    // their declaration.
    const fs::path& Dir = Scratch.Path;
};

struct RunCase {
    const char* Name;
    std::function<void(CommandLineRun&)> Prepare;  // may be empty
    std::vector<std::string> Args;
    int ExitCode;
    const char* Out;  // a part of standard output; "" for none at all
    std::string Err;  // a part of standard error; "" for none at all
};

TEST_F(CommandLineRun, ExitCodesAndMessagesWithoutATerminal)
{
    auto seed = [](std::string bytes) { return [bytes](CommandLineRun& t) { t.Seed(bytes); }; };
    const std::string bbs = (Dir / "bbs").string();
    // With -C the lines name the configuration by its path.
    const std::string named = "configmaker: " + bbs + "/TOVALINE.CFG: ";
    const RunCase cases[] = {
        {"help", {}, {"--help"}, 0, "Usage: configmaker [-C DIR]", ""},
        {"short help", {}, {"-h"}, 0, "\nExit status:\n", ""},
        {"version", {}, {"--version"}, 0, "configmaker 1.", ""},
        {"an unknown option", {}, {"--colour"}, 64, "", "configmaker: unknown option \"--colour\"\nUsage: "},
        {"a file name", {}, {"TOVALINE.CFG"}, 64, "", "takes no file names"},
        {"a missing directory",
         {},
         {"-C", "../nowhere", "--list"},
         3,
         "",
         "configmaker: ../nowhere/TOVALINE.CFG: cannot change to directory \"../nowhere\": No such file or "
         "directory\n"},
        {"a file for a directory", {}, {"--directory=../plain-file"}, 3, "", "\"../plain-file\": Not a directory\n"},
        // Control bytes from outside are shown, never sent to the terminal.
        {"a directory with control bytes",
         {},
         {"-C",
          "../\x1b]2;x\x07\x9b"
          "2J",
          "--list"},
         3,
         "",
         "configmaker: ../\\x1B]2;x\\x07\\x9B2J/TOVALINE.CFG: cannot change to directory "
         "\"../\\x1B]2;x\\x07\\x9B2J\": No such file or directory\n"},
        {"a file name with control bytes", {}, {"\x1b[2J"}, 64, "", "takes no file names, not \"\\x1B[2J\" (-C"},
        {"an unknown option with control bytes", {}, {"-\x1b"}, 64, "", "configmaker: unknown option \"-\\x1B\"\n"},
        {"-C for the editor, wrong", {}, {"-C", "../nowhere"}, 3, "", "\"../nowhere\""},
        {"list here", {}, {"--list"}, 0, "TOVALINE.CFG: 2 records\n", ""},
        {"list in DIR", seed(Record()), {"-C", "../bbs", "--list"}, 0, "TOVALINE.CFG: 1 record\n", ""},
        {"list, no file in DIR", {}, {"-C", bbs, "--list"}, 0, "TOVALINE.CFG: no records\n", ""},
        {"json in DIR", seed(Record()), {"--directory", bbs, "--json"}, 0, "{\"file\": \"TOVALINE.CFG\"", ""},
        {"check, sound", seed(Record() + Record("5", "y")), {"-C", bbs, "--check"}, 0, "", ""},
        {"check, a rule broken",
         seed(Record() + Record("9")),
         {"-C", bbs, "--check"},
         65,
         "",
         named + "record 2: FilesToSwap is \"9\", more than 5\n"},
        {"check as JSON, sound",
         seed(Record()),
         {"-C", bbs, "--check", "--json"},
         0,
         "{\"file\": \"TOVALINE.CFG\", \"problems\": []}\n",
         ""},
        {"check as JSON, a rule broken",
         seed(Record() + Record("9")),
         {"-C", bbs, "--json", "--check"},
         65,
         "{\"file\": \"TOVALINE.CFG\", \"problems\": [\n  {\"record\": 2, \"field\": \"FilesToSwap\", \"rule\": "
         "\"at-most-5\", \"value\": \"9\"}\n]}\n",
         ""},
        {"check as JSON, four records",
         seed(Record() + Record() + Record() + Record()),
         {"-C", bbs, "--check", "--json"},
         100,
         "",
         named + "372 bytes is more than 3 records of 93 bytes\n"},
        {"list, a partial record",
         seed(Record() + "cut"),
         {"-C", bbs, "--list"},
         100,
         "",
         named + "96 bytes is not a whole number of 93-byte records\n"},
        {"check, four records",
         seed(Record() + Record() + Record() + Record()),
         {"-C", bbs, "--check"},
         100,
         "",
         "more than 3 records"},
        {"json, a directory",
         [](CommandLineRun& t) { fs::create_directory(t.Dir / "bbs" / "TOVALINE.CFG"); },
         {"-C", bbs, "--json"},
         5,
         "",
         named + "TOVALINE.CFG is a directory\n"},
        {"list, read-only",
         [](CommandLineRun& t) {
             t.Seed(Record());
             fs::permissions(t.Dir / "bbs" / "TOVALINE.CFG", fs::perms::owner_read | fs::perms::group_read);
         },
         {"-C", bbs, "--list"},
         0,
         "1 record",
         ""},
        {"the editor without a terminal", {}, {}, 1, "", "configmaker"},
        {"a character set the program does not take",
         {},
         {"--charset=latin1"},
         64,
         "",
         "configmaker: --charset must be utf-8, cp437 or ascii, not \"latin1\"\nUsage: "},
        {"a character set before a listing", {}, {"--charset=ebcdic", "--list"}, 64, "", "not \"ebcdic\""},
        // The writing modes, where they write nothing.
        {"set, the value it holds",
         seed(Record()),
         {"-C", bbs, "--set", "1.FilesToSwap=3"},
         0,
         "TOVALINE.CFG: unchanged\n",
         ""},
        {"set, a dry run",
         seed(Record()),
         {"-C", bbs, "--set=1.FilesToSwap=4", "--dry-run"},
         0,
         "record 1 FilesToSwap: \"3\" -> \"4\"\nTOVALINE.CFG: would change",
         ""},
        {"set, a rule broken",
         seed(Record()),
         {"-C", bbs, "--set", "1.FilesToSwap=6"},
         65,
         "",
         named + "record 1: FilesToSwap is \"6\", more than 5\n"},
        {"set, a record the file does not hold",
         {},
         {"--set", "3.TieToLast=y", "--json"},
         65,
         "",
         "record 3: TieToLast cannot be set: TOVALINE.CFG holds 2 records\n"},
        {"set, a wrong setting", {}, {"--set", "1.FilesToSwap"}, 64, "", "--set takes N.FIELD=VALUE"},
        {"set with a listing", {}, {"--check", "--set", "1.FilesToSwap=3"}, 64, "", "--check and --set"},
        {"a dry run alone", {}, {"--dry-run"}, 64, "", "--dry-run goes with --set or --apply"},
        {"apply, nothing on standard input",
         {},
         {"--apply", "-"},
         65,
         "",
         "configmaker: standard input: line 1, column 1: an object expected\n"},
        {"apply, no such file",
         {},
         {"--apply", "none.json"},
         2,
         "",
         "configmaker: none.json: cannot read: no such file or directory\n"},
        {"apply, the file relative to DIR",
         {},
         {"-C", bbs, "--apply", "../start/TOVALINE.CFG"},
         65,
         "",
         named + "../start/TOVALINE.CFG: line 1, column 1:"},
        // A failed load or save: its DOS number and the line in plain words,
        // and on standard output neither an outcome nor the PC's report.
        {"set, a read-only configuration",
         [](CommandLineRun& t) {
             t.Seed(Record());
             fs::permissions(t.Dir / "bbs" / "TOVALINE.CFG", fs::perms::owner_read | fs::perms::group_read);
         },
         {"-C", bbs, "--set", "1.FilesToSwap=4"},
         5,
         "",
         named + "cannot load: TOVALINE.CFG is read-only\n"},
        {"set, the new file's name a directory",
         [](CommandLineRun& t) {
             t.Seed(Record());
             fs::create_directory(t.Dir / "bbs" / "TOVALINE.$$$");
         },
         {"-C", bbs, "--set", "1.FilesToSwap=4", "--json"},
         5,
         "",
         named + "cannot save: TOVALINE.$$$ is a directory\n"},
        // A configuration's name taken by what is no ordinary file: refused
        // before the records are looked at, with the number --list gives.
        {"set, the configuration's name a directory",
         [](CommandLineRun& t) { fs::create_directory(t.Dir / "bbs" / "TOVALINE.CFG"); },
         {"-C", bbs, "--set", "1.FilesToSwap=4"},
         5,
         "",
         named +
             "cannot be saved: TOVALINE.CFG is a directory, where the save must make a file; nothing was changed\n"},
        {"set, a dry run, the name a link to a device",
         [](CommandLineRun& t) { fs::create_symlink("/dev/null", t.Dir / "bbs" / "TOVALINE.CFG"); },
         {"-C", bbs, "--set", "1.FilesToSwap=4", "--dry-run"},
         5,
         "",
         "cannot be saved: TOVALINE.CFG is not an ordinary file"},
        {"apply no records, the name a directory",
         [](CommandLineRun& t) {
             fs::create_directory(t.Dir / "bbs" / "TOVALINE.CFG");
             std::ofstream(t.Dir / "bbs" / "empty.json") << "{\"records\": []}";
         },
         {"-C", bbs, "--apply", "empty.json"},
         5,
         "",
         "cannot be saved: TOVALINE.CFG is a directory"},
        {"apply, a damaged file",
         [](CommandLineRun& t) {
             t.Seed(Record() + "cut");
             std::ofstream(t.Dir / "bbs" / "empty.json") << "{\"records\": []}";
         },
         {"-C", bbs, "--apply", "empty.json"},
         100,
         "",
         named + "96 bytes is not a whole number of 93-byte records; --repair replaces it with the document's records "
                 "and keeps it as TL_CFG.BAK\n"},
        {"set with repair",
         seed(Record() + "cut"),
         {"-C", bbs, "--set", "1.FilesToSwap=3", "--repair"},
         64,
         "",
         "configmaker: --repair goes with --apply\n"},
        {"diff, a record the other lacks",
         seed(Record()),
         {"--diff", bbs + "/TOVALINE.CFG"},
         1,
         "record 2 MasterPath: (none) -> \"C:\\BBS\"\n",
         ""},
        {"diff, a file against itself", {}, {"--diff", "TOVALINE.CFG"}, 0, "", ""},
        {"diff, no such file",
         {},
         {"--diff", "TL_CFG.BAK"},
         2,
         "",
         "configmaker: TL_CFG.BAK: cannot read: no such file or directory\n"},
        {"diff with json", {}, {"--diff", "TL_CFG.BAK", "--json"}, 64, "", "--diff and --json"},
        // A file named for --apply or --diff with control bytes: shown,
        // never sent to the terminal.
        {"apply, a file name with control bytes",
         {},
         {"--apply", "\x1b]2;x\x07"},
         2,
         "",
         "configmaker: \\x1B]2;x\\x07: cannot read: no such file or directory\n"},
        {"apply, a document whose name has control bytes",
         [](CommandLineRun& t) { std::ofstream(t.Dir / "start" / "\x1b[2J") << "{}"; },
         {"--apply", "\x1b[2J"},
         65,
         "",
         "configmaker: \\x1B[2J: no \"records\""},
        {"diff, a directory whose name has control bytes",
         [](CommandLineRun& t) { fs::create_directory(t.Dir / "start" / "\x1b[2J"); },
         {"--diff", "\x1b[2J"},
         5,
         "",
         "configmaker: \\x1B[2J: \\x1B[2J is a directory\n"},
        {"diff, a file name with control bytes",
         {},
         {"--diff", "\x1b[2J"},
         2,
         "",
         "configmaker: \\x1B[2J: cannot read: no such file or directory\n"},
        {"diff, a file the load refuses whose name has control bytes",
         [](CommandLineRun& t) { std::ofstream(t.Dir / "start" / "\x1b[2J") << std::string(50, 'x'); },
         {"--diff", "\x1b[2J"},
         100,
         "",
         "configmaker: \\x1B[2J: 50 bytes is not a whole number of 93-byte records\n"},
        {"diff, a link to nothing whose name has control bytes",
         [](CommandLineRun& t) { fs::create_symlink("nowhere", t.Dir / "start" / "\x1b]2;x\x07"); },
         {"--diff", "\x1b]2;x\x07"},
         2,
         "",
         "configmaker: \\x1B]2;x\\x07: cannot load: \\x1B]2;x\\x07 is a symbolic link that leads to no file\n"},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Prepare) c.Prepare(*this);
        const auto before = Tree(Dir);
        Outcome run = RunProgram(Dir / "start", c.Args);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
        if (*c.Out == 0) {
            EXPECT_EQ(run.Out, "");
        } else {
            EXPECT_NE(run.Out.find(c.Out), std::string::npos) << run.Out;
        }
        if (c.Err.empty()) {
            EXPECT_EQ(run.Err, "");
        } else {
            EXPECT_NE(run.Err.find(c.Err), std::string::npos) << run.Err;
        }
        EXPECT_EQ(Tree(Dir), before) << "a file changed";
        Reset();
    }
}

// A wrong CONFIGMAKER_CHARSET is a wrong command line too, before the
// missing terminal (exit 1) is even found; a right one changes nothing else.
TEST_F(CommandLineRun, TheCharsetVariableIsCheckedFirst)
{
    const auto before = Tree(Dir);
    // Set in this process, because RunProgram copies the environment to the child. With no locale
    // given, it passes every entry on.
    setenv("CONFIGMAKER_CHARSET", "koi8-r", 1);
    Outcome wrong = RunProgram(Dir / "start", {});
    Outcome listing = RunProgram(Dir / "start", {"--list"});
    setenv("CONFIGMAKER_CHARSET", "ascii", 1);
    Outcome right = RunProgram(Dir / "start", {"--list"});
    // Cleared before the checks, so the variable cannot reach later tests in the same process.
    unsetenv("CONFIGMAKER_CHARSET");
    EXPECT_EQ(wrong.ExitCode, 64);
    // A match at position 0 demands that the message comes first; the text after it is left open.
    EXPECT_EQ(wrong.Err.rfind("configmaker: CONFIGMAKER_CHARSET must be utf-8, cp437 or ascii, not \"koi8-r\"\n", 0),
              0u)
        << wrong.Err;
    EXPECT_EQ(listing.ExitCode, 64);
    EXPECT_EQ(listing.Out, "");
    EXPECT_EQ(right.ExitCode, 0) << right.Err;
    EXPECT_NE(right.Out.find("TOVALINE.CFG: 2 records"), std::string::npos);
    EXPECT_EQ(Tree(Dir), before);
}

TEST_F(CommandLineRun, OutputThatCannotBeWrittenIsAFailure)
{
    // The two --set runs give the field the value it already holds, so only the report on standard
    // output is left to fail.
    const std::vector<std::vector<std::string>> runs = {{"--help"},
                                                        {"--version"},
                                                        {"--list"},
                                                        {"--json"},
                                                        {"--set", "1.FilesToSwap=3"},
                                                        {"--set", "1.FilesToSwap=3", "--json"}};
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args.back());
        // /dev/full takes the open but fails each write with "no space left", which puts the error
        // in the output path and not in the start-up.
        Outcome run = RunProgram(Dir / "start", args, "/dev/full");
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Err, "configmaker: cannot write to standard output: No space left on device\n");
    }
}

// A save whose outcome cannot reach standard output: the records are saved
// all the same, standard error says so, and the exit code is a save not
// confirmed. The listings, which save nothing, fail as any output does, and
// --check writes nothing there.
TEST_F(CommandLineRun, AnOutcomeThatCannotBeWrittenAfterASaveSaysTheRecordsWereSaved)
{
    struct OutputCase {
        std::vector<std::string> Args;
        const char* Output;  // ClosedOutput or a file
        int ExitCode;
        const char* Err;
        std::string After;  // TOVALINE.CFG then
    };
    const std::string saved =
        "configmaker: TOVALINE.CFG: saved, but the outcome could not be written to standard output";
    const std::string both = Record() + Record();
    const OutputCase cases[] = {
        {{"--set", "2.FilesToSwap=4"}, ClosedOutput, 75, "(bad file descriptor)\n", Record() + Record("4")},
        {{"--set", "2.FilesToSwap=4"}, "/dev/full", 75, "(no space left on device)\n", Record() + Record("4")},
        {{"--set", "2.FilesToSwap=4", "--json"},
         "/dev/full",
         75,
         "(no space left on device)\n",
         Record() + Record("4")},
        {{"--apply", "one.json"}, ClosedOutput, 75, "(bad file descriptor)\n", Record("2")},
        {{"--apply", "one.json", "--json"}, "/dev/full", 75, "(no space left on device)\n", Record("2")},
        {{"--list"}, ClosedOutput, 1, "configmaker: cannot write to standard output: Bad file descriptor\n", both},
        {{"--json"}, ClosedOutput, 1, "configmaker: cannot write to standard output: Bad file descriptor\n", both},
        {{"--diff", "TOVALINE.CFG"}, ClosedOutput, 0, "", both},
        {{"--diff", "other.cfg"},
         ClosedOutput,
         1,
         "configmaker: cannot write to standard output: Bad file descriptor\n",
         both},
        {{"--check"}, ClosedOutput, 0, "", both},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.Args.front() + " " + c.Args.back() + (c.Output == ClosedOutput ? " >&-" : " >/dev/full"));
        Reset();
        WriteFile(Dir / "start" / "one.json", OneRecordDocument());
        WriteFile(Dir / "start" / "other.cfg", Record("5"));
        Outcome run = RunProgram(Dir / "start", c.Args, c.Output);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
        EXPECT_EQ(run.Err, (c.ExitCode == 75 ? saved + " " : "") + c.Err);
        EXPECT_EQ(ReadFile(Dir / "start" / "TOVALINE.CFG"), c.After);
        EXPECT_EQ(fs::exists(Dir / "start" / "TL_CFG.BAK"), c.ExitCode == 75);
    }
}

// A standard stream the caller closed lends its number to no file of the
// program's: what would go to it fails as on a closed stream, and never
// lands in the save's lock file or a new configuration opened meanwhile.
TEST_F(CommandLineRun, AClosedStandardStreamLendsItsNumberToNoFile)
{
    struct ClosedCase {
        int Closed;  // the descriptor closed for the run
        std::vector<std::string> Args;
        int ExitCode;
        std::string After;  // TOVALINE.CFG then
    };
    const std::string both = Record() + Record();
    const ClosedCase cases[] = {
        {2, {"--set", "2.FilesToSwap=9"}, 65, both},
        {2, {"--set", "2.FilesToSwap=4"}, 0, Record() + Record("4")},
        {1, {"--set", "2.FilesToSwap=4"}, 75, Record() + Record("4")},
        {0, {"--apply", "-"}, 6, both},
    };
    for (const ClosedCase& c : cases) {
        SCOPED_TRACE("fd " + std::to_string(c.Closed) + " closed: " + c.Args.front() + " " + c.Args.back());
        Reset();
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir((Dir / "start").c_str()) != 0) _exit(126);
            int null = open("/dev/null", O_RDWR);
            for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
            close(null);
            close(c.Closed);
            std::vector<char*> argv = {const_cast<char*>(CONFIGMAKER_BINARY)};
            for (const std::string& arg : c.Args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(CONFIGMAKER_BINARY, argv.data());
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.ExitCode);
        EXPECT_EQ(ReadFile(Dir / "start" / "TOVALINE.CFG"), c.After);
        for (const auto& entry : fs::directory_iterator(Dir / "start")) {
            const fs::path name = entry.path().filename();
            if (name != "TOVALINE.CFG" && name != "TL_CFG.BAK") {
                EXPECT_EQ(fs::file_size(entry.path()), 0u) << name;
            }
        }
    }
}

// A FIFO and a socket under the configuration's name, or named for
// --diff: refused in every mode with 5 and the same line for both, and
// nothing read from them or written.
TEST_F(CommandLineRun, NoOrdinaryFileIsRefusedInEveryModeAlike)
{
    const std::vector<std::vector<std::string>> runs = {
        {"--list"},
        {"--json"},
        {"--check"},
        {"--set", "1.FilesToSwap=4"},
        {"--set", "1.FilesToSwap=4", "--dry-run"},
        {"--apply", "../start/one.json"},
        {"--apply", "../start/one.json", "--dry-run", "--json"},
        {"--diff", "../start/TOVALINE.CFG"},
    };
    const fs::path config = Dir / "bbs" / "TOVALINE.CFG";
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args.front());
        std::vector<std::string> line = {"-C", "../bbs"};
        line.insert(line.end(), args.begin(), args.end());
        WriteFile(Dir / "start" / "one.json", OneRecordDocument());
        ASSERT_EQ(mkfifo(config.c_str(), 0644), 0);
        const auto withFifo = Tree(Dir);
        Outcome fifo = RunProgram(Dir / "start", line);
        EXPECT_EQ(Tree(Dir), withFifo);
        fs::remove(config);
        ASSERT_TRUE(MakeSocketFile(config));
        const auto withSocket = Tree(Dir);
        Outcome socket = RunProgram(Dir / "start", line);
        EXPECT_EQ(Tree(Dir), withSocket);
        fs::remove(config);
        EXPECT_EQ(fifo.ExitCode, 5) << fifo.Err;
        EXPECT_EQ(socket.ExitCode, 5) << socket.Err;
        EXPECT_NE(fifo.Err.find("TOVALINE.CFG is not an ordinary file"), std::string::npos) << fifo.Err;
        EXPECT_EQ(socket.Err, fifo.Err);
        EXPECT_EQ(fifo.Out, "");
        EXPECT_EQ(socket.Out, "");
    }
    // The file --diff compares with.
    ASSERT_EQ(mkfifo((Dir / "start" / "fifo.cfg").c_str(), 0644), 0);
    ASSERT_TRUE(MakeSocketFile(Dir / "start" / "socket.cfg"));
    Outcome fifo = RunProgram(Dir / "start", {"--diff", "fifo.cfg"});
    Outcome socket = RunProgram(Dir / "start", {"--diff", "socket.cfg"});
    EXPECT_EQ(fifo.ExitCode, 5);
    EXPECT_EQ(fifo.Err, "configmaker: fifo.cfg: fifo.cfg is not an ordinary file\n");
    EXPECT_EQ(socket.ExitCode, 5);
    EXPECT_EQ(socket.Err, "configmaker: socket.cfg: socket.cfg is not an ordinary file\n");
}

// --set and --apply save in DIR as the editor does: the old file is the
// backup, and standard output tells each field that changed.
TEST_F(CommandLineRun, SetAndApplySaveInTheDirectoryNamed)
{
    Seed(Record("3") + Record("1", "y"));
    const auto startBefore = Tree(Dir / "start");
    Outcome set = RunProgram(Dir / "start", {"-C", "../bbs", "--set", "2.FilesToSwap=4", "--set", "2.TieToLast=n"});
    EXPECT_EQ(set.ExitCode, 0) << set.Err;
    EXPECT_EQ(set.Out,
              "record 2 FilesToSwap: \"1\" -> \"4\"\n"
              "record 2 TieToLast: \"y\" -> \"n\"\n"
              "TOVALINE.CFG: changed\n");
    EXPECT_EQ(set.Err, "");
    EXPECT_EQ(ReadFile(Dir / "bbs" / "TOVALINE.CFG"), Record("3") + Record("4"));
    EXPECT_EQ(ReadFile(Dir / "bbs" / "TL_CFG.BAK"), Record("3") + Record("1", "y"));

    WriteFile(Dir / "bbs" / "one.json", OneRecordDocument());
    Outcome apply = RunProgram(Dir / "start", {"-C", "../bbs", "--apply", "one.json", "--json"});
    EXPECT_EQ(apply.ExitCode, 0) << apply.Err;
    EXPECT_EQ(apply.Out.rfind("{\"changed\": true, \"before\": [\n", 0), 0u) << apply.Out;
    EXPECT_NE(apply.Out.find("\"after\": [\n  {\"MasterPath\": \"C:\\\\BBS\", \"MasterName\": \"MASTER.DAT\", "
                             "\"SwapPath\": \"D:\\\\SWAP\", \"SwapName\": \"SWAP\", \"FilesToSwap\": \"2\", "
                             "\"TieToLast\": \"n\"}\n]}\n"),
              std::string::npos)
        << apply.Out;
    EXPECT_EQ(ReadFile(Dir / "bbs" / "TOVALINE.CFG"), Record("2"));
    EXPECT_EQ(ReadFile(Dir / "bbs" / "TL_CFG.BAK"), Record("3") + Record("4"));
    EXPECT_EQ(Tree(Dir / "start"), startBefore);

    // What the last save changed, from the backup to the configuration.
    Outcome diff = RunProgram(Dir / "bbs", {"--diff", "TL_CFG.BAK"});
    EXPECT_EQ(diff.ExitCode, 1);
    EXPECT_EQ(diff.Out.rfind("record 1 FilesToSwap: \"3\" -> \"2\"\nrecord 2 MasterPath: \"C:\\BBS\" -> (none)\n", 0),
              0u)
        << diff.Out;
}

// A second hard link to TOVALINE.CFG does not follow a save: the new
// records take the name's place, and the other name keeps the old ones.
TEST_F(CommandLineRun, ASaveLeavesASecondHardLinkWithTheOldRecords)
{
    Seed(Record("3"));
    const fs::path bbs = Dir / "bbs";
    fs::create_hard_link(bbs / "TOVALINE.CFG", bbs / "other.cfg");
    Outcome set = RunProgram(bbs, {"--set", "1.FilesToSwap=4"});
    EXPECT_EQ(set.ExitCode, 0) << set.Err;
    EXPECT_EQ(set.Err, "");
    EXPECT_EQ(ReadFile(bbs / "TOVALINE.CFG"), Record("4"));
    EXPECT_EQ(ReadFile(bbs / "other.cfg"), Record("3"));
    EXPECT_EQ(ReadFile(bbs / "TL_CFG.BAK"), Record("3"));
    EXPECT_EQ(fs::hard_link_count(bbs / "TOVALINE.CFG"), 1u);
}

struct NamedCase {
    const char* Name;
    std::function<void(CommandLineRun&)> Prepare;  // may be empty
    std::vector<std::string> Args;                 // after -C DIR
    int ExitCode;
    const char* After;  // all of standard error behind "configmaker: DIR/TOVALINE.CFG"; nullptr: not looked at
};

// With -C, every line on standard error names the configuration by its
// path, so that a loop over many nodes shows which one spoke: lines about
// TOVALINE.CFG name it so instead, the others name it first. Each kind of
// line the program makes, from the listings, the checks, the documents,
// the load, the save's refusals and the command's own.
TEST_F(CommandLineRun, WithADirectoryEveryLineOnStandardErrorNamesTheConfigurationByItsPath)
{
    auto seed = [](std::string bytes) { return [bytes](CommandLineRun& t) { t.Seed(bytes); }; };
    auto document = [](std::string bytes, std::string text) {
        return [bytes, text](CommandLineRun& t) {
            t.Seed(bytes);
            std::ofstream(t.Dir / "bbs" / "r.json") << text;
        };
    };
    const std::string tooLong = Record().replace(33, 1, 1, char(20));
    const NamedCase cases[] = {
        {"check, a rule broken",
         seed(Record() + Record("9")),
         {"--check"},
         65,
         ": record 2: FilesToSwap is \"9\", more than 5\n"},
        {"check, a length beyond the capacity", seed(tooLong), {"--check"}, 65, nullptr},
        {"list, a partial record",
         seed(Record() + "cut"),
         {"--list"},
         100,
         ": 96 bytes is not a whole number of 93-byte records\n"},
        {"json, a directory",
         [](CommandLineRun& t) { fs::create_directory(t.Dir / "bbs" / "TOVALINE.CFG"); },
         {"--json"},
         5,
         ": TOVALINE.CFG is a directory\n"},
        {"set, a record the file does not hold",
         seed(Record()),
         {"--set", "2.SwapName=S"},
         65,
         ": record 2: SwapName cannot be set: TOVALINE.CFG holds 1 record\n"},
        {"set, a value too long", seed(Record()), {"--set", "1.SwapName=SWAPSWAPS"}, 65, nullptr},
        {"set, a read-only file",
         [](CommandLineRun& t) {
             t.Seed(Record());
             fs::permissions(t.Dir / "bbs" / "TOVALINE.CFG", fs::perms::owner_read);
         },
         {"--set", "1.SwapName=S"},
         5,
         ": cannot load: TOVALINE.CFG is read-only\n"},
        {"set, the name a directory",
         [](CommandLineRun& t) { fs::create_directory(t.Dir / "bbs" / "TOVALINE.CFG"); },
         {"--set", "1.SwapName=S"},
         5,
         nullptr},
        {"apply, not JSON",
         document(Record(), "[]"),
         {"--apply", "r.json"},
         65,
         ": r.json: line 1, column 1: an object expected\n"},
        {"apply, an unknown key and a field missing",
         document(Record(), R"({"records": [{"Note": 1}], "x": 2})"),
         {"--apply", "r.json"},
         65,
         nullptr},
        {"apply, no such document",
         seed(Record()),
         {"--apply", "none.json"},
         2,
         ": none.json: cannot read: no such file or directory\n"},
        {"apply, a damaged file",
         document(Record() + "cut", R"({"records": []})"),
         {"--apply", "r.json"},
         100,
         nullptr},
        {"diff, no other file", seed(Record()), {"--diff", "TL_CFG.BAK"}, 2, nullptr},
        {"diff, the other cut short",
         [](CommandLineRun& t) {
             t.Seed(Record());
             std::ofstream(t.Dir / "bbs" / "other.cfg") << "x";
         },
         {"--diff", "other.cfg"},
         100,
         ": other.cfg: 1 bytes is not a whole number of 93-byte records\n"},
    };
    for (const std::string& dir : {(Dir / "bbs").string(), std::string("../bbs/")}) {
        const std::string path = (dir.ends_with("/") ? dir : dir + "/") + "TOVALINE.CFG";
        for (const NamedCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + " in " + dir);
            if (c.Prepare) c.Prepare(*this);
            std::vector<std::string> args = {"-C", dir};
            args.insert(args.end(), c.Args.begin(), c.Args.end());
            Outcome run = RunProgram(Dir / "start", args);
            EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
            EXPECT_EQ(run.Out, "");
            const std::string lead = "configmaker: " + path;
            if (c.After != nullptr) {
                EXPECT_EQ(run.Err, lead + c.After);
            }
            EXPECT_FALSE(run.Err.empty());
            std::istringstream lines(run.Err);
            for (std::string line; std::getline(lines, line);)
                EXPECT_TRUE(line.starts_with(lead + ": ") || line.starts_with(lead + " ")) << line;
            Reset();
        }
    }
    // The directory that cannot be entered, and output that cannot be
    // written, are the node's too.
    Outcome missing = RunProgram(Dir / "start", {"-C", "../nowhere", "--list"});
    EXPECT_EQ(missing.ExitCode, 3);
    EXPECT_EQ(missing.Err,
              "configmaker: ../nowhere/TOVALINE.CFG: cannot change to directory \"../nowhere\": No such file or "
              "directory\n");
    Outcome full = RunProgram(Dir / "start", {"-C", "../bbs", "--list"}, "/dev/full");
    EXPECT_EQ(full.ExitCode, 1);
    EXPECT_EQ(full.Err, "configmaker: ../bbs/TOVALINE.CFG: cannot write to standard output: No space left on device\n");
}

// A node whose file is damaged: --apply --repair replaces it under the
// save's lock and keeps every damaged byte as the backup; the next run
// finds it sound and unchanged.
TEST_F(CommandLineRun, RepairMendsADamagedNodeAndTheNextRunFindsItSound)
{
    const std::string damaged = Record() + Record() + Record() + Record() + "x";
    Seed(damaged);
    WriteFile(Dir / "bbs" / "TL_CFG.BAK", "an older backup");
    WriteFile(Dir / "bbs" / "one.json",
              R"({"records": [{"MasterPath": "C:\\BBS", "MasterName": "MASTER.DAT", "SwapPath": "D:\\SWAP", )"
              R"("SwapName": "SWAP", "FilesToSwap": "2", "TieToLast": "n"}]})");
    Outcome repair = RunProgram(Dir / "start", {"-C", "../bbs", "--apply", "one.json", "--repair"});
    EXPECT_EQ(repair.ExitCode, 0) << repair.Err;
    EXPECT_EQ(repair.Err, "");
    EXPECT_TRUE(
        repair.Out.ends_with("record 1 TieToLast: (none) -> \"n\"\n"
                             "TOVALINE.CFG: repaired: 373 bytes is more than 3 records of 93 bytes; that "
                             "file is now TL_CFG.BAK\n"))
        << repair.Out;
    EXPECT_EQ(ReadFile(Dir / "bbs" / "TOVALINE.CFG"), Record("2"));
    EXPECT_EQ(ReadFile(Dir / "bbs" / "TL_CFG.BAK"), damaged);

    Outcome again = RunProgram(Dir / "start", {"-C", "../bbs", "--apply", "one.json", "--repair", "--json"});
    EXPECT_EQ(again.ExitCode, 0) << again.Err;
    EXPECT_EQ(again.Out.rfind("{\"changed\": false, \"repaired\": false, \"before\": [\n", 0), 0u) << again.Out;
    EXPECT_EQ(ReadFile(Dir / "bbs" / "TL_CFG.BAK"), damaged);
}

// The program started with these arguments in dir, its output thrown away.
pid_t StartProgram(const fs::path& dir, const std::vector<std::string>& args)
{
    // Returns without waiting, which lets two runs overlap. The caller must pass the result to
    // ExitCodeOf, or the finished child stays unreaped.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // With both output streams thrown away there is no pipe to drain, so the child cannot block on
    // its output while the test waits for another one.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = {const_cast<char*>(CONFIGMAKER_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // A failed spawn leaves pid without a defined value, so it is set back to -1, which ExitCodeOf
    // turns into a failure.
    if (posix_spawn(&pid, CONFIGMAKER_BINARY, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int ExitCodeOf(pid_t pid)
{
    int status;
    // The check for a negative pid matters: waitpid with -1 waits for any child at all and could
    // reap the other run.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Two scripts setting different fields at the same moment: each reads the
// records under the lock its save takes, so neither change is lost.
TEST_F(CommandLineRun, TwoSetsAtOnceNeverLoseAChange)
{
    Seed(Record());
    const fs::path bbs = Dir / "bbs";
    // Whether two runs really overlap depends on scheduling, so a single round would prove little.
    // Many rounds raise the chance of hitting the moment between reading and saving.
    constexpr int Rounds = 150;
    int lost = 0;
    for (int round = 0; round < Rounds; ++round) {
        // The names differ in every round, so a lost change cannot hide. In round 7 the file must
        // hold M7.DAT and S7; if one run overwrote the other's change, M6.DAT or S6 would still be
        // there.
        const std::string master = "M" + std::to_string(round) + ".DAT";
        const std::string swap = "S" + std::to_string(round);
        pid_t first = StartProgram(bbs, {"--set", "1.MasterName=" + master});
        pid_t second = StartProgram(bbs, {"--set", "1.SwapName=" + swap});
        ASSERT_EQ(ExitCodeOf(first), 0) << round;
        ASSERT_EQ(ExitCodeOf(second), 0) << round;
        const std::string expected = RecordBytes({"C:\\BBS", master, "D:\\SWAP", swap, "3", "n"});
        // Counted instead of asserted, so that the final message tells how many of the rounds went
        // wrong.
        if (ReadFile(bbs / "TOVALINE.CFG") != expected) ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << Rounds << " rounds";
}

// Two directories whose TOVALINE.CFG are symbolic links to one shared file,
// and a script in each setting a field of its own at the same moment: both
// lock where the shared file is, so neither change is lost, and neither
// removes a file the other's save is using there.
TEST_F(CommandLineRun, TwoSetsThroughTwoLinksToOneFileNeverLoseAChange)
{
    const fs::path shared = Dir / "shared";
    const fs::path linked[2] = {Dir / "one", Dir / "two"};
    fs::create_directory(shared);
    std::ofstream(shared / "TOVALINE.CFG", std::ios::binary) << Record();
    for (const fs::path& dir : linked) {
        fs::create_directory(dir);
        fs::create_symlink("../shared/TOVALINE.CFG", dir / "TOVALINE.CFG");
    }
    constexpr int Rounds = 150;
    int lost = 0;
    for (int round = 0; round < Rounds; ++round) {
        const std::string master = "M" + std::to_string(round) + ".DAT";
        const std::string swap = "S" + std::to_string(round);
        pid_t first = StartProgram(linked[0], {"--set", "1.MasterName=" + master});
        pid_t second = StartProgram(linked[1], {"--set", "1.SwapName=" + swap});
        ASSERT_EQ(ExitCodeOf(first), 0) << round;
        ASSERT_EQ(ExitCodeOf(second), 0) << round;
        const std::string expected = RecordBytes({"C:\\BBS", master, "D:\\SWAP", swap, "3", "n"});
        if (ReadFile(shared / "TOVALINE.CFG") != expected) ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << Rounds << " rounds";
    for (const fs::path& dir : linked) EXPECT_TRUE(fs::is_symlink(dir / "TOVALINE.CFG"));
    for (const auto& entry : fs::directory_iterator(shared))
        EXPECT_TRUE(entry.path().filename() == "TOVALINE.CFG" || entry.path().filename() == "TOVALINE.LCK")
            << entry.path() << " left behind";
}

// The editor's "save & quit" on a terminal while another writer holds the
// lock: the line saying it waits shows on the terminal, and the save goes
// on when the lock is let go; Ctrl-C during the wait ends the run with 255
// and nothing saved.
TEST_F(CommandLineRun, TheEditorsSaveWaitsOnTheTerminalForAnotherWritersLock)
{
    const fs::path bbs = Dir / "bbs";
    for (bool breakIn : {false, true}) {
        SCOPED_TRACE(breakIn ? "Ctrl-C during the wait" : "the lock let go");
        Seed(Record("1"));
        std::error_code ignored;
        fs::remove(bbs / "TL_CFG.BAK", ignored);
        int held = open((bbs / "TOVALINE.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        PtySession session;
        PtyOptions o;
        o.Program = CONFIGMAKER_BINARY;
        o.Env = {"LC_ALL=C.UTF-8"};
        o.WorkDir = bbs.string();
        ASSERT_TRUE(session.Start(o)) << session.Error();
        ASSERT_TRUE(session.WaitForText("Total Number of Records =  1", 5000)) << session.ScreenText();
        session.Send("\x1b[C\x1b[C\r");  // Right, Right from "edit record": save & quit
        ASSERT_TRUE(session.WaitForText("are you shure you want to quit?", 5000)) << session.ScreenText();
        session.Send("y\r");
        EXPECT_TRUE(session.WaitForText("another save is under way; waiting for it to end", 10000))
            << session.ScreenText();
        EXPECT_FALSE(fs::exists(bbs / "TL_CFG.BAK")) << "saved while the lock was held";
        if (breakIn) {
            session.Send("\x03");
            EXPECT_EQ(session.WaitExit(10000), 255);
            EXPECT_FALSE(fs::exists(bbs / "TL_CFG.BAK")) << "saved after Ctrl-C";
        } else {
            close(held);
            held = -1;
            EXPECT_EQ(session.WaitExit(10000), 0);
            EXPECT_EQ(ReadFile(bbs / "TL_CFG.BAK"), Record("1"));
        }
        EXPECT_EQ(ReadFile(bbs / "TOVALINE.CFG"), Record("1"));
        if (held >= 0) close(held);
    }
}

// --wait SECONDS bounds how long a script waits for another writer's lock:
// once it is over, the run ends with 5 and a line, and nothing is touched.
// A wrong value is a wrong command line.
TEST_F(CommandLineRun, WaitBoundsHowLongAScriptWaitsForAnotherSave)
{
    const fs::path bbs = Dir / "bbs";
    Seed(Record());
    ASSERT_EQ(RunProgram(bbs, {"--set", "1.FilesToSwap=2"}).ExitCode, 0);
    int held = open((bbs / "TOVALINE.LCK").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const auto before = Tree(Dir);
    for (const char* form : {"--wait=0", "--wait=1"}) {
        SCOPED_TRACE(form);
        Outcome run = RunProgram(bbs, {"--set", "1.FilesToSwap=4", form});
        EXPECT_EQ(run.ExitCode, 5) << run.Err;
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err,
                  "configmaker: TOVALINE.CFG: cannot save: another save holds the lock on the current directory\n");
        EXPECT_EQ(Tree(Dir), before) << "a file changed";
    }
    close(held);
    Outcome run = RunProgram(bbs, {"--apply", "-", "--wait", "0", "--dry-run"});
    EXPECT_NE(run.ExitCode, 64) << run.Err;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--set", "1.FilesToSwap=4", "--wait=-1"},
             {"--set", "1.FilesToSwap=4", "--wait=1.5"},
             {"--set", "1.FilesToSwap=4", "--wait="},
             {"--set", "1.FilesToSwap=4", "--wait=86401"},
             {"--list", "--wait=1"},
             {"--wait=1"},
         }) {
        Outcome wrong = RunProgram(bbs, args);
        EXPECT_EQ(wrong.ExitCode, 64) << args.back();
        EXPECT_NE(wrong.Err.find("--wait"), std::string::npos) << wrong.Err;
    }
    EXPECT_EQ(ReadFile(bbs / "TOVALINE.CFG"), Record("2"));
}

// The kinds of lock a user can take on a file or directory it may open.
enum StrangerLock { slFlockShared, slFlockExclusive, slPosixRead, slPosixWrite, slOfdRead, slOfdWrite };
constexpr StrangerLock StrangerLocks[] = {
    slFlockShared, slFlockExclusive, slPosixRead, slPosixWrite, slOfdRead, slOfdWrite};
const char* const StrangerLockNames[] = {
    "flock shared", "flock exclusive", "fcntl read", "fcntl write", "OFD read", "OFD write"};

// Another user, as setpriv --reuid --regid --clear-groups makes one, holding
// a lock of that kind on path for as long as it lives, opened as it may
// (for reading and writing, else for reading). held: whether it got the
// lock.
class Stranger {
public:
    Stranger(uid_t uid, gid_t gid, const fs::path& path, StrangerLock kind)
    {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            char got = '0';
            if (setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 && setresuid(uid, uid, uid) == 0) {
                int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
                if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
                struct flock range {};
                range.l_type = kind == slPosixRead || kind == slOfdRead ? F_RDLCK : F_WRLCK;
                range.l_whence = SEEK_SET;
                bool ofd = kind == slOfdRead || kind == slOfdWrite;
                if (fd >= 0 && (kind == slFlockShared || kind == slFlockExclusive))
                    got = flock(fd, kind == slFlockShared ? LOCK_SH | LOCK_NB : LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
                else if (fd >= 0)
                    got = fcntl(fd, ofd ? F_OFD_SETLK : F_SETLK, &range) == 0 ? '1' : '0';
            }
            (void)!write(ready[1], &got, 1);
            for (;;) pause();
        }
        close(ready[1]);
        char got = 0;
        if (pid_ > 0 && read(ready[0], &got, 1) == 1) Held = got == '1';
        close(ready[0]);
    }
    ~Stranger()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;

    bool Held = false;

private:
    pid_t pid_ = -1;
};

// A user who may read the directory and its files but write none of them
// holds every kind of lock on everything there it can open, the directory
// itself and the lock's file included: no save waits for it.
TEST_F(CommandLineRun, NoLockOfAUserWhoMayNotWriteTheDirectoryDelaysASave)
{
    if (geteuid() != 0) GTEST_SKIP() << "another user's locks need root to start that user";
    const struct passwd* nobody = getpwnam("nobody");
    const struct group* nogroup = getgrnam("nogroup");
    ASSERT_NE(nobody, nullptr);
    ASSERT_NE(nogroup, nullptr);
    const fs::path bbs = Dir / "bbs";
    fs::permissions(Dir, fs::perms(0755));
    fs::permissions(bbs, fs::perms(0755));
    Seed(Record());
    fs::permissions(bbs / "TOVALINE.CFG", fs::perms(0644));
    // A first save, so that whatever the save's lock needs is there.
    ASSERT_EQ(RunProgram(bbs, {"--set", "1.FilesToSwap=1"}).ExitCode, 0);
    std::vector<fs::path> opened = {bbs};
    for (const auto& entry : fs::directory_iterator(bbs)) opened.push_back(entry.path());
    int value = 1;
    for (const fs::path& path : opened)
        for (StrangerLock kind : StrangerLocks) {
            SCOPED_TRACE(path.filename().string() + ", " + StrangerLockNames[kind]);
            Stranger stranger(nobody->pw_uid, nogroup->gr_gid, path, kind);
            // What any reader can take on the directory, the stranger holds.
            bool readable = kind != slPosixWrite && kind != slOfdWrite;
            if (path == bbs && readable) {
                EXPECT_TRUE(stranger.Held) << "the stranger has no lock to stand in the way";
            }
            value = value % 5 + 1;
            Outcome run = RunProgram(bbs, {"--set", "1.FilesToSwap=" + std::to_string(value)});
            EXPECT_EQ(run.ExitCode, 0) << run.Err;
            EXPECT_EQ(ReadFile(bbs / "TOVALINE.CFG"), Record(std::to_string(value)));
        }
}

// What has the lock file's name before the first save, as someone other
// than the program put it there: what the save cannot lock safely is
// refused at once with 5 and a line, and nothing is touched, not even what
// a link leads to; a file only writers may open is the lock's file.
TEST_F(CommandLineRun, ALockFileThatIsNotSafeToLockIsRefusedAtOnce)
{
    struct PlantedCase {
        const char* Name;
        std::function<void(const fs::path& bbs, const fs::path& other)> Plant;
        mode_t DirectoryMode;
        int ExitCode;
        const char* Err;  // a part of standard error; "" for none
        int ModeAfter;    // the lock file's permissions after a save that went through
    };
    auto file = [](mode_t mode) {
        return [mode](const fs::path& bbs, const fs::path&) {
            std::ofstream(bbs / "TOVALINE.LCK") << "";
            chmod((bbs / "TOVALINE.LCK").c_str(), mode);
        };
    };
    const PlantedCase cases[] = {
        {"a symbolic link to another file",
         [](const fs::path& bbs, const fs::path& other) { fs::create_symlink(other, bbs / "TOVALINE.LCK"); },
         0755,
         5,
         "TOVALINE.CFG: cannot save: TOVALINE.LCK is a link, which the save's lock never follows\n",
         0},
        {"a symbolic link to nothing",
         [](const fs::path& bbs, const fs::path& other) {
             fs::create_symlink(other.string() + ".new", bbs / "TOVALINE.LCK");
         },
         0755,
         5,
         "TOVALINE.LCK is a link",
         0},
        {"a second name of another file",
         [](const fs::path& bbs, const fs::path& other) { fs::create_hard_link(other, bbs / "TOVALINE.LCK"); },
         0755,
         5,
         "TOVALINE.LCK is a link",
         0},
        {"a FIFO",
         [](const fs::path& bbs, const fs::path&) { mkfifo((bbs / "TOVALINE.LCK").c_str(), 0600); },
         0755,
         5,
         "TOVALINE.CFG: cannot save: TOVALINE.LCK is not an ordinary file\n",
         0},
        {"a directory",
         [](const fs::path& bbs, const fs::path&) { fs::create_directory(bbs / "TOVALINE.LCK"); },
         0755,
         5,
         "TOVALINE.CFG: cannot save: TOVALINE.LCK is a directory\n",
         0},
        {"a file others may read",
         file(0644),
         0755,
         5,
         "TOVALINE.CFG: cannot save: TOVALINE.LCK can be opened by users who may not save here\n",
         0},
        {"a file its group may open, in a directory its group may not write",
         file(0640),
         0755,
         5,
         "TOVALINE.LCK can be opened by users who may not save here",
         0},
        {"a file only its owner may open", file(0600), 0755, 0, "", 0600},
        {"a file its group may open, in a directory its group may write", file(0660), 0775, 0, "", 0660},
        // Opened to those who may use it; never narrowed.
        {"a file only its owner may open, in a directory its group may write", file(0600), 0775, 0, "", 0660},
        {"nothing yet", [](const fs::path&, const fs::path&) {}, 0755, 0, "", 0600},
        {"nothing yet, in a directory its group may write", [](const fs::path&, const fs::path&) {}, 0775, 0, "", 0660},
        {"nothing yet, in a directory anyone may write", [](const fs::path&, const fs::path&) {}, 0777, 0, "", 0666},
    };
    const fs::path bbs = Dir / "bbs";
    const fs::path other = Dir / "someone-else";
    for (const PlantedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Reset();
        Seed(Record());
        std::ofstream(other) << "another user's file";
        chmod(other.c_str(), 0644);
        chmod(bbs.c_str(), c.DirectoryMode);
        c.Plant(bbs, other);
        const auto before = Tree(Dir);
        Outcome run = RunProgram(bbs, {"--set", "1.FilesToSwap=4"});
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
        if (*c.Err == 0) {
            EXPECT_EQ(run.Err, "");
            EXPECT_EQ(ReadFile(bbs / "TOVALINE.CFG"), Record("4"));
            struct stat lock {};
            EXPECT_EQ(lstat((bbs / "TOVALINE.LCK").c_str(), &lock), 0);
            EXPECT_TRUE(S_ISREG(lock.st_mode));
            EXPECT_EQ(lock.st_mode & 07777, mode_t(c.ModeAfter));
        } else {
            EXPECT_EQ(run.Out, "");
            EXPECT_NE(run.Err.find(c.Err), std::string::npos) << run.Err;
            EXPECT_EQ(Tree(Dir), before) << "a file changed";
        }
        EXPECT_EQ(ReadFile(other), "another user's file");
        EXPECT_FALSE(fs::exists(other.string() + ".new"));
        std::error_code ignored;
        fs::remove_all(bbs / "TOVALINE.LCK", ignored);
        fs::remove(other, ignored);
    }
}

// A configuration the editor saved, listed with --json and applied: to the
// same directory it changes nothing, to a fresh one it gives the same
// bytes, and --diff finds the two the same.
TEST_F(CommandLineRun, WhatJsonListsApplyMakesAgainByteForByte)
{
    // Reset leaves this directory empty, so the editor starts with no records and everything saved
    // below comes from the keys.
    const fs::path edited = Dir / "bbs";
    PtySession session;
    PtyOptions o;
    o.Program = CONFIGMAKER_BINARY;
    o.Env = {"LC_ALL=C.UTF-8"};
    o.WorkDir = edited.string();
    ASSERT_TRUE(session.Start(o)) << session.Error();
    ASSERT_TRUE(session.WaitForText("Total Number of Records =  0", 5000)) << session.ScreenText();
    // Sends keys, waits for the expected text when there is one, then lets the screen fall quiet
    // so that the next keys do not run ahead of the editor.
    auto keys = [&](const std::string& sent, const char* thenShown = nullptr) {
        session.Send(sent);
        if (thenShown) {
            EXPECT_TRUE(session.WaitForText(thenShown, 5000)) << session.ScreenText();
        }
        session.WaitQuiet(50, 1000);
    };
    keys("\r");
    // Fills the first five fields. The sixth is left with Enter alone and is saved as "n", as the
    // comparison further down shows.
    for (const char* value : {"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3"}) keys(std::string(value) + "\r");
    keys("\r", "Total Number of Records =  1");
    // The second record from the first one's values: a path longer, 5 files,
    // tied to the last.
    keys("\r");
    // The field starts with the first record's path, and typing adds to its end: "C:\BBS" becomes
    // "C:\BBS\2".
    keys("\\2\r");
    // Three Enters pass over the master name, the swap path and the swap name, which keep the
    // values copied from the first record.
    keys("\r\r\r");
    const std::string backspace = "\x7f";
    // The one-character field is full of the old value, so "3" is erased before "5" is typed; the
    // next line turns "n" into "y" the same way.
    keys(backspace + "5\r");
    keys(backspace + "y\r");
    keys("\r", "Total Number of Records =  2");
    keys("\x1b[C\x1b[C\r", "are you shure you want to quit?");
    // Sent directly and not through keys, because the program ends on this answer and there is no
    // screen left to settle.
    session.Send("y\r");
    ASSERT_EQ(session.WaitExit(5000), 0);
    const std::string saved = ReadFile(edited / "TOVALINE.CFG").value_or("");
    // Fatal on a mismatch, since every later step takes these saved bytes as its reference.
    ASSERT_EQ(saved,
              RecordBytes({"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3", "n"}) +
                  RecordBytes({"C:\\BBS\\2", "MASTER.DAT", "D:\\SWAP", "SWAP", "5", "y"}));

    const std::string listing = (Dir / "listing.json").string();
    // Creates the file empty, because RunProgram opens its output file without creating it.
    std::ofstream(listing).close();
    ASSERT_EQ(RunProgram(edited, {"--json"}, listing.c_str()).ExitCode, 0);
    // The listing becomes the child's standard input, which the "-" after --apply stands for.
    Outcome same = RunProgram(edited, {"--apply", "-"}, nullptr, "", listing.c_str());
    EXPECT_EQ(same.ExitCode, 0) << same.Err;
    EXPECT_EQ(same.Out, "TOVALINE.CFG: unchanged\n");
    // The editor had no older file to keep, and applying equal records saves nothing, so no backup
    // may have appeared by now.
    EXPECT_FALSE(fs::exists(edited / "TL_CFG.BAK"));

    const fs::path fresh = Dir / "fresh";
    fs::create_directory(fresh);
    Outcome made = RunProgram(fresh, {"--apply", listing});
    EXPECT_EQ(made.ExitCode, 0) << made.Err;
    EXPECT_EQ(ReadFile(fresh / "TOVALINE.CFG"), saved);
    // A first save into an empty directory has no old file to turn into a backup.
    EXPECT_FALSE(fs::exists(fresh / "TL_CFG.BAK"));
    EXPECT_EQ(RunProgram(fresh, {"--diff", (edited / "TOVALINE.CFG").string()}).ExitCode, 0);
}

// Glyphs only where the locale takes UTF-8; JSON is UTF-8 in any locale.
TEST_F(CommandLineRun, TheLocaleDecidesHowTheListingShowsAByte)
{
    std::string record = Record();
    // Byte 0 of the record is the length of the first field and its text starts at byte 1.
    // "C:\BBS" fills bytes 1 to 6, so 1 + 6 = 7 is the first byte behind it.
    record[1 + 6] = '\x01';  // a control byte behind "C:\BBS"
    // The length goes from 6 to 7 so that the added byte counts as part of the path; otherwise it
    // would lie in the unused rest of the field.
    record[0] = 7;
    Seed(record);
    struct LocaleCase {
        const char* Locale;
        const char* Option;
        const char* Shown;
    };
    // The same byte 0x01 is expected as the PC glyph U+263A or as the escape \x01. The JSON rows
    // also double the backslash, as JSON strings require.
    const LocaleCase cases[] = {
        {"C.UTF-8", "--list", "\"C:\\BBS\u263A\""},
        {"C", "--list", "\"C:\\BBS\\x01\""},
        {"C.UTF-8", "--json", "\"C:\\\\BBS\u263A\""},
        {"C", "--json", "\"C:\\\\BBS\u263A\""},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(std::string(c.Locale) + " " + c.Option);
        Outcome run = RunProgram(Dir / "start", {"-C", "../bbs", c.Option}, nullptr, c.Locale);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_NE(run.Out.find(c.Shown), std::string::npos) << run.Out;
    }
}

// -C DIR on a terminal: the editor loads DIR's configuration and saves it
// there, with its backup, and leaves the starting directory alone.
TEST_F(CommandLineRun, TheEditorWorksInTheDirectoryNamed)
{
    const std::string old = Record("1");
    Seed(old);
    const auto startBefore = Tree(Dir / "start");
    PtySession session;
    PtyOptions o;
    o.Program = CONFIGMAKER_BINARY;
    o.Args = {"-C", "../bbs"};
    o.Env = {"LC_ALL=C.UTF-8"};
    o.WorkDir = (Dir / "start").string();
    ASSERT_TRUE(session.Start(o)) << session.Error();
    ASSERT_TRUE(session.WaitForText("Total Number of Records =  1", 5000)) << session.ScreenText();
    session.Send("\x1b[C\x1b[C\r");  // Right, Right from "edit record": save & quit
    ASSERT_TRUE(session.WaitForText("are you shure you want to quit?", 5000)) << session.ScreenText();
    session.Send("y\r");
    EXPECT_EQ(session.WaitExit(5000), 0);

    EXPECT_EQ(ReadFile(Dir / "bbs" / "TOVALINE.CFG"), old);
    EXPECT_EQ(ReadFile(Dir / "bbs" / "TL_CFG.BAK"), old);
    // The configuration, its backup and the save's lock file.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "bbs"), fs::directory_iterator()), 3);
    EXPECT_TRUE(fs::is_regular_file(Dir / "bbs" / "TOVALINE.LCK"));
    EXPECT_EQ(Tree(Dir / "start"), startBefore);
}

}  // namespace
