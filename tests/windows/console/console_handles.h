// SPDX-License-Identifier: MIT
// The console a tool is attached to, as the tools that look at another
// program's console open it: its input ("CONIN$") or its active screen
// buffer ("CONOUT$"). Opened afresh for each look, since the program looked
// at may make another buffer the active one; INVALID_HANDLE_VALUE when it
// cannot be opened.
#pragma once

#include <windows.h>

inline HANDLE OpenAttachedConsole(const wchar_t* name)
{
    return CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}
