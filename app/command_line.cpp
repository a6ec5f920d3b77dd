// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include <cstring>

#include "app/version.h"

const char* const HelpText =
    "Usage: configmaker\n"
    "Creates and edits TOVALINE.CFG, the swap configuration of up to three\n"
    "BBS records, in the current directory; the previous file is kept as\n"
    "TL_CFG.BAK when the records are saved.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

const char* const VersionText = "ConfigMaker version " CONFIGMAKER_VERSION "\n";

const char* const UsageText = "Usage: configmaker [--help | --version]\n";

CommandLineAction ParseCommandLine(int argc, const char* const* argv)
{
    if (argc <= 1) return actRun;
    if (argc > 2) return actUsageError;
    if (std::strcmp(argv[1], "--help") == 0) return actHelp;
    if (std::strcmp(argv[1], "--version") == 0) return actVersion;
    return actUsageError;
}
