// SPDX-License-Identifier: MIT
// The signals the terminal console catches. A handler only notes its signal
// in these flags and wakes the console's poll through the wake-up pipe; the
// console acts on them at its next call, where it is safe to.
#pragma once

#include <signal.h>

// Set by the handlers; each is cleared by the console once acted on.
extern volatile sig_atomic_t BreakSignalled;     // SIGINT: the terminal's interrupt key, Ctrl+Break
extern volatile sig_atomic_t EndSignal;          // SIGTERM, SIGHUP or SIGQUIT (or a hang-up seen on reading)
extern volatile sig_atomic_t StopSignalled;      // SIGTSTP: Ctrl-Z
extern volatile sig_atomic_t ContinueSignalled;  // SIGCONT: continued after a stop
extern volatile sig_atomic_t ResizeSignalled;    // SIGWINCH: the terminal's size changed
// Set after any of the above, so that the screen operations, which all pass
// through the console's check, cost no system call while nothing happened.
extern volatile sig_atomic_t SignalNoted;

// Makes the wake-up pipe and catches the signals above.
void InstallSignalHandlers();
// The end of the wake-up pipe that the console polls; -1 when there is none.
int WakeFd();
// Empties the wake-up pipe once the signals it woke for are being acted on.
void DrainWakePipe();
// Reading found the terminal gone: acted on as a SIGHUP.
void NoteHangUp();
// Stops the program as Ctrl-Z asked, and returns once it is continued.
void StopUntilContinued();
