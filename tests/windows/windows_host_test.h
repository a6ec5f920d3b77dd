// SPDX-License-Identifier: MIT
// The roles the Windows host tests' program plays as a second process.
#pragma once

// --hold-lock DIR WAIT: DosLockDirectory(DIR, WAIT), its result on a line,
// then the lock held until the process is killed.
inline constexpr const char* HoldLockRole = "--hold-lock";
// --arguments ARG...: each argument after StartProcess, one a line.
inline constexpr const char* ArgumentsRole = "--arguments";
