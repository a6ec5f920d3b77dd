// SPDX-License-Identifier: MIT
// The signals the terminal console catches. A handler only notes its signal
// here and wakes the console's poll through the wake-up pipe; the console
// acts on what was noted at its next call, where it is safe to. What the
// handlers note is this file's own: the console only asks and takes.
#pragma once

// Makes the wake-up pipe and catches SIGINT (the terminal's interrupt key,
// Ctrl+Break), SIGTERM, SIGHUP and SIGQUIT (the ends), SIGTSTP (Ctrl-Z),
// SIGCONT and SIGWINCH.
void InstallSignalHandlers();
// The end of the wake-up pipe that the console polls; -1 when there is none.
int WakeFd();

// True, once, when a signal was noted since the last call; the wake-up pipe
// is then emptied. While nothing happened it costs no system call, so that
// the screen operations, which all pass through the console's check, cost
// nothing.
bool TakeSignalNote();

// These stay noted once they came: the program ends on them, or, after
// DisableBreak, never acts on them.
bool BreakNoted();     // SIGINT
int EndSignalNoted();  // SIGTERM, SIGHUP or SIGQUIT (or a hang-up seen on reading); 0 when none

// These are taken: true once for each time they came.
bool TakeStopSignal();      // SIGTSTP: Ctrl-Z
bool TakeContinueSignal();  // SIGCONT: continued after a stop that did not come from the terminal
bool TakeResizeSignal();    // SIGWINCH: the terminal's size changed

// Everything noted is forgotten, as if no signal had come: for a console
// started anew on another terminal.
void ForgetNotedSignals();

// The interrupt byte read where the terminal's driver does not turn it
// into SIGINT: noted as a SIGINT.
void NoteBreak();
// Reading found the terminal gone: noted as a SIGHUP.
void NoteHangUp();
// Stops the program as Ctrl-Z asked, and returns once it is continued; the
// SIGCONT that continued it is taken here.
void StopUntilContinued();
