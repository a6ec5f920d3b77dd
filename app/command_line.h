// SPDX-License-Identifier: MIT
// The command line: what the program is asked to do, and where. The options
// are one table (command_line.cpp): the parser, the usage line and the help
// text are all made from it, so an option is added by one row there and, for
// an option with a value, one field here.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/console.h"
#include "platform/short_text.h"

enum CommandLineAction : uint8_t {
    actRun,  // the editor
    actHelp,
    actVersion,
    actList,   // the records as text
    actJson,   // the records as one JSON object
    actCheck,  // the records against the entry rules
    actUsageError,
};

struct CommandLine {
    CommandLineAction Action;
    const char* Directory;    // -C DIR: where to run; nullptr for the current directory
    const char* CharsetName;  // --charset=SET as given; nullptr when not given
    const char* NoAltScreen;  // --no-alt-screen: the option's name when given, else nullptr
    Charset Glyphs;           // from --charset, else CONFIGMAKER_CHARSET; csAuto when neither
    ShortText<200> Problem;   // actUsageError: what is wrong, in words
};

// Exit codes of the command line itself.
constexpr int UsageExitCode = 64;        // a command line the program does not take
constexpr int OutputFailedExitCode = 1;  // standard output could not be written

// Reads the environment too: CONFIGMAKER_CHARSET stands in for a --charset
// not given, and a wrong value of either is a usage error.
void ParseCommandLine(int argc, const char* const* argv, CommandLine& line);

// "Usage: configmaker [-C DIR] ..." with every option.
void WriteUsage(FILE* out);
// The usage line, every option on a line of its own, the files and the exit
// codes.
void WriteHelp(FILE* out);
// "configmaker 1.x.y", then the copyright and licence lines.
void WriteVersion(FILE* out);
