// SPDX-License-Identifier: MIT
// Text from outside the program (the environment, the command line) as a
// message shows it: printable ASCII as it is and every other byte as \xNN,
// as --list shows a record's bytes, so that no control byte in it reaches
// the terminal.
#pragma once

#include <cstddef>
#include <cstdio>

// text shown so, into out (size bytes, ended with a NUL): a byte whose form
// does not fit is left out, with every byte after it. Returns out.
inline const char* Visible(const char* text, char* out, size_t size)
{
    if (size == 0) return out;
    size_t used = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        unsigned char ch = static_cast<unsigned char>(*p);
        bool plain = ch >= 0x20 && ch < 0x7F;
        size_t width = plain ? 1 : 4;
        if (used + width >= size) break;
        if (plain)
            out[used] = char(ch);
        else
            std::snprintf(out + used, 5, "\\x%02X", unsigned(ch));
        used += width;
    }
    out[used] = '\0';
    return out;
}

// text shown so, written to out whatever its length.
inline void WriteVisible(FILE* out, const char* text)
{
    char shown[5];
    for (const char* p = text; *p != '\0'; ++p) {
        const char one[2] = {*p, '\0'};
        std::fputs(Visible(one, shown, sizeof shown), out);
    }
}
