// SPDX-License-Identifier: MIT
// Entry: the command line first, so that --help, --version, a wrong argument
// and a directory that cannot be entered never touch the screen or a file;
// the listings need no terminal at all.
#include <langinfo.h>
#include <unistd.h>
#include <clocale>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/config_listing.h"
#include "app/program_flow.h"
#include "platform/console.h"
#include "platform/dos_files.h"

namespace {

const char* const ConfigName = "TOVALINE.CFG";

// Output that never reached standard output is a failure, not a success
// (a full disk, a closed pipe, >/dev/full).
int Finished(int exitCode)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return exitCode;
    std::fprintf(stderr, "configmaker: cannot write to standard output: %s\n", std::strerror(errno));
    return OutputFailedExitCode;
}

// The listings show the PC's glyphs only where the locale takes UTF-8.
bool LocaleIsUtf8()
{
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

int main(int argc, char** argv)
{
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
    if (line.Directory != nullptr && chdir(line.Directory) != 0) {
        std::fprintf(
            stderr, "configmaker: cannot change to directory \"%s\": %s\n", line.Directory, std::strerror(errno));
        return DosPathNotFound;
    }
    switch (line.Action) {
    case actList:
        return Finished(ListConfig(ConfigName, LocaleIsUtf8(), stdout, stderr));
    case actJson:
        return Finished(ListConfigJson(ConfigName, stdout, stderr));
    case actCheck:
        return Finished(CheckConfig(ConfigName, LocaleIsUtf8(), stderr));
    default:
        break;
    }
    ChooseCharset(line.Glyphs);
    if (line.NoAltScreen != nullptr) KeepLastScreen();
    OpenConsole();
    RunProgram();
}
