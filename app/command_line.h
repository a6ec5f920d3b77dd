// SPDX-License-Identifier: MIT
// The command line: what the program is asked to do, and where. The options
// are one table (command_line.cpp): the parser and the help's list of
// options are made from it, so an option is added by one row there and, for
// an option with a value, one field here; the usage lines name the forms
// the options make together.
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
    actSet,    // fields of existing records changed
    actApply,  // the records made those of a JSON document
    actDiff,   // the records against another configuration file's
    actKeys,   // the key test
    actUsageError,
};

// One --set N.FIELD=VALUE.
struct FieldSetting {
    uint8_t Record;     // 1 to MaxRecords
    uint8_t Field;      // a RecordField
    const char* Value;  // UTF-8, as given
};

// A field is set at most once: three records of six fields.
constexpr int MostSettings = 18;

struct CommandLine {
    CommandLineAction Action;
    const char* Directory;                // -C DIR: where to run; nullptr for the current directory
    const char* CharsetName;              // --charset=SET as given; nullptr when not given
    Charset Glyphs;                       // from --charset, else CONFIGMAKER_CHARSET; csAuto when neither
    const char* ColoursName;              // --colours=NAME as given; nullptr when not given
    ColourChoice Colours;                 // from --colours, else CONFIGMAKER_COLOURS; the terminal's when neither
    FieldSetting Settings[MostSettings];  // actSet: in the order given
    uint8_t SettingCount;
    const char* ApplyFile;    // actApply: the document, "-" for standard input
    const char* OtherFile;    // actDiff: the file to compare with
    bool Json;                // actSet, actApply: the outcome as one JSON object; actCheck: the problems
    bool DryRun;              // actSet, actApply: nothing written
    bool Repair;              // actApply: a damaged TOVALINE.CFG replaced by the document's records
    const char* WaitSeconds;  // --wait SECONDS as given; nullptr when not given
    int WaitMs;               // actSet, actApply: how long the save waits for another writer's lock
    bool NoAltScreen;         // --no-alt-screen: the last screen stays visible at the end
    bool ScreenReader;        // --screen-reader: the frames drawn in blanks
    ShortText<200> Problem;   // actUsageError: what is wrong, in words
};

// How long --set and --apply wait for another writer's save lock without
// --wait, and the longest --wait takes, in seconds.
constexpr int DefaultWaitSeconds = 10;
constexpr int LongestWaitSeconds = 86400;

// Exit codes of the command line itself.
constexpr int UsageExitCode = 64;        // a command line the program does not take
constexpr int OutputFailedExitCode = 1;  // standard output could not be written

// Reads the environment too: CONFIGMAKER_CHARSET stands in for a --charset
// not given, CONFIGMAKER_COLOURS for a --colours, and a wrong value of any is
// a usage error.
void ParseCommandLine(int argc, const char* const* argv, CommandLine& line);

// "Usage: configmaker [-C DIR] ...", a line for each form of the command.
void WriteUsage(FILE* out);
// The usage line, every option on a line of its own, the files and the exit
// codes.
void WriteHelp(FILE* out);
// "configmaker 1.x.y", then the copyright and licence lines.
void WriteVersion(FILE* out);
