// SPDX-License-Identifier: MIT
// The terminal's modes: taken raw for the program, and handed back as they
// were on every way out (normal end, report, signal, Ctrl+Break, crash).
#pragma once

// Takes the controlling terminal (/dev/tty), else standard input and output
// where both are the same terminal, and keeps its modes; without either the
// program cannot run and ends with 1 and a line on standard error.
void OpenTerminal();
// The hand-back is made ready for the ways out that come without warning:
// exit() from anywhere, and a crash.
void PrepareHandBack();
// The crash's hand-back made again once the character set is known: it
// ends the alternate set too.
void RenewCrashHandBack();
// The program's modes: raw, with the terminal's interrupt and suspend keys,
// on the alternate screen where the console draws there.
void EnterRawMode();

// The ways out that signals take.
[[noreturn]] void EndOnBreak();
[[noreturn]] void EndOnSignal(int sig);
// Ctrl-Z: the terminal handed back, the program stopped, and the terminal
// taken again once continued.
void Suspend();
// Takes the terminal again after the program was stopped and continued:
// the shell may have changed its modes and what it shows meanwhile.
void RetakeTerminal();
