// SPDX-License-Identifier: MIT
// Which characters go to the terminal, decided once at start-up before the
// first screen: an explicit choice, else a UTF-8 locale, else a CP437 locale
// or a terminal that draws CP437 itself; only then is the terminal asked
// (utf8_probe.h). Pure but for LocaleIsUtf8: the caller passes the locale's
// code set and TERM.
#pragma once

#include "platform/console.h"

// The code set names (nl_langinfo(CODESET), or the part after the dot of a
// locale name) that mean UTF-8, and CP437 with its aliases. Case, '-' and
// '_' do not count: "UTF-8", "utf8", "IBM437", "cp437", "437".
bool CodesetIsUtf8(const char* codeset);
bool CodesetIsCp437(const char* codeset);

// The locale the environment gives LC_CTYPE takes UTF-8, by CodesetIsUtf8:
// the one answer for the terminal's characters and the listings' glyphs.
// Sets LC_CTYPE from the environment.
bool LocaleIsUtf8();

// TERM names a terminal that shows bytes 128-255 as the PC's characters:
// the DOS ANSI.SYS family, the PC consoles of the BSDs and SCO, and the BBS
// clients.
bool TermDrawsCp437(const char* term);

// The choice as far as it can be made without the terminal: csAuto when
// only the terminal itself can tell whether it decodes UTF-8.
Charset CharsetWithoutAsking(Charset chosen, const char* codeset, const char* term);
