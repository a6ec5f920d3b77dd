// SPDX-License-Identifier: MIT
// A failed file operation in words: the run-time error report with its code
// location, the line in plain words that says what failed and why, and the
// end of the program that CheckIo makes after every file operation.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/dos_files.h"

// The places where a file operation's result is tested. Each has its own
// code location in the report, so the report names the operation.
enum IoSite : uint8_t {
    ioProbeConfig,
    ioProbeBackup,
    ioOpenConfig,
    ioLoadAtEnd,
    ioLoadRead,
    ioTooManyRecords,
    ioLoadClose,
    ioDeleteBackup,
    ioCreateConfig,
    ioKeepModes,
    ioSaveWrite,
    ioSaveFlush,
    ioSaveClose,
    ioRenameConfig,
    ioRenameNew,
    ioFlushDirectory,
    ioSaveLock,
    ioLookAgain,
    IoSiteCount,
};

// One file operation's outcome as one value: the DOS number (IoResult) and
// why (IoFailure, IoHostError).
struct IoStatus {
    uint16_t Code;
    IoCause Cause;
    int HostError;
};

// The outcome the last file operation left.
IoStatus LastIoStatus();

// What a file operation is about, for the line in plain words: the file the
// operator knows, what the program was doing, the name the call was on.
struct IoAbout {
    const char* File = "";
    const char* Verb = "";
    const char* Object = "";
    // A cause the program knows better than the call, such as a length that
    // is not whole records; "" when the call's own cause says it.
    char Words[120] = "";
    // What else the operator must know, after the cause: "" or "; ...".
    const char* Also = "";
};

// About file, doing verb, with the call on object.
IoAbout Doing(const char* file, const char* verb, const char* object);

// Ends the program with the run-time error report when IoResult is not 0.
void CheckIo(IoSite site, const IoAbout& about);
// Ends the program with the report of the failed outcome, tested at site.
[[noreturn]] void EndWithIoReport(const IoStatus& failed, IoSite site, const IoAbout& about);

// "Runtime error NNN at XXXX:XXXX." with CR LF, for code at site.
void FormatIoReport(char (&line)[40], uint16_t code, IoSite site);

// A failed operation in words: "FILE: cannot VERB: cause", the cause naming
// object, the name the failed call was about.
void DescribeIoFailure(
    char (&text)[160], const IoStatus& failed, const char* file, const char* verb, const char* object);

// The host's own words for its error, beginning in lower case.
void HostWords(char (&words)[80], int hostError);

// --- Whom the lines on standard error name ----------------------------------

// Every line the program writes on standard error begins "configmaker: ".
// Once a run is given a directory (-C DIR) the lines name the configuration
// by its path, DIR/config, so that a loop over many nodes shows which one
// spoke: a line about config names it by that path instead, and any other
// line names it first ("configmaker: DIR/TOVALINE.CFG: r.json: ..."). Until
// then, and after a null directory, the lines are as made.
void NameLinesBy(const char* directory, const char* config);

// "configmaker: ", then subject and ": " as the lines are named (a null
// subject: only the configuration's path, when the lines name one).
void WriteLineStart(FILE* err, const char* subject);

// Whole lines, each "configmaker: ...", named so: the text itself without a
// directory, else a copy in the reporter's own buffer, valid until the next
// call.
const char* NamedLines(const char* lines);
