// SPDX-License-Identifier: MIT
// The command line: what each argument list asks for, what a wrong one is
// told, and the help, usage and version texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/version.h"
#include "program_harness.h"

namespace {

// Tables of argument lists are parsed one row at a time, and the filled CommandLine is compared
// with what the row expects. Parsed puts a program name in front of the arguments, and ProblemOf
// turns the counted message into a string that can be searched. Rows that expect a usage error
// check a part of the message and skip the other results. The later tests capture the usage, help
// and version writers through Written and search their text. The charset rows share one
// environment variable, which each row sets or clears before it parses.
struct CommandLineCase {
    const char* Name;
    std::vector<const char*> Args;  // after the program's name
    CommandLineAction Action;
    const char* Directory;  // nullptr: none given
    const char* Problem;    // a part of the message, for a usage error
};

PRINT_CASE_BY_NAME(CommandLineCase)

CommandLine Parsed(const std::vector<const char*>& args)
{
    // The parser is handed a list shaped like main's, so slot 0 is a program name and the case's
    // own arguments start at 1: {"-C", "/a"} gives a count of 3.
    std::vector<const char*> argv = {"configmaker"};
    argv.insert(argv.end(), args.begin(), args.end());
    CommandLine line;
    ParseCommandLine(int(argv.size()), argv.data(), line);
    return line;
}

std::string ProblemOf(const CommandLine& line)
{
    return std::string(reinterpret_cast<const char*>(line.Problem.Chars), line.Problem.Len);
}

// --set N.FIELD=VALUE: the record and field parsed, the value kept as given
// (an "=" in it included), and every malformed setting a usage error.
struct SettingCase {
    const char* Name;
    std::vector<const char*> Args;
    // Records count from 1 and fields from 0, so "2.FilesToSwap=4" is expected as {2, 4, "4"}:
    // record 2, the fifth field, the value still as text.
    std::vector<FieldSetting> Expected;
    const char* Problem;  // a part of the message, for a usage error
};

PRINT_CASE_BY_NAME(SettingCase)

TEST(CommandLine, EachSettingNamesARecordAndAField)
{
    // 18446744073709551617 is 2 to the power 64 plus 1, which would wrap to a valid 1 in 64-bit
    // arithmetic, so that row fails if an overflow goes unnoticed. The value begins after the
    // first equals sign: "1.MasterName=A=B" gives "A=B". The literal "\x1b" stands apart from
    // "1.SwapName" because a hexadecimal escape takes in every hex digit that follows it.
    const SettingCase cases[] = {
        {"one", {"--set", "2.FilesToSwap=4"}, {{2, 4, "4"}}, nullptr},
        {"in the order given",
         {"--set", "3.TieToLast=y", "--set=1.MasterPath=C:\\BBS"},
         {{3, 5, "y"}, {1, 0, "C:\\BBS"}},
         nullptr},
        {"an empty value", {"--set", "1.SwapName="}, {{1, 3, ""}}, nullptr},
        {"an equals sign in the value", {"--set", "1.MasterName=A=B"}, {{1, 1, "A=B"}}, nullptr},
        {"a dot in the value", {"--set", "1.MasterName=LIST.TXT"}, {{1, 1, "LIST.TXT"}}, nullptr},
        {"the same field of two records",
         {"--set", "1.SwapName=A", "--set", "2.SwapName=B"},
         {{1, 3, "A"}, {2, 3, "B"}},
         nullptr},
        {"no equals sign", {"--set", "1.SwapName"}, {}, "--set takes N.FIELD=VALUE, not \"1.SwapName\""},
        {"no record", {"--set", "SwapName=A"}, {}, "--set takes N.FIELD=VALUE"},
        {"an empty record number", {"--set", ".SwapName=A"}, {}, "the record number must be 1 to 3"},
        {"record 0", {"--set", "0.SwapName=A"}, {}, "--set 0.SwapName: the record number must be 1 to 3"},
        {"record 4", {"--set", "4.SwapName=A"}, {}, "the record number must be 1 to 3"},
        {"a record number that overflows", {"--set", "18446744073709551617.SwapName=A"}, {}, "must be 1 to 3"},
        {"a record that is no number", {"--set", "x.SwapName=A"}, {}, "must be 1 to 3"},
        {"an unknown field", {"--set", "1.Swapname=A"}, {}, "--set 1.Swapname: no field \"Swapname\": MasterPath,"},
        {"no field", {"--set", "1.=A"}, {}, "no field \"\""},
        {"a field twice", {"--set", "1.SwapName=A", "--set", "1.SwapName=B"}, {}, "--set 1.SwapName given twice"},
        // Control bytes in a setting are shown, never sent to the terminal.
        {"no equals sign, control bytes", {"--set", "1.\x1b[2J"}, {}, "not \"1.\\x1B[2J\""},
        {"a record number with control bytes",
         {"--set",
          "\x1b"
          "1.SwapName=A"},
         {},
         "--set \\x1B1.SwapName: the record"},
        {"a field with control bytes",
         {"--set", "1.Swap\x9bName=A"},
         {},
         "--set 1.Swap\\x9BName: no field \"Swap\\x9BName\":"},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CommandLine line = Parsed(c.Args);
        if (c.Problem != nullptr) {
            // A failed assertion returns from the whole test, so the rows after it are not tried.
            ASSERT_EQ(line.Action, actUsageError);
            std::string problem = ProblemOf(line);
            EXPECT_NE(problem.find(c.Problem), std::string::npos) << problem;
            continue;
        }
        ASSERT_EQ(line.Action, actSet) << ProblemOf(line);
        // Must hold before the loop, which indexes Settings by the expected count and would
        // otherwise read entries that the parser did not fill.
        ASSERT_EQ(line.SettingCount, c.Expected.size());
        for (size_t i = 0; i < c.Expected.size(); ++i) {
            EXPECT_EQ(line.Settings[i].Record, c.Expected[i].Record) << i;
            EXPECT_EQ(line.Settings[i].Field, c.Expected[i].Field) << i;
            EXPECT_STREQ(line.Settings[i].Value, c.Expected[i].Value) << i;
        }
    }
}

// --json is the form of --set's and --apply's outcome, and --dry-run a
// flag of theirs; -C and the files named go where the run finds them.
TEST(CommandLine, TheWritingModesTakeTheirFilesAndFlags)
{
    // --dry-run comes before the action it belongs to and --json after it, so neither can be
    // judged until the whole list is read. The "-" is the value of --apply here; standing alone it
    // is refused as a file name.
    CommandLine apply = Parsed({"--dry-run", "--apply", "-", "--json", "-C", "/srv"});
    EXPECT_EQ(apply.Action, actApply);
    EXPECT_STREQ(apply.ApplyFile, "-");
    EXPECT_TRUE(apply.Json);
    EXPECT_TRUE(apply.DryRun);
    EXPECT_STREQ(apply.Directory, "/srv");
    CommandLine set = Parsed({"--set", "1.SwapName=A"});
    EXPECT_FALSE(set.Json);
    EXPECT_FALSE(set.DryRun);
    CommandLine diff = Parsed({"--diff=TL_CFG.BAK"});
    EXPECT_EQ(diff.Action, actDiff);
    EXPECT_STREQ(diff.OtherFile, "TL_CFG.BAK");
    // With no other action beside it, --json is the action itself and not a flag.
    CommandLine json = Parsed({"--json"});
    EXPECT_EQ(json.Action, actJson);
}

TEST(CommandLine, EachArgumentListAsksForOneThing)
{
    // Several rows hang on order. {"--help", "x"} is help because the answer is settled before "x"
    // is looked at, while {"-x", "--help"} is an error because "-x" comes first. In {"-hC", "/a"}
    // help ends the parse before C takes its value, so no directory is expected. After "-C" the
    // next argument is a value whatever it looks like, so {"-C", "--list"} names a directory.
    const CommandLineCase cases[] = {
        {"none", {}, actRun, nullptr, nullptr},
        {"help", {"--help"}, actHelp, nullptr, nullptr},
        {"short help", {"-h"}, actHelp, nullptr, nullptr},
        {"help answers at once", {"--help", "x"}, actHelp, nullptr, nullptr},
        {"version", {"--version"}, actVersion, nullptr, nullptr},
        {"list", {"--list"}, actList, nullptr, nullptr},
        {"json", {"--json"}, actJson, nullptr, nullptr},
        {"check", {"--check"}, actCheck, nullptr, nullptr},
        {"the same listing twice", {"--list", "--list"}, actList, nullptr, nullptr},
        {"-C and its value", {"-C", "/srv/bbs"}, actRun, "/srv/bbs", nullptr},
        {"-C joined to its value", {"-C/srv/bbs"}, actRun, "/srv/bbs", nullptr},
        {"--directory=", {"--directory=/srv/bbs", "--list"}, actList, "/srv/bbs", nullptr},
        {"--directory and its value", {"--check", "--directory", "/srv/bbs"}, actCheck, "/srv/bbs", nullptr},
        {"the last directory counts", {"-C", "/a", "-C", "/b"}, actRun, "/b", nullptr},
        {"short options together", {"-hC", "/a"}, actHelp, nullptr, nullptr},
        {"a directory named like an option", {"-C", "--list"}, actRun, "--list", nullptr},
        {"an empty directory", {"--directory="}, actRun, "", nullptr},
        {"unknown option", {"--verbose"}, actUsageError, nullptr, "unknown option \"--verbose\""},
        {"unknown option with a value", {"--colour=no"}, actUsageError, nullptr, "unknown option \"--colour\""},
        {"unknown short option", {"-x"}, actUsageError, nullptr, "unknown option \"-x\""},
        {"a prefix is not the option", {"--li"}, actUsageError, nullptr, "unknown option \"--li\""},
        {"a file name", {"TOVALINE.CFG"}, actUsageError, nullptr, "takes no file names, not \"TOVALINE.CFG\""},
        {"an empty argument", {""}, actUsageError, nullptr, "takes no file names"},
        {"a single dash", {"-"}, actUsageError, nullptr, "takes no file names, not \"-\""},
        {"after --", {"--", "--list"}, actUsageError, nullptr, "takes no file names, not \"--list\""},
        {"-C without a value", {"-C"}, actUsageError, nullptr, "\"-C\" needs a value (DIR)"},
        {"--directory without a value", {"--directory"}, actUsageError, nullptr, "\"--directory\" needs a value"},
        {"a value for a plain option", {"--list=all"}, actUsageError, nullptr, "\"--list\" takes no value"},
        {"two listings", {"--list", "--json"}, actUsageError, nullptr, "--list and --json cannot be used together"},
        {"check after json", {"--json", "--check"}, actUsageError, nullptr, "--json and --check"},
        {"a wrong argument before help", {"-x", "--help"}, actUsageError, nullptr, "\"-x\""},
        {"set", {"--set", "1.SwapName=SWAP"}, actSet, nullptr, nullptr},
        {"set joined to its value", {"--set=1.SwapName=SWAP"}, actSet, nullptr, nullptr},
        {"set, json and a dry run", {"--json", "--set", "2.TieToLast=y", "--dry-run"}, actSet, nullptr, nullptr},
        {"apply from standard input", {"--apply", "-", "--json"}, actApply, nullptr, nullptr},
        {"apply in DIR", {"-C", "/srv/bbs", "--apply=r.json", "--dry-run"}, actApply, "/srv/bbs", nullptr},
        {"diff", {"--diff", "TL_CFG.BAK"}, actDiff, nullptr, nullptr},
        {"set and apply",
         {"--set", "1.SwapName=A", "--apply", "-"},
         actUsageError,
         nullptr,
         "--set and --apply cannot be used together"},
        {"diff and set", {"--diff", "X", "--set", "1.SwapName=A"}, actUsageError, nullptr, "--diff and --set"},
        {"json and diff", {"--json", "--diff", "X"}, actUsageError, nullptr, "--json and --diff"},
        {"list and set", {"--list", "--set", "1.SwapName=A"}, actUsageError, nullptr, "--list and --set"},
        {"check and apply", {"--apply", "-", "--check"}, actUsageError, nullptr, "--apply and --check"},
        {"apply twice", {"--apply", "a", "--apply", "b"}, actUsageError, nullptr, "--apply is given once"},
        {"diff twice", {"--diff", "a", "--diff=b"}, actUsageError, nullptr, "--diff is given once"},
        {"a dry run alone", {"--dry-run"}, actUsageError, nullptr, "--dry-run goes with --set or --apply"},
        {"a dry run of a listing", {"--json", "--dry-run"}, actUsageError, nullptr, "--dry-run goes with"},
        {"a dry run of a diff", {"--dry-run", "--diff", "X"}, actUsageError, nullptr, "--dry-run goes with"},
        {"set without a value", {"--set"}, actUsageError, nullptr, "\"--set\" needs a value (N.FIELD=VALUE)"},
        {"apply without a file", {"--apply"}, actUsageError, nullptr, "\"--apply\" needs a value (FILE)"},
        {"a value for a dry run", {"--dry-run=yes"}, actUsageError, nullptr, "\"--dry-run\" takes no value"},
    };
    for (const CommandLineCase& c : cases) {
        CommandLine line = Parsed(c.Args);
        // Reported without ending the test, so one wrong row does not hide the others.
        EXPECT_EQ(line.Action, c.Action) << c.Name;
        if (c.Action == actUsageError) {
            std::string problem = ProblemOf(line);
            EXPECT_NE(problem.find(c.Problem), std::string::npos) << c.Name << ": " << problem;
            continue;
        }
        // Null and empty are different answers: without -C the directory is nullptr, while
        // "--directory=" gives "".
        if (c.Directory == nullptr)
            EXPECT_EQ(line.Directory, nullptr) << c.Name;
        else if (line.Directory == nullptr)
            ADD_FAILURE() << c.Name << ": no directory";
        else
            EXPECT_STREQ(line.Directory, c.Directory) << c.Name;
    }
}

// --charset and CONFIGMAKER_CHARSET: the option wins, an empty variable is
// none, and a value outside the three is a usage error naming them.
struct CharsetCase {
    const char* Name;
    std::vector<const char*> Args;
    const char* Environment;  // CONFIGMAKER_CHARSET; nullptr: not set
    // Not compared when Problem is set; those rows carry csAuto as a filler.
    Charset Expected;
    const char* Problem;  // a part of the message, for a usage error
};

PRINT_CASE_BY_NAME(CharsetCase)

TEST(CommandLine, TheCharsetFromTheOptionElseTheEnvironment)
{
    // A right option settles the choice before the variable is judged, so "--charset=cp437" beside
    // "koi8-r" is no error, while "--json" with the same variable is one. Control bytes are
    // expected in the message as \x and two capital hex digits.
    const CharsetCase cases[] = {
        {"neither", {}, nullptr, csAuto, nullptr},
        {"utf-8", {"--charset=utf-8"}, nullptr, csUtf8, nullptr},
        {"cp437 as the next argument", {"--charset", "cp437"}, nullptr, csCp437, nullptr},
        {"ascii in capitals", {"--charset=ASCII"}, nullptr, csAscii, nullptr},
        {"with a listing", {"--list", "--charset=ascii"}, nullptr, csAscii, nullptr},
        {"the environment", {}, "cp437", csCp437, nullptr},
        {"the option wins", {"--charset=utf-8"}, "ascii", csUtf8, nullptr},
        {"an empty variable is none", {}, "", csAuto, nullptr},
        {"a wrong option",
         {"--charset=latin1"},
         nullptr,
         csAuto,
         "--charset must be utf-8, cp437 or ascii, not \"latin1\""},
        {"an empty option", {"--charset="}, nullptr, csAuto, "--charset must be utf-8, cp437 or ascii, not \"\""},
        {"a wrong variable", {}, "utf8", csAuto, "CONFIGMAKER_CHARSET must be utf-8, cp437 or ascii, not \"utf8\""},
        {"a wrong variable with a listing", {"--json"}, "koi8-r", csAuto, "CONFIGMAKER_CHARSET must be"},
        {"a variable with control bytes",
         {},
         "\x1b]0;x\x07",
         csAuto,
         "CONFIGMAKER_CHARSET must be utf-8, cp437 or ascii, not \"\\x1B]0;x\\x07\""},
        {"an option with control bytes", {"--charset=\x1b[5m"}, nullptr, csAuto, "not \"\\x1B[5m\""},
        {"a wrong variable, a right option", {"--charset=cp437"}, "koi8-r", csCp437, nullptr},
        {"--charset without a value", {"--charset"}, nullptr, csAuto, "\"--charset\" needs a value (SET)"},
        // A closing "--" ends the options, not the choice they made.
        {"the option before --", {"--charset=ascii", "--"}, nullptr, csAscii, nullptr},
        {"the environment with --", {"--"}, "cp437", csCp437, nullptr},
        {"a wrong variable with --", {"--list", "--"}, "koi8-r", csAuto, "CONFIGMAKER_CHARSET must be"},
    };
    for (const CharsetCase& c : cases) {
        // Every row puts the variable into a known state, so neither the row before nor the shell
        // that started the tests can decide the result. The 1 lets setenv overwrite an existing
        // value.
        if (c.Environment != nullptr)
            setenv("CONFIGMAKER_CHARSET", c.Environment, 1);
        else
            unsetenv("CONFIGMAKER_CHARSET");
        CommandLine line = Parsed(c.Args);
        if (c.Problem != nullptr) {
            EXPECT_EQ(line.Action, actUsageError) << c.Name;
            std::string problem = ProblemOf(line);
            EXPECT_NE(problem.find(c.Problem), std::string::npos) << c.Name << ": " << problem;
            continue;
        }
        EXPECT_NE(line.Action, actUsageError) << c.Name;
        EXPECT_EQ(line.Glyphs, c.Expected) << c.Name;
    }
    // Leaves no value behind for tests that run later in this process. The checks in the loop
    // carry on after a failure, so a failing row still gets here.
    unsetenv("CONFIGMAKER_CHARSET");
}

// Runs one of the text writers against a real stream and gives back the bytes it wrote. The writer
// must leave the stream open, because it is used and closed here afterwards.
std::string Written(void (*write)(FILE*))
{
#ifdef _WIN32
    // No memory streams: a file of its own in the temporary directory.
    std::filesystem::path name = std::filesystem::temp_directory_path() / "configmaker-written.txt";
    // Opened for writing and reading at once, with any leftover content cut off. Binary mode keeps
    // newlines from turning into CR LF, so the checks can search for a plain "\n".
    FILE* out = _wfopen(name.c_str(), L"w+b");
    write(out);
    // C asks for a repositioning between writing to such a stream and reading from it; this one
    // also goes back to the first byte.
    std::rewind(out);
    std::string result;
    // c is an int so that EOF stays distinct from the byte 0xFF.
    for (int c; (c = std::fgetc(out)) != EOF;) result += char(c);
    // Closed before the removal, since Windows does not delete a file that the C runtime still
    // holds open.
    std::fclose(out);
    std::filesystem::remove(name);
    return result;
#else
    char* text = nullptr;
    size_t size = 0;
    // The stream grows its own buffer and stores the address and size through these two pointers,
    // so both variables must outlive it.
    FILE* out = open_memstream(&text, &size);
    write(out);
    // text and size are sure to be up to date only after a flush or a close, so the string is
    // built below this line.
    std::fclose(out);
    std::string result(text, size);
    // The buffer was allocated by the stream and is the caller's to free; result holds a copy.
    std::free(text);
    return result;
#endif
}

TEST(CommandLine, HelpHasTheUsageLineEveryOptionTheFilesAndTheExitCodes)
{
    const std::string usage = Written(WriteUsage);
    const std::string help = Written(WriteHelp);
    EXPECT_EQ(help.rfind(usage, 0), 0u) << "the help begins with the usage line";
    for (const char* option : {"-C DIR", "--list", "--json", "--check", "--charset=SET", "-h", "--version"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    // One line for each form: the actions exclude each other.
    for (const char* form : {"Usage: configmaker [-C DIR] [--charset=SET] [--no-alt-screen] [--screen-reader]\n",
                             "\n       configmaker [-C DIR] --list | --json | --check\n",
                             "\n       configmaker [-C DIR] --set N.FIELD=VALUE... [--dry-run] [--json]\n",
                             "\n       configmaker [-C DIR] --apply FILE [--dry-run] [--json]\n",
                             "\n       configmaker [-C DIR] --diff OTHER\n"})
        EXPECT_NE(usage.find(form), std::string::npos) << form;
    EXPECT_EQ(usage.find("[--list]"), std::string::npos) << usage;
    for (const char* line : {"  -C, --directory=DIR ",
                             "      --list ",
                             "      --json ",
                             "      --check ",
                             "      --set=N.FIELD=VALUE ",
                             "      --apply=FILE ",
                             "      --dry-run ",
                             "      --diff=OTHER ",
                             "      --charset=SET ",
                             "      --screen-reader ",
                             "  -h, --help ",
                             "      --version "})
        EXPECT_NE(help.find(line), std::string::npos) << line;
    for (const char* file : {"TOVALINE.CFG", "TL_CFG.BAK", "TOVALINE.$$$"})
        EXPECT_NE(help.find(file), std::string::npos) << file;
    for (const char* code : {"\n  0 ", "\n  1 ", "\n  64 ", "\n  65 ", "\n  128+N ", "\n  255 "})
        EXPECT_NE(help.find(code), std::string::npos) << code;
    // Every DOS number a host error becomes, and the two of partial records,
    // each on its own, so that no range takes in the program's own 64 and 65.
    std::vector<int> dosNumbers = {DosShortRead, DosShortWrite};
    for (int hostError = 1; hostError < 200; ++hostError) dosNumbers.push_back(DosErrorFromHost(hostError));
    for (int code : dosNumbers) EXPECT_NE(help.find("\n  " + std::to_string(code) + " "), std::string::npos) << code;
    EXPECT_EQ(help.find("2-162"), std::string::npos);
    size_t lineStart = 0;
    while (lineStart < help.size()) {
        size_t end = help.find('\n', lineStart);
        EXPECT_LE(end - lineStart, 79u) << help.substr(lineStart, end - lineStart);
        lineStart = end + 1;
    }
}

TEST(CommandLine, VersionInTheGnuForm)
{
    const std::string version = Written(WriteVersion);
    // CONFIGMAKER_VERSION has to be a string literal, since it is joined to its neighbours at
    // compile time. The match at 0 fixes the first two lines whole.
    EXPECT_EQ(version.rfind("configmaker " CONFIGMAKER_VERSION "\nCopyright (c) 2026 the ConfigMaker authors\n", 0), 0u)
        << version;
    EXPECT_NE(version.find("MIT"), std::string::npos);
    // A usage error must not look like success, nor like 255, which the help lists as a code of
    // its own.
    EXPECT_NE(UsageExitCode, 0);
    EXPECT_NE(UsageExitCode, 255);
}

}  // namespace
