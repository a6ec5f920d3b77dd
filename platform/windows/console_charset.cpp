// SPDX-License-Identifier: MIT
// Whether text for standard output takes UTF-8, on Windows: the listings
// show the PC's glyphs there, else their ASCII stand-ins. The console's
// output code page decides, as the locale does on Unix (chcp 65001 makes it
// UTF-8); without a console, the system's own code page. The screen itself
// needs no such choice: it is written as UTF-16 cells.
#include "platform/pc/charset_choice.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

bool LocaleIsUtf8()
{
    UINT codePage = GetConsoleOutputCP();
    if (codePage == 0) codePage = GetACP();
    return codePage == CP_UTF8;
}
