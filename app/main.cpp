// SPDX-License-Identifier: MIT
// Entry: the command line first, so that --help, --version and a wrong
// argument never touch the screen or a file.
#include <cstdio>

#include "app/command_line.h"
#include "app/program_flow.h"
#include "platform/console.h"

int main(int argc, char** argv)
{
    switch (ParseCommandLine(argc, argv)) {
    case actHelp:
        std::fputs(HelpText, stdout);
        return 0;
    case actVersion:
        std::fputs(VersionText, stdout);
        return 0;
    case actUsageError:
        std::fprintf(stderr, "configmaker: takes no arguments, not \"%s\"%s\n", argv[1], argc > 2 ? " and more" : "");
        std::fputs(UsageText, stderr);
        return UsageExitCode;
    case actRun:
        break;
    }
    OpenConsole();
    RunProgram();
}
