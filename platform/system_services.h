// SPDX-License-Identifier: MIT
// The few services of the operating system the program needs besides its
// files and its console: the process's start, the current directory, the
// host's words for its errors, standard output set aside, the ending
// signals held off, a whole file read and a name compared without case.
// The POSIX host's are in platform/posix/, the Windows host's in
// platform/win32/.
//
// A host error is the host's own number (errno, or GetLastError on
// Windows), as IoHostError holds it; DosErrorFromHost gives its DOS number.
#pragma once

#include <cstddef>
#include <cstdio>

// Before anything else: the arguments as UTF-8 (on Windows they are taken
// again from the process's own wide command line) and the standard streams
// as bytes, without any translation of line ends.
void StartProcess(int& argc, char**& argv);

// The current directory changed; 0, or the host error.
int ChangeDirectory(const char* directory);

// The host's own words for one of its errors, as it writes them (no line
// break, no full stop of its own added), cut to size.
void HostErrorWords(int hostError, char* words, size_t size);

// A stream on what standard output is now, while standard output itself
// goes nowhere from here on; stdout itself when that cannot be done.
FILE* SetStandardOutputAside();

// Between the two calls the signals (or console events) that would end the
// program are held off; one that comes meanwhile is dropped. Not nested.
void HoldEndingSignals();
void ReleaseEndingSignals();

// Up to size bytes of the file named (standard input for nullptr): length
// is what was read, up to the end of the file or size. 0, or the host error
// (a directory's included), or HostNotAFile. A name that is no ordinary
// file is refused as soon as it is opened, never read, so that a FIFO
// without a writer or a device cannot make the program wait.
int ReadWholeFile(const char* name, char* bytes, size_t size, size_t& length);

// ReadWholeFile's answer for a FIFO, a device, a socket and the like: no
// host has an error number of its own for that.
constexpr int HostNotAFile = -1;

// The key that stands for the PC's Ctrl+Break here, as the help names it: a
// terminal's interrupt character (Ctrl-C) on Unix, Ctrl+Break itself in
// the Windows console, where Ctrl-C is a key.
extern const char* const BreakKeyWords;

// The two texts equal when the case of the ASCII letters is ignored.
bool SameIgnoringCase(const char* a, const char* b);
