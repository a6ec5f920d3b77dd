// SPDX-License-Identifier: MIT
// setenv and unsetenv for the tests built for Windows, which has
// _putenv_s (an empty value removes the variable).
#pragma once

#include <stdlib.h>

inline int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
