// SPDX-License-Identifier: MIT
// Runs of the program (or any part of it) on the in-memory console, and how
// each ended: in this process, or in a forked child, whose crash or real
// exit() cannot take the test process down.
#pragma once

#include <functional>
#include <string>

#include "platform/memory/memory_console.h"

// Outcome of one run of fn: how it ended.
struct RunResult {
    bool Ended;               // EndProgram or EndWithReport was reached
    int ExitCode;             // valid when Ended
    bool KeysExhausted;       // the run waited for a key that was never queued
    std::string Output;       // what went to standard output
    std::string Errors = "";  // what went to standard error
};

// fn here, on the console as the test left it.
RunResult RunHere(const std::function<void()>& fn);

// Not on Windows, which has no fork.
#ifndef _WIN32
// fn in a forked child. The child's screen and files are not visible, but
// what look returns, called in the child once fn ended whichever way (the
// files it left, say), comes back.
struct ChildRun {
    bool Reported;  // the child reported its run: it neither crashed nor left before the end of fn
    RunResult Run;
    std::string Looked;  // what look returned
};
ChildRun RunInChildAndLook(const std::function<void()>& fn, const std::function<std::string()>& look);

// The same without a look: a child that did not report is a run that did
// not end.
RunResult RunInChild(const std::function<void()>& fn);
#endif
