// SPDX-License-Identifier: MIT
// The Windows configmaker.exe's command-line modes, run as an operator runs
// them: -C with a Windows path (a drive letter, backslashes, a space and a
// letter outside ASCII), the listings, the check, --set, --apply and --diff
// with their outputs, exit codes and the files they leave.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/config_files.h"
#include "tests/support/scratch_directory.h"

namespace {

// The program as wine sees it: the build's path on its Z: drive.
std::wstring ProgramPath()
{
    // CONFIGMAKER_EXE is joined straight after the drive, so it has to start with a slash:
    // /build/x.exe becomes Z:\build\x.exe once the loop has turned the slashes.
    std::wstring path = L"Z:" + std::filesystem::path(CONFIGMAKER_EXE).wstring();
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// The bytes go over unchanged from char8_t to char, so a path can be passed as an argument or
// compared with output as UTF-8 in a plain string. FromUtf8 is the way back.
std::string Utf8(const std::filesystem::path& path)
{
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path FromUtf8(const std::string& text)
{
    // A path built from char8_t text is decoded as UTF-8; built from plain char it would go by the
    // library's narrow encoding, which need not keep the letter outside ASCII.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// One argument as the C runtime and CommandLineToArgvW take it apart: in
// quotes, a quote and the backslashes before it or before the closing
// quote escaped.
std::wstring Quoted(const std::wstring& argument)
{
    std::wstring out = L"\"";
    // Backslashes are held back and counted, since how many to write depends on the character that
    // ends the run.
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote gives 1 * 2 + 1 = 3 backslashes and then the quote; one
        // before a letter stays one.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

struct Outcome {
    DWORD ExitCode;
    std::string Out, Err;
};

// Reads until ReadFile fails, which for a pipe happens once the last handle to its write end is
// closed. The caller must therefore have closed its own copy first, or this waits forever.
std::string Drain(HANDLE pipe)
{
    std::string all;
    char buffer[4096];
    DWORD got;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) all.append(buffer, got);
    return all;
}

// configmaker.exe with these arguments in directory, input on its standard
// input.
Outcome RunConfigMaker(const std::vector<std::string>& arguments,
                       const std::filesystem::path& directory,
                       const std::string& input = "")
{
    std::wstring line = Quoted(ProgramPath());
    for (const std::string& argument : arguments) line += L" " + Quoted(FromUtf8(argument).wstring());
    // The TRUE makes both ends of each pipe inheritable; the parent's ends are taken out again
    // below.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
    CreatePipe(&inRead, &inWrite, &inherit, 0);
    CreatePipe(&outRead, &outWrite, &inherit, 0);
    CreatePipe(&errRead, &errWrite, &inherit, 0);
    // If the child inherited inWrite, it would hold its own standard input open and never see the
    // end of it.
    for (HANDLE mine : {inWrite, outRead, errRead}) SetHandleInformation(mine, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = inRead;
    start.hStdOutput = outWrite;
    start.hStdError = errWrite;
    PROCESS_INFORMATION info{};
    // This exit code stays if the process cannot be started, and no test expects it, so a failed
    // start shows as a wrong code.
    Outcome outcome{DWORD(-1), "", ""};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. With no
    // application name given, the program is the line's first quoted word.
    BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, directory.c_str(), &start, &info);
    // The child has its own copies by now. With these left open in the parent, Drain would not see
    // the end of either output.
    for (HANDLE theirs : {inRead, outWrite, errWrite}) CloseHandle(theirs);
    if (started) {
        // Standard error is drained on a second thread while this one reads standard output, so
        // the child cannot block on a full pipe that nobody is reading.
        std::thread err([&] { outcome.Err = Drain(errRead); });
        DWORD put;
        if (!input.empty()) WriteFile(inWrite, input.data(), DWORD(input.size()), &put, nullptr);
        // Closing the write end is what tells a child reading standard input that the input is
        // over. The null keeps the loop at the end from closing the handle again.
        CloseHandle(inWrite);
        inWrite = nullptr;
        outcome.Out = Drain(outRead);
        // The thread writes into outcome by reference, so it has to finish before outcome is
        // returned.
        err.join();
        // If the minute runs out, the code fetched next is STILL_ACTIVE (259), which no test
        // expects either.
        WaitForSingleObject(info.hProcess, 60000);
        GetExitCodeProcess(info.hProcess, &outcome.ExitCode);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    for (HANDLE mine : {inWrite, outRead, errRead})
        if (mine != nullptr) CloseHandle(mine);
    return outcome;
}

const std::string A = RecordBytes(SampleRecord('A'));
// Next to A, whose FilesToSwap reads "3" in AJson, this is the result expected of --set with 4;
// ANine holds a 9, which --check must refuse.
const std::string AFour = RecordBytes({"C:\\BBS\\A", "MASTERA.DAT", "D:\\SWAP\\A", "SWAPA", "4", "n"});
const std::string ANine = RecordBytes({"C:\\BBS\\A", "MASTERA.DAT", "D:\\SWAP\\A", "SWAPA", "9", "n"});
const std::string B = RecordBytes(SampleRecord('B'));

// These are raw strings, so the doubled backslashes are JSON's own escapes and stand for the
// single ones in the record.
const std::string AJson =
    R"({"MasterPath": "C:\\BBS\\A", "MasterName": "MASTERA.DAT", "SwapPath": "D:\\SWAP\\A", "SwapName": "SWAPA", )"
    R"("FilesToSwap": "3", "TieToLast": "n"})";
const std::string BJson =
    R"({"MasterPath": "C:\\BBS\\B", "MasterName": "MASTERB.DAT", "SwapPath": "D:\\SWAP\\B", "SwapName": "SWAPB", )"
    R"("FilesToSwap": "3", "TieToLast": "n"})";
const std::string BDocument = "{\"file\": \"TOVALINE.CFG\", \"records\": [\n  " + BJson + "\n]}\n";

using State = std::map<std::string, std::string>;

// One run of the program and all it may leave behind. A row that expects no write lists no
// TL_CFG.BAK in After, and neither does ApplyStandardInput, which starts without a file to back
// up.
struct ModeCase {
    const char* Name;
    std::string Config;                  // TOVALINE.CFG before; none when empty
    bool ReadOnly;                       // the configuration has the read-only attribute
    std::vector<std::string> Arguments;  // after -C DIR; @DOC and @OTHER are the Windows paths of a
                                         // document and of another configuration
    std::string Input;                   // standard input
    DWORD ExitCode;
    // The test body treats two rows differently: List's empty text is not compared, and
    // ApplyStandardInput's is only the start of the output.
    std::string Out;  // standard output, exactly
    const char* Err;  // in standard error; nullptr: nothing there
    State After;      // the directory's files after, the lock file aside
};

// GoogleTest finds this by argument type and prints the case's name in place of the object's raw
// bytes.
[[maybe_unused]] void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.Name; }

const ModeCase ModeCases[] = {
    {"List", A, false, {"--list"}, "", 0, "", nullptr, {{"TOVALINE.CFG", A}}},
    {"Json",
     A + B,
     false,
     {"--json"},
     "",
     0,
     "{\"file\": \"TOVALINE.CFG\", \"records\": [\n  " + AJson + ",\n  " + BJson + "\n]}\n",
     nullptr,
     {{"TOVALINE.CFG", A + B}}},
    {"JsonWithoutAFile", "", false, {"--json"}, "", 0, "{\"file\": \"TOVALINE.CFG\", \"records\": []}\n", nullptr, {}},
    {"CheckPasses", A, false, {"--check"}, "", 0, "", nullptr, {{"TOVALINE.CFG", A}}},
    {"CheckRefuses", ANine, false, {"--check"}, "", 65, "", "FilesToSwap", {{"TOVALINE.CFG", ANine}}},
    {"Set",
     A,
     false,
     {"--set", "1.FilesToSwap=4"},
     "",
     0,
     "record 1 FilesToSwap: \"3\" -> \"4\"\nTOVALINE.CFG: changed\n",
     nullptr,
     {{"TOVALINE.CFG", AFour}, {"TL_CFG.BAK", A}}},
    {"SetDryRun",
     A,
     false,
     {"--set=1.FilesToSwap=4", "--dry-run"},
     "",
     0,
     "record 1 FilesToSwap: \"3\" -> \"4\"\nTOVALINE.CFG: would change (dry run: nothing written)\n",
     nullptr,
     {{"TOVALINE.CFG", A}}},
    {"SetRefused", A, false, {"--set", "1.FilesToSwap=x"}, "", 65, "", "FilesToSwap", {{"TOVALINE.CFG", A}}},
    // The load's report goes nowhere: standard output carries the outcome
    // alone, the line on standard error says what failed.
    {"SetReadOnly", A, true, {"--set", "1.FilesToSwap=4"}, "", 5, "", "TOVALINE.CFG", {{"TOVALINE.CFG", A}}},
    {"ApplyFile",
     A,
     false,
     {"--apply", "@DOC", "--json"},
     "",
     0,
     "{\"changed\": true, \"before\": [\n  " + AJson + "\n], \"after\": [\n  " + BJson + "\n]}\n",
     nullptr,
     {{"TOVALINE.CFG", B}, {"TL_CFG.BAK", A}}},
    {"Diff",
     A,
     false,
     {"--diff", "@OTHER"},
     "",
     1,
     "record 1 MasterPath: \"C:\\BBS\\B\" -> \"C:\\BBS\\A\"\n"
     "record 1 MasterName: \"MASTERB.DAT\" -> \"MASTERA.DAT\"\n"
     "record 1 SwapPath: \"D:\\SWAP\\B\" -> \"D:\\SWAP\\A\"\n"
     "record 1 SwapName: \"SWAPB\" -> \"SWAPA\"\n",
     nullptr,
     {{"TOVALINE.CFG", A}}},
    {"ApplyStandardInput",
     "",
     false,
     {"--apply=-"},
     BDocument,
     0,
     "record 1 MasterPath: (none) -> \"C:\\BBS\\B\"\n",
     nullptr,
     {{"TOVALINE.CFG", B}}},
};

class WindowsModeTest : public ::testing::TestWithParam<ModeCase> {
protected:
    // Declared first because members are initialised in order and the paths below are built from
    // it.
    ScratchDirectory Scratch{"cli"};
    // A drive letter, backslashes, a space and a letter outside ASCII.
    std::filesystem::path Bbs = Scratch.Path / FromUtf8("BBS files Ä");
    // Kept beside Bbs, not in it, so these inputs do not turn up in the directory state compared
    // at the end.
    std::filesystem::path Document = Scratch.Path / "my documents" / "records.json";
    std::filesystem::path Other = Scratch.Path / "my documents" / "OTHER CONFIG.CFG";
};

TEST_P(WindowsModeTest, RunsInTheDirectoryGivenAsWindowsNamesIt)
{
    const ModeCase& c = GetParam();
    // With an empty path the names below would be relative and land in the current directory.
    ASSERT_FALSE(Scratch.Path.empty());
    std::filesystem::create_directory(Bbs);
    std::filesystem::create_directory(Document.parent_path());
    WriteFile(Document, BDocument);
    // Diff names this file, and its expected lines run from this file's value to the
    // configuration's: MASTERB.DAT -> MASTERA.DAT.
    WriteFile(Other, B);
    if (!c.Config.empty()) WriteFile(Bbs / "TOVALINE.CFG", c.Config);
    if (c.ReadOnly) SetFileAttributesW((Bbs / "TOVALINE.CFG").c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string dir = Utf8(Bbs);
    // Characters 1 and 2 must be a colon and a backslash, as in Z:\, or the run would not be
    // testing a drive path.
    ASSERT_EQ(dir.substr(1, 2), ":\\") << dir;
    std::vector<std::string> arguments = {"-C", dir};
    for (const std::string& argument : c.Arguments)
        arguments.push_back(argument == "@DOC" ? Utf8(Document) : argument == "@OTHER" ? Utf8(Other) : argument);

    // The working directory is the parent of Bbs, so the program reaches the configuration through
    // -C alone.
    Outcome run = RunConfigMaker(arguments, Scratch.Path, c.Input);

    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
    if (std::string(c.Name) == "List") {
        // The listing's own layout is the listing tests'; here its place.
        EXPECT_EQ(run.Out.rfind("TOVALINE.CFG: 1 record\n", 0), 0u) << run.Out;
        EXPECT_NE(run.Out.find("\"C:\\BBS\\A\""), std::string::npos) << run.Out;
    } else if (std::string(c.Name) == "ApplyStandardInput") {
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the output begins with this text.
        EXPECT_EQ(run.Out.rfind(c.Out, 0), 0u) << run.Out;
        EXPECT_NE(run.Out.find("TOVALINE.CFG: changed\n"), std::string::npos) << run.Out;
    } else {
        EXPECT_EQ(run.Out, c.Out);
    }
    if (c.Err == nullptr) {
        EXPECT_EQ(run.Err, "");
    } else {
        EXPECT_NE(run.Err.find(c.Err), std::string::npos) << run.Err;
    }
    // Windows refuses to delete a read-only file. The checks on the run are EXPECTs, so this line
    // is reached even when they fail.
    if (c.ReadOnly) SetFileAttributesW((Bbs / "TOVALINE.CFG").c_str(), FILE_ATTRIBUTE_NORMAL);
    State after = DirectoryState(Bbs);
    // Erasing a name that is not there does nothing, so the lock file may be present or not.
    after.erase("TOVALINE.LCK");
    // The whole map is compared, so a stray file, a missing backup or a changed byte each fails
    // the case.
    EXPECT_EQ(after, c.After);
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowsModeTest, ::testing::ValuesIn(ModeCases), CaseName);

TEST(WindowsDirectory, ARelativeWindowsPathWorksAndAMissingOneEndsTheRunWithThree)
{
    ScratchDirectory scratch{"cli"};
    std::filesystem::create_directories(scratch.Path / "Config dir" / "inner");
    WriteFile(scratch.Path / "Config dir" / "inner" / "TOVALINE.CFG", A);

    Outcome relative = RunConfigMaker({"-C", ".\\Config dir\\inner", "--json"}, scratch.Path);
    EXPECT_EQ(relative.ExitCode, 0u) << relative.Err;
    EXPECT_EQ(relative.Out, "{\"file\": \"TOVALINE.CFG\", \"records\": [\n  " + AJson + "\n]}\n");

    const std::string missing = Utf8(scratch.Path / "No such dir");
    Outcome gone = RunConfigMaker({"-C", missing, "--list"}, scratch.Path);
    EXPECT_EQ(gone.ExitCode, 3u);
    EXPECT_EQ(gone.Out, "");
    // The line names the configuration by its path, as every line with -C.
    EXPECT_EQ(gone.Err.rfind(
                  "configmaker: " + missing + "\\TOVALINE.CFG: cannot change to directory \"" + missing + "\": ", 0),
              0u)
        << gone.Err;
}

// The help names the key that ends a run without saving as this console
// has it: Ctrl+Break, where Ctrl-C is a key.
TEST(WindowsHelp, NamesCtrlBreakAsTheKeyThatEndsARunWithoutSaving)
{
    ScratchDirectory scratch{"cli"};
    Outcome help = RunConfigMaker({"--help"}, scratch.Path);
    EXPECT_EQ(help.ExitCode, 0u) << help.Err;
    EXPECT_NE(help.Out.find("\n  255    Ctrl+Break: nothing saved\n"), std::string::npos) << help.Out;
    EXPECT_EQ(help.Out.find("Ctrl-C"), std::string::npos) << help.Out;
}

}  // namespace
