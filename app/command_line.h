// SPDX-License-Identifier: MIT
// The command line: the program takes no arguments, and answers only
// --help and --version besides.
#pragma once

enum CommandLineAction : unsigned char { actRun, actHelp, actVersion, actUsageError };

// Exit code of a command line the program does not take.
constexpr int UsageExitCode = 64;

CommandLineAction ParseCommandLine(int argc, const char* const* argv);

extern const char* const HelpText;
extern const char* const VersionText;
extern const char* const UsageText;
