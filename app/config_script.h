// SPDX-License-Identifier: MIT
// The configuration written from the command line: --set and --apply load
// the records as the editor does, check every record against its entry
// rules, and save them with its own save when they changed; --diff compares
// two files. Nothing here needs a console.
#pragma once

#include <cstdio>

#include "app/command_line.h"

// How a writing mode tells its outcome: one line per field that changed,
// then "TOVALINE.CFG: changed" (or "unchanged"), or with Json one object,
// {"changed": ..., "before": [...], "after": [...]}. Problems go to Err.
// Utf8: the values in the lines as the PC's glyphs, as --list shows them.
struct ScriptOutput {
    FILE* Out;
    FILE* Err;
    bool Utf8;
    bool Json;
    bool DryRun;  // the same checks and outcome, and nothing written
    // --apply only: a TOVALINE.CFG the load refuses for its length (not
    // whole records, or more than three) is replaced by the document's
    // records, and its bytes become TL_CFG.BAK.
    bool Repair = false;
};

// Each returns the exit code: 0 changed or unchanged; RuleProblemExitCode
// when a value breaks an entry rule, names no record of the file, or the
// document is not in the --json form (one line per problem on Err, no file
// touched). A file operation that fails ends the program through CheckIo,
// as the editor's load and save do.
int SetFields(const FieldSetting* settings, int count, const ScriptOutput& output);
// file: a document in the --json form; "-" reads standard input.
int ApplyDocument(const char* file, const ScriptOutput& output);

// TOVALINE.CFG against other, one line per field that differs: other's
// value -> TOVALINE.CFG's. 0 when they hold the same records, 1 when not, or
// the DOS number when either cannot be read (other must exist).
int DiffConfig(const char* other, bool utf8, FILE* out, FILE* err);

// What --diff exits with when the files differ, as diff(1) does.
constexpr int DiffersExitCode = 1;

// The largest --apply document read.
constexpr int MostDocumentBytes = 65536;
