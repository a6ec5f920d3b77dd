// SPDX-License-Identifier: MIT
// Between the faults a test arms (host_faults.cpp) and each host's
// definitions of its calls (host_faults_posix.cpp, host_faults_win32.cpp).
#pragma once

#include <string>

#include "tests/support/host_faults.h"

// The last part of a path, as the faults name the files.
std::string LastPart(const char* path);
// What this call is to do: 0 go ahead, FaultShort, or the host error
// (errno, or GetLastError on Windows) to fail with. other is the second
// name of a rename or a link.
int Decide(HostCall call, const std::string& name, const std::string& other = "");
// A call counted without being decided (a transfer on a file cut off).
void NoteCall(HostCall call, const std::string& name);
// Whether a close just made is to be reported interrupted.
bool InterruptedAfterClose();
// Each host's record of the files open and cut off, cleared with the
// faults.
void ForgetHostFiles();
