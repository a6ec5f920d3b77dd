// SPDX-License-Identifier: MIT
// The PC's characters on a terminal that is sent only ASCII: the box-drawing,
// shade and block characters (and the few symbols the VT100 set has) through
// the terminal's alternate character set, terminfo's acsc with smacs and
// rmacs, where it has them; double lines as the single lines it has; and for
// everything else, and for terminals without acsc, a printable ASCII
// look-alike. Every code shows as something, and only ASCII goes out.
#pragma once

#include <cstdint>
#include <string>

struct AsciiGlyphs {
    uint8_t Byte[256];            // the byte sent for each CP437 code
    bool Alternate[256];          // sent between smacs and rmacs
    std::string EnterAlternate;   // smacs
    std::string LeaveAlternate;   // rmacs
    std::string EnableAlternate;  // enacs: sent once, before the first smacs
    // smacs is an SGR (the ANSI.SYS family's ESC [ 11 m): an SGR reset ends
    // the alternate set too.
    bool SgrEndsAlternate;
};

// The glyphs for a terminal with these terminfo strings ("" or null where
// it has none). The alternate set is used only when both smacs and rmacs
// exist, and only for codes whose acsc entry is printable ASCII.
AsciiGlyphs AsciiGlyphsFor(const char* acsc, const char* smacs, const char* rmacs, const char* enacs);

// The printable ASCII character (or a blank) most like a CP437 code:
// "+ - |" for lines, corners and crossings, '#' for shades and blocks,
// letters without their accents.
uint8_t AsciiLookAlike(uint8_t code);
