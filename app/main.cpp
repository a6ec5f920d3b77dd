// SPDX-License-Identifier: MIT
// Entry: the command line first, so that --help, --version, a wrong argument
// and a directory that cannot be entered never touch the screen or a file;
// the listings need no terminal at all.
#include <cstdio>

#include "app/command_line.h"
#include "app/config_listing.h"
#include "app/config_script.h"
#include "app/config_store.h"
#include "app/io_report.h"
#include "app/key_test.h"
#include "app/program_flow.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/pc/charset_choice.h"
#include "platform/system_services.h"
#include "platform/visible_text.h"

namespace {

// Output that never reached standard output is a failure, not a success
// (a full disk, a closed pipe, >/dev/full).
int Finished(int exitCode) { return OutputFinished(stdout, stderr, exitCode, false); }

// The writing modes load and save as the editor does, and a failed file
// operation ends them with its report, which goes to standard output where
// the PC showed it at the cursor. Here standard output carries the outcome
// alone: the outcome goes to a stream of its own on the same file, the
// report nowhere, and the line in plain words on standard error says what
// failed, as the listings do.
char OutcomeBuffer[BUFSIZ];

FILE* OutcomeStream()
{
    FILE* stream = SetStandardOutputAside();
    // Without the second stream the report shares standard output.
    if (stream != stdout) std::setvbuf(stream, OutcomeBuffer, _IOFBF, sizeof OutcomeBuffer);
    return stream;
}

}  // namespace

int main(int argc, char** argv)
{
    StartProcess(argc, argv);
    CommandLine line;
    ParseCommandLine(argc, argv, line);
    switch (line.Action) {
    case actUsageError:
        std::fprintf(stderr, "configmaker: %.*s\n", int(line.Problem.Len), line.Problem.Chars);
        WriteUsage(stderr);
        std::fputs("Try \"configmaker --help\" for more.\n", stderr);
        return UsageExitCode;
    case actHelp:
        WriteHelp(stdout);
        return Finished(0);
    case actVersion:
        WriteVersion(stdout);
        return Finished(0);
    default:
        break;
    }
    // From here on every line names the node it is about.
    if (line.Directory != nullptr) NameLinesBy(line.Directory, ConfigName);
    if (int cause = line.Directory != nullptr ? ChangeDirectory(line.Directory) : 0) {
        char words[80];
        HostErrorWords(cause, words, sizeof words);
        WriteLineStart(stderr, nullptr);
        std::fputs("cannot change to directory \"", stderr);
        WriteVisible(stderr, line.Directory);
        std::fprintf(stderr, "\": %s\n", words);
        return DosPathNotFound;
    }
    // The listings show the PC's glyphs only where the locale takes UTF-8.
    switch (line.Action) {
    case actList:
        return Finished(ListConfig(ConfigName, LocaleIsUtf8(), stdout, stderr));
    case actJson:
        return Finished(ListConfigJson(ConfigName, stdout, stderr));
    case actCheck:
        if (line.Json) return Finished(CheckConfigJson(ConfigName, stdout, stderr));
        return Finished(CheckConfig(ConfigName, LocaleIsUtf8(), stderr));
    case actDiff:
        return Finished(DiffConfig(line.OtherFile, LocaleIsUtf8(), stdout, stderr));
    case actSet:
    case actApply: {
        FILE* out = OutcomeStream();
        ScriptOutput output{out, stderr, LocaleIsUtf8(), line.Json, line.DryRun, line.Repair};
        SaveLockWaitMs = line.WaitMs;
        // Each tells its outcome and finds out itself whether it reached
        // standard output: only it knows whether the records were saved.
        return line.Action == actSet ? SetFields(line.Settings, line.SettingCount, output)
                                     : ApplyDocument(line.ApplyFile, output);
    }
    default:
        break;
    }
    ChooseCharset(line.Glyphs);
    ChooseColours(line.Colours);
    if (line.NoAltScreen) KeepLastScreen();
    OpenConsole();
    if (line.Action == actKeys) RunKeyTest();
    RunProgram(line.ScreenReader);
}
